#!/usr/bin/env bash
# The MP3 and Ogg Vorbis exports on a 5-minute 44100 Hz 16-bit stereo file, each beside its peer
# at the same settings in the same run: quillon mp3 at 128 kbit/s (constant bitrate, plain
# stereo, CRC, not original, no tag frame) against lame, and quillon ogg (base quality 0.2) against oggenc -q 2.
# Beside them the export as a movie script calls it ("script mp3", "script ogg": the module
# loaded by the host, a recorder member that loads the file with LoadFromFile, then
# SaveRecordToMp3 or SaveRecordToOgg through the host's call path), whose goal is to stay
# within 3% of the command line's time.
# Runs alternate between ours and the peer; times are the best of three, memory the peak
# resident size.
set -euo pipefail
quillon="$QUILLON_BIN/quillon"
dir="$QUILLON_BENCH_DIR/encoders"
mkdir -p "$dir"
# The recorder keeps its recording in the temporary folder: the same disk as the others here.
script=(env TMPDIR="$dir/" "$QUILLON_BIN/bench_encoders" "$QUILLON_BIN/QuillonTaper.so")
source="$dir/five-minutes.wav"
[[ -f $source ]] || sox -D -n -r 44100 -c 2 -b 16 "$source" \
  synth 300 sine 220-880 sine 330 pinknoise remix 1,3 2,3 gain -6

# measure NAME OUTPUT COMMAND...: best wall time and peak memory of NAME over its runs so far.
declare -A Best Peak
measure() {
  local name=$1 output=$2 start end kb seconds
  shift 2
  rm -f "$output"
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$dir/time.txt" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  [[ -s $output ]] || { echo "$name wrote nothing" >&2; exit 1; }
  kb=$(tail -n 1 "$dir/time.txt")
  seconds=$(python3 -c "print(($end - $start) / 1e9)")
  Best[$name]=$(python3 -c "import sys; print(min(float(sys.argv[1]), float(sys.argv[2] or 'inf')))" \
    "$seconds" "${Best[$name]:-}")
  ((kb > ${Peak[$name]:-0})) && Peak[$name]=$kb
  return 0
}

for run in 1 2 3; do
  measure "quillon mp3" "$dir/ours.mp3" "$quillon" mp3 "$source" "$dir/ours.mp3" --bitrate 128
  measure "script mp3" "$dir/call.mp3" "${script[@]}" mp3 "$source" "$dir/call.mp3"
  measure "lame" "$dir/lame.mp3" lame --quiet -b 128 --cbr -m s -p -o -t "$source" "$dir/lame.mp3"
  measure "quillon ogg" "$dir/ours.ogg" "$quillon" ogg "$source" "$dir/ours.ogg"
  measure "script ogg" "$dir/call.ogg" "${script[@]}" ogg "$source" "$dir/call.ogg"
  measure "oggenc" "$dir/oggenc.ogg" oggenc -Q -q 2 -o "$dir/oggenc.ogg" "$source"
done

row() { printf '  %-14s %8.3f s  %8d KiB peak  %9d bytes\n' "$1" "${Best[$1]}" "${Peak[$1]}" "$2"; }
ratio() {
  python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"
}
echo "MP3, 128 kbit/s, 5 minutes of 44100 Hz stereo"
cmp -s "$dir/ours.mp3" "$dir/lame.mp3" && echo "  (quillon's and lame's MP3 files are identical)"
cmp -s "$dir/ours.mp3" "$dir/call.mp3" && echo "  (quillon's and the script's MP3 files are identical)"
row "quillon mp3" "$(stat -c %s "$dir/ours.mp3")"
row "script mp3" "$(stat -c %s "$dir/call.mp3")"
row "lame" "$(stat -c %s "$dir/lame.mp3")"
echo "  ratio quillon / lame: time $(ratio "${Best[quillon mp3]}" "${Best[lame]}")," \
  "peak memory $(ratio "${Peak[quillon mp3]}" "${Peak[lame]}")"
echo "  ratio script / lame: time $(ratio "${Best[script mp3]}" "${Best[lame]}")," \
  "peak memory $(ratio "${Peak[script mp3]}" "${Peak[lame]}")"
echo "  ratio script / quillon: time $(ratio "${Best[script mp3]}" "${Best[quillon mp3]}")" \
  "(goal 1.03 at most)"
echo "Ogg Vorbis, quality 0.2, 5 minutes of 44100 Hz stereo"
row "quillon ogg" "$(stat -c %s "$dir/ours.ogg")"
row "script ogg" "$(stat -c %s "$dir/call.ogg")"
row "oggenc" "$(stat -c %s "$dir/oggenc.ogg")"
echo "  ratio quillon / oggenc: time $(ratio "${Best[quillon ogg]}" "${Best[oggenc]}")," \
  "peak memory $(ratio "${Peak[quillon ogg]}" "${Peak[oggenc]}")"
echo "  ratio script / oggenc: time $(ratio "${Best[script ogg]}" "${Best[oggenc]}")," \
  "peak memory $(ratio "${Peak[script ogg]}" "${Peak[oggenc]}")"
echo "  ratio script / quillon: time $(ratio "${Best[script ogg]}" "${Best[quillon ogg]}")" \
  "(goal 1.03 at most)"
