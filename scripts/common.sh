# Shared by run.sh and test.sh: package checks and the CMake build.

zz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ZZ_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    juce-modules-source juce-tools
    libcurl4-openssl-dev libfftw3-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libmpg123-dev libtag1-dev
    libavformat-dev libavcodec-dev libavutil-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    fonts-manrope
    fonts-dejavu-core fonts-droid-fallback
    libglib2.0-dev
    libpulse-dev
)

ZZ_TEST_PACKAGES=(
    clang-format
    libgtest-dev libbenchmark-dev libebur128-dev
    ffmpeg sox flac xvfb xauth x11-utils x11-apps xdotool util-linux procps binutils
    dbus-daemon python3-dbus python3-gi
    pulseaudio pulseaudio-utils
    pipewire pipewire-pulse wireplumber
    desktop-file-utils appstream file
)

zz_say() { printf '\n==> %s\n' "$*"; }

# Installs the Debian packages that are missing (as root), or says how to.
zz_require_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing. Install them, then run this again:" >&2
        echo "    sudo apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi

    zz_say "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# zz_configure BUILD_DIR [cmake args...]
zz_configure() {
    local dir=$1; shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$zz_root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
    else
        cmake -S "$zz_root" -B "$dir" "$@" >/dev/null
    fi
}

zz_jobs() { nproc 2>/dev/null || echo 4; }
