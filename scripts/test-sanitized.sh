#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UBSan (leaks detected) and the fuzz target in
# build-sanitized/, runs every test there, then runs the fuzzer's regression inputs and fuzzes the
# picture road for 60 s from a seed corpus made afresh. Any finding fails the run: a crash, a leak,
# undefined behaviour, an input that takes over 5 s or more than 2 GB of memory; the fuzzer keeps
# the input in build-sanitized/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh sanitized
cmake --preset sanitized >/dev/null
cmake --build --preset sanitized

# Qt, fontconfig and the X libraries are not built with the sanitizer; what they keep until exit
# is theirs, not a leak of this program.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt print_suppressions=0 ${LSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}"
ctest --preset sanitized "$@"

build=build-sanitized
rm -rf "$build/seeds" "$build/fuzz-tmp"
fuzz/make-seeds.sh "$build/seeds" "$build/make_cmyk_seed" "$build/make_tagged_seeds"
mkdir -p "$build/corpus" "$build/findings" "$build/fuzz-tmp"
fuzz_options=(-timeout=5 -rss_limit_mb=2048 -artifact_prefix="$build/findings/")
# The fuzzer's own files stay in the build folder, whatever way a run ends.
export TMPDIR=$PWD/$build/fuzz-tmp
"$build/picture_fuzzer" "${fuzz_options[@]}" fuzz/regression/*.jpg
"$build/picture_fuzzer" "${fuzz_options[@]}" -max_total_time=60 -print_final_stats=1 \
  "$build/corpus" "$build/seeds"
rmdir "$TMPDIR"
