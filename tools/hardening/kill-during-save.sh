#!/bin/sh
# Kills Korvix2 with SIGKILL at a random moment of its exit, while it writes servers.cfg, guids.dat,
# config.cfg and mservers.dat, many times over, and checks after each kill that every file is still
# whole: the list and the database load completely, the browser's list is byte for byte what a clean
# exit writes, and nothing had to be put aside as damaged. The temporary files that killed saves leave
# are gone after the next start.
# Usage: tools/hardening/kill-during-save.sh [BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build}
rounds=${2:-100}
servers=200
guids=50000
found=3000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
"$build/bench/korvix2-benchdata" "$data" $servers 45000 $guids $found
cli="$build/src/cli/korvix2-cli"
export XDG_CONFIG_HOME="$work/config" KORVIX2_NO_MODAL=1 QT_QPA_PLATFORM=offscreen
# Korvix2 makes its socket once it has loaded its files and taken the folder; a killed one leaves
# its socket behind, so it is removed before each start.
started() {
    for _ in $(seq 300); do
        [ -S "$data/korvix2.socket" ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# One clean start and exit: mservers.dat as Korvix2 writes it, the reference for every round.
rm -f "$data/korvix2.socket"
"$build/src/app/Korvix2" --data-dir "$data" >/dev/null 2>&1 &
app=$!
started $app
kill -TERM $app
wait $app
cp "$data/mservers.dat" "$work/mservers.reference"
damaged=0
lost=0
for round in $(seq "$rounds"); do
    rm -f "$data/korvix2.socket"
"$build/src/app/Korvix2" --data-dir "$data" >/dev/null 2>&1 &
    app=$!
    if ! started $app; then
        echo "round $round: Korvix2 did not start" >&2
        lost=$((lost + 1))
        continue
    fi
    kill -TERM $app
    # Somewhere in the close sequence: 0 to 60 ms after it began.
    sleep "0.0$(awk -v s="$round" 'BEGIN { srand(s); printf "%02d", int(rand() * 60) }')"
    kill -KILL $app 2>/dev/null || true
    wait $app 2>/dev/null || true
    n=$("$cli" --data-dir "$data" servers list | grep -o '"index"' | wc -l) || n=-1
    g=$("$cli" --data-dir "$data" guids list | grep -o '"guid"' | wc -l) || g=-1
    if [ "$n" -ne $servers ] || [ "$g" -ne $guids ] || [ ! -s "$data/config.cfg" ] ||
        ! cmp -s "$data/mservers.dat" "$work/mservers.reference"; then
        lost=$((lost + 1))
        echo "round $round: servers $n of $servers, guids $g of $guids, mservers.dat $(wc -c <"$data/mservers.dat" 2>/dev/null || echo missing)" >&2
    fi
    if ls "$data"/*.damaged >/dev/null 2>&1; then
        damaged=$((damaged + 1))
        echo "round $round: a file was found damaged" >&2
        rm -f "$data"/*.damaged
    fi
done
# A last clean start and exit clears what the kills left half-written.
rm -f "$data/korvix2.socket"
"$build/src/app/Korvix2" --data-dir "$data" >/dev/null 2>&1 &
app=$!
started $app || true
kill -TERM $app
wait $app || true
stale=$(find "$data" -maxdepth 1 -name '.*.korvix2-save.*' | wc -l)
echo "$rounds kills during saving: $damaged with a damaged file, $lost with a file lost or incomplete, $stale temporary files left"
[ $damaged -eq 0 ] && [ $lost -eq 0 ] && [ "$stale" -eq 0 ]
