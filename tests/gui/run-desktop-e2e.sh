#!/bin/sh
# run-desktop-e2e.sh TEST WORKDIR: runs the desktop session test under its own Xvfb with fresh
# passwords, then searches everything the run wrote (data folder, trace, settings, its own output)
# for them in clear. Screenshots of the run stay in WORKDIR/screens.
set -u
test=$1
work=$2
rm -rf "$work"
mkdir -p "$work/home" "$work/config"
token() { od -An -N6 -tx1 /dev/urandom | tr -d ' \n'; }
KORVIX2_E2E_RCON_PASSWORD="rcon-$(token)"
KORVIX2_E2E_JOIN_PASSWORD="join-$(token)"
export KORVIX2_E2E_RCON_PASSWORD KORVIX2_E2E_JOIN_PASSWORD
export KORVIX2_E2E_WORK="$work" HOME="$work/home" XDG_CONFIG_HOME="$work/config"

xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$test" >"$work/output.log" 2>&1
status=$?
cat "$work/output.log"
if [ "$status" -ne 0 ]; then
    echo "run-desktop-e2e: the session failed (exit $status); screenshots in $work/screens" >&2
    exit "$status"
fi

found=$(grep -r -l -a -F -e "$KORVIX2_E2E_RCON_PASSWORD" -e "$KORVIX2_E2E_JOIN_PASSWORD" "$work")
if [ -n "$found" ]; then
    echo "run-desktop-e2e: a password stands in clear in:" >&2
    echo "$found" >&2
    exit 1
fi
files=$(find "$work" -type f | wc -l)
echo "run-desktop-e2e: no password in clear in the $files files the run wrote"
