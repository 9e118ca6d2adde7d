#!/usr/bin/env bash
# Runs a test program in its own Xvfb (1920 x 1080) without a compositing manager, as on many
# plain X desktops: translucent windows are drawn opaque there.
set -u
exec xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$@"
