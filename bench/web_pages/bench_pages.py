#!/usr/bin/env python3
"""Figures of the web pages in headless Chromium against a real zarvexd, each beside a baseline
measured in the same run:

  first page shown   navigation to the page's last element drawn, per page, with the archive
                     seeded with --messages messages (default 1,000,000); baseline: the bare
                     document (index.html) fetched by the same browser
  page weight        bytes the browser fetched for each page (without the map's own data: the
                     coastline and airport layers and the positions); baseline: the two libraries
  map                fetching and drawing --positions decoded positions (default 50,000, from
                     --flights aircraft, default 1,000) of the last 6 hours, as the page's own
                     performance measures give them, with the size of the positions' JSON;
                     baseline: the same count of points drawn on a bare canvas
  Live               200 messages a second from the card simulator for 10 s: frames longer than
                     50 ms and long tasks in the browser's timeline; baseline: the same page idle
  memory             zarvexd's resident memory and its peak after all of the above, with the
                     archive's size

Nothing is asserted: the figures are printed.
"""

import argparse
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

WORDS = ("ENGINE FUEL GATE CREW CABIN DELAY WEATHER TURB RIDE SEAT MAINT REQ PAX CONNECTION CATERING "
         "HYDRAULIC PRESSURE OXYGEN BRAKE TEMP WIND ETA RUNWAY TAXI PUSHBACK DEICE").split()
LABELS = ["5Z", "H1", "QA", "QB", "QC", "QD", "SA", "_d", "Q0", "80", "15", "16", "44"]
PAGES = [("Live", "/"), ("Search", "/search?q=ENGINE"), ("Aircraft", "/aircraft"), ("Map", "/map?hours=6"),
         ("Statistics", "/stats"), ("Alerts", "/alerts")]
MAP_DATA = re.compile(r"/data/(coastline|airports)\.json|/api/positions")


def log(text):
    print(text, flush=True)


def position_text(lat, lon):
    """ "N55372E012391": degrees and tenths of minutes, and the coordinates that text gives."""
    a, o = abs(lat), abs(lon)
    a_tenths, o_tenths = min(599, int((a % 1) * 600)), min(599, int((o % 1) * 600))
    text = (f"{'N' if lat >= 0 else 'S'}{int(a):02d}{a_tenths:03d}"
            f"{'E' if lon >= 0 else 'W'}{int(o):03d}{o_tenths:03d}")
    back = lambda deg, tenths, sign: round((deg + tenths / 600) * (1 if sign >= 0 else -1), 5)
    return text, back(int(a), a_tenths, lat), back(int(o), o_tenths, lon)


