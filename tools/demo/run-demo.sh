#!/bin/sh
# `make demo`: Korvix2 on a demo data folder against simulated servers on this machine, so that a
# newcomer sees polling, players coming and going, the console, the maps page and the master browser
# at work. The demo's files live in a temporary folder that is removed at the end.
# Usage: tools/demo/run-demo.sh [BUILD_DIR]
set -eu
build=${1:-build}
work=$(mktemp -d)
base=39600
pids=""
cleanup() {
    # shellcheck disable=SC2086
    [ -n "$pids" ] && kill $pids 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
# The one rcon password of the demo: it goes into the server list encrypted, never on a command line.
echo "demo-rcon" >"$work/rcon-password"
chmod 600 "$work/rcon-password"
server="$build/tools/testserver/korvix2-testserver"
cli="$build/src/cli/korvix2-cli"

# Six administered servers of the three editions; every 20 s a player leaves and another joins, and the
# scores move with them.
"$server" --count 6 --base-port $base --edition mixed --players 10 --churn 20 \
    --rcon-password-file "$work/rcon-password" --public-addresses --quiet >"$work/servers.txt" &
pids="$pids $!"
# Thirty more CoD2 servers behind a master server, for the browser ("Masterserverliste", COD2 1.3).
"$server" --count 30 --base-port $((base + 100)) --edition cod2 --players 6 --churn 30 \
    --master-port $((base - 1)) --silent-every 10 --quiet >"$work/browser.txt" &
pids="$pids $!"
for _ in $(seq 200); do
    [ "$(grep -c listening "$work/servers.txt" 2>/dev/null)" -ge 6 ] && grep -q master "$work/browser.txt" 2>/dev/null && break
    sleep 0.05
done

data="$work/data"
for i in 5 4 3 2 1 0; do
    pw=""
    # The first server is yours (rcon password known); the others are only watched.
    [ "$i" -eq 0 ] && pw="--password-file $work/rcon-password"
    # shellcheck disable=SC2086
    "$cli" --data-dir "$data" servers add --no-lookup $pw "127.0.0.1:$((base + i))" >/dev/null
done
printf '118:127.0.0.1:%s\r\n' $((base - 1)) >"$data/masterservers.txt"

cat <<TEXT
Korvix2 demo: six servers on 127.0.0.1:$base-$((base + 5)); the first one has the rcon password, so
its players can be kicked, its maps changed and its console used. "Datei" -> "Masterserverliste",
"COD2 1.3", "Refresh" lists thirty more from the demo master. Close the window to end the demo.
TEXT
"$build/src/app/Korvix2" --data-dir "$data"
