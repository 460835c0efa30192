#!/usr/bin/env bash
# Installs what is needed, builds everything (program, tests, benchmarks) and runs every
# test: once in the normal build, once under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the fuzz targets for a few seconds each when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
echo "== build (sanitizers)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYOMI_SANITIZE=ON -DYOMI_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

status=0
echo "== tests"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
echo "== tests (sanitizers)"
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1

if command -v clang++ >/dev/null 2>&1 && ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DYOMI_FUZZ=ON -DYOMI_TESTS=OFF -DYOMI_BENCH=OFF >/dev/null
  fuzzers=()
  for src in fuzz/*.cpp; do fuzzers+=("fuzz_$(basename "$src" .cpp)"); done
  cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}"
  for f in "${fuzzers[@]}"; do
    corpus="build-fuzz/corpus-$f"; mkdir -p "$corpus"
    seeds="fuzz/corpus/${f#fuzz_}"
    args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
    dict="fuzz/${f#fuzz_}.dict"; [ -f "$dict" ] && args=(-dict="$dict" "${args[@]}")
    # A crash's reproducer goes into the build folder, not the checkout.
    artifacts="build-fuzz/artifacts-$f/"; mkdir -p "$artifacts"
    if ./build-fuzz/fuzz/"$f" -max_total_time=5 -rss_limit_mb=1024 -artifact_prefix="$artifacts" \
        "${args[@]}" >"build-fuzz/$f.log" 2>&1; then
      echo "$f: ok"
    else
      echo "$f: FAILED"; tail -40 "build-fuzz/$f.log"; status=1
      grep -h "Test unit written to" "build-fuzz/$f.log" || echo "$f: no reproducer written (see build-fuzz/$f.log)"
    fi
  done
fi
exit $status
