#!/usr/bin/env bash
# The movie script interpreter beside python3 in the same run, on the work movie scripts do most:
# additions and list appends, handler calls, and a string built one character at a time; and the
# instructions one member property read costs through the player, beyond its loop. Loop times are
# the best of five calls inside each program (the python loops in functions, so that both use
# local variables). python3 is measured as its real binary, not a wrapper found on PATH.
set -euo pipefail
dir="$QUILLON_BENCH_DIR/script"
mkdir -p "$dir"
source "$(dirname "$0")/measure.bash"
python=$(realpath "$(python3 -c 'import sys; print(sys.executable)')")
ours="$QUILLON_BIN/bench_script"

cat >"$dir/loops.ls" <<'LS'
on additions
  total = 0
  items = []
  repeat with i = 1 to 1000000
    total = total + 1
    append items, i
  end repeat
  put total && count(items)
end

on calls
  total = 0
  repeat with i = 1 to 1000000
    total = bump(total)
  end repeat
  put total
end

on bump n
  return n + 1
end

on build100k
  put length(build(100000))
end

on build400k
  put length(build(400000))
end

on build1m
  put length(build(1000000))
end

on build n
  s = ""
  repeat with i = 1 to n
    s = s & "x"
  end repeat
  return s
end
LS
cat >"$dir/loops.py" <<'PY'
import sys, time

def additions():
    total = 0
    items = []
    for i in range(1, 1000001):
        total = total + 1
        items.append(i)
    print(total, len(items), file=sys.stderr)

def bump(n):
    return n + 1

def calls():
    total = 0
    for i in range(1, 1000001):
        total = bump(total)
    print(total, file=sys.stderr)

def build(n):
    s = ""
    for i in range(n):
        s = s + "x"
    return s

def build100k(): print(len(build(100000)), file=sys.stderr)
def build400k(): print(len(build(400000)), file=sys.stderr)
def build1m(): print(len(build(1000000)), file=sys.stderr)

work = globals()[sys.argv[1]]
runs = int(sys.argv[2])
best = float("inf")
for _ in range(runs):
    start = time.perf_counter()
    work()
    best = min(best, time.perf_counter() - start)
print(f"{best:.6f}")
PY

row() { printf '  %-34s %9.4f s  %9.4f s  %6s\n' "$1" "$2" "$3" "$4"; }
echo "Loop times, best of five; the interpreter runs within the player's instruction budget"
printf '  %-34s %11s  %11s  %6s\n' "work" "interpreter" "python3" "ratio"
for work in additions:"1e6 additions and appends" calls:"1e6 handler calls" \
  build100k:'s = s & "x" 1e5 times' build400k:'s = s & "x" 4e5 times' \
  build1m:'s = s & "x" 1e6 times'; do
  name=${work%%:*}
  ours_s=$("$ours" "$dir/loops.ls" "$name" 5 2>/dev/null) || { echo "  $name failed" >&2; exit 1; }
  python_s=$("$python" "$dir/loops.py" "$name" 5 2>/dev/null)
  row "${work#*:}" "$ours_s" "$python_s" "$(ratio "$ours_s" "$python_s")"
done

# A member property read through the player: instructions of a loop of reads, less those of
# the same loop without them, per read.
cat >"$dir/property.ls" <<'LS'
on startMovie
  rec = new(#QuillonTaper)
  n = integer(the commandLine)
  repeat with i = 1 to n
    x = rec.AudioFrequency
  end repeat
  halt
end
LS
sed 's/x = rec.AudioFrequency/x = i/' "$dir/property.ls" >"$dir/plain.ls"
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$QUILLON_BIN/quillon" run "$1" \
    --clock virtual -- 20000 2>&1 | sed -n 's/.*refs: *//p' | tr -d ,
}
if command -v valgrind >/dev/null; then
  reads=$(instructions "$dir/property.ls")
  plain=$(instructions "$dir/plain.ls")
  echo "x = rec.AudioFrequency through the player: $(((reads - plain) / 20000)) instructions a read beyond the loop"
fi
