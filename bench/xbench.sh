#!/usr/bin/env bash
# xbench.sh: the receive path through a real X server (Xvfb), the way users run the program, in
# alternating runs against Debian's GTKTerm. Each run starts the program on a fresh
# pseudo-terminal, waits until its window is up with the port open, writes N MB into the master as
# fast as the program takes them, and times until the program and the X server are both idle.
#
#   bash bench/xbench.sh [--mb N] [--rounds R] [--cases text-binary,hex-binary,text-lines,hex-lines]
#                        [--programs tarvelo,gtkterm] [--tarvelo PATH] [--screenshots DIR]
#
# Prints one line per run and, per case, the medians of MB/s, each program's CPU per MB, the X
# server's CPU per MB, and the ratio Tarvelo / GTKTerm. Run it with nothing else busy on the
# machine. Tarvelo must take its port as the first argument (`tarvelo pts/N`); it never starts on
# the console: the shim refuses /dev/ttyS0 to both programs.
set -euo pipefail
cd "$(dirname "$0")/.."

tarvelo=build/app/tarvelo
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tarvelo) tarvelo=$2; shift 2 ;;
    --tarvelo=*) tarvelo=${1#--tarvelo=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

need=(xvfb xauth xdotool x11-utils gtkterm python3 gcc libc6-dev)
missing=()
for package in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
[ -x "$tarvelo" ] || { echo "no program at $tarvelo: cmake --build build --target tarvelo" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

gcc -O2 -Wall -Wextra -shared -fPIC -o "$work/xbench_shim.so" bench/xbench_shim.c -ldl

# Xvfb on a free display (it names the display itself), 24-bit colour; -noreset, because a
# server that resets when its last client leaves refuses the next program for a moment.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 2; }

# Each program gets a home and a runtime directory of its own: no saved settings come in, and
# GTK's caret does not blink (a blink would keep the window from being quiet).
mkdir -p "$work/home/.config/gtk-3.0" "$work/runtime"
chmod 700 "$work/runtime"
printf '[Settings]\ngtk-cursor-blink=false\n' >"$work/home/.config/gtk-3.0/settings.ini"
# GTKTerm opens no port at all without a configuration file; the port and speed come from its
# command line.
printf '[default]\nport = /dev/null\nspeed = 115200\nbits = 8\nstopbits = 1\nparity = none\nflow = none\nwait_delay = 0\nwait_char = -1\necho = False\ncrlfauto = False\nfont = "Monospace, 10"\n' \
  >"$work/home/.config/.gtktermrc"

DISPLAY=:$(cat "$work/display") HOME=$work/home XDG_RUNTIME_DIR=$work/runtime \
  XDG_CONFIG_HOME=$work/home/.config NO_AT_BRIDGE=1 \
  python3 bench/xbench.py --tarvelo "$(realpath "$tarvelo")" --shim "$work/xbench_shim.so" \
  --xvfb-pid "$xvfb_pid" "${args[@]}"
