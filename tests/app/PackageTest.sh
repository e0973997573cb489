#!/usr/bin/env bash
# Makes the Debian package of a build folder, as `cpack -G DEB` there does, and checks what it
# declares and what it would install: the program, a valid menu entry that names it by its full path
# and the icon at every size. Then checks the menu entry of a user's own install into a prefix with
# a space in it, as `cmake --install BUILD_FOLDER --prefix ~/.local` makes it. With --wayland, starts
# the packaged program on a Wayland session instead (weston's headless backend) and checks that it
# comes up and stays up, as it does on a desktop whose session is Wayland.
#
#   PackageTest.sh BUILD_FOLDER [--wayland]
#
# Exits 0 when everything holds, 77 (a skip) when a tool it needs is missing, 1 otherwise.
set -euo pipefail

build=$(realpath "$1")
mode=${2:-contents}
tools=(cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate)
[ "$mode" = --wayland ] && tools+=(weston)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (./test.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
# Ends what the test started, by the ids it kept, before its folder goes.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
  || fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/corvantis_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no corvantis_*.deb: $(ls "$work")"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = corvantis ] || fail "the package is not named corvantis"
# The dependencies' package names, one a line, without their versions.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/([^)]*)//; s/ //g')
# Read off the program, beside the CJK font (either of two will do), Qt's Wayland plugin and Qt's
# translations that the build adds.
for package in libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libglib2.0-0 libstdc++6 libc6 \
  'fonts-wqy-microhei|fonts-noto-cjk' qt6-wayland qt6-translations-l10n; do
  grep -qxF "$package" <<<"$depends" || fail "$package is not among the dependencies:" $depends
done

root=$work/root
dpkg-deb -x "$deb" "$root"

# The program of the package on a Wayland session: a compositor without a screen, and the program
# told to use it alone, as Qt does on a Wayland desktop.
if [ "$mode" = --wayland ]; then
  for package in qt6-wayland qt6-translations-l10n; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' \
      || { echo "SKIP: $package, a dependency, is not installed (./test.sh installs it)"; exit 77; }
  done
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir "$work/home"
  socket=corvantis-test
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start: $(cat "$work/weston.log")"
  HOME=$work/home WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland LANG=zh_CN.UTF-8 \
    "$root/usr/bin/corvantis" >"$work/program.log" 2>&1 &
  program=$!
  pids+=("$program")
  sleep 4
  kill -0 "$program" 2>/dev/null \
    || fail "the program ended on Wayland ($(wait "$program"; echo "exit $?")): $(cat "$work/program.log")"
  ! grep -q 'Could not load the Qt platform plugin\|Failed to create wl_display' "$work/program.log" \
    || fail "the program could not reach the compositor: $(cat "$work/program.log")"
  echo "PASS: $(basename "$deb") starts on Wayland and stays up"
  exit 0
fi
[ -x "$root/usr/bin/corvantis" ] || fail "no /usr/bin/corvantis"
entry=$root/usr/share/applications/corvantis.desktop
desktop-file-validate "$entry" || fail "the menu entry is not valid"
for line in Name=Corvantis Exec=/usr/bin/corvantis Icon=corvantis \
  'Categories=Graphics;Photography;'; do
  grep -qxF "$line" "$entry" || fail "the menu entry lacks $line"
done
grep -q '^Name\[zh_CN\]=' "$entry" && grep -q '^Comment\[zh_CN\]=' "$entry" \
  || fail "the menu entry has no Chinese name or comment"

for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/corvantis.png
  [ -f "$icon" ] || fail "no icon of $size pixels"
  # A PNG's header chunk holds the width and height as big-endian 32-bit numbers from byte 16 on.
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [ "${width}x$height" = "${size}x$size" ] || fail "the $size-pixel icon is ${width}x$height"
done

# Quoted in the menu entry's Exec, since the path holds a space.
prefix="$work/a home/.local"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || fail "cmake --install failed: $(cat "$work/install.log")"
entry=$prefix/share/applications/corvantis.desktop
desktop-file-validate "$entry" || fail "the installed menu entry is not valid"
grep -qxF "Exec=\"$prefix/bin/corvantis\"" "$entry" \
  || fail "the installed menu entry does not start $prefix/bin/corvantis: $(grep ^Exec= "$entry")"
[ -x "$prefix/bin/corvantis" ] || fail "no $prefix/bin/corvantis"

echo "PASS: $(basename "$deb") depends on" $depends
