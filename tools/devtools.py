"""Headless Chromium driven through the DevTools protocol on a pipe.

Chromium started with --remote-debugging-pipe reads commands on its file
descriptor 3 and writes answers and events on 4, each message JSON ended
by a NUL byte: no port is opened and no WebSocket library is needed.
Used by the sanitizer's shape test (tests/sanitize/shape_check.py) and
the peers' benchmark (bench/peers.py).

    with Chromium() as browser:
        page = browser.page("data:text/html,...")
        value = page.evaluate("1 + 1")
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class ChromiumError(Exception):
    pass


def find_chromium():
    """Debian's chromium, or the program CHROMIUM names; None without one."""
    return os.environ.get("CHROMIUM") or shutil.which("chromium")


class Page:
    def __init__(self, browser, session):
        self.browser, self.session = browser, session

    def call(self, method, **params):
        return self.browser.call(method, params, self.session)

    def evaluate(self, expression):
        """The value of expression, awaited when it is a promise, as JSON
        gives it; an exception thrown in the page raises ChromiumError."""
        answer = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in answer:
            details = answer["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise ChromiumError("the page threw: %s" % text)
        return answer["result"].get("value")


class Chromium:
    """One headless Chromium with a fresh profile, ended on exit."""

    def __init__(self, program=None, timeout=300):
        self.program = program or find_chromium()
        if not self.program:
            raise ChromiumError("no chromium on PATH: install Debian's chromium, or set CHROMIUM")
        self.timeout = timeout
        self.process = None
        self.next_id = 0
        self.buffer = b""

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="jvhtml-chromium-")
        command = [self.program, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--disable-quic", "--user-data-dir=" + self.profile,
                   # No name resolves, so that nothing leaves the machine.
                   "--host-resolver-rules=MAP * ~NOTFOUND",
                   "--remote-debugging-pipe", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        to_child, self.commands = os.pipe()
        self.answers, from_child = os.pipe()

        def descriptors():
            # The child's 3 and 4, whatever numbers the pipes got here;
            # every other descriptor of this process closes on exec.
            read, write = os.dup(to_child), os.dup(from_child)
            os.dup2(read, 3)
            os.dup2(write, 4)

        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=descriptors, close_fds=False)
        os.close(to_child)
        os.close(from_child)
        return self

    def __exit__(self, *exception):
        try:
            if self.process.poll() is None:
                try:
                    self.call("Browser.close", {})
                except ChromiumError:
                    pass
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        finally:
            os.close(self.commands)
            os.close(self.answers)
            shutil.rmtree(self.profile, ignore_errors=True)
        return False

    def _message(self):
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.answers], [], [], self.timeout)
            if not ready:
                raise ChromiumError("Chromium gave no answer in %d s" % self.timeout)
            chunk = os.read(self.answers, 1 << 20)
            if not chunk:
                raise ChromiumError("Chromium ended (status %s)" % self.process.poll())
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode("utf-8") + b"\0"
        while data:
            data = data[os.write(self.commands, data):]
        while True:
            answer = self._message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise ChromiumError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})

    def page(self, url):
        """A new page (tab) loaded from url, attached for commands."""
        # The tab opens on about:blank and is sent to url only once attached:
        # a tab created on url answers first from its initial empty
        # document, which is complete too, and what is evaluated there is
        # lost when url's document replaces it.
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        navigation = page.call("Page.navigate", url=url)
        if navigation.get("errorText"):
            raise ChromiumError("cannot load %.60s: %s" % (url, navigation["errorText"]))
        deadline = time.monotonic() + self.timeout
        while not page.evaluate("location.href !== 'about:blank'"
                                " && document.readyState === 'complete'"):
            if time.monotonic() > deadline:
                raise ChromiumError("%.60s did not load in %d s" % (url, self.timeout))
            time.sleep(0.01)
        return page
