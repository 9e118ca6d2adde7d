# Shared by the scripts: installs what is missing, then configures and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake ninja-build g++ qtbase5-dev qttools5-dev-tools qttools5-dev
          xvfb xauth xdotool x11-apps imagemagick xcompmgr
          fonts-dejavu-core fonts-wqy-microhei libbenchmark-dev libass-dev pkg-config
          python3 valgrind libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
          libmpv-dev ffmpeg dpkg-dev file desktop-file-utils appstream shared-mime-info man-db
          libhunspell-dev hunspell-en-us hunspell-en-gb hunspell-de-de hunspell-fr hunspell-es
          libqt5x11extras5-dev libswresample-dev libavfilter-dev espeak-ng libuchardet-dev
          libqt5texttospeech5-dev libfftw3-dev)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        "$@" >/dev/null
    cmake --build "$BUILD_DIR" -j 2
}
