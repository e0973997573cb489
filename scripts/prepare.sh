#!/usr/bin/env bash
# Installs what the build needs when it is missing, then configures and builds in build/ (the
# release preset). Safe to run again: configuring an existing folder is cheap and brings every
# changed option into it, and the build remakes only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh release
cmake --preset release >/dev/null
cmake --build --preset release
