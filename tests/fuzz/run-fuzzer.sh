#!/bin/sh
# run-fuzzer.sh FUZZER WORKDIR SEEDDIR...: a time-boxed libFuzzer run; new inputs go to WORKDIR only.
set -eu
fuzzer=$1; work=$2; shift 2
mkdir -p "$work"
seeds=""
for d in "$@"; do [ -d "$d" ] && seeds="$seeds $d"; done
# A huge declared size must never turn into a huge allocation: cap malloc well below the RSS limit.
exec "$fuzzer" -max_total_time="${KORVIX2_FUZZ_SECONDS:-15}" -timeout=10 -rss_limit_mb=1024 \
    -malloc_limit_mb=128 -print_final_stats=1 "$work" $seeds
