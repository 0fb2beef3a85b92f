#!/usr/bin/python3
"""The web build played in a real browser:
    web/test_page.py BUILD_WEB [--desktop build/deadeye] [--shots DIR] [--measure]

Serves BUILD_WEB on 127.0.0.1, opens it in Debian's headless Chromium (WebGL 2 on SwiftShader)
as a phone held sideways (915x412 CSS pixels, touch, device scale 2.6) and drives it through the
DevTools protocol. Every tap is a touch the browser synthesises at the control's place on the
screen, so it reaches the game the way a finger does. Checks, each a "web test:" line:
  - the logo, then "Main" (the game's "scene: ..." log lines on the console);
  - a tap on "PlayButton" opens "Missions"; in a fresh profile level 2 of mission 1 is locked;
  - ?autoplay=1&from=1,1&to=1,1 wins level 1 (the autoplayer's summary);
  - after a reload, the level table opens level 2 (the progress was kept in IndexedDB).
  - level 1's navigation mesh (Recast/Detour built for the browser) is the one the desktop
    executable named by --desktop builds, byte for byte.
--shots DIR saves main.png and aim.png (an aim held in level 1); --measure prints the frame
time of level 1 at the phone's device scale and at scale 1. Exit status 0 when every check passes.
"""
import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402

VIEWPORT = {"width": 915, "height": 412, "deviceScaleFactor": 2.6, "mobile": True,
            "screenOrientation": {"type": "landscapePrimary", "angle": 90}}
LEVEL_SCENE = "Scene_VovevuzAzaz_Empty"


class Failure(Exception):
    pass


