#!/usr/bin/env bash
# ConvertFileFormat on a generated 10-minute 44100 Hz 16-bit stereo file, each conversion beside
# sox doing the same one in the same run: to 22050 Hz 8-bit mono (three passes) and a rate-only
# conversion to 22050 Hz. sox resamples with its quick interpolating filter (rate -q) and no
# dither, the closest it comes to dropping samples. Times are the best of three runs with a warm
# page cache; memory is the peak resident size, also on a 1-minute file to show that it does
# not grow with the file.
set -euo pipefail
quillon="$QUILLON_BIN/quillon"
dir="$QUILLON_BENCH_DIR/pipeline"
mkdir -p "$dir"
long="$dir/ten-minutes.wav"
short="$dir/one-minute.wav"

# make NAME SECONDS: a chord with noise, so that no stage sees silence.
make() {
  [[ -f $1 ]] && return
  sox -n -r 44100 -b 16 -c 2 "$1" synth "$2" sine 220 sine 330 whitenoise gain -n -1
}
make "$long" 600
make "$short" 60

source "$(dirname "$0")/measure.bash"
row() { printf '  %-40s %8.3f s  %8d KiB peak\n' "$1" "$2" "$3"; }

# compare TITLE RATE BITS CHANNELS: ours and sox's on the long file, ours on the short one.
compare() {
  local title=$1 rate=$2 bits=$3 channels=$4
  echo "$title"
  measure "$dir/ours.wav" "$quillon" wav convert "$long" "$dir/ours.wav" "$rate" "$bits" "$channels"
  local ours_s=$Seconds ours_kb=$PeakKb
  measure "$dir/ours.wav" "$quillon" wav convert "$short" "$dir/ours.wav" "$rate" "$bits" "$channels"
  local short_kb=$PeakKb
  measure "$dir/sox.wav" sox -D "$long" -b "$bits" -c "$channels" "$dir/sox.wav" rate -q "$rate"
  row "quillon wav convert (10 min)" "$ours_s" "$ours_kb"
  row "sox rate -q (10 min)" "$Seconds" "$PeakKb"
  echo "  ratio quillon / sox: $(ratio "$ours_s" "$Seconds")"
  echo "  peak memory 10 min / 1 min: $(ratio "$ours_kb" "$short_kb")"
}

compare "ConvertFileFormat to 22050 Hz 8-bit mono (rate, channels and width passes)" 22050 8 1
compare "ConvertFileFormat to 22050 Hz, rate only (one pass)" 22050 16 2
