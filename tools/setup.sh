# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by ./run and ./test: installs what the build needs, then configures
# and builds the tree in $VELORIN_BUILD (default: build). Quiet when nothing is missing.

VELORIN_PACKAGES=(build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-charts-dev qt6-tools-dev qt6-tools-dev-tools libgl-dev
    libbenchmark-dev libyaml-cpp-dev libseccomp-dev qt6-translations-l10n g++-multilib bubblewrap
    desktop-file-utils appstream xdg-utils libfile-mimeinfo-perl shared-mime-info dpkg-dev lintian
    gtkwave xvfb xauth sigrok-cli gdb gdbserver arduino-builder bubblewrap)

velorin_missing_packages() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    echo "${missing[@]}"
}

velorin_install() {
    local missing
    missing=$(velorin_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installation des paquets manquants : $missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null && apt-get install -y -qq $missing >/dev/null || {
            echo "apt-get install a echoue pour : $missing" >&2
            return 1
        }
    else
        echo "Paquets manquants. Installez-les avec :" >&2
        echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
        return 1
    fi
}

velorin_build() {
    local dir=${VELORIN_BUILD:-build}
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        mkdir -p "$dir"
        # ccache, when a developer has it, shares objects between work trees and rebuilds.
        local launcher=()
        command -v ccache >/dev/null 2>&1 &&
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >"$dir/configure.log" 2>&1 || {
            cat "$dir/configure.log" >&2
            return 1
        }
    fi
    local jobs quiet=()
    jobs=$(nproc 2>/dev/null || echo 2)
    grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt" && quiet=(-- --quiet)
    cmake --build "$dir" -j "$jobs" "${quiet[@]}"
}
