#!/usr/bin/env python3
"""The receive path through a real X server: Tarvelo against GTKTerm, in alternating runs.

Run by bench/xbench.sh, which starts Xvfb and builds the LD_PRELOAD shim. Each run gives a
program a fresh pseudo-terminal, waits until its window is up, the port open and everything quiet,
writes N bytes into the master as fast as the program takes them, and times from the first byte
written until the program and the X server have both been idle for --quiet-ms. No byte may then be
left unread in the port, and Tarvelo's caption must show the full count.
"""
import argparse
import fcntl
import os
import random
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import threading
import time
import tty

TICK = 0.01  # seconds between CPU samples


def cpu_ns(pid):
    """CPU time (ns) of every thread of `pid`, from the scheduler's own counters."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
                pass
    except FileNotFoundError:
        pass
    return total


def make_data(kind, size, seed=1):
    rng = random.Random(seed)
    if kind == "binary":
        return rng.randbytes(size)
    # Lines of printable ASCII, 1 to 100 characters, ending in CR LF.
    out = bytearray()
    printable = bytes(range(0x20, 0x7F))
    while len(out) < size:
        n = rng.randint(1, 100)
        out += bytes(rng.choice(printable) for _ in range(n)) + b"\r\n"
    return bytes(out[:size])


def holds_device(pid, device):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == device:
                    return True
            except OSError:
                pass
    except FileNotFoundError:
        pass
    return False


def unread(device):
    """Bytes waiting in the pseudo-terminal's input queue, which the program has not read."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(fd)


def find_window(pid, name_pattern):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", name_pattern], capture_output=True, text=True).stdout.split()
    return out[-1] if out else None


def window_title(wid):
    out = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME", "WM_NAME"], capture_output=True,
                         text=True).stdout
    return out


def wait_quiet(pids, quiet_s, busy_share, deadline):
    """Waits until the processes in `pids` together have used under busy_share of a core over the
    last quiet_s. Returns when the last sample in which they kept at least half a core busy ended
    (a caret's blink is far less), or None at the deadline."""
    samples = [(time.monotonic(), sum(cpu_ns(p) for p in pids))]
    last_busy = samples[0][0]
    while time.monotonic() < deadline:
        time.sleep(TICK)
        now, used = time.monotonic(), sum(cpu_ns(p) for p in pids)
        if used - samples[-1][1] > 0.5e9 * (now - samples[-1][0]):
            last_busy = now
        samples.append((now, used))
        while len(samples) > 2 and samples[1][0] <= now - quiet_s:
            samples.pop(0)
        window = now - samples[0][0]
        if window >= quiet_s and now - last_busy >= quiet_s and (used - samples[0][1]) / 1e9 < busy_share * window:
            return last_busy
    return None


