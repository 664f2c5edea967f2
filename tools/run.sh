#!/usr/bin/env bash
# Installs what is needed, builds Tarvelo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tarvelo
exec ./build/app/tarvelo
