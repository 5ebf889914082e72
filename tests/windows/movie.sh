#!/usr/bin/env bash
# movie.sh QUILLON_EXE: plays two movies with quillon.exe under Wine in authoring mode and
# compares the transcripts with what Wine's services give.
# movies/Record.ls: the version line from the module's real version resource, the set-format
# code, the recorder's states through start, pause (the position stands still), resume (it moves
# on), stop with the delayed save, and play; the saved file's format, and its duration against
# Length(). The null sound device records faster than the clock, so no duration is compared
# with the wall clock.
# movies/Devices.ls: the mixer lines and levels as Wine's devices give them (the capture
# component opens the first mixer, which under Wine is the output's, so there are no input
# lines; Wine's wave-out volume refuses a device number, so both channels read 0), the absent
# volume program, and both exports failing as they must without Lame_enc.dll and the Ogg
# libraries.
set -euo pipefail
exe=$1
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# play MOVIE: its transcript, line ends made plain.
play() {
  cp "$here/movies/$1" .
  if ! "$QUILLON_WINE" "$exe" run "$1" --author --seconds 30 >transcript.txt 2>&1; then
    cat transcript.txt >&2
    echo "quillon.exe run $1 failed" >&2
    exit 1
  fi
  tr -d '\r' <transcript.txt
}

play Record.ls >record.txt
diff -u - <(sed -E 's/^Length : [0-9]+$/Length : N/; s/^-- "length: [0-9]+"$/-- "length: N"/
  s/#Duration:[0-9]+\]/#Duration:N]/' record.txt) <<'TEXT'
QuillonTaper.x32 V:1.0.0.0
Start recording
Frequency : 22050
Resolution : 16
Channels : 1
Time Limit : 0
0
-- "recording: Recording 0"
-- "paused: Recording 1"
-- "resumed: 1"
-- "stopping: Recording"
Stop recording
Length : N
-- "stopped: Stopped 1"
-- "length: N"
-- "position when idle: 0"
-- "saved: 1"
-- "format: [#SampleRate:22050,#BitsPerSample:16,#ChannelNumber:1,#Duration:N]"
-- "play: Playing"
-- "after stop: Stopped 0"
TEXT
diff -u - <(soxi take.wav | grep -E '^(Channels|Sample Rate|Precision)') <<'TEXT'
Channels       : 1
Sample Rate    : 22050
Precision      : 16-bit
TEXT
# Length() is the saved file's duration in milliseconds; GetFileFormat's #Duration is the same
# in whole seconds, counted from the RIFF size (the header adds under 1 ms).
length=$(sed -nE 's/^-- "length: ([0-9]+)"$/\1/p' record.txt)
duration=$(sed -nE 's/.*#Duration:([0-9]+)\].*/\1/p' record.txt)
if ! awk -v ms="$length" -v duration="$duration" -v seconds="$(soxi -D take.wav)" 'BEGIN {
  file = seconds * 1000
  exit !((ms - file) ^ 2 <= 1 && (duration == 1000 * int(ms / 1000) ||
    duration == 1000 * int((ms + 2) / 1000)))
}'; then
  echo "Length() $length ms, #Duration $duration ms, the saved file $(soxi -D take.wav) s" >&2
  exit 1
fi

diff -u - <(play Devices.ls) <<'TEXT'
QuillonTaper.x32 V:1.0.0.0
-- "devices: []"
-- "record volume: 0 0"
-- "volume: 0 0"
Lame_enc.dll not found
Save to Mp3 failed-- "mp3: 0"
Calling dll to encode Ogg Vorbis
Error encoding Ogg Vorbis
-- "ogg: 0"
TEXT
for file in take.mp3 take.ogg; do
  [[ ! -e $file ]] || { echo "$file was written although its library is absent" >&2; exit 1; }
done
echo "the recording through Wine's wave-audio device, the mixer and the exports behave as described"
