#!/usr/bin/env bash
# stage.sh QUILLON_EXE LINUX_QUILLON: the stage picture of movies/Stage.ls (the recorder's control
# strip, drawn by Wine's GDI from the module's bitmap resource) is the Linux build's, pixel for
# pixel: both PNG files are decoded to raw RGB and compared; the picture must show something.
set -euo pipefail
exe=$1 linux=$2
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/movies/Stage.ls" .
"$QUILLON_WINE" "$exe" run Stage.ls --stage windows.png >/dev/null
"$linux" run Stage.ls --stage linux.png >/dev/null
for picture in windows linux; do
  ffmpeg -v error -i $picture.png -f rawvideo -pix_fmt rgb24 $picture.rgb
  ffprobe -v error -show_entries stream=width,height -of csv=p=0 $picture.png >$picture.size
done
cmp linux.size windows.size
# A blank stage would match whatever the drawing does.
python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
sys.exit(len({d[i:i + 3] for i in range(0, len(d), 3)}) < 2)' linux.rgb ||
  { echo "the stage picture holds one colour: the control strip was not drawn" >&2; exit 1; }
cmp linux.rgb windows.rgb
echo "the stage picture is the Linux build's, pixel for pixel ($(cat linux.size))"
