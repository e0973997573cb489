#!/usr/bin/env bash
# Makes the fuzzer's seed corpus in the folder given (default build-sanitized/seeds): small JPEG
# files of every kind the program meets, made by cjpeg from a small generated picture and from a
# tall one that the decode in bands splits, plus a CMYK file from make_cmyk_seed (the path to it is
# the second argument), files with Exif and ICC segments, broken ones among them, from
# make_tagged_seeds (the third), cut-off copies, and the inputs of fuzz/regression/ that once found
# a fault or a slow path.
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=${1:-build-sanitized/seeds}
cmyk_tool=${2:-build-sanitized/make_cmyk_seed}
tagged_tool=${3:-build-sanitized/make_tagged_seeds}
mkdir -p "$seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 24 x 16 colour gradient as PPM, with a grey copy, written byte by byte.
{
  printf 'P6\n24 16\n255\n'
  for ((y = 0; y < 16; y++)); do
    for ((x = 0; x < 24; x++)); do
      printf "\\$(printf %o $((x * 10)))\\$(printf %o $((y * 15)))\\$(printf %o $(((x + y) * 5)))"
    done
  done
} >"$work/colour.ppm"

# A 16 x 640 picture, tall enough for the decode in bands to split it; no byte is 0, which not
# every awk prints.
LC_ALL=C awk 'BEGIN {
  printf "P6\n16 640\n255\n"
  for (y = 0; y < 640; y++)
    for (x = 0; x < 16; x++)
      printf "%c%c%c", 1 + (x * 15 + y) % 255, 1 + (y * 7) % 255, 1 + (x * y * 3) % 255
}' >"$work/tall.ppm"

make() { # name, cjpeg options...
  local name=$1
  shift
  cjpeg "$@" -outfile "$seeds/$name.jpg" "$work/colour.ppm"
}
make baseline -quality 90
make progressive -quality 90 -progressive
make grey -quality 90 -grayscale
make grey-progressive -grayscale -progressive
make restart-markers -quality 90 -restart 1B
make sampling-444 -sample 1x1
make sampling-422 -sample 2x1
make sampling-420 -sample 2x2
make arithmetic -arithmetic
make arithmetic-progressive -arithmetic -progressive
make optimised -optimize -quality 50
cjpeg -quality 90 -outfile "$seeds/tall-banded.jpg" "$work/tall.ppm"
cjpeg -quality 90 -sample 1x1 -restart 3 -outfile "$seeds/tall-banded-restarts.jpg" "$work/tall.ppm"
"$cmyk_tool" "$seeds/cmyk.jpg"
"$tagged_tool" "$seeds"
# Cut off within the data.
for name in baseline progressive tall-banded; do
  size=$(stat -c %s "$seeds/$name.jpg")
  head -c $((size * 2 / 3)) "$seeds/$name.jpg" >"$seeds/$name-truncated.jpg"
done
cp fuzz/regression/*.jpg "$seeds/"
