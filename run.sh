#!/usr/bin/env bash
# Builds Corvantis when needed and starts it: the program alone, without its tests or their tools.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -e build/corvantis ]; then
  echo "Installing what is missing and building the program in build/: the first build takes" \
    "about 2 minutes on two cores; later runs rebuild only what changed."
fi
scripts/prepare.sh program
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on: run it from a desktop session, or under a virtual one with: xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec build/corvantis
