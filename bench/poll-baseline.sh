#!/bin/sh
# Baseline of the polling engine: 59 simulated CoD2 servers with 20 players each, polled with rcon
# for SECONDS (default 60); prints the polling process's CPU time and peak memory.
# Usage: bench/poll-baseline.sh [BUILD_DIR] [SECONDS]
set -eu
build=${1:-build}
seconds=${2:-60}
server=$build/tools/testserver/korvix2-testserver
bench=$build/bench/korvix2-pollbench
out=$(mktemp)
pw=$(mktemp)
echo "bench-rcon" >"$pw"
KORVIX2_TESTSERVER_RCON_PASSWORD=bench-rcon "$server" --count 59 --base-port "${BASE_PORT:-39100}" --edition cod2 --players 20 --quiet >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out" "$pw"' EXIT
for _ in $(seq 100); do [ "$(grep -c listening "$out")" -ge 59 ] && break; sleep 0.05; done
first=${BASE_PORT:-39100}
echo "59 CoD2 servers with 20 players from port $first, polled for $seconds s"
"$bench" "$first" 59 "$seconds" "$pw"
