#!/bin/sh
# The time from `korvix2-cli servers add` to the row in a running Korvix2's server grid (the program
# runs offscreen in the benchmark's process), and the same command without a running program.
# Usage: bench/cli-to-window.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-50}
"$build/bench/korvix2-handoverbench" "$build/src/cli/korvix2-cli" "$runs"