class Browser:
    """Headless Chromium with one page, spoken to over the DevTools protocol."""

    def __init__(self, binary):
        self.profile = tempfile.mkdtemp(prefix="deadeye-web-test-")
        self.process = subprocess.Popen(
            [binary, "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             "--ignore-gpu-blocklist", "--remote-debugging-port=0", "--remote-allow-origins=*",
             f"--user-data-dir={self.profile}", "--no-first-run", "--no-default-browser-check",
             "--autoplay-policy=no-user-gesture-required", "--window-size=915,412", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.time() > deadline or self.process.poll() is not None:
                raise Failure("Chromium did not start (no DevTools port)")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.next_id = 0
        self.console = []  # every console line since the last navigation
        self.errors = []  # script errors of the whole run
        for method in ("Runtime.enable", "Page.enable", "Log.enable"):
            self.call(method)
        self.call("Emulation.setDeviceMetricsOverride", **VIEWPORT)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def close(self):
        try:
            self.ws.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
            shutil.rmtree(self.profile, ignore_errors=True)

    def _handle(self, message):
        method = message.get("method")
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in message["params"]["args"])
            self.console.append(text)
        elif method == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.errors.append(details.get("exception", {}).get("description", details["text"]))
            self.console.append("exception: " + self.errors[-1])

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message.get("result", {})
            self._handle(message)

    def pump(self, seconds):
        """Takes in events for `seconds`."""
        end = time.time() + seconds
        while time.time() < end:
            self.ws.settimeout(max(0.01, end - time.time()))
            try:
                self._handle(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass
        self.ws.settimeout(60)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise Failure(f"page script failed: {expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.console = []
        self.call("Page.navigate", url=url)

    def wait_for_line(self, pattern, timeout, after=0):
        """The first console line from index `after` on matching `pattern`, and its index."""
        end = time.time() + timeout
        regex = re.compile(pattern)
        while True:
            for i in range(after, len(self.console)):
                if regex.search(self.console[i]):
                    return i, self.console[i]
            if time.time() > end:
                raise Failure(f"no console line matching {pattern!r} within {timeout} s; the page said:\n  " +
                              "\n  ".join(self.console[-40:]))
            self.pump(0.1)

    def scenes(self):
        return [line[len("[info] scene: "):] for line in self.console if line.startswith("[info] scene: ")]

    def control_centre(self, name, timeout=10):
        end = time.time() + timeout
        while True:
            answer = self.evaluate(
                f"typeof Module !== 'undefined' && Module.ccall ? "
                f"Module.ccall('deadeye_control_centre', 'string', ['string'], [{json.dumps(name)}]) : ''")
            if answer:
                x, y = (float(v) for v in answer.split())
                return x, y
            if time.time() > end:
                raise Failure(f"no control {name!r} on the screen within {timeout} s; scenes {self.scenes()}")
            self.pump(0.2)

    def touch(self, kind, x=None, y=None):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def tap(self, name):
        x, y = self.control_centre(name)
        self.touch("touchStart", x, y)
        self.pump(0.1)
        self.touch("touchEnd")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


def check(what, condition, detail=""):
    if not condition:
        raise Failure(f"{what}: {detail}")
    print(f"web test: {what}: ok", flush=True)


def wait_for_scene(browser, name, timeout):
    browser.wait_for_line(r"^\[info\] scene: " + re.escape(name) + "$", timeout)


def wait_until_saved(browser, timeout=30):
    """Until no copy of the data folder to IndexedDB is under way."""
    end = time.time() + timeout
    while browser.evaluate("persisting || persistAgain"):
        if time.time() > end:
            raise Failure("the saved data were not kept within 30 s")
        browser.pump(0.1)


def measure_frames(browser, seconds=10):
    """Frame times of the page over `seconds`: the interval between animation frames (the game
    draws one each) and the time the game's frame callback itself takes."""
    script = f"""new Promise(done => {{
      const gaps = [], work = []; let last = performance.now(), began = 0;
      Module.preMainLoop = () => {{ began = performance.now(); }};
      Module.postMainLoop = () => {{ work.push(performance.now() - began); }};
      const end = last + {seconds * 1000};
      function frame(now) {{ gaps.push(now - last); last = now;
        if (now < end) requestAnimationFrame(frame);
        else {{ delete Module.preMainLoop; delete Module.postMainLoop; done([gaps, work]); }} }}
      requestAnimationFrame(frame); }})"""
    gaps, work = browser.evaluate(script, await_promise=True)
    gaps, work = sorted(gaps[1:]), sorted(work)
    mean = sum(gaps) / len(gaps)
    return {"frames": len(gaps), "mean_ms": mean, "median_ms": gaps[len(gaps) // 2],
            "p95_ms": gaps[int(len(gaps) * 0.95)], "fps": 1000.0 / mean,
            "work_ms": sum(work) / max(1, len(work))}


def navigation_parts(blob):
    """A navigation cache file (engine/navigation/nav_blob.cpp) as {(tile, part): bytes}.

    Every part of every Detour tile is kept as it is except the bounding-volume tree: the
    browser's Recast (1.6.0) lays out that tree's inner nodes in another order than the
    desktop's (1.5.1), which changes no query, so only its leaves (one box per polygon) count,
    as a set."""
    (tiles,) = struct.unpack_from("<I", blob, 56)
    at, parts = 60, {}
    for tile in range(tiles):
        (size,) = struct.unpack_from("<I", blob, at)
        data = blob[at + 4:at + 4 + size]
        at = (at + 4 + size + 3) // 4 * 4
        counts = struct.unpack_from("<15i", data, 0)  # dtMeshHeader, 100 bytes
        polys, verts, links, dmeshes, dverts, dtris, nodes = counts[6:13]
        sizes = [("header", 100), ("verts", verts * 12), ("polys", polys * 32), ("links", links * 12),
                 ("detail meshes", dmeshes * 12), ("detail verts", dverts * 12), ("detail tris", dtris * 4)]
        offset = 0
        for name, length in sizes:
            parts[(tile, name)] = data[offset:offset + length]
            offset += length
        tree = [data[offset + i:offset + i + 16] for i in range(0, nodes * 16, 16)]
        parts[(tile, "tree leaves")] = sorted(n for n in tree if struct.unpack_from("<i", n, 12)[0] >= 0)
        parts[(tile, "rest")] = data[offset + nodes * 16:]
    return parts


def desktop_navigation_mesh(executable):
    """The navigation cache file the desktop executable writes for level 1."""
    with tempfile.TemporaryDirectory(prefix="deadeye-web-desktop-") as data:
        subprocess.run([executable, "--headless", "--start-level", "1", "1", "--frames", "3", "--data-dir", data],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        with open(os.path.join(data, "navcache", LEVEL_SCENE + ".bin"), "rb") as f:
            return f.read()


def run(build, shots, measure, desktop):
    server = serve.make_server(build, 0)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    binary = shutil.which("chromium") or "/usr/bin/chromium"
    browser = Browser(binary)
    try:
        # The logo, then the main menu.
        browser.open(base)
        wait_for_scene(browser, "Logo", 90)
        check("the logo shows", True)
        wait_for_scene(browser, "Main", 30)
        check('"Main" follows the logo', browser.scenes()[:2] == ["Logo", "Main"], browser.scenes())
        if shots:
            browser.pump(2)
            browser.screenshot(os.path.join(shots, "main.png"))

        # A finger on the play button; a fresh profile has level 2 locked.
        browser.tap("PlayButton")
        wait_for_scene(browser, "Missions", 15)
        check('a touch on "PlayButton" opens "Missions"', True)
        browser.pump(0.5)
        browser.tap("Mission-01")
        wait_for_scene(browser, "Levels", 15)
        browser.pump(0.5)
        browser.tap("Level-2")
        browser.pump(3)
        check("in a fresh profile level 2 stays locked", LEVEL_SCENE not in browser.scenes(), browser.scenes())

        # The autoplayer wins level 1 through the game's own controls.
        browser.open(base + "?autoplay=1&from=1,1&to=1,1")
        _, summary = browser.wait_for_line(r"^summary: ", 180)
        check("the autoplayer wins level 1", summary.startswith("summary: won 1 of 1"), summary)
        browser.pump(0.5)
        wait_until_saved(browser)

        # A reload keeps the progress: the level table opens level 2.
        browser.open(base)
        wait_for_scene(browser, "Main", 90)
        browser.tap("PlayButton")
        wait_for_scene(browser, "Missions", 15)
        browser.pump(0.5)
        browser.tap("Mission-01")
        wait_for_scene(browser, "Levels", 15)
        browser.pump(0.5)
        browser.tap("Level-2")
        wait_for_scene(browser, LEVEL_SCENE, 30)
        check("after a reload the level table opens level 2", True)

        # Level 1 straight from the page's options: its navigation mesh, built in the browser with
        # the Recast/Detour of the web build, must be the desktop's part by part.
        browser.open(base + "?start-level=1,1")
        wait_for_scene(browser, LEVEL_SCENE, 90)
        browser.wait_for_line(r"^\[info\] navigation: (built|loaded) " + LEVEL_SCENE, 60)
        browser.pump(3)
        web_mesh = base64.b64decode(browser.evaluate(
            f"(() => {{ const b = FS.readFile('/data/navcache/{LEVEL_SCENE}.bin'); let s = '';"
            "for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));"
            "return btoa(s); })()"))
        if desktop:
            desktop_mesh = desktop_navigation_mesh(desktop)
            web_parts, desktop_parts = navigation_parts(web_mesh), navigation_parts(desktop_mesh)
            check("level 1's navigation mesh is the desktop's", web_parts == desktop_parts,
                  f"{len(web_parts)} parts in the browser, {len(desktop_parts)} on the desktop; differing: " +
                  str([key for key in web_parts if web_parts.get(key) != desktop_parts.get(key)][:10]))
        if measure:
            for scale in (VIEWPORT["deviceScaleFactor"], 1.0):
                browser.call("Emulation.setDeviceMetricsOverride", **dict(VIEWPORT, deviceScaleFactor=scale))
                browser.open(base + "?start-level=1,1")
                wait_for_scene(browser, LEVEL_SCENE, 90)
                browser.pump(3)
                size = browser.evaluate("[canvas.width, canvas.height]")
                stats = measure_frames(browser)
                print(f"web test: level 1 at {size[0]}x{size[1]} pixels (device scale {scale}): frame time "
                      "{mean_ms:.1f} ms mean, {median_ms:.1f} ms median, {p95_ms:.1f} ms 95th percentile "
                      "({fps:.1f} frames/s over {frames} frames); the game's own part {work_ms:.1f} ms".format(**stats))
            browser.call("Emulation.setDeviceMetricsOverride", **VIEWPORT)
        if shots:
            browser.open(base + "?start-level=1,1")
            wait_for_scene(browser, LEVEL_SCENE, 90)
            browser.pump(3)
            # Hold and drag on the aim area: the bow draws and the predicted path shows.
            x, y = VIEWPORT["width"] * 0.6, VIEWPORT["height"] * 0.5
            browser.touch("touchStart", x, y)
            for i in range(1, 11):
                browser.pump(0.1)
                browser.touch("touchMove", x - 4 * i, y - 3 * i)
            browser.pump(1.0)
            browser.screenshot(os.path.join(shots, "aim.png"))
            browser.touch("touchEnd")
            browser.pump(0.5)
        check("no script errors on the page", not browser.errors, browser.errors)
    finally:
        browser.close()
        server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--shots", help="save main.png and aim.png here")
    parser.add_argument("--measure", action="store_true", help="print the frame time of level 1")
    parser.add_argument("--desktop", help="the desktop executable, whose level 1 navigation mesh must match")
    args = parser.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        run(os.path.abspath(args.build), args.shots, args.measure, args.desktop)
    except Failure as failure:
        print(f"web test: FAILED: {failure}", file=sys.stderr)
        return 1
    print("web test: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
