# Sourced by the master benchmarks: starts the test server's farm of $count CoD2 servers, every 20th
# silent, behind a master; sets $work (a folder removed at the end) and $master (its HOST:PORT).
work=$(mktemp -d)
"$server" --count "$count" --base-port 0 --edition cod2 --silent-every 20 --master-port 0 --quiet >"$work/servers.txt" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do grep -q "master" "$work/servers.txt" && break; sleep 0.05; done
master=$(awk '/master/ {print $2; exit}' "$work/servers.txt")
[ -n "$master" ] || { echo "the test server's master did not start" >&2; exit 1; }
