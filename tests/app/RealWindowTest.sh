#!/usr/bin/env bash
# Drives the program in a real window, as a user would: on a virtual X server, with a home folder of
# its own whose desktop folder holds a few JPEGs, it clicks the desktop node of the folder tree and
# then 批量生成缩略图 [到当前文件夹], answers the box the command ends with, and checks every
# thumbnail's name and size, and that the full-size view shows the last picture one pixel to a
# screen pixel.
#
#   RealWindowTest.sh PROGRAM [--screen WIDTHxHEIGHT] [--locale LOCALE] [--no-desktop]
#                             [--scale FACTOR] [--turned]
#
# --no-desktop leaves out the desktop folder, so that the tree's top node is the home folder and
# the JPEGs lie there. --turned puts one photo there alone, stored on its side with an EXIF
# orientation of 6 as a phone stores a portrait: its thumbnail and the full-size view must show it
# upright. --scale starts the program with that whole device pixel ratio
# (QT_SCALE_FACTOR), as on a dense screen: the window and its layout grow by it, the pictures do
# not. Exits 0 when everything holds, 77 (a skip) when a tool it needs is missing, 1 otherwise.
# The program and the X server are stopped by their process ids on every way out.
set -euo pipefail

program=$(realpath "$1")
shift
screen=1024x768
locale=C.UTF-8
desktop=Desktop
scale=1
turned=
while (($#)); do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --locale) locale=$2; shift 2 ;;
    --no-desktop) desktop=; shift ;;
    --scale) scale=$2; shift 2 ;;
    --turned) turned=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ $scale =~ ^[1-9][0-9]*$ ]] || { echo "--scale takes a whole factor, not $scale" >&2; exit 2; }

for tool in Xvfb xdotool cjpeg djpeg import convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (./test.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
stop() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/program.log" ]; then sed 's/^/  the program said: /' "$work/program.log" >&2; fi
  exit 1
}

# Waits up to 30 s for a visible window whose name matches $1 and prints its id.
await_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for the window '$1'"
    sleep 0.1
  done
  return 1
}