def seed_file(path, messages, positions, flights):
    """The field's JSON lines: messages over the last 30 days, `positions` of them decoded position
    reports of the last 6 hours from `flights` aircraft, each flying a straight route of its own
    (one flight number per aircraft, its reports in time order along the route)."""
    rng = random.Random(7)
    now = time.time()
    per_flight = max(1, positions // flights)
    routes = []
    for k in range(flights):
        lat, lon = 35 + rng.random() * 25, -30 + rng.random() * 60
        heading = rng.random() * 2 * math.pi
        # Five hours of flight each, all within the last six even when the import takes minutes;
        # about 800 km/h (0.12 degrees of latitude a minute).
        start = now - 5.5 * 3600 + rng.random() * 1800
        step_s = 5 * 3600 / per_flight
        routes.append((lat, lon, heading, start, step_s))
    with open(path, "w") as f:
        for i in range(messages):
            position = i < positions
            plane = (i % flights) if position else rng.randrange(5000)
            m = {"station_id": "XX-ZRV1", "freq": 131.55, "level": -rng.randrange(5, 30),
                 "error": 0, "mode": "2", "label": "H1" if position else rng.choice(LABELS), "block_id": "2",
                 "tail": f"N{plane:04d}Z", "flight": f"ZX{plane:04d}", "msgno": f"M{i % 100:02d}A",
                 "text": " ".join(rng.choice(WORDS) for _ in range(rng.randrange(3, 12)))}
            if position:
                lat0, lon0, heading, start, step_s = routes[plane]
                n = i // flights
                t = start + n * step_s
                minutes = n * step_s / 60
                lat = max(-80, min(80, lat0 + math.cos(heading) * 0.12 * minutes))
                lon = (lon0 + math.sin(heading) * 0.12 * minutes / max(0.2, math.cos(math.radians(lat))) + 180) % 360 - 180
                text, lat, lon = position_text(lat, lon)
                m["text"] = f"#M1BPOS{text},FIX"
                m["decoded"] = {"type": "position_report", "position": {"latitude": lat, "longitude": lon}}
            else:
                t = now - rng.random() * 30 * 86400
            m = {"timestamp": round(t, 3), **m}
            f.write(json.dumps(m, separators=(",", ":")) + "\n")


def memory_text(pid):
    """Resident memory now and at its peak, from the kernel's own account of the process."""
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    kib = lambda key: int(fields[key].split()[0])
    return f"resident {kib('VmRSS') / 1024:.0f} MB, peak {kib('VmHWM') / 1024:.0f} MB"


class Station:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.procs = []
        os.makedirs(os.path.join(work, "config", "Tollaris Software"))

    def settings(self, card_port):
        with open(os.path.join(self.work, "config", "Tollaris Software", "Zarvex.ini"), "w") as f:
            f.write(f"[General]\nHostName=127.0.0.1\nHostPort={card_port}\nCardNumber=1\nDatabase=0\n"
                    "ServiceLogMode=0\nWebListen=127.0.0.1:0\nArchiveFile=ZarvexArchive.db\nArchiveDays=0\n")

    def run(self, *arguments, wait_for=None, name="zarvexd"):
        out = open(os.path.join(self.work, f"{name}-{len(self.procs)}.log"), "wb")
        program = self.args.cardsim if name == "cardsim" else self.args.zarvexd
        extra = [] if name == "cardsim" else ["--config-dir", os.path.join(self.work, "config")]
        p = subprocess.Popen([program, *extra, *arguments], cwd=self.work, stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(p)
        if wait_for:
            end = time.monotonic() + 120
            while time.monotonic() < end:
                with open(out.name, "rb") as f:
                    m = re.search(wait_for, f.read().decode("utf-8", "replace"))
                if m:
                    return p, m
                if p.poll() is not None:
                    break
                time.sleep(0.05)
            with open(out.name, "rb") as f:
                sys.exit(f"{name} did not say {wait_for!r}:\n{f.read().decode('utf-8', 'replace')[-2000:]}")
        return p, None

    def stop(self, p):
        p.terminate()
        try:
            p.wait(30)
        except subprocess.TimeoutExpired:
            p.kill()

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                self.stop(p)


def browser(args, work):
    options = Options()
    options.binary_location = args.chromium
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900", "--no-first-run",
              "--disable-extensions", "--disable-background-networking", "--disable-component-update",
              f"--user-data-dir={os.path.join(work, 'chromium')}"]:
        options.add_argument(a)
    return webdriver.Chrome(service=Service(args.chromedriver), options=options)


def first_page(driver, base, path):
    """Milliseconds from navigation to the page drawn, and the bytes fetched (all, without map data)."""
    driver.execute_script("performance.clearResourceTimings()")
    driver.get(base + path)
    end = time.monotonic() + 60
    while not driver.execute_script("return document.body.dataset.ready === 'true'"):
        if time.monotonic() > end:
            sys.exit(f"{path} never finished drawing")
        time.sleep(0.01)
    shown = int(driver.execute_script("return document.body.dataset.readyMs"))
    entries = driver.execute_script("""
        return performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
          .map(e => [e.name, e.encodedBodySize || e.transferSize || 0]);""")
    weight = sum(size for _, size in entries)
    without_map = sum(size for name, size in entries if not MAP_DATA.search(name))
    return shown, weight, without_map


def map_figures(driver, base):
    """The map of the last 6 hours loaded once: the page's own measures of fetching and drawing
    (performance.measure) and the answers' sizes (resource timing)."""
    first_page(driver, base, "/map?hours=6")
    figures = driver.execute_script("""
        const measure = (name) => performance.getEntriesByName(name, 'measure').at(-1)?.duration ?? NaN;
        const answers = performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/positions'));
        const d = document.getElementById('map').dataset;
        return { fetch: measure('map-fetch'), draw: measure('map-draw'), paint: measure('map-paint'),
                 positions: Number(d.positions), tracks: document.getElementById('map-summary').textContent,
                 requests: answers.length, json: answers.reduce((n, e) => n + e.decodedBodySize, 0),
                 wire: answers.reduce((n, e) => n + e.encodedBodySize, 0),
                 slowest: Math.max(0, ...answers.map((e) => e.duration)) };""")
    figures["tracks"] = figures["tracks"].split(", ")[-1]
    return figures


def bare_canvas_ms(driver, count):
    """Milliseconds to draw `count` dots on a bare canvas, one path each, and have them rasterised."""
    return driver.execute_script("""
        const c = document.createElement('canvas'); c.width = 1200; c.height = 600; document.body.append(c);
        const g = c.getContext('2d'); const t0 = performance.now();
        for (let i = 0; i < arguments[0]; ++i) { g.beginPath(); g.arc((i * 7919) % 1200, (i * 104729) % 600, 2.5, 0, 6.283); g.fill(); g.stroke(); }
        g.getImageData(0, 0, 1, 1); const ms = performance.now() - t0; c.remove(); return ms;""", count)


def main_thread_seconds(driver):
    """Seconds the page's main thread spent in tasks, scripts and layout so far (DevTools metrics)."""
    metrics = {m["name"]: m["value"] for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return {k: metrics.get(k, 0.0) for k in ("TaskDuration", "ScriptDuration", "LayoutDuration", "RecalcStyleDuration")}


def watch_frames(driver, seconds):
    """Frames longer than 50 ms and long tasks during `seconds`, the frame count, and how busy the
    page's main thread was."""
    driver.execute_cdp_cmd("Performance.enable", {})
    before = main_thread_seconds(driver)
    result = watch_frames_in_page(driver, seconds)
    after = main_thread_seconds(driver)
    result["busy"] = {k: after[k] - before[k] for k in before}
    return result


def watch_frames_in_page(driver, seconds):
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const seconds = arguments[0];
        let frames = 0, slow = 0, longTasks = 0, worst = 0, last = performance.now();
        const observer = new PerformanceObserver((list) => { longTasks += list.getEntries().length; });
        observer.observe({ type: 'longtask', buffered: false });
        const end = last + seconds * 1000;
        const tick = (t) => {
          const d = t - last;
          last = t;
          ++frames;
          if (d > 50) ++slow;
          worst = Math.max(worst, d);
          if (t < end) requestAnimationFrame(tick);
          else { observer.disconnect(); done({ frames, slow, longTasks, worst: Math.round(worst),
                 rows: document.getElementById('live-count')?.textContent ?? '' }); }
        };
        requestAnimationFrame(tick);""", seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zarvexd", required=True)
    parser.add_argument("--cardsim", required=True)
    parser.add_argument("--messages", type=int, default=1_000_000)
    parser.add_argument("--positions", type=int, default=50_000)
    parser.add_argument("--flights", type=int, default=1_000, help="aircraft the positions come from")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = parser.parse_args()
    args.zarvexd, args.cardsim = os.path.abspath(args.zarvexd), os.path.abspath(args.cardsim)
    work = tempfile.mkdtemp(prefix="zarvex-bench-pages-")
    station = Station(args, work)
    driver = None
    try:
        log(f"seeding {args.messages:,} messages ({args.positions:,} positions of {args.flights:,} flights)")
        capture = os.path.join(work, "capture.jsonl")
        seed_file(capture, args.messages, args.positions, args.flights)
        card, m = station.run("-p", "0", name="cardsim", wait_for=r"listening on [\d.]+:(\d+)")
        card_port = int(m.group(1))
        station.settings(card_port)
        started = time.monotonic()
        p, _ = station.run("--archive-import", capture)
        p.wait()
        log(f"import: {time.monotonic() - started:.1f} s")
        started = time.monotonic()
        daemon, m = station.run("--reconnect-min-ms", "100", "--reconnect-max-ms", "400", wait_for=r"web on: (\S+)/")
        base = m.group(1)
        log(f"zarvexd start to web on: {time.monotonic() - started:.2f} s; machine load average "
            f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")

        driver = browser(args, work)
        driver.get(base + "/favicon.svg")
        bare = []
        for _ in range(5):
            driver.get(base + "/index.html")
            bare.append(driver.execute_script("return performance.getEntriesByType('navigation')[0].responseEnd"))
        log(f"\nbaseline: bare document fetched in {statistics.median(bare):.0f} ms (median of 5)")
        log(f"{'page':<12}{'first shown, median of 5':>26}{'worst':>8}{'weight':>12}{'without map data':>18}")
        for name, path in PAGES:
            runs = [first_page(driver, base, path) for _ in range(5)]
            times = [r[0] for r in runs]
            log(f"{name:<12}{statistics.median(times):>23.0f} ms{max(times):>6.0f} ms{runs[-1][1] / 1024:>9.0f} KB"
                f"{runs[-1][2] / 1024:>15.0f} KB")
        libraries = sum(os.path.getsize(f) for f in ("/usr/share/javascript/leaflet/leaflet.esm.min.js",
                                                     "/usr/share/javascript/chart.js/chart.min.js"))
        log(f"baseline: Leaflet and Chart.js together {libraries / 1024:.0f} KB")

        log("")
        map_runs = [map_figures(driver, base) for _ in range(3)]
        bare_canvas = [bare_canvas_ms(driver, map_runs[-1]["positions"]) for _ in range(3)]
        median = lambda key: statistics.median(r[key] for r in map_runs)
        last = map_runs[-1]
        log(f"map: {last['positions']:,} positions in {last['tracks']}, median of 3, from the page's performance timeline:")
        log(f"  fetched in {median('fetch'):.0f} ms: {last['requests']} answers of /api/positions, "
            f"{last['json'] / 1e6:.1f} MB of JSON ({last['wire'] / 1e6:.1f} MB on the wire), the slowest "
            f"{median('slowest'):.0f} ms")
        log(f"  drawn in {median('draw'):.0f} ms: laid out and painted in {median('paint'):.0f} ms, "
            f"shown with the next frame")
        log(f"baseline: the same count of points on a bare canvas {statistics.median(bare_canvas):.0f} ms (median of 3)")

        first_page(driver, base, "/")
        idle = watch_frames(driver, 10)
        station.stop(card)
        recording = os.path.join(work, "live.acars")
        with open(recording, "w") as f:
            for i in range(400):
                f.write(f"M=2 ADDR=.N{i % 50:04d}Z TA=A ML=5Z B=2 MSN=M{i % 100:02d}A FID=ZX{i % 50:04d}\n"
                        f"/{' '.join(WORDS[(i + k) % len(WORDS)] for k in range(8))}\n%%\n")
        station.run("-p", str(card_port), "-r", recording, "--rate", "200", "--loop", name="cardsim",
                    wait_for=r"listening on")
        time.sleep(3)
        busy = watch_frames(driver, 10)
        def busy_text(r):
            b = r["busy"]
            return (f"main thread busy {b['TaskDuration']:.2f} s (scripts {b['ScriptDuration']:.2f} s, "
                    f"layout and style {b['LayoutDuration'] + b['RecalcStyleDuration']:.2f} s)")
        log(f"\nLive at 200 messages/s for 10 s: {busy['frames']} frames, {busy['slow']} longer than 50 ms "
            f"(worst {busy['worst']} ms), {busy['longTasks']} long tasks; {busy_text(busy)}; rows: {busy['rows']}")
        log(f"baseline, the page idle for 10 s: {idle['frames']} frames, {idle['slow']} longer than 50 ms "
            f"(worst {idle['worst']} ms), {idle['longTasks']} long tasks; {busy_text(idle)}")
        log(f"machine load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        archive = os.path.join(work, "ZarvexArchive.db")
        archive_mb = sum(os.path.getsize(archive + end) for end in ("", "-wal") if os.path.exists(archive + end)) / 1e6
        log(f"\nzarvexd's memory after the pages, the map and Live: {memory_text(daemon.pid)}, with an archive "
            f"of {args.messages:,} messages ({archive_mb:.0f} MB with its WAL)")
    finally:
        if driver:
            driver.quit()
        station.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
