#!/bin/sh
# A watch alert as the desktop shows it: Korvix2 with a watched name pattern on a test server and a
# notification area (the package trayer, not needed otherwise) on a virtual display; the screen is
# taken while the alert's balloon is up (the first poll comes within a few seconds, the balloon stays
# five). Usage: tools/demo/watch-notification.sh [BUILD_DIR] [OUT.png]
set -eu
command -v trayer >/dev/null || { echo "$0: needs trayer (apt-get install trayer)" >&2; exit 2; }
build=${1:-build}
out=${2:-docs/watch-notification.png}
work=$(mktemp -d)
base=39700
echo "demo-rcon" >"$work/pw"
KORVIX2_TESTSERVER_RCON_PASSWORD=demo-rcon "$build/tools/testserver/korvix2-testserver" \
    --count 1 --base-port $base --edition cod2 --players 12 --public-addresses --quiet >"$work/servers.txt" &
servers=$!
trap 'kill $servers 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q listening "$work/servers.txt" && break; sleep 0.05; done
export XDG_CONFIG_HOME="$work/config"
"$build/src/cli/korvix2-cli" --data-dir "$work/data" servers add --no-lookup --password-file "$work/pw" "127.0.0.1:$base" >/dev/null
"$build/src/cli/korvix2-cli" --data-dir "$work/data" watch add --name '*shadow*' --note 'Teamkiller, ban on sight' >/dev/null
KORVIX2_NO_MODAL=1 xvfb-run -a -s "-screen 0 1024x720x24" sh -c "
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 &
    sleep 2
    '$build/src/app/Korvix2' --data-dir '$work/data' &
    app=\$!
    sleep 8
    '$build/tools/demo/korvix2-screenshot' '$out'
    kill \$app; wait \$app 2>/dev/null || true"
echo "wrote $out"
