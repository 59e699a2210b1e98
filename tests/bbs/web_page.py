"""The intro's page served by ENiGMA½'s own web server: the board's configuration with
`contentServers.web` turned on at 127.0.0.1 only, the three files in the board's `www/preludix/`,
and the page in headless Chromium as a visitor of the board's site opens it."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

from board import free_port
from callers import expect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import browser  # noqa: E402
from page_test import native_closing_text  # noqa: E402

FILES = ("preludix.html", "preludix.js", "preludix.wasm")
WEB_OFF = "        web: {\n            http: { enabled: false }\n"


def web_on(run_dir, port):
    return ("        web: {\n"
            f"            staticRoot: {run_dir}/www\n"
            "            http: {\n"
            "                enabled: true\n"
            "                address: 127.0.0.1\n"
            f"                port: {port}\n"
            "            }\n")


def wait_for_http(url, timeout=30):
    end = time.monotonic() + timeout
    while True:
        try:
            with urllib.request.urlopen(url, timeout=5) as r:
                return r.headers.get("Content-Type", ""), r.read()
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.2)


def check_page(ctx, board, url):
    content_type, body = wait_for_http(url + "preludix.wasm")
    expect(content_type.split(";")[0].strip() == "application/wasm",
           f"ENiGMA½ sends preludix.wasm as {content_type!r}, not application/wasm")
    with open(os.path.join(board.build, "web", "preludix.wasm"), "rb") as f:
        expect(body == f.read(), "ENiGMA½ sends another preludix.wasm than the one built")
    with tempfile.TemporaryDirectory() as pictures:
        subprocess.run([os.path.join(board.build, "bin", "web_native_frames"), pictures, "4711", "24"],
                       check=True, timeout=60)
        native = browser.read_png_rgb(os.path.join(pictures, "frame-24.png"))[2]
    b = browser.Browser()
    try:
        try:
            # ENiGMA's static files take no query: the parameters go after "#".
            b.open(url + "preludix.html#seed=4711&step")
        except AssertionError as e:
            raise AssertionError(f"{e}; the console shows {b.console}") from None
        expect(b.evaluate("preludix.stepTo(24)") == 24, "the page does not step to frame 24")
        expect(b.canvas_rgb() == native, "the page's frame 24 differs from the native intro's picture")
        b.call("Input.dispatchKeyEvent", type="keyDown", key="a", code="KeyA", text="a", windowsVirtualKeyCode=65)
        b.evaluate("preludix.step(1)")
        expect(b.evaluate("preludix.ended"), "a key does not end the scene")
        text = b.evaluate("document.getElementById('text').textContent")
        expected = native_closing_text(os.path.join(board.build, "bin", "preludix"))
        expect(text.rstrip("\n") == expected.rstrip("\n"), f"the page ends with {text!r}, not {expected!r}")
        errors = b.errors()
        expect(not errors, f"the page's console shows {errors}")
    finally:
        b.close()


def web_page(ctx):
    """ENiGMA½'s web server (contentServers.web, 127.0.0.1 only) serves the intro's page from the
    board's www/ folder: .wasm as application/wasm, frame 24 in headless Chromium equal to the
    native intro's picture, a key ends it with the closing lines, the console free of errors."""
    board = ctx.board
    web = os.path.join(board.build, "web")
    if not os.path.exists(os.path.join(web, "preludix.wasm")):
        ctx.report(f"no {web}/preludix.wasm (make web): the page is not served")
        return
    why = browser.missing()
    if why:
        ctx.report(why + ": the page is not served")
        return
    www = os.path.join(board.run_dir, "www", "preludix")
    os.makedirs(www, exist_ok=True)
    for name in FILES:
        shutil.copy(os.path.join(web, name), www)
    board.stop()
    try:
        port = free_port()
        config = os.path.join(board.run_dir, "config", "config.hjson")
        with open(config, encoding="utf-8") as f:
            text = f.read()
        expect(WEB_OFF in text, "the board's configuration has no web server block to turn on")
        with open(config, "w", encoding="utf-8") as f:
            f.write(text.replace(WEB_OFF, web_on(board.run_dir, port), 1))
        expect(board._start_once(90), "ENiGMA½ did not start with its web server")
        url = f"http://127.0.0.1:{port}/preludix/"
        wait_for_http(url + "preludix.html")
        listening = sorted(board.listening())
        expect(listening == sorted([("127.0.0.1", board.port), ("127.0.0.1", board.ws_port),
                                    ("127.0.0.1", port)]),
               f"the board listens on {listening}, not on telnet, WebSocket and the web at 127.0.0.1 only")
        check_page(ctx, board, url)
    finally:
        # The board as the other scenarios find it: telnet and WebSocket only.
        board.stop()
        board.start()
