#!/bin/sh
# Korvix2 against a dozen simulated servers on a virtual X display; writes a screenshot of the first
# server selected with its player list, with PAGE "maps" its "Mapliste" with a tile selected, or with
# "options" its page "Call of Duty" with the weapons and the further variables read, or with "browser"
# the window "Masterserverliste" refreshed from the test server's master, or with "join" the launcher
# "Server betreten" opened by a double click on the first server, or with "quick" and "automsg" the
# windows "Quick-Commando" and "Automsg" opened from the menu "Datei".
# KORVIX2_SCALE=2 runs at Qt's scale factor 2 on a 2048x1440 screen (the players view only).
# Usage: tools/demo/demo.sh [BUILD_DIR] [OUT.png] [players|maps|options|browser|join|quick|automsg]
set -eu
scale=${KORVIX2_SCALE:-1}
build=${1:-build}
out=${2:-docs/screenshot.png}
# The points are the window's own: its tab "Mapliste", the second tile of the second row, the third
# player's row.
case ${3:-players} in
players) show="xdotool mousemove --window \$win $((200 * scale)) $((330 * scale))" ;;
maps) show="xdotool mousemove --window \$win 131 247 click 1; sleep 1; xdotool mousemove --window \$win 268 442 click 1" ;;
options) show="xdotool mousemove --window \$win ${OPTIONS_TAB:-300 247} click 1; sleep 1; xdotool mousemove --window \$win ${OPTIONS_WEAPONS:-31 443} click 1; sleep 28; xdotool mousemove --window \$win ${OPTIONS_READ_ALL:-275 303} click 1; sleep 28" ;;
browser) show="xdotool mousemove --window \$win 30 8 click 1; sleep 1; xdotool mousemove --window \$win 60 80 click 1; sleep 2; bwin=\$(xdotool search --sync --name Masterserverliste | tail -1); xdotool mousemove --window \$bwin ${BROWSER_REFRESH:-40 515} click 1; sleep 10; xdotool mousemove --window \$bwin ${BROWSER_ROW:-300 120}" ;;
join) show="xdotool mousemove --window \$win 120 70 click --repeat 2 --delay 80 1; sleep 3" ;;
quick) show="xdotool mousemove --window \$win 30 8 click 1; sleep 1; xdotool mousemove --window \$win 60 ${QUICK_ITEM:-102} click 1; sleep 2" ;;
automsg) show="xdotool mousemove --window \$win 30 8 click 1; sleep 1; xdotool mousemove --window \$win 60 ${AUTOMSG_ITEM:-146} click 1; sleep 2" ;;
*) echo "usage: $0 [BUILD_DIR] [OUT.png] [players|maps|options|browser|join|quick|automsg]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
base=39500
echo "demo-rcon" >"$work/pw"
KORVIX2_TESTSERVER_RCON_PASSWORD=demo-rcon "$build/tools/testserver/korvix2-testserver" \
    --count 12 --base-port $base --edition mixed --players 12 --public-addresses --quiet >"$work/servers.txt" &
servers=$!
trap 'kill $servers 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ "$(grep -c listening "$work/servers.txt")" -ge 12 ] && break; sleep 0.05; done
export XDG_CONFIG_HOME="$work/config"
for i in $(seq 11 -1 0); do
    pwopt=""
    [ $((i % 3)) -ne 2 ] && pwopt="--password-file $work/pw"
    # shellcheck disable=SC2086
    "$build/src/cli/korvix2-cli" --data-dir "$work/data" servers add --no-lookup $pwopt "127.0.0.1:$((base + i))" >/dev/null
done
if [ "${3:-players}" = browser ]; then
    # Forty more CoD2 servers, every tenth silent, behind a master that the data folder names.
    "$build/tools/testserver/korvix2-testserver" --count 40 --base-port $((base + 100)) --edition cod2 --players 6 \
        --silent-every 10 --master-port $((base - 1)) --quiet >"$work/browser.txt" &
    farm=$!
    trap 'kill $servers $farm 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do grep -q master "$work/browser.txt" && break; sleep 0.05; done
    printf '118:127.0.0.1:%s\r\n' $((base - 1)) >"$work/data/masterservers.txt"
fi
# KORVIX2_LANGUAGE=N starts with the N-th language file of the data folder (0 German, 1 English).
if [ -n "${KORVIX2_LANGUAGE:-}" ]; then
    printf '[LNG]\r\nindex=%s\r\n' "$KORVIX2_LANGUAGE" >"$work/data/config.cfg"
fi
mkdir -p "$(dirname "$out")"
KORVIX2_NO_MODAL=1 QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 $((1024 * scale))x$((720 * scale))x24" sh -c "
    '$build/src/app/Korvix2' --data-dir '$work/data' &
    app=\$!
    sleep 8
    # Select the first server (it has the rcon password), then show the page.
    win=\$(xdotool search --sync --name 'rcon Korvix 2')
    xdotool mousemove --window \$win $((120 * scale)) $((70 * scale)) click 1
    sleep 6
    $show
    sleep 1
    '$build/tools/demo/korvix2-screenshot' '$out'
    kill \$app; wait \$app 2>/dev/null || true"
echo "wrote $out"
