#!/usr/bin/env bash
# Installs what is needed, builds the receive-path benchmark and runs it headless.
# Arguments go to tarvelo_bench (see `build/bench/tarvelo_bench --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tarvelo_bench
runtime_dir=$(mktemp -d)
trap 'rm -rf "$runtime_dir"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime_dir" ./build/bench/tarvelo_bench "$@"
