#!/bin/sh
# How soon a script sees the servers of a master refresh: `korvix2-cli master --stream` against the
# test-server master listing 1,000 CoD2 servers of which every 20th (5 %) is silent. Prints the time
# from the start of the command to the first answering server's line, to 99 % of the answering
# servers' lines, and to the end (the silent ones last), beside the same refresh printed as one document.
# Usage: bench/master-stream.sh [BUILD_DIR] [SERVERS]
set -eu
build=${1:-build}
count=${2:-1000}
cli=$build/src/cli/korvix2-cli
server=$build/tools/testserver/korvix2-testserver
command -v python3 >/dev/null || { echo "python3 is needed to time the lines" >&2; exit 1; }

. "$(dirname "$0")/lib/master-farm.sh"

python3 - "$cli" "$work/data" "$master" "$count" <<'PY'
import json, subprocess, sys, time
cli, data, master, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
answering = count - count // 20
start = time.monotonic()
proc = subprocess.Popen([cli, "--data-dir", data, "master", "--protocol", "118", "--master", master, "--stream"],
                        stdout=subprocess.PIPE, text=True)
first = ninety_nine = None
answered = lines = 0
for line in proc.stdout:
    lines += 1
    if json.loads(line).get("answered"):
        answered += 1
        now = (time.monotonic() - start) * 1000
        first = first if first is not None else now
        if ninety_nine is None and answered >= answering * 0.99:
            ninety_nine = now
proc.wait()
end = (time.monotonic() - start) * 1000
start = time.monotonic()
subprocess.run([cli, "--data-dir", data, "master", "--protocol", "118", "--master", master],
               stdout=subprocess.DEVNULL, check=False)
whole = (time.monotonic() - start) * 1000
print(f"master                {master} ({count} CoD2 servers, every 20th silent)")
print(f"first answering line  {first:.0f} ms")
print(f"99 % of answering     {ninety_nine:.0f} ms ({answered} answered, {lines} lines)")
print(f"all lines (stream)    {end:.0f} ms")
print(f"one document          {whole:.0f} ms")
PY