def run_once(args, program, view, data, xvfb_pid, env):
    master, slave = os.openpty()
    tty.setraw(slave)
    device = os.ttyname(slave)
    port = device[len("/dev/"):]
    os.close(slave)
    runtime = env["XDG_RUNTIME_DIR"]
    if program == "tarvelo":
        cmd = [args.tarvelo, port]
        penv = dict(env, LD_PRELOAD=args.shim, XBENCH_DENY_PATH="/dev/ttyS0")
        title = r"Lunqeta"
    else:
        cmd = ["gtkterm", "-p", device, "-s", "115200"]
        penv = dict(env, LD_PRELOAD=args.shim, XBENCH_MODEM_LINES="1", XBENCH_UDEV_PTY="1",
                    XBENCH_DENY_PATH="/dev/ttyS0")
        title = r"GtkTerm"
    errors = os.path.join(runtime, f"{program}.stderr")
    proc = subprocess.Popen(cmd, env=penv, cwd=runtime, stdout=subprocess.DEVNULL, stderr=open(errors, "a"))
    try:
        deadline = time.monotonic() + args.start_timeout
        wid = None
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                with open(errors) as f:
                    said = f.read()[-600:]
                raise RuntimeError(f"{program} ended at start (exit {proc.returncode}): {said}")
            wid = wid or find_window(proc.pid, title)
            if wid and holds_device(proc.pid, device):
                break
            time.sleep(0.1)
        else:
            hint = ("does it take the port from its command line?" if program == "tarvelo" else
                    "GTKTerm 1.2.1 closes a port udev does not know, as it knows no pseudo-terminal, "
                    "unless the shim's XBENCH_UDEV_PTY hook is loaded; --programs tarvelo runs without it")
            raise RuntimeError(f"{program} did not show its window with {device} open within "
                               f"{args.start_timeout} s ({hint})")
        if view == "hex":
            if program == "tarvelo":
                # The "Hex显示" check box: dialog units (13, 177, 44 x 10) at 6 x 12 base units.
                subprocess.run(["xdotool", "mousemove", "--window", wid, "40", "273", "click", "1"],
                               check=True)
            else:
                subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
                subprocess.run(["xdotool", "key", "--delay", "150", "alt+v", "Down", "Return"], check=True)
        pids = [proc.pid, xvfb_pid]
        if wait_quiet(pids, 0.5, args.busy_share, time.monotonic() + 20) is None:
            raise RuntimeError(f"{program} did not settle before the flood")
        cpu0 = [cpu_ns(p) for p in pids]
        written = [0]

        def feed():
            view_ = memoryview(data)
            while written[0] < len(data):
                written[0] += os.write(master, view_[written[0]:written[0] + 4096])

        t0 = time.monotonic()
        feeder = threading.Thread(target=feed)
        feeder.start()
        while feeder.is_alive():
            time.sleep(0.02)
        feeder.join()
        t_end = wait_quiet(pids, args.quiet_ms / 1000, args.busy_share, time.monotonic() + args.timeout)
        if t_end is None:
            raise RuntimeError(f"{program} did not go quiet within {args.timeout} s")
        cpu1 = [cpu_ns(p) for p in pids]
        result = {"mbps": len(data) / 1e6 / (t_end - t0),
                  "prog_cpu_s_per_mb": (cpu1[0] - cpu0[0]) / 1e9 / (len(data) / 1e6),
                  "x_cpu_s_per_mb": (cpu1[1] - cpu0[1]) / 1e9 / (len(data) / 1e6)}
        # Every byte written was read: nothing left in the port's input queue.
        result["unread"] = unread(device)
        result["complete"] = int(result["unread"] == 0)
        if program == "tarvelo":
            shown = re.search(r"\((\d+)\)", window_title(wid))
            result["complete"] &= int(shown is not None and int(shown.group(1)) == len(data))
        if args.screenshots and shutil.which("xwd"):
            shot = os.path.join(args.screenshots, f"{program}-{view}-{len(data)}.xwd")
            subprocess.run(["xwd", "-id", wid, "-out", shot], check=False)
        return result
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        os.close(master)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--tarvelo", required=True)
    p.add_argument("--shim", required=True)
    p.add_argument("--xvfb-pid", type=int, required=True)
    p.add_argument("--mb", type=float, default=10)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--cases", default="text-binary,hex-binary")
    p.add_argument("--programs", default="tarvelo,gtkterm")
    p.add_argument("--quiet-ms", type=float, default=300)
    p.add_argument("--busy-share", type=float, default=0.05,
                   help="CPU share of one core below which a process counts as idle")
    p.add_argument("--timeout", type=float, default=300)
    p.add_argument("--start-timeout", type=float, default=20)
    p.add_argument("--screenshots", default="")
    args = p.parse_args()
    env = dict(os.environ)
    size = int(args.mb * 1e6)
    programs = args.programs.split(",")
    cases = [c.split("-") for c in args.cases.split(",")]
    datas = {kind: make_data(kind, size) for _, kind in cases}
    results = {}
    for r in range(args.rounds):
        for view, kind in cases:
            # Alternate which program goes first, so neither always meets a warmer machine.
            order = programs if r % 2 == 0 else list(reversed(programs))
            for prog in order:
                res = run_once(args, prog, view, datas[kind], args.xvfb_pid, env)
                results.setdefault((view, kind, prog), []).append(res)
                print(f"round={r + 1} case={view}-{kind} program={prog} " +
                      " ".join(f"{k}={v:.4g}" if isinstance(v, float) else f"{k}={v}" for k, v in res.items()),
                      flush=True)
    print()
    print(f"{'case':14} {'program':8} {'MB/s median':>11} {'range':>15} {'CPU s/MB':>9} {'X CPU s/MB':>10}")
    for view, kind in cases:
        medians = {}
        for prog in programs:
            rs = results[(view, kind, prog)]
            m = [x["mbps"] for x in rs]
            medians[prog] = statistics.median(m)
            print(f"{view + '-' + kind:14} {prog:8} {medians[prog]:11.3f} {min(m):7.3f}-{max(m):<7.3f} "
                  f"{statistics.median(x['prog_cpu_s_per_mb'] for x in rs):9.4f} "
                  f"{statistics.median(x['x_cpu_s_per_mb'] for x in rs):10.4f}")
        if "tarvelo" in medians and "gtkterm" in medians:
            print(f"{view + '-' + kind:14} ratio tarvelo/gtkterm: {medians['tarvelo'] / medians['gtkterm']:.2f}")
    incomplete = [k for k, rs in results.items() if any(x.get("complete") == 0 for x in rs)]
    if incomplete:
        print("INCOMPLETE runs (bytes left unread, or the caption did not show every byte):", incomplete)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
