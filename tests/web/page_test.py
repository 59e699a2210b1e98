#!/usr/bin/env python3
"""The intro's page in headless Chromium, served from a loopback HTTP server: its canvas at chosen
frames equals the native intro's pictures of the same frames pixel for pixel (the same seed,
frames stepped by hand), a key, a click or a tap ends the scene and shows the closing lines as the
native intro prints them, keys without a character code do not, a display faster or slower than
60 Hz shows the frame the clock says, a tab hidden and shown again goes on at the frame its clock
says, a browser without a canvas gets the fallback message, the picture is scaled by whole factors
without scroll bars, and the console stays free of errors and warnings. Exit status 77 when the
machine has no browser."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

SEED = 4711
FRAMES = (0, 3, 24, 100, 400)
ARGS = None


def native_closing_text(preludix, driver="offscreen"):
    """What the native intro leaves on a text screen after a key (or without a display, on the
    driver "none"): its output as a terminal shows it, line by line."""
    env = dict(os.environ, SDL_VIDEODRIVER=driver, PRELUDIX_KEYS="5:13")
    out = subprocess.run([preludix], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=30).stdout.decode("cp437")
    out = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", out)
    lines = [line.rsplit("\r", 1)[-1] for line in out.split("\r\n")]
    return "\n".join(lines)


def first_difference(a, b):
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            pixel = i // 3
            return "first at x=%d y=%d: page %s, native %s" % (
                pixel % 640, pixel // 640, a[i:i + 3].hex(), b[i:i + 3].hex())
    return "sizes %d and %d" % (len(a), len(b))


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = browser.PageServer(ARGS.web)
        cls.browser = browser.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def setUp(self):
        self.browser.console.clear()

    def tearDown(self):
        self.assertEqual(self.browser.errors(), [], "the page's console shows errors or warnings")

    def open(self, query):
        self.browser.open(self.server.url("preludix.html?" + query))

    def test_frames_equal_the_native_pictures(self):
        with tempfile.TemporaryDirectory() as pictures:
            subprocess.run([ARGS.native_frames, pictures, str(SEED), ",".join(map(str, FRAMES))],
                           check=True, timeout=60)
            self.open("seed=%d&step" % SEED)
            for frame in FRAMES:
                with self.subTest(frame=frame):
                    reached = self.browser.evaluate("preludix.stepTo(%d)" % frame)
                    self.assertEqual(reached, frame)
                    width, height, native = browser.read_png_rgb(os.path.join(pictures, "frame-%d.png" % frame))
                    self.assertEqual((width, height), (640, 480))
                    page = self.browser.canvas_rgb()
                    if page != native:
                        self.fail("frame %d differs from the native picture, %s" % (frame, first_difference(page, native)))
            self.assertFalse(self.browser.evaluate("preludix.ended"))

    def test_frame_parameter_starts_there(self):
        self.open("seed=%d&step&frame=24" % SEED)
        self.assertEqual(self.browser.evaluate("preludix.frame"), 24)
        at_24 = self.browser.canvas_rgb()
        self.open("seed=%d&step" % SEED)
        self.browser.evaluate("preludix.step(24)")
        self.assertEqual(self.browser.canvas_rgb(), at_24)
        # After "#", for servers that take no query.
        self.browser.open(self.server.url("preludix.html#seed=%d&step&frame=24" % SEED))
        self.assertEqual(self.browser.evaluate("preludix.frame"), 24)
        self.assertEqual(self.browser.canvas_rgb(), at_24)

    def test_a_key_a_click_or_a_tap_ends_the_scene(self):
        expected = native_closing_text(ARGS.preludix)
        self.assertIn("Preludix (c) 2026", expected)
        presses = {
            "a letter": [("Input.dispatchKeyEvent", dict(type="keyDown", key="a", code="KeyA", text="a",
                                                         windowsVirtualKeyCode=65))],
            "a German letter": [("Input.dispatchKeyEvent", dict(type="keyDown", key="ä", code="Quote", text="ä",
                                                                windowsVirtualKeyCode=222))],
            "Enter": [("Input.dispatchKeyEvent", dict(type="keyDown", key="Enter", code="Enter", text="\r",
                                                      windowsVirtualKeyCode=13))],
            "ESC": [("Input.dispatchKeyEvent", dict(type="keyDown", key="Escape", code="Escape",
                                                    windowsVirtualKeyCode=27))],
            "a click": [("Input.dispatchMouseEvent", dict(type="mousePressed", x=300, y=300, button="left",
                                                          clickCount=1)),
                        ("Input.dispatchMouseEvent", dict(type="mouseReleased", x=300, y=300, button="left",
                                                          clickCount=1))],
            "a tap": [("Input.dispatchTouchEvent", dict(type="touchStart", touchPoints=[dict(x=300, y=300)])),
                      ("Input.dispatchTouchEvent", dict(type="touchEnd", touchPoints=[]))],
        }
        for name, events in presses.items():
            with self.subTest(press=name):
                self.open("seed=%d" % SEED)
                self.browser.wait_for("preludix.frame > 5")
                for method, params in events:
                    self.browser.call(method, **params)
                self.browser.wait_for("preludix.ended", timeout=5)
                shown = self.browser.evaluate(
                    "[getComputedStyle(document.getElementById('screen')).display,"
                    " document.getElementById('text').textContent]")
                self.assertEqual(shown[0], "none")
                self.assertEqual(shown[1].rstrip("\n"), expected.rstrip("\n"))

    def test_displays_faster_and_slower_than_60_hz_show_the_clocks_frame(self):
        # The page's clock and its animation frames replaced before the page runs: the test
        # says when a frame of the display comes and what the clock shows then.
        shim = self.browser.call("Page.addScriptToEvaluateOnNewDocument", source="""
            window.__now = 0;
            window.__waiting = [];
            performance.now = () => window.__now;
            window.requestAnimationFrame = callback => { window.__waiting.push(callback); return 1; };
            window.__display = (ms) => {
                window.__now = ms;
                const due = window.__waiting;
                window.__waiting = [];
                due.forEach(callback => callback(ms));
                return preludix.frame;
            };""")["identifier"]
        try:
            with tempfile.TemporaryDirectory() as pictures:
                subprocess.run([ARGS.native_frames, pictures, str(SEED), "60,100"], check=True, timeout=60)
                for hz, picture in ((144, 100), (30, 60), (50, 100)):
                    with self.subTest(hz=hz):
                        self.open("seed=%d" % SEED)
                        k = 0
                        while True:
                            k += 1
                            ms = k * 1000.0 / hz
                            frame = self.browser.evaluate("__display(%r)" % ms)
                            self.assertEqual(frame, max(0, int(ms * 60 // 1000)), "at %.3f ms" % ms)
                            if frame >= picture:
                                break
                        if frame == picture:
                            native = browser.read_png_rgb(os.path.join(pictures, "frame-%d.png" % picture))[2]
                            self.assertEqual(self.browser.canvas_rgb(), native)
        finally:
            self.browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=shim)

    def test_bad_parameters_are_named_and_the_page_runs(self):
        for query, warning in (("seed=47x11&step", 'preludix: seed: "47x11" is not a number from 0 to 65535'),
                               ("seed=65536&step", 'preludix: seed: "65536" is not a number from 0 to 65535'),
                               ("seed=1&step&frame=-3", 'preludix: frame: "-3" is not a number from 0 to 1000000'),
                               ("seed=1&step&frame=1000001",
                                'preludix: frame: "1000001" is not a number from 0 to 1000000')):
            with self.subTest(query=query):
                self.browser.console.clear()
                self.open(query)
                self.assertEqual(self.browser.evaluate("preludix.step(3)"), 3)
                self.assertIn(("warning", warning), self.browser.console)
                self.browser.console.clear()

    def test_without_a_canvas_the_fallback_message(self):
        shim = self.browser.call("Page.addScriptToEvaluateOnNewDocument",
                                 source="HTMLCanvasElement.prototype.getContext = () => null;")["identifier"]
        try:
            self.open("seed=%d" % SEED)
            self.assertTrue(self.browser.evaluate("preludix.ended"))
            text = self.browser.evaluate("document.getElementById('text').textContent")
        finally:
            self.browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=shim)
        expected = native_closing_text(ARGS.preludix, driver="none")
        self.assertTrue(expected.startswith("Keine SVGA-Karte gefunden! Sorry!"), expected)
        self.assertEqual(text.rstrip("\n"), expected.rstrip("\n"))

    def test_keys_without_a_character_code_keep_the_scene(self):
        self.open("seed=%d&step" % SEED)
        self.browser.evaluate("preludix.stepTo(10)")
        for key, code, vk in (("ArrowLeft", "ArrowLeft", 37), ("F1", "F1", 112), ("Shift", "ShiftLeft", 16)):
            self.browser.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, windowsVirtualKeyCode=vk)
            self.browser.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=vk)
        self.assertEqual(self.browser.evaluate("preludix.step(5)"), 15)
        self.assertFalse(self.browser.evaluate("preludix.ended"))

    def test_a_tab_shown_again_goes_on_at_the_clocks_frame(self):
        self.open("seed=%d" % SEED)
        self.browser.wait_for("preludix.frame > 10")
        own = self.browser.call("Target.getTargetInfo")["targetInfo"]["targetId"]
        other = self.browser.call("Target.createTarget", url="about:blank")["targetId"]
        try:
            self.browser.wait_for("document.visibilityState === 'hidden'", timeout=5)
            hidden_at = self.browser.evaluate("preludix.frame")
            time.sleep(1.0)
            self.assertLessEqual(self.browser.evaluate("preludix.frame"), hidden_at + 1)
        finally:
            self.browser.call("Target.closeTarget", targetId=other)
            self.browser.call("Target.activateTarget", targetId=own)
        self.browser.wait_for("document.visibilityState === 'visible'", timeout=5)
        behind = self.browser.evaluate(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() =>"
            " r(preludix.clockFrame() - preludix.frame))))", await_promise=True)
        self.assertGreater(self.browser.evaluate("preludix.frame"), hidden_at + 50)
        self.assertLessEqual(behind, 3)

    def test_whole_factors_letterboxed_without_scroll_bars(self):
        # (width, height in CSS pixels, device pixels per CSS pixel): the picture's width in device
        # pixels, a whole factor of 640, so that every pixel of the picture covers as many device
        # pixels as any other.
        sizes = {(640, 480, 1): 640, (1000, 700, 1): 640, (1280, 1024, 1): 1280, (1920, 1080, 1): 1280,
                 (2000, 1500, 1): 1920, (500, 300, 1): 640, (1000, 700, 2): 1280, (1400, 1000, 2): 2560,
                 (700, 500, 1.5): 640, (900, 700, 1.5): 1280}
        for (width, height, ratio), device in sizes.items():
            shown = device / ratio
            with self.subTest(window=(width, height, ratio)):
                self.browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                                  deviceScaleFactor=ratio, mobile=False)
                self.open("seed=%d&step&frame=3" % SEED)
                box = self.browser.evaluate("""(() => {
                    const r = document.getElementById('screen').getBoundingClientRect();
                    const e = document.documentElement;
                    return [r.width, r.height, r.left, r.top, e.scrollWidth, e.scrollHeight, innerWidth,
                            innerHeight, getComputedStyle(document.body).backgroundColor,
                            getComputedStyle(e).overflow];
                })()""")
                self.assertAlmostEqual(box[0], shown, delta=0.05)
                self.assertAlmostEqual(box[1], shown * 3 / 4, delta=0.05)
                self.assertAlmostEqual(box[2], (width - shown) / 2, delta=1 / ratio)
                self.assertAlmostEqual(box[3], (height - shown * 3 / 4) / 2, delta=1 / ratio)
                self.assertAlmostEqual(box[2] * ratio, round(box[2] * ratio), delta=0.05)  # layout keeps 1/64 px
                self.assertAlmostEqual(box[3] * ratio, round(box[3] * ratio), delta=0.05)
                if width >= shown and height >= shown * 3 / 4:
                    self.assertLessEqual(box[4], box[6])
                    self.assertLessEqual(box[5], box[7])
                self.assertEqual(box[8], "rgb(0, 0, 0)")
                self.assertEqual(box[9], "hidden")
        self.browser.call("Emulation.clearDeviceMetricsOverride")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--web", required=True, help="the directory with preludix.html, .js and .wasm")
    parser.add_argument("--native-frames", required=True, help="the native picture helper")
    parser.add_argument("--preludix", required=True, help="the native intro")
    ARGS, rest = parser.parse_known_args()
    why = browser.missing()
    if why:
        print("page test skipped: " + why)
        return 77
    for name in ("preludix.html", "preludix.js", "preludix.wasm"):
        if not os.path.exists(os.path.join(ARGS.web, name)):
            print("page test: %s is missing in %s" % (name, ARGS.web))
            return 1
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
