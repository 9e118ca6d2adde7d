#!/usr/bin/env bash
# Runs a test program in its own Xvfb (1920 x 1080) with a compositing manager, so that
# translucent windows really are translucent.
set -u
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    xcompmgr >/dev/null 2>&1 &
    compositor=$!
    sleep 1
    QT_QPA_PLATFORM=xcb "$@"
    rc=$?
    kill $compositor 2>/dev/null
    exit $rc' run_xvfb "$@"
