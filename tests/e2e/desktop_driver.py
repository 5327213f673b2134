"""Drives the running program on the private desktop of
tests/support/private-desktop.sh with real key events (xdotool) and reads
its state back from the accessibility tree, for the end-to-end and the
accessibility tests.

Every wait is for a condition (a window, a focus, a text, a file, the
program's end) with a generous limit; nothing sleeps for a fixed time to let
something happen.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orca_session import A11yTree, Session, SessionError, log, wait_until  # noqa: E402

PROGRAM_TITLE = r"^Tonwiege V[0-9]"    # an xdotool (POSIX) pattern
SAVE_TITLE = r"^Aufnahme speichern unter$"
TIMED_TITLE = r"^Aufnahmedauer w"  # xdotool compares the title bytes: no "ä"
TIME_TEXT = re.compile(r"(\d+):(\d\d)m")  # the time display, "0:12m (2,1 MB)"
# Conditions that normally hold within a second; generous for a loaded machine.
TIMEOUT_S = 60.0


class Desktop:
    """The session, the program in it, and its accessibility tree."""

    def __init__(self, program):
        self.session = Session(program)
        self.tree = None
        self.workdir = None
        self.signal_state = None

    # -- start and stop ---------------------------------------------------

    def start(self, tone=True):
        """The desktop without Orca; with `tone`, a recording device that
        plays a 440 Hz tone in real time becomes the default one, so the
        program's time display and the files' lengths follow the clock."""
        self.session.start(with_orca=False)
        if tone:
            here = os.path.dirname(os.path.abspath(__file__))
            self.signal_state = subprocess.run(
                ["bash", os.path.join(here, "test-signal-source.sh"), "start", "tw_tone",
                 "synth", "sine", "440", "vol", "-12dB"],
                env=dict(self.session.env, TW_SIGNAL_LATENCY_MS="60"), check=True,
                capture_output=True, text=True,
                timeout=60).stdout.strip()
            subprocess.run(["pactl", "set-default-source", "tw_tone"], env=self.session.env,
                           check=True, timeout=30)
        self.workdir = os.path.join(self.session.env["HOME"], "work")
        os.makedirs(self.workdir, exist_ok=True)

    def start_program(self):
        self.session.start_program()
        self.session.window_id(PROGRAM_TITLE)
        self.tree = A11yTree(self.session.env, "Tonwiege")
        self.wait(self.tree.focused, "the first focus")

    def stop(self):
        if self.signal_state:
            here = os.path.dirname(os.path.abspath(__file__))
            subprocess.run(["bash", os.path.join(here, "test-signal-source.sh"), "stop",
                            self.signal_state], env=self.session.env, capture_output=True,
                           timeout=60)
            self.signal_state = None
        self.session.stop()

    # -- conditions -------------------------------------------------------

    def program_alive(self):
        app = self.session.app
        return app is not None and app.alive()

    def wait(self, condition, what, timeout_s=TIMEOUT_S, program_may_end=False):
        """Waits until `condition()` is true; fails at once when the program
        has ended unless `program_may_end`."""

        def check():
            if not program_may_end and self.session.app is not None and \
                    not self.session.app.alive():
                raise SessionError("the program ended (exit %s) while waiting for %s:\n%s"
                                   % (self.session.app.popen.returncode, what,
                                      self.session.app.tail()))
            return condition()

        return wait_until(check, timeout_s, what)

    def window_present(self, name_regex):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                           env=self.session.env, capture_output=True, text=True, timeout=30)
        return bool(r.stdout.split())

    def active_window_is(self, name_regex):
        return re.search(name_regex, self.session.active_window_name()) is not None

    def wait_window(self, name_regex, what):
        """Waits until the window is shown and has the keyboard."""
        self.wait(lambda: self.window_present(name_regex) and self.active_window_is(name_regex),
                  what)

    def wait_window_gone(self, name_regex, what):
        self.wait(lambda: not self.window_present(name_regex), what)

    def focused(self):
        return self.tree.focused()

    def focus_is(self, role, name_pattern=None):
        def check():
            focus = self.focused()
            if focus is None or focus[0] != role:
                return False
            return name_pattern is None or re.search(name_pattern, focus[2]) is not None
        return check

    def status_text(self):
        for text in self.tree.labels():
            if "=" in text and "Strg+" in text:
                return text
        return ""

    def status_says(self, text):
        return lambda: text in self.status_text()

    def time_display_seconds(self):
        m = TIME_TEXT.match(self.tree.time_display_text() or "")
        return int(m.group(1)) * 60 + int(m.group(2)) if m else None

    def label_matching(self, pattern):
        rx = re.compile(pattern)
        return next((t for t in self.tree.labels() if rx.search(t)), None)

    def object_named(self, role, name_pattern):
        rx = re.compile(name_pattern)
        for r, obj in self.tree.objects(fresh=True):
            if r == role and rx.search(self.tree.name(obj)):
                return obj
        return None

    def checked(self, role, name_pattern):
        obj = self.object_named(role, name_pattern)
        return obj is not None and self.tree.has_state(obj, self.tree.Atspi.StateType.CHECKED)

    # -- input ------------------------------------------------------------

    def key(self, *keys):
        self.session.key(*keys)

    def type_text(self, text):
        self.session.type_text(text)

    def type_into_focus(self, text):
        """Replaces the focused entry's text by typing, and waits until the
        entry holds it."""
        self.key("ctrl+a")
        self.type_text(text)
        try:
            self.wait(lambda: self.tree.focused_text() == text, "the entry to hold %r" % text)
        except TimeoutError as error:
            found = self.tree._focused()
            try:
                holds = repr(self.tree.text_of(found[2]))
            except Exception as reading:  # what the accessibility bus says instead
                holds = "unreadable: %r" % reading
            raise TimeoutError("%s; it holds %s (focus: %r)"
                               % (error, holds, self.tree.focused())) from None
