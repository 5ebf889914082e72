#!/usr/bin/env bash
# The Windows build under Wine against the Linux build in the same run, on the same work: a
# convert of a 2-minute IMA ADPCM stereo file to 22050 Hz 16-bit mono (Wine's compression
# manager decodes it on Windows, ours on Linux; then the rate and channel passes), and the MP3
# export of a 2-minute 16-bit stereo file when a Lame_enc.dll for Windows is beside quillon.exe.
# The Windows times include Wine's start of the program (a warm prefix; the server stays up
# between runs in a row); the startup alone, a "quillon.exe --help", is shown beside them. Times are the best
# of three.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build" windows >&2
quillon="$QUILLON_BIN/quillon"
exe="$root/build/windows/bin/quillon.exe"
wine="$root/scripts/wine"
dir="$QUILLON_BENCH_DIR/windows"
mkdir -p "$dir"
source "$(dirname "$0")/measure.bash"
row() { printf '  %-34s %9.4f s\n' "$1" "$2"; }

pcm="$dir/two-minutes.wav"
ima="$dir/two-minutes-ima.wav"
[[ -f $pcm ]] || sox -D -n -r 44100 -c 2 -b 16 "$pcm" synth 120 sine 220-880 sine 330 pinknoise \
  remix 1,3 2,3 gain -6
[[ -f $ima ]] || sox -D "$pcm" -e ima-adpcm "$ima"

# Wine's server stays a few seconds after a program ends, so runs in a row share it.
trap '"$wine" --stop' EXIT

measure - "$wine" "$exe" --help
row "quillon.exe --help (Wine start)" "$Seconds"

echo "Convert of the IMA ADPCM file to 22050 Hz 16-bit mono"
cd "$dir"
measure converted.wav "$wine" "$exe" wav convert two-minutes-ima.wav converted.wav 22050 16 1
windows_s=$Seconds
measure converted.wav "$quillon" wav convert two-minutes-ima.wav converted.wav 22050 16 1
row "quillon.exe wav convert (Wine)" "$windows_s"
row "quillon wav convert (Linux)" "$Seconds"
echo "  ratio Windows / Linux: $(ratio "$windows_s" "$Seconds")"

echo "MP3 export at 128 kbit/s"
if [[ -f $root/build/windows/bin/Lame_enc.dll ]]; then
  measure ours.mp3 "$wine" "$exe" mp3 two-minutes.wav ours.mp3 --bitrate 128
  windows_s=$Seconds
  measure ours.mp3 "$quillon" mp3 two-minutes.wav ours.mp3 --bitrate 128
  row "quillon.exe mp3 (Wine)" "$windows_s"
  row "quillon mp3 (Linux)" "$Seconds"
  echo "  ratio Windows / Linux: $(ratio "$windows_s" "$Seconds")"
else
  echo "  not measured: there is no Lame_enc.dll for Windows beside quillon.exe"
fi
