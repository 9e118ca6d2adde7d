#!/usr/bin/env bash
# scripts/run without a display, on an existing build folder: the editor's own messages reach
# the terminal, nobody else's, and screenshot paths are printed only when screenshots were made.
#   run_script.sh <build folder>
set -u
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="$1"
unset DISPLAY WAYLAND_DISPLAY CI
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$out/stdout"; echo "--- stderr"; cat "$out/stderr"; exit 1; }

"$ROOT/scripts/run" --module /no/such/libtextItem.so >"$out/stdout" 2>"$out/stderr" \
    && fail "a missing module ran"
grep -q "textitem-host: .*/no/such/libtextItem.so" "$out/stderr" || fail "the editor's message is gone"
grep -q '\.png' "$out/stdout" && fail "screenshot paths printed though none were made"

"$ROOT/scripts/run" --version >"$out/stdout" 2>"$out/stderr" || fail "--version failed"
grep -q "textitem-host 1.0" "$out/stdout" || fail "no version"
grep -q '\.png' "$out/stdout" && fail "screenshot paths printed though none were made"
# The sample plays over its video; where there is no sound device it plays silently, and
# standard error carries the editor's own lines only: no ALSA, sound server or Qt chatter.
"$ROOT/scripts/run" --lang en >"$out/stdout" 2>"$out/stderr" || fail "the sample did not run"
grep -q 'editor\.png' "$out/stdout" || fail "no screenshots"
grep -q "ALSA" "$out/stderr" && fail "ALSA lines on standard error"
tr '\r' '\n' <"$out/stderr" | grep -v -e '^$' -e '^textitem-host: ' >"$out/foreign" &&
    fail "lines not from the editor: $(cat "$out/foreign")"
echo "scripts/run reports as it should"
