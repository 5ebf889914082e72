#!/usr/bin/env bash
# One script property read through the host's call path into an asset (host -> IXtraAsset ->
# named handler -> result) against a direct call of the same handler, in nanoseconds per call
# and, where valgrind is installed, in instructions per call under callgrind (the difference of
# two runs of different lengths, so start-up costs cancel). Goal: under 2,000 instructions per
# call beyond the handler's own work.
set -euo pipefail
program="$QUILLON_BIN/bench_asset_calls"
dir="$QUILLON_BENCH_DIR/asset_calls"
mkdir -p "$dir"
"$program"

command -v valgrind >/dev/null || { echo "valgrind not installed: no instruction counts"; exit 0; }

# instructions MODE COUNT: the instructions callgrind counts for a run of COUNT calls.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.$1.$2" "$program" "$1" "$2" \
    >/dev/null 2>&1
  awk '/^summary:/ { print $2 }' "$dir/callgrind.$1.$2"
}
per_call() {
  local short long
  short=$(instructions "$1" 1000)
  long=$(instructions "$1" 11000)
  python3 -c "print(round(($long - $short) / 10000))"
}
host=$(per_call host)
direct=$(per_call direct)
overhead=$((host - direct))
echo "instructions per call: through the host $host, direct $direct, host path beyond the handler $overhead (goal < 2000)"
