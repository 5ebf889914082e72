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

# Peak memory of a 44.1 kHz stereo recording on the virtual clock by its length, from the
# built-in signal and from a WAV file of that length, beside sox writing the same file (goal:
# under 16 MiB whatever the length). One run each: the peak does not vary.
peakKb() { /usr/bin/time -f %M -o "$dir/time.txt" "$@" >/dev/null && tail -n 1 "$dir/time.txt"; }
synth=(synth 0 sine 440 sine 660 vol 0.25)
for minutes in 1 10 30; do
  synth[1]=$((minutes * 60))
  sox -n -r 44100 -b 16 -c 2 "$dir/input.wav" "${synth[@]}"
  soxKb=$(peakKb sox -n -r 44100 -b 16 -c 2 "$dir/sox.wav" "${synth[@]}")
  line="record $minutes min stereo, virtual clock, peak memory:"
  for input in signal wav; do
    kb=$(QUILLON_AUDIO_INPUT=$input QUILLON_AUDIO_INPUT_FILE="$dir/input.wav" \
      peakKb "$bench" virtual "${synth[1]}" "$dir/memory.wav" stereo)
    line+=" $input $((kb / 1024)) MiB (/ sox $(ratio "$kb" "$soxKb")),"
  done
  echo "$line sox $((soxKb / 1024)) MiB"
done
rm -f "$dir/input.wav" "$dir/sox.wav" "$dir/memory.wav"

# --- The player on the real clock: the CPU of whole runs (start-up included) of an idle movie
# and of a recording one, beside the module alone (the 10 s recording above) ---
# cpuRun COMMAND...: prints the command's CPU seconds (user + system) and wall seconds.
cpuRun() {
  python3 -c 'import os, sys, time
start = time.monotonic()
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.dup2(null, 2)
    os.execvp(sys.argv[1], sys.argv[1:])
usage = os.wait4(pid, 0)[2]
print(f"{usage.ru_utime + usage.ru_stime:.4f} {time.monotonic() - start:.3f}")' "$@"
}

# movieCpu MODULE_SHARE: a 640x480 stage with a recorder strip for 30 s, idle and recording.
movieCpu() {
  local seconds=30 moduleShare=$1 cpu wall idle recording
  printf '%s\n' 'on startMovie' '  rec = new(#QuillonTaper)' '  puppetSprite 1, TRUE' \
    '  sprite(1).member = rec' '  sprite(1).loc = point(20, 20)' 'end' >"$dir/idle.ls"
  sed 's/^end$/  rec.StartRecord()\nend/' "$dir/idle.ls" >"$dir/recording.ls"
  read -r cpu wall < <(cpuRun "$QUILLON_BIN/quillon" run "$dir/idle.ls" --clock real --seconds $seconds)
  idle=$(python3 -c "print(f'{100 * $cpu / $wall:.3f}')")
  echo "idle movie, ${seconds} s real clock: CPU ${cpu} s over ${wall} s = ${idle}% of a core (goal < 0.2%)"
  read -r cpu wall < <(QUILLON_AUDIO_INPUT=signal cpuRun "$QUILLON_BIN/quillon" run "$dir/recording.ls" --clock real --seconds $seconds)
  recording=$(python3 -c "print(f'{100 * $cpu / $wall:.3f}')")
  echo "recording movie, ${seconds} s real clock: CPU ${cpu} s over ${wall} s = ${recording}% of a core (goal < 0.6%)"
  echo "  recording movie / module alone = $(ratio "$recording" "$moduleShare"); idle movie / module alone = $(ratio "$idle" "$moduleShare")"
}
movieCpu "$share"
