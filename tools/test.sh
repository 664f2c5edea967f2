#!/usr/bin/env bash
# Installs what is needed, builds Tarvelo and runs every test headless, four times over:
#   build       the normal build (g++, RelWithDebInfo)
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (leak checks on, Qt's own one-time
#               allocations suppressed by tools/lsan.supp)
#   build-tsan  ThreadSanitizer (tools/tsan.supp for Qt's uninstrumented internals)
#   build-fuzz  the libFuzzer targets (clang), each run briefly from its seed corpus
# and builds the Debian package (build-pkg: the program alone, tests off) and checks it
# (tools/check-package.sh: file list, validators, lintian).
# Any failure, sanitizer report or fuzzer finding stops the script with a non-zero status.
#
# TARVELO_FUZZ_SECONDS sets how long each fuzzer runs (default 25).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh

export QT_QPA_PLATFORM=offscreen
runtime_dir=$(mktemp -d)
fuzz_work=$(mktemp -d)
config_home=$(mktemp -d)
trap 'rm -rf "$runtime_dir" "$fuzz_work" "$config_home"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"
# The program's kept settings, in a folder of this run's: no test writes the user's own.
export XDG_CONFIG_HOME="$config_home"
jobs=$(nproc)
fuzz_seconds=${TARVELO_FUZZ_SECONDS:-25}

stage_start=$SECONDS
stage() {
  echo "=== $* ($(date +%T))"
  stage_start=$SECONDS
}
stage_done() {
  echo "=== $1 done in $((SECONDS - stage_start)) s"
}

# Configures, builds and tests one build directory; extra arguments go to cmake.
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600
}

stage "normal build and tests"
build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage_done normal

stage "Debian package"
bash tools/package.sh build-pkg
bash tools/check-package.sh build-pkg
stage_done package

# Sanitizer builds: -O1 keeps reports readable and compiles faster than -O2. The options are
# exported before the build because test discovery runs the test programs too.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1")

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
(
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  build_and_test build-asan "${sanitizer_flags[@]}" -DTARVELO_SANITIZE=address,undefined
)
stage_done asan

stage "ThreadSanitizer"
(
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp:print_suppressions=0"
  build_and_test build-tsan "${sanitizer_flags[@]}" -DTARVELO_SANITIZE=thread
)
stage_done tsan

stage "fuzzers, ${fuzz_seconds} s each"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVELO_BUILD_TESTS=OFF -DTARVELO_BUILD_FUZZERS=ON
cmake --build build-fuzz -j"$jobs" --target tarvelo_fuzzers
for name in hex_pair decimal; do
  # New inputs go to a scratch directory; the seed corpus in the tree is only read.
  mkdir -p "$fuzz_work/$name"
  # An input that shows a difference is kept as build-fuzz/<name>-crash-*.
  "build-fuzz/fuzz/${name}_fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/${name}-" "$fuzz_work/$name" "fuzz/corpus/$name"
done
stage_done fuzz
