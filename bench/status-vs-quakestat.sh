#!/bin/sh
# Whole-process time of `korvix2-cli status` against `quakestat -cod2s` on the same test server:
# both start, send one getstatus, wait for the reply and print it. Prints the two means and the ratio.
# Usage: bench/status-vs-quakestat.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-50}
cli=$build/src/cli/korvix2-cli
server=$build/tools/testserver/korvix2-testserver
command -v quakestat >/dev/null || { echo "quakestat (Debian's qstat) is not installed" >&2; exit 1; }

out=$(mktemp)
"$server" --count 1 --base-port 0 --edition cod2 --players 20 >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do grep -q listening "$out" && break; sleep 0.05; done
addr=$(awk '/listening/ {print $2; exit}' "$out")
[ -n "$addr" ] || { echo "the test server did not start" >&2; exit 1; }

# Mean wall time in microseconds of RUNS runs of the given command.
mean_us() {
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$runs" ]; do "$@" >/dev/null 2>&1 || true; i=$((i + 1)); done
    end=$(date +%s%N)
    echo $(( (end - start) / runs / 1000 ))
}

# Warm the caches of both programs once.
"$cli" status "$addr" >/dev/null
quakestat -cod2s "$addr" -R -P >/dev/null

k=$(mean_us "$cli" status "$addr")
q=$(mean_us quakestat -cod2s "$addr" -R -P)
echo "server            $addr (CoD2, 20 players), $runs runs each"
echo "korvix2-cli status  ${k} us per run"
echo "quakestat -cod2s    ${q} us per run"
awk -v k="$k" -v q="$q" 'BEGIN { printf "ratio korvix2-cli / quakestat = %.2f\n", k / q }'
