#!/usr/bin/env bash
# Builds the Debian package in a build directory of its own (default build-pkg/): the program only,
# no tests, with Debian's hardening flags, RelWithDebInfo so that the debug information goes to
# the tarvelo-dbgsym package and the program itself is shipped stripped. Prints the packages made.
#
# Usage: bash tools/package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pkg}
bash tools/install-deps.sh

# The flags Debian builds its own packages with (stack protector, fortified functions, full RELRO,
# immediate binding). Passed on the command line, not through CXXFLAGS, so that they also reach a
# build directory configured before.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxx_flags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
linker_flags=$(dpkg-buildflags --get LDFLAGS)

# cpack normally builds every target first; here only the program is built, by the line after.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_BUILD_TESTS=OFF \
  -DTARVELO_BUILD_FUZZERS=OFF -DTARVELO_SANITIZE= -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  "-DCMAKE_CXX_FLAGS=$cxx_flags" "-DCMAKE_EXE_LINKER_FLAGS=$linker_flags"
cmake --build "$dir" -j"$(nproc)" --target tarvelo

# Old packages would be checked along with the new ones otherwise.
rm -f "$dir"/tarvelo*.deb "$dir"/tarvelo*.ddeb
(cd "$dir" && cpack -G DEB)
ls -l "$dir"/tarvelo*.deb "$dir"/tarvelo*.ddeb 2>/dev/null || true
