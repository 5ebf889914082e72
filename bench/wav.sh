#!/usr/bin/env bash
# WAV utilities on a 1 GiB 16-bit stereo file, each beside its peer in the same run: sampling
# 1000 points (against the same call on a 10 MiB file: its time must not grow with the file),
# drawing the waveform picture (against the 10 MiB file, and ffmpeg drawing that one),
# joining two files (against cat; also with a channel conversion), cutting half the file (against
# dd of the same bytes; and from memory, its peak set against the data it loads), and listing
# the cue points of a file whose data chunk says 0 bytes, so that the walk resynchronises over
# every byte of the samples (against cat reading the same file). Times are the best of three runs
# with a warm page cache; memory is the peak resident size.
set -euo pipefail
quillon="$QUILLON_BIN/quillon"
dir="$QUILLON_BENCH_DIR/wav"
mkdir -p "$dir"
big="$dir/big.wav"
small="$dir/small.wav"
rate=44100
frame=4

# make NAME BYTES [CHANNELS]: a canonical 44100 Hz 16-bit file of BYTES random data bytes.
make() {
  [[ -f $1 && $(stat -c %s "$1") -eq $((44 + $2)) ]] && return
  python3 - "$1" "$2" "${3:-2}" <<'PY'
import os, struct, sys
name, size, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(name, "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", 36 + size) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, channels, 44100, 88200 * channels, 2 * channels, 16) +
              b"data" + struct.pack("<I", size))
    block = os.urandom(1 << 20)
    for _ in range(size // len(block)):
        out.write(block)
    out.write(block[: size % len(block)])
PY
}
make "$big" $((1 << 30))
make "$small" $((10 << 20))
mono="$dir/mono.wav"
make "$mono" $((10 << 20)) 1
unsized="$dir/unsized.wav"
if [[ ! -f $unsized ]]; then
  cp "$small" "$unsized"
  printf '\0\0\0\0' | dd of="$unsized" bs=1 seek=40 conv=notrunc status=none
fi

source "$(dirname "$0")/measure.bash"
row() { printf '  %-34s %9.4f s  %8d KiB peak\n' "$1" "$2" "$3"; }

ms_of() { echo $((($(stat -c %s "$1") - 44) * 1000 / (rate * frame))); }

echo "ExtractSamples, 1000 points over the whole file"
measure - "$quillon" wav samples "$big" 0 "$(ms_of "$big")" 1000
big_s=$Seconds big_kb=$PeakKb
measure - "$quillon" wav samples "$small" 0 "$(ms_of "$small")" 1000
row "quillon wav samples (1 GiB)" "$big_s" "$big_kb"
row "quillon wav samples (10 MiB)" "$Seconds" "$PeakKb"
echo "  ratio 1 GiB / 10 MiB: $(ratio "$big_s" "$Seconds")"

echo "The waveform picture, 800 by 200 pixels (the 1 GiB file against the 10 MiB one, which is"
echo "read whole, and against ffmpeg drawing the 10 MiB one)"
measure "$dir/plot.png" "$quillon" wav plot "$big" "$dir/plot.png"
big_s=$Seconds big_kb=$PeakKb
measure "$dir/plot.png" "$quillon" wav plot "$small" "$dir/plot.png"
small_s=$Seconds small_kb=$PeakKb
measure "$dir/ffmpeg.png" ffmpeg -v error -y -i "$small" -filter_complex showwavespic=s=800x200 \
  -frames:v 1 "$dir/ffmpeg.png"
row "quillon wav plot (1 GiB)" "$big_s" "$big_kb"
row "quillon wav plot (10 MiB)" "$small_s" "$small_kb"
row "ffmpeg showwavespic (10 MiB)" "$Seconds" "$PeakKb"
echo "  ratio 1 GiB / 10 MiB: $(ratio "$big_s" "$small_s")"
echo "  ratio quillon / ffmpeg (10 MiB): $(ratio "$small_s" "$Seconds")"

echo "ConcatFiles of the 1 GiB and the 10 MiB file"
measure "$dir/joined.wav" "$quillon" wav concat "$big" "$small" "$dir/joined.wav"
ours_s=$Seconds ours_kb=$PeakKb
measure "$dir/cat.out" sh -c 'cat "$0" "$1" >"$2"' "$big" "$small" "$dir/cat.out"
row "quillon wav concat" "$ours_s" "$ours_kb"
row "cat" "$Seconds" "$PeakKb"
echo "  ratio quillon / cat: $(ratio "$ours_s" "$Seconds")"

echo "ConcatFiles of the 1 GiB stereo and a 10 MiB mono file (converted to stereo)"
measure "$dir/joined.wav" "$quillon" wav concat "$big" "$mono" "$dir/joined.wav"
ours_s=$Seconds ours_kb=$PeakKb
((Size == 44 + (1 << 30) + (20 << 20))) || { echo "the join holds $Size bytes" >&2; exit 1; }
measure "$dir/cat.out" sh -c 'cat "$0" "$1" "$1" >"$2"' "$big" "$mono" "$dir/cat.out"
row "quillon wav concat" "$ours_s" "$ours_kb"
row "cat (mono file twice)" "$Seconds" "$PeakKb"
echo "  ratio quillon / cat: $(ratio "$ours_s" "$Seconds")"

echo "TruncateFile of the first half of the 1 GiB file"
half_ms=$(($(ms_of "$big") / 20 * 10))
half_bytes=$((half_ms * rate * frame / 1000))
measure "$dir/half.wav" "$quillon" wav cut "$big" "$dir/half.wav" 0 "$half_ms"
ours_s=$Seconds ours_kb=$PeakKb
((Size == 44 + half_bytes)) || { echo "the cut holds $Size bytes, not $((44 + half_bytes))" >&2; exit 1; }
measure "$dir/dd.out" dd if="$big" of="$dir/dd.out" bs=1M iflag=skip_bytes,count_bytes skip=44 count="$half_bytes" status=none
row "quillon wav cut" "$ours_s" "$ours_kb"
row "dd" "$Seconds" "$PeakKb"
echo "  ratio quillon / dd: $(ratio "$ours_s" "$Seconds")"

echo "TruncateFile --load of the 1 GiB file, cutting its first half from memory"
measure "$dir/half.wav" "$quillon" wav cut --load "$big" "$dir/half.wav" 0 "$half_ms"
ours_s=$Seconds ours_kb=$PeakKb
((Size == 44 + half_bytes)) || { echo "the cut holds $Size bytes, not $((44 + half_bytes))" >&2; exit 1; }
row "quillon wav cut --load" "$ours_s" "$ours_kb"
echo "  ratio peak / data loaded: $(ratio "$ours_kb" $(((1 << 30) / 1024)))"

echo "Cue points of a 10 MiB file whose data chunk says 0 bytes (a walk over every byte)"
measure - "$quillon" wav cues "$unsized"
ours_s=$Seconds ours_kb=$PeakKb
measure - sh -c 'cat "$0" >/dev/null' "$unsized"
row "quillon wav cues" "$ours_s" "$ours_kb"
row "cat" "$Seconds" "$PeakKb"
echo "  ratio quillon / cat: $(ratio "$ours_s" "$Seconds")"
