#!/bin/sh
# Whole-process time of `korvix2-cli status` against `quakestat -cod2s` on the same test server:
# both start, send one getstatus, wait for the reply and print it. Prints the two means and the ratio.
# Usage: bench/status-vs-quakestat.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-200}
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

# Wall time in microseconds of ten runs of the given command.
ten_runs_us() {
    start=$(date +%s%N)
    for _ in 1 2 3 4 5 6 7 8 9 10; do "$@" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

# Warm the caches of both programs once.
"$cli" status "$addr" >/dev/null
quakestat -cod2s "$addr" -R -P >/dev/null

# The two programs take turns in rounds of ten runs, so that a change in the machine's load falls on
# both alike.
k=0
q=0
i=0
rounds=$(( (runs + 9) / 10 ))
while [ $i -lt $rounds ]; do
    k=$((k + $(ten_runs_us "$cli" status "$addr")))
    q=$((q + $(ten_runs_us quakestat -cod2s "$addr" -R -P)))
    i=$((i + 1))
done
runs=$((rounds * 10))
k=$((k / runs))
q=$((q / runs))
echo "server            $addr (CoD2, 20 players), $runs runs each"
echo "korvix2-cli status  ${k} us per run"
echo "quakestat -cod2s    ${q} us per run"
awk -v k="$k" -v q="$q" 'BEGIN { printf "ratio korvix2-cli / quakestat = %.2f\n", k / q }'
