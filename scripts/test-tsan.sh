#!/usr/bin/env bash
# Builds the tests of the code that runs on worker threads (the programs marked ON_WORKERS in
# tests/, which the target worker_tests gathers) with ThreadSanitizer in build-tsan/ and runs them
# through the tsan test preset, which selects them by their label; any data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh tsan
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan "$@"
