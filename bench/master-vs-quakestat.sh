#!/bin/sh
# A browser refresh side by side with quakestat: `korvix2-cli master` and `quakestat -cod2m` against
# the same test-server master listing 1,000 CoD2 servers of which every 20th (5 %) is silent. Both
# ask the master, then every listed server. Prints both times and the ratio.
# Usage: bench/master-vs-quakestat.sh [BUILD_DIR] [SERVERS]
set -eu
build=${1:-build}
count=${2:-1000}
cli=$build/src/cli/korvix2-cli
server=$build/tools/testserver/korvix2-testserver
command -v quakestat >/dev/null || { echo "quakestat (Debian's qstat) is not installed" >&2; exit 1; }

. "$(dirname "$0")/lib/master-farm.sh"

elapsed_ms() {
    start=$(date +%s%N)
    "$@" >"$work/last.out" 2>&1 || true
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}

k=$(elapsed_ms "$cli" --data-dir "$work/data" master --protocol 118 --master "$master")
listed=$(grep -o '"ip"' "$work/last.out" | wc -l)
answered=$(grep -o '"answered": *true' "$work/last.out" | wc -l)
q=$(elapsed_ms quakestat -cod2m "$master" -R -P)
qlisted=$(grep -c "^CoD2\|^COD2\|^Q3S\|^cod2" "$work/last.out" || true)
echo "master            $master ($count CoD2 servers, every 20th silent)"
echo "korvix2-cli master  ${k} ms  ($listed listed, $answered answered)"
echo "quakestat -cod2m    ${q} ms  ($qlisted result lines)"
awk -v k="$k" -v q="$q" 'BEGIN { printf "ratio korvix2-cli / quakestat = %.2f\n", k / q }'
