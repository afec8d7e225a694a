#!/usr/bin/env python3
"""Plays the pages through `velmora-cli ui` and checks what the console prints: an
action answered by a state push and its log line, a translation whose window changed
opening the result window (its page loaded from the page server), a sign-in, the exit,
and that no device key reaches the output or the data folder in the clear.

  ui_check.py VELMORA_CLI
"""

import base64
import json
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

WAIT = 30  # seconds for one expected line; a line usually comes within milliseconds


class Failure(Exception):
    pass


CONSOLES = []


class Console:
    def __init__(self, cli, args, extra_env=None):
        CONSOLES.append(self)
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env.update(extra_env or {})
        self.p = subprocess.Popen([cli, "ui", *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, encoding="utf-8", env=env)
        self.lines = []
        self.next = 0  # the first line expect() has not looked at
        self.q = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.q.put(line.rstrip("\n"))
        self.q.put(None)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def expect(self, *patterns):
        """Waits for a line matching each pattern, in any order (the logs are read as they
        grow, so their lines and the events come in either order); the matches, and the
        lines up to the last of them are passed."""
        rxs = [re.compile(p) for p in patterns]
        found = [None] * len(rxs)
        at = self.next
        deadline = time.monotonic() + WAIT
        while True:
            while at < len(self.lines):
                for i, rx in enumerate(rxs):
                    m = None if found[i] else rx.search(self.lines[at])
                    if m:
                        found[i] = m
                        break
                at += 1
                if all(found):
                    self.next = at
                    return found[0] if len(found) == 1 else found
            missing = [p for p, m in zip(patterns, found) if not m]
            try:
                line = self.q.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise Failure("no line matching %r" % missing)
            if line is None:
                raise Failure("output ended before a line matching %r" % missing)
            self.lines.append(line)

    def until(self, pattern):
        """The lines up to and with the first one that matches."""
        start = self.next
        self.expect(pattern)
        return self.lines[start:self.next]

    def end(self):
        self.p.stdin.close()
        code = self.p.wait(timeout=WAIT)
        while True:
            line = self.q.get(timeout=WAIT)
            if line is None:
                break
            self.lines.append(line)
        return code

    def output(self):
        return "\n".join(self.lines)


def clear_key(stored):
    """The simulated desktop's data protection undone: "dpapi:" Base64 of a blob
    "simdpapi:USER:" followed by the key's bytes XOR 0x5A."""
    assert stored.startswith("dpapi:"), stored
    blob = base64.b64decode(stored[6:])
    body = blob.split(b":", 2)[2]
    return bytes(b ^ 0x5A for b in body).decode()


def stored_key(home):
    with open(os.path.join(home, "velmora4.json"), encoding="utf-8") as f:
        return json.load(f)["account"]["device_key"]


def tone_fixture(path, seconds):
    """A microphone's PCM16 24 kHz mono: a steady tone."""
    import math
    import struct
    frames = int(24000 * seconds)
    with open(path, "wb") as f:
        f.write(b"".join(struct.pack("<h", int(5000 * math.sin(i * 0.05))) for i in range(frames)))


def check_session(cli):
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as scratch:
        fixture = os.path.join(scratch, "tone.pcm")
        tone_fixture(fixture, 3)
        c = Console(cli, ["--home", home, "--signed-in"], {"VL_VOICE_FIXTURE": fixture})
        c.expect(r"^ready$")
        stored = stored_key(home)
        keys = [clear_key(stored)]
        if not keys[0].startswith("dk-"):
            raise Failure("unexpected stored key form")

        # An action the pages do not know: logged, and the state pushed all the same.
        c.send('settings ui {"op":"action","name":"noSuchAction"}')
        c.expect(r"^> settings ui ")
        block = c.until(r"^reply settings ui_send ")
        if block[-1] != "reply settings ui_send null":
            raise Failure("reply: " + block[-1])
        if not any(line.startswith("event settings state") for line in block):
            raise Failure("no state push after the action: %r" % block)
        # The log is read as it grows: its line may also come just after the reply.
        if "log correction ui_unknown_action" not in block:
            c.expect(r"^log correction ui_unknown_action$")

        # Dictation with the default settings (language, key, mode): the transcript is
        # typed into Notepad and the session ends in "Done".
        c.send(":dictate 1500")
        c.expect(r"^log voice session_finished_heard\d+_typed\d+_\d+ms$")
        # The keys sent may still be on their way into Notepad on a busy machine.
        deadline = time.monotonic() + WAIT
        while True:
            c.send(":field")
            field = c.expect(r"^field (.*)$").group(1)
            if re.search(r"Heard \d+ ms of audio\.", json.loads(field)):
                break
            if time.monotonic() > deadline:
                raise Failure("dictation typed %s" % field)
            time.sleep(0.05)
        typed = re.search(r"Heard \d+ ms of audio", json.loads(field)).group(0)

        # The focus moves on while the service translates: the answer goes to the result
        # window, whose page the page server serves.
        c.send(":translate away привет мир")
        built, _ = c.expect(r"^window result built (http://127\.0\.0\.1:\d+/w/[0-9a-f]+/result\.html)$",
                            r"^log translate inserted_elsewhere_window$")
        url = built.group(1)
        no_proxy = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with no_proxy.open(url, timeout=WAIT) as r:
            page = r.read().decode("utf-8")
            if r.status != 200 or "<html" not in page.lower() or "__VL_SHELL__" not in page:
                raise Failure("result page: %d %r" % (r.status, page[:200]))
        c.send("result result_data {}")
        reply = c.expect(r"^reply result result_data (.*)$").group(1)
        if json.loads(reply).get("text") != "[en] привет мир":
            raise Failure("result data: " + reply)
        c.send("result result_close {}")
        c.expect(r"^window result destroyed$")

        # A sign-in by e-mail code replaces the key.
        c.send(":account loginEmail user@example.com")
        c.expect(r'^event settings state .*login\.step="code"')
        c.send(":account loginCode 123456")
        c.expect(r'^event settings state .*login\.step="done"', r"^log voice login_done_email$")
        stored = stored_key(home)
        keys.append(clear_key(stored))
        if keys[1] == keys[0]:
            raise Failure("the sign-in kept the old key")

        code = c.end()
        out = c.output()
        if code != 0 or "word statistics flushed" not in out or not out.endswith("exit 0"):
            raise Failure("exit %d, output ends %r" % (code, out[-200:]))
        for key in keys:
            if key in out:
                raise Failure("a device key was printed")
        for line in c.lines:
            if line.startswith("log ") and (typed in line or "Bearer" in line):
                raise Failure("a log line holds typed text or a bearer: " + line)
        for folder, _, files in os.walk(home):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                for key in keys:
                    if key.encode() in data:
                        raise Failure("a device key in the clear in " + name)
                if name.endswith(".log") and (typed.encode() in data or b"Bearer" in data):
                    raise Failure("typed text or a bearer in " + name)
                if stored.encode() in data and name != "velmora4.json":
                    raise Failure("the protected key in " + name)


def check_scratch_folder_goes(cli):
    c = Console(cli, [])
    folder = c.expect(r"^data (.*)$").group(1)
    c.expect(r"^ready$")
    c.send(":quit")
    if c.end() != 0:
        raise Failure("exit code")
    if os.path.exists(folder):
        raise Failure("the temporary data folder is left behind")


def main():
    cli = sys.argv[1]
    failed = 0
    for check in (check_session, check_scratch_folder_goes):
        try:
            check(cli)
            print("%s: ok" % check.__name__)
        except Failure as e:
            failed += 1
            print("%s: %s" % (check.__name__, e))
            if CONSOLES:
                print("\n".join(CONSOLES[-1].lines[-60:]))
        for c in CONSOLES:
            if c.p.poll() is None:
                c.p.terminate()  # SIGTERM: the console ends as after ":quit", folders removed
                try:
                    c.p.wait(timeout=WAIT)
                except subprocess.TimeoutExpired:
                    c.p.kill()
        CONSOLES.clear()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
