#!/usr/bin/env python3
"""The intro in the browser, measured in headless Chromium against anchors of the same run:
  - a frame in the page (the scene alone, and drawn: converted and put into the canvas) against
    the native frame (bench_web_frame; natively the scene's key poll also takes SDL's events) and
    a JavaScript copy of 640 x 480 x 4 bytes in the page, with putImageData of such a picture
    alone beside it;
  - the page's CPU while it runs at 60 Hz against the same browser on an empty page that only
    asks for animation frames (the renderer's main thread, and every process of the browser);
  - the transfer size of the three files gzipped (goal: under 300 KB together).
    web_page.py BUILD_DIR"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

GOAL_BYTES = 300 * 1024
FILES = ("preludix.html", "preludix.js", "preludix.wasm")

IN_PAGE = """(() => {
    // Best of five rounds each, so that another process on the machine does not decide a figure.
    const best = (rounds, count, f) => {
        let b = 1e9;
        for (let r = 0; r < rounds; ++r) {
            const t = performance.now();
            f(count);
            b = Math.min(b, (performance.now() - t) / count);
        }
        return b;
    };
    const drawn = best(5, 300, n => { for (let i = 0; i < n; ++i) preludix.step(1); });
    const scene = best(5, 10000, n => preludix.step(n));
    const from = new Uint8Array(640 * 480 * 4).fill(1), to = new Uint8Array(640 * 480 * 4);
    const copy = best(5, 300, n => { for (let i = 0; i < n; ++i) to.set(from); });
    const context = document.getElementById('screen').getContext('2d');
    const image = new ImageData(new Uint8ClampedArray(from.buffer), 640, 480);
    const put = best(5, 300, n => { for (let i = 0; i < n; ++i) context.putImageData(image, 0, 0); });
    return [scene, drawn, copy, put];
})()"""

IDLE_PAGE = """<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head>
<body style="background:#000"><script>
function tick() { requestAnimationFrame(tick); }
requestAnimationFrame(tick);
window.preludix = { ready: true };
</script></body></html>"""


def browser_cpu_seconds(root):
    """User and system time of the browser and all its descendants, in seconds."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append((int(pid), int(fields[11]) + int(fields[12])))
        except (OSError, IndexError):
            continue
    ticks, todo = 0, [root]
    with open("/proc/%d/stat" % root) as f:
        fields = f.read().rsplit(")", 1)[1].split()
        ticks += int(fields[11]) + int(fields[12])
    while todo:
        for pid, t in children.get(todo.pop(), []):
            ticks += t
            todo.append(pid)
    return ticks / os.sysconf("SC_CLK_TCK")


def task_seconds(b):
    metrics = b.call("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def cpu_while_running(b, url, seconds=5.0):
    b.open(url)
    time.sleep(0.5)
    wall, task, total = time.monotonic(), task_seconds(b), browser_cpu_seconds(b.process.pid)
    time.sleep(seconds)
    wall = time.monotonic() - wall
    return (task_seconds(b) - task) / wall, (browser_cpu_seconds(b.process.pid) - total) / wall


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    web = os.path.join(build, "web")
    if not os.path.exists(os.path.join(web, "preludix.wasm")):
        print("web_page: no %s/preludix.wasm (make web); nothing measured" % web)
        return 0
    status = 0
    sizes = {name: len(gzip.compress(open(os.path.join(web, name), "rb").read(), 9)) for name in FILES}
    total = sum(sizes.values())
    print("transfer size gzipped: " + ", ".join("%s %.1f KB" % (n, s / 1024) for n, s in sizes.items()) +
          "; together %.1f KB (goal: under %d KB) %s" % (total / 1024, GOAL_BYTES // 1024,
                                                        "met" if total < GOAL_BYTES else "MISSED"))
    if total >= GOAL_BYTES:
        status = 1
    why = browser.missing()
    if why:
        print("web_page: %s; the page is not measured" % why)
        return status
    native = subprocess.run([os.path.join(build, "bin", "bench_web_frame")], stdout=subprocess.PIPE,
                            text=True, check=True).stdout
    native_us = {k: float(v) for k, v in re.findall(r"native (.+?):\s+([0-9.]+) us", native)}
    with tempfile.TemporaryDirectory() as idle_dir:
        with open(os.path.join(idle_dir, "idle.html"), "w") as f:
            f.write(IDLE_PAGE)
        server, idle_server = browser.PageServer(web), browser.PageServer(idle_dir)
        b = browser.Browser()
        try:
            b.call("Performance.enable")
            b.open(server.url("preludix.html?seed=4711&step"))
            scene, drawn, copy, put = b.evaluate(IN_PAGE)
            page_cpu, all_cpu = cpu_while_running(b, server.url("preludix.html?seed=4711"))
            idle_page, idle_all = cpu_while_running(b, idle_server.url("idle.html"))
            errors = b.errors()
        finally:
            b.close()
            server.close()
            idle_server.close()
    print("wasm scene frame:                %8.1f us   native %6.1f us  (%.1fx)" % (
        scene * 1000, native_us["scene frame"], scene * 1000 / native_us["scene frame"]))
    print("wasm frame drawn into the canvas: %7.1f us   native converted %6.1f us  (%.1fx)" % (
        drawn * 1000, native_us["frame converted for a canvas"],
        drawn * 1000 / native_us["frame converted for a canvas"]))
    print("of that, putImageData of 640 x 480 alone: %.1f us" % (put * 1000))
    print("JavaScript copy of 640 x 480 x 4: %7.1f us   native memcpy %6.1f us; the drawn frame costs %.1f copies" % (
        copy * 1000, native_us["memcpy of 640 x 480 x 4"], drawn / copy))
    print("page CPU at 60 Hz: renderer main thread %.1f%%, whole browser %.1f%% of one core;"
          " an empty page at 60 Hz: %.1f%%, %.1f%%" % (page_cpu * 100, all_cpu * 100, idle_page * 100, idle_all * 100))
    if errors:
        print("web_page: the page's console shows errors: %s" % errors)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
