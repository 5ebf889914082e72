#!/usr/bin/env bash
# The movie script interpreter on a loop of a million additions and list appends, beside the same
# loop in python3 in the same run. Loop times are the best of ten calls inside each program (the
# python loop in a function, so that both use local variables); whole runs, start-up included, are
# the best of three with their memory peaks.
set -euo pipefail
dir="$QUILLON_BENCH_DIR/script"
mkdir -p "$dir"
script="$dir/loop.ls"
python="$dir/loop.py"
cat >"$script" <<'LS'
on loop
  total = 0
  items = []
  repeat with i = 1 to 1000000
    total = total + 1
    append items, i
  end repeat
  put total
  put count(items)
end
LS
cat >"$python" <<'PY'
import sys, time

def loop():
    total = 0
    items = []
    for i in range(1, 1000001):
        total = total + 1
        items.append(i)
    print(total, file=sys.stderr)
    print(len(items), file=sys.stderr)

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
best = float("inf")
for _ in range(runs):
    start = time.perf_counter()
    loop()
    best = min(best, time.perf_counter() - start)
print(f"{best:.6f}")
PY

ours="$QUILLON_BIN/bench_ScriptLoop"
check=$("$ours" "$script" loop 1 2>&1 >/dev/null | tr '\n' ' ')
[[ $check == "-- 1000000 -- 1000000 " ]] || { echo "the script printed: $check" >&2; exit 1; }

source "$(dirname "$0")/measure.bash"
row() { printf '  %-34s %9.4f s  %8s KiB peak\n' "$1" "$2" "$3"; }

echo "A million additions and list appends, loop time (best of ten calls)"
ours_loop=$("$ours" "$script" loop 10 2>/dev/null)
python_loop=$(python3 "$python" 10 2>/dev/null)
row "interpreter" "$ours_loop" "-"
row "python3" "$python_loop" "-"
echo "  ratio interpreter / python3: $(ratio "$ours_loop" "$python_loop")"

echo "The same loop once, whole run with start-up"
measure - sh -c '"$0" "$1" loop 1 2>/dev/null' "$ours" "$script"
ours_s=$Seconds ours_kb=$PeakKb
measure - sh -c 'python3 "$0" 1 2>/dev/null' "$python"
row "interpreter" "$ours_s" "$ours_kb"
row "python3" "$Seconds" "$PeakKb"
echo "  ratio interpreter / python3: $(ratio "$ours_s" "$Seconds")"
