#!/usr/bin/env python3
"""Draws doc/web-page.png for the README: the intro's page (build/web, after `make web`) as
headless Chromium shows it in a 1000 x 600 window, at a fixed seed and frame.
    tools/draw_web_picture.py [BUILD_DIR]"""

import base64
import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(root, "tests", "web"))
import browser  # noqa: E402


def main():
    web = os.path.join(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"), "web")
    why = browser.missing()
    if why:
        print("draw_web_picture: " + why)
        return 1
    server = browser.PageServer(web)
    b = browser.Browser()
    try:
        b.call("Emulation.setDeviceMetricsOverride", width=1000, height=600, deviceScaleFactor=1, mobile=False)
        b.open(server.url("preludix.html?seed=4711&step&frame=130"))
        shot = b.call("Page.captureScreenshot", format="png")["data"]
    finally:
        b.close()
        server.close()
    target = os.path.join(root, "doc", "web-page.png")
    with open(target + ".part", "wb") as f:
        f.write(base64.b64decode(shot))
    os.replace(target + ".part", target)
    print("draw_web_picture: wrote " + os.path.normpath(target))
    return 0


if __name__ == "__main__":
    sys.exit(main())
