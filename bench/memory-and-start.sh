#!/bin/sh
# Memory and start of the GUI program with a heavy user's data folder: 500 listed servers (simulated
# CoD2 servers with 20 players each, polled as the settings say: the visible ones) and a guids.dat of
# 100 000 GUIDs. Prints
#  - the peak resident size of Korvix2 over SECONDS of polling and its close sequence (goal: 70 MiB);
#  - the mean time from the process start to the main window being on screen, with that folder and with
#    an empty one (goal: ratio at most 1.3).
# The start is measured with KORVIX2_EXIT_AFTER_SHOW=1, which makes Korvix2 end right after its main
# window is first exposed, without saving anything. The "empty" folder is what the first start leaves
# behind (language files, config.cfg), so both starts do the same work apart from the data.
# Runs on the offscreen platform; set QT_QPA_PLATFORM=xcb under xvfb-run to measure with X instead.
# Usage: bench/memory-and-start.sh [BUILD_DIR] [SECONDS] [START_RUNS]
set -eu
build=${1:-build}
seconds=${2:-20}
runs=${3:-20}
count=500
guids=100000
first=${BASE_PORT:-40100}
app=$build/src/app/Korvix2
server=$build/tools/testserver/korvix2-testserver
makedata=$build/bench/korvix2-benchdata
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export KORVIX2_NO_MODAL=1

tmp=$(mktemp -d)
out=$tmp/servers.out
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
"$server" --count $count --base-port "$first" --edition cod2 --players 20 >"$out" &
pid=$!
for _ in $(seq 200); do [ "$(grep -c listening "$out")" -ge $count ] && break; sleep 0.05; done
[ "$(grep -c listening "$out")" -ge $count ] || { echo "the test servers did not start" >&2; exit 1; }

# The empty folder as the first start leaves it; the full one is a copy plus the servers and GUIDs.
mkdir "$tmp/empty"
KORVIX2_EXIT_AFTER_SHOW=1 "$app" --data-dir "$tmp/empty" >/dev/null 2>&1
cp -r "$tmp/empty" "$tmp/full"
"$makedata" "$tmp/full" $count "$first" $guids

echo "$count CoD2 servers with 20 players from port $first listed, $guids GUIDs"

# Peak memory: SECONDS of polling, then SIGTERM closes the window the normal way (saving everything).
# /usr/bin/time (Debian package time) sees the close sequence too; without it the peak is read from
# /proc just before the end.
if [ -x /usr/bin/time ]; then
    KORVIX2_DATA_DIR="$tmp/full" /usr/bin/time -v -o "$tmp/time.txt" "$app" >/dev/null 2>&1 &
    timepid=$!
    sleep "$seconds"
    pkill -TERM -P "$timepid" 2>/dev/null || true
    wait "$timepid" || true
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time.txt")
    what="polling and closing"
else
    KORVIX2_DATA_DIR="$tmp/full" "$app" >/dev/null 2>&1 &
    apppid=$!
    sleep "$seconds"
    kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$apppid/status")
    kill -TERM "$apppid"
    wait "$apppid" || true
    what="polling"
fi
awk -v k="$kib" -v s="$seconds" -v w="$what" 'BEGIN { printf "peak resident size  %.1f MiB over %d s of %s (goal 70 MiB)\n", k / 1024, s, w }'

# Wall time in microseconds of one start with the given data folder.
start_us() {
    begin=$(date +%s%N)
    KORVIX2_EXIT_AFTER_SHOW=1 "$app" --data-dir "$1" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - begin) / 1000 ))
}

# The two kinds of start take turns, so that a change in the machine's load falls on both alike.
start_us "$tmp/full" >/dev/null # warm the caches
e=0
f=0
i=0
while [ $i -lt "$runs" ]; do
    e=$((e + $(start_us "$tmp/empty")))
    f=$((f + $(start_us "$tmp/full")))
    i=$((i + 1))
done
e=$((e / runs))
f=$((f / runs))
echo "start, empty folder ${e} us (mean of $runs)"
echo "start, full folder  ${f} us (mean of $runs)"
awk -v f="$f" -v e="$e" 'BEGIN { printf "start ratio full / empty = %.2f (goal 1.30)\n", f / e }'
