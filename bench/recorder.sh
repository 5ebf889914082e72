#!/usr/bin/env bash
# The recorder while it records the built-in signal, driven through the module's entry points:
# the CPU it spends on the real clock for a 10 s recording (goal: under 1% of a core), beside
# sox writing the same 10 s of sine; and the wall time of a 10-minute recording on the virtual
# clock, beside sox synthesising the same 10 minutes into a file.
set -euo pipefail
dir="$QUILLON_BENCH_DIR/recorder"
mkdir -p "$dir"
source "$(dirname "$0")/measure.bash"
bench="$QUILLON_BIN/bench_recorder"

read -r cpu wall < <(QUILLON_AUDIO_INPUT=signal "$bench" real 10 "$dir/real.wav")
soxCpu=$( { /usr/bin/time -f "%U %S" sox -n -r 44100 -b 16 -c 1 "$dir/sox.wav" synth 10 sine 440 vol 0.25; } 2>&1 | awk '{print $1 + $2}')
share=$(python3 -c "print(f'{100 * $cpu / $wall:.3f}')")
echo "record 10 s, real clock: CPU ${cpu} s over ${wall} s wall = ${share}% of a core (goal < 1%)"
echo "  sox synth of the same 10 s: CPU ${soxCpu} s; ours / sox = $(ratio "$cpu" "$(python3 -c "print(max($soxCpu, 0.001))")")"

measure "$dir/virtual.wav" "$bench" virtual 600 "$dir/virtual.wav"
ours=$Seconds
oursKb=$PeakKb
measure "$dir/sox600.wav" sox -n -r 44100 -b 16 -c 1 "$dir/sox600.wav" synth 600 sine 440 vol 0.25
echo "record 10 min, virtual clock: ${ours} s (peak ${oursKb} KiB); sox synth ${Seconds} s (peak ${PeakKb} KiB); ours / sox = $(ratio "$ours" "$Seconds")"
rm -f "$dir/real.wav" "$dir/sox.wav"
