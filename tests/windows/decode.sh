#!/usr/bin/env bash
# decode.sh QUILLON_EXE LINUX_QUILLON: compressed WAV files (IMA ADPCM, Microsoft ADPCM, A-law,
# mu-law; mono and stereo; written by sox and by ffmpeg) decoded by "quillon wav convert" through
# Wine's compression manager must give the Linux build's file, byte for byte: the same header
# (and so data size) and the same samples.
set -euo pipefail
exe=$1 linux=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
for channels in 1 2; do
  # A loud chord with noise reaches every segment and step size.
  sox -V1 -n -r 22050 -b 16 -c "$channels" source$channels.wav synth 1.3 sine 300 sine 2000 \
    whitenoise gain -n -0.1
  for encoder in "sox ima -e ima-adpcm" "sox ms -e ms-adpcm" "sox alaw -e a-law" \
    "sox ulaw -e u-law" "ffmpeg ima adpcm_ima_wav" "ffmpeg ms adpcm_ms"; do
    read -r tool name codec <<<"$encoder"
    file=${tool}_${name}_$channels.wav
    if [[ $tool == sox ]]; then
      sox -V1 -D source$channels.wav $codec "$file"
    else
      ffmpeg -v error -y -i source$channels.wav -c:a "$codec" "$file"
    fi
    "$QUILLON_WINE" "$exe" wav convert "$file" "windows_$file" 22050 16 "$channels" >/dev/null
    "$linux" wav convert "$file" "linux_$file" 22050 16 "$channels" >/dev/null
    # The whole files: header (and so the data size) and samples.
    if ! cmp "linux_$file" "windows_$file"; then
      echo "$file: $(soxi -s "linux_$file") samples on Linux, $(soxi -s "windows_$file") on Windows" >&2
      status=1
    fi
  done
done
((status == 0)) && echo "Wine's codecs decode as the Linux build does"
exit $status
