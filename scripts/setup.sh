#!/usr/bin/env bash
# Installs what the three builds and their tests need, when it is missing.
# As root it uses apt-get; otherwise it names what is missing and fails.
set -euo pipefail

missing_pkgs=()

need_cmd() { command -v "$1" >/dev/null 2>&1 || missing_pkgs+=("$2"); }
need_file() { [ -e "$1" ] || missing_pkgs+=("$2"); }

need_cmd cmake cmake
need_cmd g++ g++
need_cmd make make
need_cmd ninja ninja-build
need_cmd clang-format clang-format
need_cmd powerpc-linux-gnu-g++-12 g++-12-powerpc-linux-gnu
need_cmd ip iproute2
need_cmd unshare util-linux
need_cmd nsenter util-linux
need_cmd flock util-linux
need_file /usr/src/googletest/googletest/CMakeLists.txt googletest
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file /usr/include/gmock/gmock.h libgmock-dev
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev

# qemu 7.x aborts on pthread_cancel in PowerPC programs; 8 and later do not.
qemu_ok() {
    command -v qemu-ppc >/dev/null 2>&1 || return 1
    local major
    major=$(qemu-ppc --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p' | head -n 1)
    [ -n "$major" ] && [ "$major" -ge 8 ]
}

if [ ${#missing_pkgs[@]} -eq 0 ] && qemu_ok; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing_pkgs[*]} $(qemu_ok || echo 'qemu-user (8 or later, from backports)')" >&2
    echo "setup: run 'make setup' as root, or install them with apt-get" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# The backports suite comes from the mirror the machine already uses.
add_backports() {
    local codename uri list=/etc/apt/sources.list.d/kel-backports.sources
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    [ -f "$list" ] && return 0
    uri=$( (grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security;
            grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | grep -v security) \
          | grep -m 1 'debian' || true)
    if [ -z "$uri" ]; then
        echo "setup: no Debian mirror named in the apt sources; cannot add ${codename}-backports" >&2
        exit 1
    fi
    printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" "$codename" >"$list"
}

if ! qemu_ok; then
    add_backports
fi
apt-get update -qq
if [ ${#missing_pkgs[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing_pkgs[@]}"
fi
if ! qemu_ok; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt-get install -y -qq --no-install-recommends -t "${codename}-backports" qemu-user
fi
qemu_ok || { echo "setup: qemu-ppc 8 or later is still missing" >&2; exit 1; }
