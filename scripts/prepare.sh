#!/usr/bin/env bash
# Installs what a build in build/ (the release preset) needs when it is missing, configures it and
# builds: `program`, the program alone with the packages of the `release` line (./run.sh);
# `everything`, the program, its tests and the benchmarks, with the test tools too (./test.sh).
# Safe to run again: configuring an existing folder is cheap and brings every changed option into
# it, and the build remakes only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  program) builds=(release) targets=(--target corvantis) ;;
  everything) builds=(release tests) targets=() ;;
  *)
    echo "usage: $0 program|everything" >&2
    exit 2
    ;;
esac
scripts/install-packages.sh "${builds[@]}"
cmake --preset release >/dev/null
cmake --build --preset release "${targets[@]}"
