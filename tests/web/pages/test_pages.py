#!/usr/bin/env python3
"""The web pages in a real browser: headless Chromium driven through WebDriver against a real
zarvexd fed by the card-server simulator, one flow per page.

The station runs with a password (so the login page is part of the run) and its archive in a
temporary folder. The simulator is started three times on the same port, each with a recording of
its own, so that every flow knows exactly which messages reach the station and when:

  live.acars     one message a second while the Live page watches (latency of each)
  archive.acars  what search, map and aircraft pages are checked against (sent at once)
  alert.acars    the text that lights the alert term added on /alerts

Every page is also checked for console errors and failed requests, and photographed at phone and
desktop widths into the artefact folder.
"""

import argparse
import http.cookiejar
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PASSWORD = "loft-station-7"
DESKTOP = (1280, 900)
PHONE = (390, 844)
WAIT_S = 30
LIVE_LATENCY_LIMIT_S = 1.0

# The archive recording, as the pages must show it.
SEARCH_WORD = "ZEBRAFISH"
SEARCH_WORD_FLIGHTS = {"SR0101", "SR0102", "SR0103"}
TAIL = "N842UA"
TAIL_MESSAGES = 8
# Its flights' OOOI times as the aircraft page must show them ("" for none).
TAIL_FLIGHT_TIMES = {"UA0842": {"out": "09:05", "off": "09:16", "on": "", "in": ""},
                     "UA0843": {"out": "14:02", "off": "", "on": "", "in": ""}}
ARCHIVE_MESSAGES = 14
TRACK_FLIGHT = "PX0700"
LATEST_POSITION = (56 + 10.0 / 60, 13.0)  # N56 10.0 E013 00.0, the second of the track
LATEST_POSITION_TEXT = "POSN56100E013000"
ALERT_WORD = "ZEPHYRALERT"
ALERT_TAIL = "D-ALRT"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout_s=WAIT_S, what="condition", interval_s=0.05):
    end = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval_s)


