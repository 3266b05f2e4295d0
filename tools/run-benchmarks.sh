#!/bin/sh
# Runs every benchmark of a build: the Google Benchmark programs, then the whole-process scripts.
set -eu
build=${1:-build}
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] && "$b"
done
for s in bench/*.sh; do
    [ -x "$s" ] && "$s" "$build"
done