# A JPEG of $1 x $2 pixels of noise, written to $3 by the codec's own encoder.
make_jpeg() {
  { printf 'P6\n%d %d\n255\n' "$1" "$2"; head -c $(($1 * $2 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$3"
}

home=$work/home
folder=$home${desktop:+/$desktop}
mkdir -p "$folder" "$work/runtime"
chmod 700 "$work/runtime"

# The JPEG $1 with an Exif segment right after its start whose orientation is $2, written to $3.
with_orientation() {
  {
    head -c 2 "$1"
    printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
    printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00'"\\x0$2"'\x00\x00\x00\x00\x00\x00'
    tail -c +3 "$1"
  } >"$3"
}

# Sources and the width x height of their thumbnails at the width field's 200 pixels. The name in
# GBK bytes, not valid UTF-8, must reach its thumbnail's name unchanged, with the suffix in GBK.
gbk=$'\xd5\xd5\xc6\xac'        # 照片 in GBK
gbk_suffix=$'\xcb\xf5\xcd\xbc' # 缩图 in GBK
if [ -n "$turned" ]; then
  # Stored 400 x 300, upright 300 x 400.
  declare -A expected=(["phone缩图.jpg"]=200x266)
  make_jpeg 400 300 "$work/stored.jpg"
  with_orientation "$work/stored.jpg" 6 "$folder/phone.jpg"
else
  declare -A expected=(
    ["trip缩图.jpg"]=200x150
    ["Portrait缩图.JPG"]=200x266
    ["small one缩图.jpg"]=200x133
    ["${gbk}${gbk_suffix}.jpg"]=200x150
  )
  make_jpeg 640 480 "$folder/trip.jpg"
  make_jpeg 300 400 "$folder/Portrait.JPG"
  make_jpeg 150 100 "$folder/small one.jpg"
  make_jpeg 400 300 "$folder/$gbk.jpg"
fi
echo "not a picture" >"$folder/notes.txt"
mkdir "$folder/album"

# -noreset: by default the server resets whenever its last client leaves, and a client that
# connects during that reset is turned away. Each xdotool call below is such a client, and the
# program, starting at the same moment, would now and then fail to open the display.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")

(
  cd "$work"
  exec env -u LANGUAGE -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR -u QT_SCREEN_SCALE_FACTORS \
    -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_ENABLE_HIGHDPI_SCALING HOME="$home" LANG="$locale" \
    LC_ALL="$locale" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    "$program"
) >"$work/program.log" 2>&1 &
program_pid=$!

window=$(await_window '^VelluminV') || fail "the main window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
screen_width=${screen%x*}
screen_height=${screen#*x}
# The window's outer size is 959 x 646 and its first position centres that on the screen; both in
# the window's own pixels, $scale screen pixels each.
expected_x=$(((screen_width / scale - 959) / 2)); ((expected_x > 0)) || expected_x=0
expected_y=$(((screen_height / scale - 646) / 2)); ((expected_y > 0)) || expected_y=0
expected_x=$((expected_x * scale)) expected_y=$((expected_y * scale))
[ "$X,$Y" = "$expected_x,$expected_y" ] || fail "the window is at $X,$Y, not at $expected_x,$expected_y"
[ "${WIDTH}x$HEIGHT" = $((951 * scale))x$((616 * scale)) ] \
  || fail "the window is ${WIDTH}x$HEIGHT, not $((951 * scale))x$((616 * scale))"

# The layout's positions, in the window: the folder tree at 6, 31 (its first row the desktop node),
# 批量生成缩略图 [到当前文件夹] at 752, 438 and 148 x 57. Of the button the part on the screen is hit.
xdotool mousemove --sync $((X + 40 * scale)) $((Y + 40 * scale)) click 1
button_left=$((X + 752 * scale))
button_right=$((button_left + 148 * scale < screen_width ? button_left + 148 * scale : screen_width))
xdotool mousemove --sync $(((button_left + button_right) / 2)) $((Y + (438 + 28) * scale)) click 1

box=$(await_window '^Corvantis$') || fail "no box appeared after the batch command"
# A loaded machine may map the box before it takes keys, so Return is sent until the box goes.
for _ in $(seq 20); do
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key Return
  sleep 0.5
  xdotool search --onlyvisible --name '^Corvantis$' 2>/dev/null | grep -qx "$box" || break
done
# The command ends with this one box: a second would be a failure reported during the batch.
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^Corvantis$' 2>/dev/null)" ] \
  || fail "more than one box appeared: a file was not processed"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $(cat "$work/program.log")"

for name in "${!expected[@]}"; do
  [ -f "$folder/$name" ] || fail "no thumbnail $(printf '%q' "$name")"
  djpeg -outfile "$work/thumbnail.ppm" "$folder/$name"
  size=$(sed -n 2p "$work/thumbnail.ppm" | tr ' ' x)
  [ "$size" = "${expected[$name]}" ] || fail "$(printf '%q' "$name") is $size, not ${expected[$name]}"
done
made=$(LC_ALL=C find "$folder" -maxdepth 1 \( -name '*缩图*' -o -name "*$gbk_suffix*" \) | wc -l)
((made == ${#expected[@]})) || fail "$made thumbnails were written, not ${#expected[@]}"

# The full-size view (its top-left corner at 347, 15 in the window) shows the last file of the
# command from its top-left corner, one picture pixel on one screen pixel at any scale: its
# screen pixels are the very pixels that file decodes to (with the program's float DCT). Compared
# over the area that the smallest source and the smallest screen both show whole: 150 x 100. The
# window repaints what the box covered once the box has gone, so the screen is read again for a
# while.
sources=()
for source in "$folder"/*.[jJ][pP][gG]; do
  [[ $source == *缩图* ]] || sources+=("$source")
done
# A turned photo shows upright: orientation 6 is a quarter turn clockwise.
turn=()
[ -n "$turned" ] && turn=(-rotate 90)
for i in "${!sources[@]}"; do
  djpeg -dct float "${sources[i]}" \
    | convert ppm:- "${turn[@]}" -crop 150x100+0+0 +repage -depth 8 "$work/source$i.ppm"
done
shown=
for _ in $(seq 20); do
  if import -window root -crop "150x100+$((X + 347 * scale))+$((Y + 15 * scale))" +repage -depth 8 \
    "$work/shown.ppm" 2>/dev/null; then
    for i in "${!sources[@]}"; do
      differences=$(compare -metric AE "$work/shown.ppm" "$work/source$i.ppm" null: 2>&1) || true
      [ "$differences" = 0 ] && { shown=${sources[i]}; break 2; }
    done
  fi
  sleep 0.5
done
[ -n "$shown" ] || fail "the full-size view does not show any source one pixel to a screen pixel"

echo "PASS: ${#expected[@]} thumbnails in $(printf '%q' "$folder"), on a $screen screen at scale $scale in the $locale locale; the view shows $(printf '%q' "${shown##*/}") pixel for pixel"