class Process:
    """A child process whose output is kept in a file for the report."""

    def __init__(self, name, args, cwd, log_dir, env=None):
        self.name = name
        self.log_path = os.path.join(log_dir, f"{name}.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(args, cwd=cwd, stdout=self.log, stderr=subprocess.STDOUT, env=env)

    def text(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for(self, pattern, timeout_s=WAIT_S):
        def found():
            if self.proc.poll() is not None:
                raise Failure(f"{self.name} ended (code {self.proc.returncode}):\n{self.text()[-3000:]}")
            return re.search(pattern, self.text())
        return wait_until(found, timeout_s, f"{self.name} to say {pattern!r}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Run:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="zarvex-pages-")
        self.artefacts = args.artefacts
        os.makedirs(self.artefacts, exist_ok=True)
        self.cardsim = None
        self.cardsim_runs = 0
        self.zarvexd = None
        self.driver = None
        self.port = None
        self.base = None
        self.problems = []

    # -- the station and its card server -------------------------------------------------------

    def start_cardsim(self, recording, rate, port=0):
        if self.cardsim:
            self.cardsim.stop()
        self.cardsim_runs += 1
        self.cardsim = Process(f"cardsim-{self.cardsim_runs}",
                               [self.args.cardsim, "-p", str(port), "-r", os.path.join(self.args.data, recording),
                                "--rate", str(rate), "--once", "--indicator-interval", "1000"],
                               self.work, self.artefacts)
        m = self.cardsim.wait_for(r"listening on [\d.]+:(\d+)")
        return int(m.group(1))

    def start_station(self, card_port):
        config = os.path.join(self.work, "config", "Tollaris Software")
        os.makedirs(config)
        with open(os.path.join(config, "Zarvex.ini"), "w") as f:
            f.write("[General]\nHostName=127.0.0.1\nHostPort=%d\nCardNumber=1\nDatabase=0\nServiceLogMode=0\n"
                    "WebListen=127.0.0.1:0\nWebPassword=%s\nArchiveFile=ZarvexArchive.db\n" % (card_port, PASSWORD))
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = os.path.join(self.work, "no-config")
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/zarvexd-pages-test-bus"
        env.pop("DISPLAY", None)
        self.zarvexd = Process("zarvexd", [self.args.zarvexd, "--config-dir", os.path.join(self.work, "config"),
                                           "--reconnect-min-ms", "100", "--reconnect-max-ms", "400",
                                           "--sequence-pause-ms", "10", "--als-ms", "50"],
                               self.work, self.artefacts, env)
        m = self.zarvexd.wait_for(r"web on: (http://127\.0\.0\.1:(\d+)/)")
        self.base = m.group(1).rstrip("/")

    # -- the API, for what the pages must show --------------------------------------------------

    def api(self, path):
        jar = http.cookiejar.CookieJar()
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar))
        request = urllib.request.Request(self.base + path, headers={"Cookie": self.cookie_header()})
        with opener.open(request, timeout=10) as response:
            return json.loads(response.read())

    def api_text(self, path):
        request = urllib.request.Request(self.base + path, headers={"Cookie": self.cookie_header()})
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.read().decode("utf-8")

    def cookie_header(self):
        return "; ".join(f"{c['name']}={c['value']}" for c in self.driver.get_cookies())

    def archived(self, **params):
        query = "&".join(f"{k}={urllib.parse.quote(str(v))}" for k, v in params.items())
        return self.api(f"/api/messages?limit=500&{query}")["messages"]

    # -- the browser ----------------------------------------------------------------------------

    def start_browser(self):
        options = Options()
        options.binary_location = self.args.chromium
        for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  f"--window-size={DESKTOP[0]},{DESKTOP[1]}", "--no-first-run", "--disable-extensions",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-default-apps", "--hide-scrollbars", "--mute-audio",
                  f"--user-data-dir={os.path.join(self.work, 'chromium')}"]:
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        service = Service(self.args.chromedriver, log_path=os.path.join(self.artefacts, "chromedriver.log"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_page_load_timeout(WAIT_S)

    def open(self, path):
        self.driver.get(self.base + path)
        self.wait_ready()

    def wait_ready(self):
        try:
            WebDriverWait(self.driver, WAIT_S).until(
                lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        except TimeoutException:
            raise Failure(f"{self.driver.current_url} did not finish rendering:\n"
                          f"{self.driver.find_element(By.ID, 'main').text[:500]}")

    def find(self, css, timeout_s=WAIT_S):
        return WebDriverWait(self.driver, timeout_s).until(lambda d: d.find_element(By.CSS_SELECTOR, css))

    def clear_logs(self):
        self.driver.get_log("browser")
        self.driver.get_log("performance")

    def page_problems(self, page):
        """Console errors and failed requests since the last look."""
        found = []
        for entry in self.driver.get_log("browser"):
            if entry["level"] == "SEVERE":
                found.append(f"console: {entry['message']}")
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message.get("params", {})
            if message["method"] == "Network.responseReceived":
                status = params["response"]["status"]
                if status >= 400:
                    found.append(f"request {params['response']['url']}: {status}")
            elif message["method"] == "Network.loadingFailed" and not params.get("canceled"):
                found.append(f"request failed: {params.get('errorText')} ({params.get('type')})")
        return [f"{page}: {p}" for p in found]

    def settle_and_check(self, page):
        """No console error nor failed request on the page; screenshots at both widths."""
        time.sleep(0.5)
        self.problems += self.page_problems(page)
        for name, (w, h) in (("desktop", DESKTOP), ("phone", PHONE)):
            self.driver.set_window_size(w, h)
            time.sleep(0.4)
            self.driver.save_screenshot(os.path.join(self.artefacts, f"{page}-{name}.png"))
        self.driver.set_window_size(*DESKTOP)
        time.sleep(0.2)
        self.problems += self.page_problems(page)

    # -- the flows ------------------------------------------------------------------------------

    def flow_login(self):
        self.open("/login?next=/")
        self.clear_logs()
        field = self.find("#password")
        field.send_keys("not-the-password")
        self.find("#login-form button[type=submit]").click()
        error = wait_until(lambda: self.find("#login-error").text, what="the login page's refusal")
        check(error == "Wrong password.", f"login refusal says {error!r}")
        check(self.driver.current_url.endswith("/login?next=/"), "a wrong password left the login page")
        check(not self.driver.get_cookies(), "a wrong password gave a cookie")
        self.page_problems("login")  # the refused attempt is a 401 by design
        self.driver.set_window_size(*PHONE)
        self.driver.save_screenshot(os.path.join(self.artefacts, "login-phone.png"))
        self.driver.set_window_size(*DESKTOP)
        self.driver.save_screenshot(os.path.join(self.artefacts, "login-desktop.png"))
        field = self.find("#password")
        field.clear()
        field.send_keys(PASSWORD)
        self.find("#login-form button[type=submit]").click()
        wait_until(lambda: self.driver.current_url == self.base + "/", what="the page after the login")
        self.wait_ready()

    def flow_live(self):
        """Messages of the live recording appear within a second of their reception."""
        self.driver.execute_script("""
            window.zarvexSeen = {};
            const list = document.getElementById('live-list');
            const note = () => {
              for (const row of list.querySelectorAll('.msg-row')) {
                const id = row.dataset.id;
                if (id && !(id in window.zarvexSeen)) window.zarvexSeen[id] = Date.now();
              }
            };
            note();
            new MutationObserver(note).observe(list, {childList: true, subtree: true, characterData: true});
            window.zarvexWatchFrom = Date.now();""")
        watch_from = self.driver.execute_script("return window.zarvexWatchFrom") / 1000.0
        time.sleep(5)
        received = {str(m["id"]): m["timestamp"] for m in self.archived(tail="D-LIVA")}
        # Every message received so far has had its second to appear before the page is read.
        time.sleep(LIVE_LATENCY_LIMIT_S)
        seen = self.driver.execute_script("return window.zarvexSeen")
        late = {i: t for i, t in received.items() if t > watch_from + 0.05}
        check(len(late) >= 3, f"only {len(late)} live messages arrived while the page watched")
        latencies = []
        for message_id, stamp in late.items():
            check(message_id in seen, f"live message {message_id} never appeared on the page")
            latencies.append(seen[message_id] / 1000.0 - stamp)
        worst = max(latencies)
        print(f"live: {len(latencies)} messages, reception to row: median "
              f"{sorted(latencies)[len(latencies) // 2] * 1000:.0f} ms, worst {worst * 1000:.0f} ms")
        check(worst <= LIVE_LATENCY_LIMIT_S, f"a live message took {worst:.2f} s to appear")
        first = self.find("#live-list .msg-row:not([hidden])")
        first.click()
        dialog = self.find("dialog[open]")
        check("LIVE CHECK" in dialog.text, "the message dialog does not show the text")
        dialog.find_element(By.CSS_SELECTOR, "button.close").click()
        # Pause holds the rows back.
        self.find("#pause").click()
        time.sleep(1.5)
        check("Resume" in self.find("#pause").text, "pause did not take")
        self.find("#pause").click()
        self.settle_and_check("live")

    def flow_search(self):
        self.open(f"/search?q={SEARCH_WORD}")
        rows = self.search_rows()
        flights = {r.find_element(By.CSS_SELECTOR, ".flight").text for r in rows}
        check(flights == SEARCH_WORD_FLIGHTS and len(rows) == len(SEARCH_WORD_FLIGHTS),
              f"searching {SEARCH_WORD} gave flights {sorted(flights)} in {len(rows)} rows")
        marks = self.driver.find_elements(By.CSS_SELECTOR, "#search-results mark")
        check(marks and all(m.text.upper() == SEARCH_WORD for m in marks), "the search word is not marked")
        self.settle_and_check("search")
        self.open(f"/search?tail={TAIL}")
        rows = self.search_rows()
        tails = {r.find_element(By.CSS_SELECTOR, ".tail").text for r in rows}
        check(len(rows) == TAIL_MESSAGES and tails == {TAIL}, f"searching tail {TAIL} gave {len(rows)} rows of {tails}")

    def search_rows(self):
        wait_until(lambda: self.find("#search-summary").text not in ("", "Searching…"), what="search results")
        return self.driver.find_elements(By.CSS_SELECTOR, "#search-results .msg-row")

    def flow_map(self):
        self.open("/map?hours=1")
        container = self.find("#map")
        wait_until(lambda: container.get_attribute("data-positions"), what="the map's positions")
        check(int(container.get_attribute("data-positions")) == 2,
              f"the map shows {container.get_attribute('data-positions')} positions, not the track's 2")
        # The latest position of the track: the pointer on its coordinates brings up its tooltip.
        x, y, w, h = self.driver.execute_script("""
            const map = document.getElementById('map').zarvexMap;
            const p = map.latLngToContainerPoint(arguments[0]);
            const box = document.getElementById('map').getBoundingClientRect();
            return [p.x, p.y, box.width, box.height];""", list(LATEST_POSITION))
        check(0 <= x <= w and 0 <= y <= h, "the latest position lies outside the map")
        ActionChains(self.driver).move_to_element_with_offset(container, int(x - w / 2), int(y - h / 2)).perform()
        tooltip = self.find(".leaflet-tooltip")
        check(TRACK_FLIGHT in tooltip.text, f"the marker at the latest position says {tooltip.text!r}")
        # A click there opens its message.
        ActionChains(self.driver).click().perform()
        dialog = self.find("dialog[open]")
        check(LATEST_POSITION_TEXT in dialog.text, f"a click on the latest position opened {dialog.text[:200]!r}")
        dialog.find_element(By.CSS_SELECTOR, "button.close").click()
        ActionChains(self.driver).move_to_element_with_offset(container, int(-w / 2 + 5), int(-h / 2 + 5)).perform()
        self.settle_and_check("map")

    def flow_aircraft(self):
        self.open("/aircraft")
        table = self.find("#aircraft-table")
        check(TAIL in table.text, f"{TAIL} is not in the aircraft list")
        self.settle_and_check("aircraft-list")
        self.open(f"/aircraft/{TAIL}")
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#aircraft-messages .msg-row")
        check(len(rows) == TAIL_MESSAGES, f"{TAIL}'s page shows {len(rows)} messages")
        shown = {}
        for row in self.driver.find_elements(By.CSS_SELECTOR, "#aircraft-flights tbody tr"):
            cells = {c.get_attribute("data-time"): c.text for c in row.find_elements(By.CSS_SELECTOR, "td[data-time]")}
            shown[row.get_attribute("data-flight")] = {k: cells.get(k, "") for k in ("out", "off", "on", "in")}
        for flight, times in TAIL_FLIGHT_TIMES.items():
            check(shown.get(flight) == times, f"{TAIL}'s flight {flight} shows OOOI times {shown.get(flight)}, not {times}")
        self.settle_and_check("aircraft")

    def flow_stats(self):
        self.open("/stats?by=label&bucket=hour&days=1")
        check(len(self.driver.find_elements(By.CSS_SELECTOR, ".chart-box canvas")) == 4, "not every chart is drawn")
        self.settle_and_check("stats")
        self.open("/stats?by=label&bucket=hour&days=1&view=table")
        # Per label: the table's hours add up to the archive's count of that label.
        head = [th.text for th in self.driver.find_elements(By.CSS_SELECTOR, "#stats-by thead th")]
        check("5Z" in head, f"the table view lacks the label 5Z: {head}")
        column = head.index("5Z")
        total = sum(int(row.find_elements(By.CSS_SELECTOR, "th, td")[column].text.replace(",", "") or 0)
                    for row in self.driver.find_elements(By.CSS_SELECTOR, "#stats-by tbody tr"))
        archived = len(self.archived(label="5Z"))
        check(total == archived, f"the table view counts {total} 5Z messages, the archive {archived}")
        # Per output: a row for each output of /metrics, with its numbers.
        metrics = self.api_text("/metrics")
        expected = {}
        for name, outcome, value in re.findall(
                r'^zarvex_output_messages_total\{output="([^"]*)",outcome="(\w+)"\} (\d+)$', metrics, re.M):
            expected.setdefault(name, {})[outcome] = f"{int(value):,}"
        check(expected, "the station reports no outputs in /metrics")
        shown = {}
        for row in self.driver.find_elements(By.CSS_SELECTOR, "#stats-outputs tbody tr"):
            cells = [c.text for c in row.find_elements(By.CSS_SELECTOR, "th, td")]
            shown[cells[0]] = {"delivered": cells[2], "missed": cells[3]}
        check(shown == expected, f"the outputs table shows {shown}, /metrics says {expected}")

    def flow_alerts(self):
        self.open("/alerts")
        self.find("#alert-form select[name=field]").send_keys("text")
        self.find("#alert-form input[name=value]").send_keys(ALERT_WORD)
        self.find("#alert-form button[type=submit]").click()
        wait_until(lambda: ALERT_WORD in self.find("#alert-terms").text, what="the new term in the list")
        self.start_cardsim("alert.acars", 5, self.card_port)
        hit = wait_until(lambda: [h for h in self.driver.find_elements(By.CSS_SELECTOR, "#alert-hits li.hit")
                                  if ALERT_TAIL in h.text], what="the alert hit on the page")
        check(ALERT_WORD in hit[0].text, "the hit does not name its term")
        self.settle_and_check("alerts")

    def run(self):
        self.start_browser()
        self.card_port = self.start_cardsim("live.acars", 1)
        self.start_station(self.card_port)
        self.flow_login()
        self.flow_live()
        self.start_cardsim("archive.acars", 20, self.card_port)
        wait_until(lambda: len([m for m in self.archived() if m.get("tail") != "D-LIVA"]) >= ARCHIVE_MESSAGES,
                   what="the archive recording in the archive")
        for flow in (self.flow_search, self.flow_map, self.flow_aircraft, self.flow_stats, self.flow_alerts):
            flow()
        check(not self.problems, "pages with problems:\n  " + "\n  ".join(self.problems))

    def close(self):
        if self.driver:
            self.driver.quit()
        if self.cardsim:
            self.cardsim.stop()
        if self.zarvexd:
            self.zarvexd.stop()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zarvexd", required=True)
    parser.add_argument("--cardsim", required=True)
    parser.add_argument("--data", required=True, help="folder of the recordings")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots and logs")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = parser.parse_args()
    for name in ("zarvexd", "cardsim", "data", "artefacts", "chromium", "chromedriver"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    run = Run(args)
    try:
        run.run()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if run.zarvexd:
            print(f"zarvexd log (last lines):\n{run.zarvexd.text()[-2000:]}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        run.close()
    print(f"pages: every flow passed; screenshots in {args.artefacts}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
