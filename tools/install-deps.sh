#!/bin/sh
# Installs the Debian packages the build and the checks need, only those missing.
set -eu
PKGS="build-essential cmake ninja-build pkg-config qt6-base-dev libsodium-dev libc-ares-dev \
libsimpleini-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev libx11-dev libxtst-dev libxcb1-dev \
libxcb-keysyms1-dev googletest libgtest-dev libgmock-dev libbenchmark-dev clang-14 \
libclang-rt-14-dev xvfb xauth xdotool qstat famfamfam-flag-png iso-codes desktop-file-utils clang-format-14 \
python3-minimal qt6-translations-l10n qt6-charts-dev \
help2man librsvg2-bin bash-completion dpkg-dev file lintian appstream man-db openarena-server"
missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run: sudo apt-get install$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq$missing
