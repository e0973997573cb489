#!/usr/bin/env bash
# Builds Corvantis and its tests when needed and runs every test: GUI tests on Qt's offscreen
# platform, so no display is needed, and the real-window tests on a virtual X server of their own;
# then the same tests built with clang, AddressSanitizer and UBSan, and 60 s of the fuzzer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh system-tests
scripts/prepare.sh everything
ctest --preset release "$@"
scripts/test-sanitized.sh "$@"
