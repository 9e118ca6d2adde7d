#!/usr/bin/env bash
# The installed editor, away from its build folder.
#   check_install.sh <build folder> install   cmake --install into a DESTDIR, the tree moved
#   check_install.sh <build folder> package   the Debian package, its contents extracted
# Either way the program runs with nothing but its own tree: it opens the installed sample
# without a display, exports its captions and burns them into a video.
set -u
BUILD="$(cd "$1" && pwd)"
MODE="$2"
SANITIZED="${3:-OFF}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/log" ] && cat "$tmp/log"; exit 1; }

if [ "$MODE" = install ]; then
    DESTDIR="$tmp/stage" cmake --install "$BUILD" --prefix /opt/textitem --strip >"$tmp/log" 2>&1 \
        || fail "cmake --install"
    # Moved as a whole: nothing may point back into the staging folder or the build.
    mv "$tmp/stage/opt/textitem" "$tmp/moved" && rm -rf "$tmp/stage" || fail "cannot move the tree"
    root="$tmp/moved"
    libdir="$(cd "$root" && ls -d lib*/textitem)" || fail "no private library folder"
else
    cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/log" 2>&1 \
        || fail "cpack"
    deb="$(ls "$tmp"/pkg/*.deb)" || fail "no .deb made"
    dpkg-deb --info "$deb" >"$tmp/info" || fail "dpkg-deb --info"
    depends="$(sed -n 's/^ Depends: //p' "$tmp/info")"
    for lib in libc6 libqt5widgets5 libqt5gui5 libqt5core5a libmpv libavformat libavcodec \
               libswscale; do
        [[ "$depends" == *"$lib"* ]] || { cat "$tmp/info"; fail "no dependency on $lib"; }
    done
    dpkg-deb --contents "$deb" >"$tmp/contents" || fail "dpkg-deb --contents"
    grep -q '/build\b\|_CPack_Packages' "$tmp/contents" && fail "build paths in the package"
    dpkg-deb -x "$deb" "$tmp/extracted" || fail "dpkg-deb -x"
    root="$tmp/extracted/usr"
    libdir="lib/textitem"
fi

for f in bin/textitem-host "$libdir/libkxa.so" "$libdir/libtextItem.so" \
         share/textitem/sample.textitem share/textitem/sample.mp4 \
         share/applications/org.textitem.TextItem.desktop \
         share/metainfo/org.textitem.TextItem.metainfo.xml \
         share/mime/packages/org.textitem.TextItem.xml share/man/man1/textitem-host.1.gz; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/org.textitem.TextItem.png"
    [ -f "$icon" ] || fail "no ${size}px icon"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}px icon: $(file "$icon")"
done

# Each binary finds its libraries relative to itself, through RUNPATH, never RPATH.
runpath() { readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\1 \2/p'; }
[ "$(runpath "$root/bin/textitem-host")" = "RUNPATH \$ORIGIN/../$libdir" ] \
    || fail "the program's search path: $(runpath "$root/bin/textitem-host")"
for lib in libkxa.so libtextItem.so; do
    path="$(runpath "$root/$libdir/$lib")"
    [ -z "$path" ] || [ "$path" = "RUNPATH \$ORIGIN" ] || fail "$lib's search path: $path"
done
# A sanitized build names its sources in the binaries; a plain one names no folder of the build.
if [ "$SANITIZED" != 1 ] && grep -rlF "$BUILD" "$root" >"$tmp/hits"; then
    fail "the build folder is named in: $(cat "$tmp/hits")"
fi

# Only the installed tree: no library path, a home of its own, no display.
run() {
    env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" \
        XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" \
        XDG_RUNTIME_DIR="$tmp/home/run" QT_QPA_PLATFORM=offscreen \
        "$root/bin/textitem-host" "$@"
}
mkdir -p "$tmp/home/run" && chmod 700 "$tmp/home/run"
run --version >"$tmp/version" 2>"$tmp/log" || fail "--version"
grep -qx "textitem-host [0-9.]*" "$tmp/version" || fail "version: $(cat "$tmp/version")"
sample="$root/share/textitem/sample.textitem"
run "$sample" --export-subtitles "$tmp/sample.srt" >"$tmp/log" 2>&1 || fail "subtitle export"
grep -q "欢迎使用 TextItem 字幕" "$tmp/sample.srt" || fail "the sample's captions are not exported"
run "$sample" --export-video "$tmp/sample.mp4" --preset ultrafast --crf 35 >"$tmp/log" 2>&1 \
    || fail "video export"
ffmpeg -v error -y -ss 3 -i "$tmp/sample.mp4" -frames:v 1 "$tmp/frame.png" >"$tmp/log" 2>&1 \
    || fail "no frame in the exported video"
file "$tmp/frame.png" | grep -q "PNG image data, 1280 x 720" || fail "frame: $(file "$tmp/frame.png")"

# The desktop files as the desktop's tools read them.
desktop-file-validate "$root/share/applications/org.textitem.TextItem.desktop" >"$tmp/log" 2>&1 \
    || fail "desktop-file-validate"
[ -s "$tmp/log" ] && fail "desktop-file-validate has hints"
# The whole tree, so the metadata's desktop entry must be there too.
appstreamcli validate-tree --no-net --strict "$root" >"$tmp/log" 2>&1 || fail "appstreamcli"
grep -q "org.textitem.TextItem.metainfo.xml" "$tmp/log" || fail "appstreamcli saw no metadata"
mkdir -p "$tmp/mime/packages" && cp "$root/share/mime/packages/org.textitem.TextItem.xml" "$tmp/mime/packages/"
XDG_DATA_HOME="$tmp" XDG_DATA_DIRS="$tmp" update-mime-database "$tmp/mime" >"$tmp/log" 2>&1 || fail "update-mime-database"
[ -s "$tmp/log" ] && fail "update-mime-database complains"
grep -qx "50:application/x-textitem-project:\*.textitem" "$tmp/mime/globs2" \
    || fail "no *.textitem glob: $(cat "$tmp/mime/globs2")"
grep -q "textitem-project" "$tmp/mime/XMLnamespaces" || fail "the project's XML root is not known"
# The manual page names every option the program lists.
page="$root/share/man/man1/textitem-host.1.gz"
man -l "$page" >/dev/null 2>"$tmp/log" || fail "man"
run --help >"$tmp/help" 2>&1 || fail "--help"
for option in $(grep -o -- '--[a-z][a-z-]*' "$tmp/help" | sort -u); do
    zcat "$page" | grep -qF -- "${option//-/\\-}" || fail "the manual page leaves out $option"
done
echo "the installed editor ($MODE) runs on its own"
