#!/usr/bin/env bash
# Installs what is needed, builds Tarvelo and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
export QT_QPA_PLATFORM=offscreen
runtime_dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime_dir"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j2 --timeout 300
