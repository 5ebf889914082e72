#!/usr/bin/env bash
# movie.sh QUILLON_EXE LINUX_QUILLON: plays movies/Record.ls with quillon.exe under Wine in
# authoring mode and compares the transcript with what Wine's services give: the version line
# from the module's real version resource, the set-format code, the recorder's states through
# start, pause, resume, stop with the delayed save, and play; the saved file's format; the mixer
# lines and levels as Wine's devices give them (the capture component opens the first mixer,
# which under Wine is the output's, so there are no input lines; Wine's wave-out volume refuses
# a device number, so both channels read 0); and both exports failing as they must without
# Lame_enc.dll and the Ogg libraries.
# The null sound device records faster than the clock, so no duration is compared.
set -euo pipefail
exe=$1
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/movies/Record.ls" .
"$QUILLON_WINE" "$exe" run Record.ls --author --seconds 30 >transcript.txt 2>&1 || {
  cat transcript.txt
  echo "quillon.exe run failed" >&2
  exit 1
}
tr -d '\r' <transcript.txt | sed -E 's/^Length : [0-9]+$/Length : N/' >actual.txt
cat >expected.txt <<'TEXT'
QuillonTaper.x32 V:1.0.0.0
Start recording
Frequency : 22050
Resolution : 16
Channels : 1
Time Limit : 0
0
-- "recording: Recording 0"
-- "stopping: Recording"
Stop recording
Length : N
-- "stopped: Stopped 1"
-- "position when idle: 0"
-- "saved: 1"
-- "format: [#SampleRate:22050,#BitsPerSample:16,#ChannelNumber:1,#Duration:DURATION]"
-- "play: Playing"
-- "after stop: Stopped 0"
-- "devices: []"
-- "record volume: 0"
-- "volume: 0 0"
Lame_enc.dll not found
Save to Mp3 failed-- "mp3: 0"
Calling dll to encode Ogg Vorbis
Error encoding Ogg Vorbis
-- "ogg: 0"
TEXT
sed -i -E 's/#Duration:[0-9]+\]/#Duration:DURATION]/' actual.txt
diff -u expected.txt actual.txt
soxi take.wav | grep -E '^(Channels|Sample Rate|Precision)' >format.txt
diff -u - format.txt <<'TEXT'
Channels       : 1
Sample Rate    : 22050
Precision      : 16-bit
TEXT
for file in take.mp3 take.ogg; do
  [[ ! -e $file ]] || { echo "$file was written although its library is absent" >&2; exit 1; }
done
echo "the recording through Wine's wave-audio device and the exports behave as described"
