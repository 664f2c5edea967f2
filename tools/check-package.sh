#!/usr/bin/env bash
# Checks the Debian package that tools/package.sh (or `cpack -G DEB`) made in a build directory:
# the control fields, the files a desktop installation needs, a stripped program whose debug
# information is in the dbgsym package, the desktop entry and AppStream metainfo as their
# validators see them, a manual page that renders cleanly, that apt could install it, and lintian
# (no errors; warnings are printed).
# Every problem is listed; the status is non-zero if there was any.
#
# Usage: bash tools/check-package.sh [build-dir]   (default build-pkg)
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pkg}

problems=0
fail() {
  echo "check-package: $*" >&2
  problems=$((problems + 1))
}

shopt -s nullglob
debs=("$dir"/tarvelo_*.deb)
dbgsyms=("$dir"/tarvelo-dbgsym_*.ddeb "$dir"/tarvelo-dbgsym_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-package: expected one tarvelo_*.deb in $dir, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "checking $deb"
# A build that keeps debug information must have moved it into the dbgsym package.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null)
if [[ "$build_type" =~ ^(RelWithDebInfo|Debug)$ ]] && [ ${#dbgsyms[@]} -ne 1 ]; then
  fail "a $build_type build should make one tarvelo-dbgsym package, found ${#dbgsyms[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb cannot unpack $deb"

# --- control fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvelo ] || fail "Package is '$(field Package)', not tarvelo"
version=$(field Version)
# The metainfo's newest release and the changelog's top entry are written by hand: they must name
# the version being packaged.
metainfo=$work/root/usr/share/metainfo/com.example.tarvelo.metainfo.xml
metainfo_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" 2>/dev/null | head -n 1)
[ "$metainfo_version" = "$version" ] ||
  fail "the metainfo's newest release is '$metainfo_version', the package is $version"
changelog=$work/root/usr/share/doc/tarvelo/changelog.gz
changelog_version=$(zcat "$changelog" 2>/dev/null | dpkg-parsechangelog -l - -S Version 2>/dev/null)
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's top entry is '$changelog_version', the package is $version"
# Computed by dpkg-shlibdeps: an empty or hand-written list would miss some of these.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libzstd1 qt6-translations-l10n; do
  grep -qxF "$library" <<<"$depends" || fail "Depends lacks $library: '$(field Depends)'"
done
[[ "$(field Recommends)" == *fonts-arphic-uming* ]] || fail "Recommends lacks fonts-arphic-uming"

# --- the file list
expected=(
  usr/bin/tarvelo
  usr/share/applications/tarvelo.desktop
  usr/share/icons/hicolor/16x16/apps/tarvelo.png
  usr/share/icons/hicolor/32x32/apps/tarvelo.png
  usr/share/icons/hicolor/48x48/apps/tarvelo.png
  usr/share/icons/hicolor/128x128/apps/tarvelo.png
  usr/share/icons/hicolor/scalable/apps/tarvelo.svg
  usr/share/man/man1/tarvelo.1.gz
  usr/share/metainfo/com.example.tarvelo.metainfo.xml
  usr/share/doc/tarvelo/copyright
  usr/share/doc/tarvelo/changelog.gz
)
for path in "${expected[@]}"; do
  [ -f "$work/root/$path" ] || fail "missing from the package: /$path"
done
[ -x "$work/root/usr/bin/tarvelo" ] || fail "/usr/bin/tarvelo is not executable"
# Anything else would be a file installed by mistake (a test program, a build artefact).
while IFS= read -r path; do
  printf '%s\n' "${expected[@]}" | grep -qxF "$path" || fail "unexpected file in the package: /$path"
done < <(cd "$work/root" && find . -type f -printf '%P\n' | sort)

# --- the program: stripped, its debug information kept apart
program=$work/root/usr/bin/tarvelo
if [ -f "$program" ]; then
  file -b "$program" | grep -q 'ELF.*, stripped' || fail "/usr/bin/tarvelo is not stripped: $(file -b "$program")"
  ! readelf -S "$program" | grep -q '\.debug_info' || fail "/usr/bin/tarvelo still has .debug_info"
  build_id=$(readelf -n "$program" 2>/dev/null | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
  if [ ${#dbgsyms[@]} -gt 0 ]; then
    dpkg-deb -x "${dbgsyms[0]}" "$work/dbgsym"
    debug_file=$work/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    if [ -z "$build_id" ] || [ ! -f "$debug_file" ]; then
      fail "${dbgsyms[0]} has no debug file for the program's build id '$build_id'"
    elif ! readelf -S "$debug_file" 2>/dev/null | grep -q '\.debug_info'; then
      fail "the program's debug file has no .debug_info"
    fi
  fi
fi

# --- desktop entry and metainfo, as installed
desktop=$work/root/usr/share/applications/tarvelo.desktop
if [ -f "$desktop" ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects tarvelo.desktop"
  fi
  grep -qx 'Icon=tarvelo' "$desktop" || fail "tarvelo.desktop does not name the icon tarvelo"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
fi

# --- the manual page renders without a complaint from man or groff
man_page=$work/root/usr/share/man/man1/tarvelo.1.gz
if [ -f "$man_page" ]; then
  man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>&1 >/dev/null)
  [ -z "$man_warnings" ] || fail "the manual page has errors: $man_warnings"
fi

# --- installable: every dependency can be met (a dry run, nothing is installed)
apt-get install --simulate -qq "$(realpath "$deb")" >"$work/apt.log" 2>&1 ||
  fail "apt-get cannot install $deb: $(cat "$work/apt.log")"

# --- lintian: errors fail, warnings are shown
lintian --fail-on error --display-info "$deb" "${dbgsyms[@]}" || fail "lintian reports errors"

if [ "$problems" -ne 0 ]; then
  echo "check-package: $problems problem(s)" >&2
  exit 1
fi
echo "check-package: $deb is complete"
