#!/usr/bin/python3
"""What a blind user hears from Tonwiege under the real Orca screen reader.

Run through run-orca-test.sh (CTest test tw_orca_test, label "orca"), which
provides the private desktop, sound server and speech server.  The steps
below start the program and drive it with real key events; every check
reads the speech log, where Orca's speech and the program's own texts (its
Orca driver speaks through the same speech-dispatcher) land as they are
sent to the voice.

Keys go one at a time, each after the speech it causes (or the program's
new state) has come and speech has paused: Qt waits at most 100 ms for
Orca's verdict on a key, and Orca judges a key by the focus it last
announced, so a key sent ahead of Orca would be judged in the wrong place.

Each check states the sound behaviour.  Checks that today's program fails
are listed in KNOWN_FAILING: they are reported as XFAIL and do not fail the
test; one that passes is reported as XPASS and fails the test, so a fix is
noticed and its name is taken off the list.

What this cannot check:
- Real audio overlap: the speech module only writes text, so a text that
  would still be playing while the program's sound starts, or two texts
  that a real voice would speak over each other, look the same as texts
  spoken one after the other.  Only the order and the number of texts are
  seen, not how long a voice would need for them.
- Speech that a real voice would cut off: speech-dispatcher passes each
  text to the module at once, so a text that a later one interrupts still
  appears in full.  "Heard" here means "sent to the voice".
- Braille, Orca's sounds, and anything Orca presents without speech.
- Timing-dependent speech beyond the pause that ends a step (SETTLE_S):
  a text arriving later still would count for the next step.

Usage (normally through run-orca-test.sh, whose options these are):
  --list            the steps and their checks
  --only STEP       run STEP and the steps it needs (e.g. --only play)
  --explore KEY...  start the program, press each key (xdotool names, e.g.
                    Tab ctrl+a alt+Down, or type:TEXT) and print what is heard
  -v                print every spoken line as it arrives
"""

import argparse
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import orca_session  # noqa: E402
from orca_session import A11yTree, Session, SessionError, log, wait_until  # noqa: E402

# Checks that fail with today's program.  Take a name off when its fix lands.
KNOWN_FAILING = set()


def orca_major_version():
    """Orca's major version (0 when it cannot be told)."""
    try:
        out = subprocess.run(["orca", "--version"], capture_output=True, text=True,
                             timeout=60).stdout
        return int(re.search(r"(\d+)\.", out).group(1))
    except Exception:
        return 0


# Checks whose outcome under Orca 48 (Debian 13) depends on the order in
# which Orca handles two things of its own: when the release of the key
# that opened a window reaches Orca after the window has become active,
# Orca takes the new window as the active one without announcing it, and
# then drops the window's activation event as one "for the active window":
# the user hears the focused control without the window's title (seen in
# Orca's debug log for the save dialog).  The message box heard as "Alarm,
# OK" without its title or text in one run is taken for the same (not yet
# seen in a debug log).  Orca 43 announces the window either way.  Such a
# check is reported as VARY when it fails there and does not fail the test.
ORCA_WINDOW_RACE = set()
if orca_major_version() >= 48:
    ORCA_WINDOW_RACE = {"save.title", "error.read"}

# The program's own texts and the test devices.  The patterns are regular
# expressions (case-insensitive) for what must be heard; where the exact words
# of a confirmation are open, they accept the likely German wordings.
PROGRAM_TITLE = r"Tonwiege V[0-9]"  # also an xdotool (POSIX) pattern
SAVE_TITLE = r"Aufnahme speichern unter"  # likewise
OUTPUT_DEFAULT_ENTRY = "Standard"        # the playback list's default entry
TIME_TEXT = r"\d+:\d\dm"                 # the time display, "0:12m (2,1 MB)"
TIME_NAME = r"\bZeitanzeige\b"           # its name
LABEL_ROLE = r"\bBeschriftung\b"         # Orca's word for a label's role
RECORD_STARTED = r"Aufnahme (gestartet|läuft|startet)|\bStoppen\b"
RECORD_LENGTH = r"\d+ Sekunde|\d+:\d\d|\bLänge\b"
PLAY_STARTED = r"Wiedergabe (gestartet|läuft|startet)"
PLAY_STOPPED = r"Wiedergabe (gestoppt|angehalten|beendet)"
PLAY_POSITION = r"Position \d+ Sekunde|Position \d+:\d\d"
VOLUME_CHANGED = r"Wiedergabelautstärke:? \d+ ?(Prozent|%)"
SKIP_NAMES = ("15 Sekunden zurück", "15 Sekunden vor")
SAVED = r"Gespeichert"
SAVE_NAME = "aufnahme"
# The first item of the file menu once a recording is there.
SAVE_ITEM = r"Speichern unter"
DIALOG_GERMAN = [r"Dateiname", r"Dateien des Typs|Dateityp"]
DIALOG_ENGLISH = [r"File name", r"Files of type", r"\bSave\b", r"\bCancel\b", r"Look in"]
TYPE_LIST_NAME = r"Dateien des Typs|Dateityp"
MISSING_FOLDER = "/gibtsnicht"
ERROR_TEXT = r"Ordner.*existiert nicht"
# Orca's word for the role of a focused control (the accessibility
# libraries' German role names): its announcement of a new focus has it.
ROLE_WORDS = {
    # at-spi2-core's German word, which Orca speaks: Debian 13 says "Knopf".
    "push button": r"(?:Druckk|K)nopf",
    "combo box": r"Kombinationsfeld",
    "slider": r"Schieber",
    "check box": r"Kontrollkästchen",
    "text": r"\bText\b",
}
# How long a recording must be before it is stopped: playback of it has to
# outlast the wait for the start confirmation, so its stop is a stop.
RECORD_SECONDS = 10


class Heard:
    """What was spoken after one key (or one action), one text a line."""

    def __init__(self, lines):
        self.lines = lines

    def matching(self, pattern):
        rx = re.compile(pattern, re.IGNORECASE)
        return [line for line in self.lines if rx.search(line)]

    def has(self, pattern):
        return bool(self.matching(pattern))

    def __str__(self):
        return " | ".join(self.lines) if self.lines else "(nothing)"


class Results:
    def __init__(self):
        self.rows = []  # (status, name, detail)

    def check(self, name, ok, detail, heard):
        known = name in KNOWN_FAILING
        if ok:
            status = "XPASS" if known else "PASS"
        elif name in ORCA_WINDOW_RACE:
            status = "VARY"
        else:
            status = "XFAIL" if known else "FAIL"
        self.rows.append((status, name, detail))
        text = "%-5s %s: %s" % (status, name, detail)
        if status != "PASS":
            text += "\n        heard: %s" % heard
        log(text)

    def error(self, name, detail):
        self.rows.append(("ERROR", name, detail))
        log("ERROR %s: %s" % (name, detail))

    def note(self, what, heard):
        log("    %-28s -> %s" % (what, heard))

    def count(self, status):
        return sum(1 for row in self.rows if row[0] == status)

    def failed(self):
        return any(row[0] in ("FAIL", "XPASS", "ERROR") for row in self.rows)


class Driver:
    """The steps' means: keys with waits for their conditions and speech."""

    def __init__(self, session, results):
        self.s = session
        self.r = results
        self.tree = None
        self.step = ""
        self.sources = {}
        self.last_focus = None
        self.latencies = []
        self.focus_reads = 0
        self.focus_time = 0.0

    # -- conditions -------------------------------------------------------

    def wait(self, condition, what, timeout_s=orca_session.START_TIMEOUT_S):
        def check():
            if self.s.app is not None and not self.s.app.alive():
                raise SessionError("the program ended (exit %s):\n%s"
                                   % (self.s.app.popen.returncode, self.s.app.tail()))
            return condition()

        return wait_until(check, timeout_s, what)

    def focused(self):
        """The focused control as (role, index among its role, name)."""
        started = time.monotonic()
        try:
            return self.tree.focused()
        finally:
            self.focus_reads += 1
            self.focus_time += time.monotonic() - started

    def on_recording_devices(self):
        focus = self.focused()
        return focus is not None and focus[:2] == ("combo box", 0)

    def status_text(self):
        labels = self.tree.labels()
        for text in labels:
            if "=" in text and "Strg+" in text:
                return text
        return ""

    def time_display_seconds(self):
        m = re.match(r"(\d+):(\d\d)m", self.tree.time_display_text() or "")
        return int(m.group(1)) * 60 + int(m.group(2)) if m else None

    def window_present(self, name_regex):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                           env=self.s.env, capture_output=True, text=True)
        return bool(r.stdout.split())

    # -- keys -------------------------------------------------------------

    def press(self, what, keys, until=None, condition=None, condition_what="",
              type_text=None, until_timeout_s=orca_session.SPEECH_TIMEOUT_S,
              focus_moves=False):
        """Presses `keys` (or types `type_text`) and waits, in this order:
        for `condition` (the program's new state); with `focus_moves`, for
        the focus to move; for speech matching `until` (a pattern or a list
        of patterns, or a function of the new focus giving one); when the
        focus has
        moved, for Orca's announcement of it (the program's own texts come
        before Orca's, so this is the step's last speech); then until speech
        has paused.  Returns what was heard from the key on."""
        before = self.focused()
        mark = self.s.speech.mark()
        if type_text is not None:
            self.s.type_text(type_text)
        else:
            self.s.key(*keys)
        if condition is not None:
            self.wait(condition, condition_what or "the program after %s" % what)
        if focus_moves:
            try:
                self.wait(lambda: same_control(self.focused(), before) is False,
                          "the focus to move", orca_session.SPEECH_TIMEOUT_S)
            except TimeoutError:
                pass  # the check sees where the focus is
        self.last_focus = after = self.focused()
        waits = []
        if callable(until):
            until = until(after)
        # One pattern or several: every one is awaited (a control's name and
        # its value come as separate texts, the value seconds later on a
        # loaded machine).
        for pattern in ([] if until is None else [until] if isinstance(until, str) else until):
            if pattern:
                waits.append((pattern, until_timeout_s))
        if same_control(after, before) is False and ROLE_WORDS.get(after[0]):
            waits.append((ROLE_WORDS[after[0]], orca_session.SPEECH_TIMEOUT_S))
        latency = None
        for pattern, timeout_s in waits:
            try:
                latency = max(latency or 0.0, self.s.speech.wait_for(pattern, mark, timeout_s))
                self.latencies.append(latency)
            except TimeoutError:
                pass  # the check says what is missing
        heard = Heard(self.s.speech.settle(mark))
        if orca_session.verbose() and latency is not None:
            what += " [%.1f s]" % latency
        self.r.note(what, heard)
        return heard

    def focus_recording_devices(self):
        """F3 moves the focus to the recording devices (if it is not there)."""
        if self.on_recording_devices():
            return None
        return self.press("F3", ["F3"], condition=self.on_recording_devices,
                          condition_what="the focus on the recording devices")

    def source_descriptions(self):
        env = dict(self.s.env, LC_ALL="C")  # the field names untranslated
        out = subprocess.run(["pactl", "list", "sources"], env=env,
                             capture_output=True, text=True, check=True).stdout
        result = {}
        name = None
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("Name:"):
                name = line.split(":", 1)[1].strip()
            elif line.startswith("Description:") and name:
                result[name] = line.split(":", 1)[1].strip()
        return result


def same_control(a, b):
    """Whether two focus readings are the same control (a combo box's name
    is its value, so the name does not count); None when one is unknown."""
    if a is None or b is None:
        return None
    return a[:2] == b[:2]


# -- the steps ---------------------------------------------------------------

STEPS = []


def step(name, needs=(), checks=()):
    def register(fn):
        STEPS.append((name, tuple(needs), tuple(checks), fn))
        return fn
    return register


def once(heard, pattern, ignore=()):
    """How often `pattern` is heard, leaving out texts in `ignore` (the
    control's hint, which Orca reads as its description)."""
    skip = {t.rstrip(".").lower() for t in ignore}
    return len([line for line in heard.matching(pattern)
                if line.rstrip(".").lower() not in skip])


@step("start", checks=("start.title", "start.focus_name", "start.focus_value",
                       "start.focus_once"))
def step_start(d):
    s = d.s
    mark = s.speech.mark()
    s.start_program()
    s.window_id(PROGRAM_TITLE)
    d.tree = A11yTree(s.env, "Tonwiege")
    focus = d.wait(d.focused, "the first focus")
    # The window's title, then Orca's announcement of the focused control
    # (which comes after the program's own text for it) and its value, a
    # text of its own that may come seconds later on a loaded machine.
    device = d.sources["tw_sine"]
    for pattern in (PROGRAM_TITLE, ROLE_WORDS.get(focus[0]), re.escape(device)):
        try:
            if pattern:
                s.speech.wait_for(pattern, mark, orca_session.START_TIMEOUT_S)
        except TimeoutError:
            pass
    heard = Heard(s.speech.settle(mark))
    d.r.note("program start", heard)
    d.r.check("start.title", heard.has(PROGRAM_TITLE), "the window title is heard", heard)
    d.r.check("start.focus_name", heard.has(r"Aufnahmegeräte"),
              "the first focus, the recording devices, is heard by name", heard)
    d.r.check("start.focus_value", heard.has(re.escape(device)),
              "the selected recording device %r is heard" % device, heard)
    d.r.check("start.focus_once", once(heard, r"Aufnahmegeräte", ["Aufnahmegerät auswählen"]) == 1,
              "the recording devices' name is heard once", heard)


# The Tab cycle of the idle window before the first recording (the playback,
# skip and save buttons are disabled then): each control with the pattern of
# its name (None: it has none of its own), its value, its hint (read by Orca
# as its description) and how to find it in the accessibility tree.
def tab_cycle(d):
    return [
        # id, name, value, hint, (role, index among the role)
        ("CbInput", r"Aufnahmegeräte", re.escape(d.sources["tw_sine"]),
         "Aufnahmegerät auswählen", ("combo box", 0)),
        ("BtnRecord", r"\bAufnahme\b", None, "Aufnahme starten/stoppen", ("push button", None)),
        ("TbVolumeR", r"Aufnahmelautstärke", r"\b100\b", None, ("slider", 0)),
        ("CBoxEcho", r"\bEcho\b", r"ausgewählt", "Echo aktivieren/deaktivieren",
         ("check box", 0)),
        ("CBoxHall", r"\bHall\b", r"ausgewählt", "Hall aktivieren/deaktivieren",
         ("check box", 1)),
        ("CbOutput", r"Wiedergabegeräte", r"\b%s\b" % OUTPUT_DEFAULT_ENTRY,
         "Wiedergabegerät auswählen", ("combo box", 1)),
        ("TbVolumeP", r"Wiedergabelautstärke", r"\b80\b", None, ("slider", 1)),
        ("LblPos", TIME_NAME, TIME_TEXT, None, ("text", None)),
    ]


@step("tab", checks=("tab.<control>.name/.value/.once", "tab.order"))
def step_tab(d):
    d.step = "tab"
    d.focus_recording_devices()
    cycle = tab_cycle(d)
    visited = []
    heard_by_control = {}
    for _ in range(len(cycle) + 1):
        # Which control comes next is not assumed: the focus is read, and
        # the speech for the control that has it is awaited: its name and
        # its value (a control without a name of its own, by its text).
        def speech_of(focus):
            entry = next((c for c in cycle if c[0] == identify(cycle, focus)), None)
            return [entry[1], entry[2]] if entry is not None else None

        heard = d.press("Tab", ["Tab"], focus_moves=True, until=speech_of)
        control = identify(cycle, d.last_focus)
        log("    %-28s    (the focus is on %s)" % ("", control))
        visited.append(control)
        heard_by_control.setdefault(control, heard)
    for control, name, value, hint, _ in cycle:
        heard = heard_by_control.get(control)
        # A control's own speech: its name (or, without one, its text) once.
        counted = name or value
        checks = [
            ("name", name and (lambda h: h.has(name)), "its name is heard"),
            ("value", value and (lambda h: h.has(value)), "its value (%s) is heard" % value),
            ("once", lambda h: once(h, counted, [hint] if hint else []) == 1,
             "%s is heard once" % ("its name" if name else "its text")),
        ]
        for suffix, ok, detail in checks:
            if not ok:
                continue
            if heard is None:
                d.r.check("tab.%s.%s" % (control, suffix), False,
                          "%s (not reached by Tab)" % detail, Heard([]))
            else:
                d.r.check("tab.%s.%s" % (control, suffix), ok(heard), detail, heard)
    # From the recording devices round to them and one on.
    ids = [c[0] for c in cycle]
    expected = ids[1:] + ids[:2]
    d.r.check("tab.order", visited == expected,
              "Tab visits %s and comes back" % " > ".join(ids),
              Heard(["visited: " + " > ".join(str(v) for v in visited)]))


def identify(cycle, focused):
    if focused is None:
        return None
    role, index, name = focused
    for control, _name, _value, _hint, (crole, cindex) in cycle:
        if role != crole:
            continue
        if cindex is not None and cindex == index:
            return control
        if cindex is None:
            if control == "BtnRecord" and name == "Aufnahme":
                return control
            if control == "LblPos" and name == "Zeitanzeige":
                return control
    return "%s %r" % (role, name)


@step("device", checks=("device.closed_down", "device.open_list"))
def step_device(d):
    d.step = "device"
    d.focus_recording_devices()
    first, second = d.sources["tw_sine"], d.sources["tw_sine2"]

    def selected():
        return d.tree.nth("combo box", 0)

    def shows(text):
        # The list's selected entry, as the tree has it.
        def check():
            combo = selected()
            return combo is not None and text in names_in(combo, d)
        return check

    heard = d.press("Down (closed list)", ["Down"], until=re.escape(second),
                    condition=shows(second), condition_what="the list to show %r" % second)
    d.r.check("device.closed_down", heard.has(re.escape(second)),
              "Down in the closed list says the new device %r" % second, heard)
    # Space opens the list as Alt+Down does, without a modifier: under heavy
    # load Qt's accessibility bridge hands a held Alt press on late, and
    # Alt+Down can then reach the program as Alt alone, which opens the menu
    # bar instead (see the font step).
    d.press("Space (open the list)", ["space"], until=r"Liste|Eintr")
    heard = d.press("Up (open list)", ["Up"], until=re.escape(first))
    d.r.check("device.open_list", heard.has(re.escape(first)),
              "Up in the open list says the device %r" % first, heard)
    # Return closes the list and chooses the device.
    d.press("Return (choose)", ["Return"], until=r"Kombinationsfeld",
            condition=d.on_recording_devices, condition_what="the list to close")


def names_in(combo, d):
    """The texts by which the tree shows a combo box's selected entry: its
    name, and the selected item of its list."""
    texts = []
    try:
        texts.append(combo.get_name() or "")
        for i in range(combo.get_child_count()):
            lst = combo.get_child_at_index(i)
            for j in range(lst.get_child_count()):
                item = lst.get_child_at_index(j)
                if d.tree.has_state(item, d.tree.Atspi.StateType.SELECTED):
                    texts.append(item.get_name() or "")
    except Exception:
        pass
    return " | ".join(texts)


@step("record", checks=("record.start_heard", "record.stop_length"))
def step_record(d):
    d.step = "record"
    d.focus_recording_devices()
    heard = d.press("Strg+A (start)", ["ctrl+a"], until=RECORD_STARTED,
                    condition=lambda: "Aufnahme stoppen" in d.status_text(),
                    condition_what="the recording to run")
    d.r.check("record.start_heard", heard.has(RECORD_STARTED),
              "starting the recording is heard", heard)
    d.wait(lambda: (d.time_display_seconds() or 0) >= RECORD_SECONDS,
           "a recording of %d s" % RECORD_SECONDS)
    heard = d.press("Strg+A (stop)", ["ctrl+a"], until=RECORD_LENGTH,
                    condition=lambda: "Wiedergabe starten" in d.status_text(),
                    condition_what="the recording to stop",
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("record.stop_length", heard.has(RECORD_LENGTH),
              "stopping says the recording's length", heard)


@step("play", needs=("record",), checks=("play.skip_names", "play.start_heard",
                                          "play.no_stray_focus", "play.skip_heard",
                                          "play.stop_heard"))
def step_play(d):
    d.step = "play"
    # The skip buttons are read by their names, not by their captions
    # "<15 Sek." and "15 Sek.>" (read from the tree Orca reads: the buttons
    # take the focus only while playing, and Tab to them could outlast a
    # short recording on a slow machine).
    names = [d.tree.name(obj) for role, obj in d.tree.objects(fresh=True)
             if role == "push button"]
    d.r.check("play.skip_names", all(n in names for n in SKIP_NAMES) and
              not any(re.search(r"[<>]", n) for n in names),
              "the skip buttons are named %s" % " and ".join(SKIP_NAMES),
              Heard(["buttons: " + " | ".join(names)]))
    d.focus_recording_devices()
    heard = d.press("Strg+W (start)", ["ctrl+w"], until=PLAY_STARTED,
                    condition=lambda: "Wiedergabe stoppen" in d.status_text(),
                    condition_what="playback to run",
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("play.start_heard", heard.has(PLAY_STARTED), "starting playback is heard", heard)
    d.r.check("play.no_stray_focus", not heard.has(r"Aufnahmelautstärke|Aufnahmegeräte"),
              "no control that the focus only passes is heard", heard)
    # Back to the start of the recording, which also leaves the whole
    # recording to play before the stop key.
    heard = d.press("Strg+Links (skip back)", ["ctrl+Left"], until=PLAY_POSITION,
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("play.skip_heard", heard.has(PLAY_POSITION), "a skip says the new position",
              heard)
    if "Wiedergabe stoppen" not in d.status_text():
        raise SessionError("playback ended before its stop key: record longer than %d s"
                           % RECORD_SECONDS)
    heard = d.press("Strg+W (stop)", ["ctrl+w"], until=PLAY_STOPPED,
                    condition=lambda: "Wiedergabe starten" in d.status_text(),
                    condition_what="playback to stop",
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("play.stop_heard", heard.has(PLAY_STOPPED), "stopping playback is heard", heard)


def check_name_whole(d, name, heard):
    """The file name field's text is heard whole, to its last character (its
    extension is how a user checks the file's type)."""
    text = d.tree.focused_text() or ""
    d.r.check(name, bool(text) and heard.has(r"(^|\s)%s(\W|$)" % re.escape(text)),
              "the file name %r is heard whole" % text, heard)


@step("save", needs=("record",), checks=("save.title", "save.german", "save.name_whole",
                                          "save.type_name", "save.type_value",
                                          "save.type_change", "save.typed_whole"))
def step_save(d):
    d.step = "save"
    heard = d.press("Strg+S (save dialog)", ["ctrl+s"], until=r"Datei|File",
                    condition=lambda: d.window_present(SAVE_TITLE),
                    condition_what="the save dialog")
    d.r.check("save.title", heard.has(SAVE_TITLE), "the dialog's title is heard", heard)
    english = [p for p in DIALOG_ENGLISH if heard.has(p)]
    d.r.check("save.german", heard.has(DIALOG_GERMAN[0]) and not english,
              "the dialog speaks German (\"Dateiname\", no English label)", heard)
    check_name_whole(d, "save.name_whole", heard)
    # From the file name to the type list.
    heard = d.press("Tab (type list)", ["Tab"], until=r"WAV")
    d.r.check("save.type_name", heard.has(TYPE_LIST_NAME), "the type list's name is heard",
              heard)
    d.r.check("save.type_value", heard.has(r"WAV"), "the selected type (WAV) is heard", heard)
    heard = d.press("Down (type list)", ["Down"], until=r"MP3")
    d.r.check("save.type_change", heard.has(r"MP3"), "the new type (MP3) is heard", heard)
    d.press("Umsch+Tab (file name)", ["shift+Tab"], until=r"Datei|File")
    # A name typed, then the field left and entered again.
    typed = "probe1.mp3"
    d.press("Strg+A (select the name)", ["ctrl+a"])
    d.press("type %s" % typed, None, type_text=typed,
            condition=lambda: d.tree.focused_text() == typed,
            condition_what="the file name %r typed" % typed)
    d.press("Tab (type list)", ["Tab"], until=r"MP3")
    heard = d.press("Umsch+Tab (file name)", ["shift+Tab"], until=re.escape(typed[:-1]))
    check_name_whole(d, "save.typed_whole", heard)


@step("error", needs=("save",), checks=("error.read",))
def step_error(d):
    d.step = "error"
    path = MISSING_FOLDER + "/probe"
    d.press("type a missing folder", None, type_text=path,
            condition=lambda: d.tree.focused_text() == path,
            condition_what="the file name %r typed" % path)
    heard = d.press("Return (save)", ["Return"], until=ERROR_TEXT,
                    condition=lambda: d.window_present(r"^Warnung$"),
                    condition_what="the warning box")
    d.r.check("error.read", heard.has(ERROR_TEXT) and heard.has(re.escape(MISSING_FOLDER)),
              "the warning's text is read", heard)
    d.press("Return (OK)", ["Return"],
            condition=lambda: not d.window_present(r"^Warnung$"),
            condition_what="the warning box to close")
    d.press("Escape (close the dialog)", ["Escape"], until=PROGRAM_TITLE,
            condition=lambda: not d.window_present(SAVE_TITLE),
            condition_what="the save dialog to close")


@step("keys", needs=("record",), checks=("keys.f2_named", "keys.f2_not_label", "keys.f2_again", "keys.volume_heard",
                                          "keys.f10_menu", "keys.menu_no_dots"))
def step_keys(d):
    d.step = "keys"
    d.focus_recording_devices()
    heard = d.press("F2 (time display)", ["F2"], until=[TIME_NAME, TIME_TEXT],
                    condition=lambda: (d.focused() or ("",))[0] == "text",
                    condition_what="the focus on the time display")
    d.r.check("keys.f2_named", heard.has(TIME_NAME + r".*" + TIME_TEXT) or
              (heard.has(TIME_NAME) and heard.has(TIME_TEXT)),
              "F2 says the time display by name (\"Zeitanzeige\") and its value", heard)
    d.r.check("keys.f2_not_label", not heard.has(LABEL_ROLE),
              "the time display is not heard as a label (\"Beschriftung\")", heard)
    heard = d.press("F2 (again)", ["F2"], until=TIME_TEXT,
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("keys.f2_again", heard.has(TIME_TEXT),
              "F2 on the time display reads it again", heard)
    heard = d.press("Strg+Ab (playback volume)", ["ctrl+Down"], until=VOLUME_CHANGED,
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("keys.volume_heard", heard.has(VOLUME_CHANGED),
              "a volume key says the new volume", heard)
    d.press("Strg+Auf (playback volume)", ["ctrl+Up"], until=VOLUME_CHANGED,
            until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    heard = d.press("F10 (menu bar)", ["F10"], until=SAVE_ITEM)
    d.r.check("keys.f10_menu", heard.has(SAVE_ITEM),
              "F10 opens the menu bar at its first item", heard)
    d.r.check("keys.menu_no_dots", not heard.has(r"\.\.\.|Punkt"),
              "a menu item is read without the dots of its caption", heard)
    d.press("Escape (menu)", ["Escape"], until=r"Datei")
    d.press("Escape (menu bar)", ["Escape"], until=TIME_TEXT,
            condition=lambda: (d.focused() or ("",))[0] == "text",
            condition_what="the focus back on the time display")


@step("saved", needs=("error",), checks=("saved.heard",))
def step_saved(d):
    d.step = "saved"
    d.press("Strg+S (save dialog)", ["ctrl+s"], until=r"Dateiname",
            condition=lambda: d.window_present(SAVE_TITLE),
            condition_what="the save dialog")
    d.press("type a file name", None, type_text=SAVE_NAME,
            condition=lambda: d.tree.focused_text() == SAVE_NAME,
            condition_what="the file name %r typed" % SAVE_NAME)
    heard = d.press("Return (save)", ["Return"], until=SAVED,
                    condition=lambda: not d.window_present(SAVE_TITLE),
                    condition_what="the save dialog to close",
                    until_timeout_s=orca_session.PROGRAM_SPEECH_TIMEOUT_S)
    d.r.check("saved.heard", heard.has(SAVED + ".*" + SAVE_NAME),
              "a finished save says \"Gespeichert\" with the file name", heard)


# -- menus, value fields and whole lines ---------------------------------------

# What a control of the main window sounds like: heard while a menu is open,
# it is a stray focus the user never gave.
WINDOW_CONTROLS = r"Kombinationsfeld|Aufnahmegeräte|Wiedergabegeräte|Schieber|Druckknopf"
TIMED_TITLE = r"Aufnahmedauer wählen"
FONT_TITLE = r"Schrifteinstellungen"


def times_heard(heard, pattern):
    return len(heard.matching(pattern))


@step("menus", checks=("menus.<key>.<menu>.name/.item/.no_window_control",))
def step_menus(d):
    """Right and Left between the menus of the menu bar: the new menu's name
    and its first item, and nothing of the window under the menus."""
    d.step = "menus"
    d.focus_recording_devices()
    d.press("F10 (menu bar)", ["F10"], until=r"Datei Menü")
    moves = [("Right", "Steuerung", r"\bEcho\b"), ("Right", "Fenster", r"Zeitanzeige"),
             ("Right", "Ansicht", r"Schrifteinstellungen"), ("Left", "Fenster", r"Zeitanzeige")]
    for key, menu, item in moves:
        heard = d.press("%s (%s)" % (key, menu), [key], until=item)
        name = "menus.%s.%s" % (key.lower(), menu)
        d.r.check(name + ".name", heard.has(r"\b%s Menü" % menu),
                  "%s says the menu %s by name" % (key, menu), heard)
        d.r.check(name + ".item", heard.has(item), "and its first item", heard)
        d.r.check(name + ".no_window_control", not heard.has(WINDOW_CONTROLS),
                  "and no control of the window under the menus", heard)
    d.press("Escape (menu)", ["Escape"], until=r"Fenster")
    d.press("Escape (menu bar)", ["Escape"], until=ROLE_WORDS["combo box"],
            condition=d.on_recording_devices, condition_what="the focus back in the window")


def value_field_checks(d, prefix, heard, name, value, extra=None):
    """A value field entered: its name once and its value whole."""
    d.r.check(prefix + ".name_once", times_heard(heard, name) == 1,
              "its name is heard once", heard)
    d.r.check(prefix + ".value", heard.has(r"(^|\s)%s(\W|$)" % re.escape(value)),
              "its value %r is heard whole" % value, heard)
    if extra:
        d.r.check(prefix + ".range", heard.has(extra), "its range (%s) is heard" % extra, heard)


def spin_button_text(d):
    """The text of the first spin button of the program's windows."""
    try:
        obj = d.tree.nth("spin button", 0)
        return d.tree.text_of(obj) if obj is not None else None
    except Exception:
        return None


def value_change_check(d, name, heard, value):
    d.r.check(name, times_heard(heard, r"(^|\s)%s(\W|$)" % re.escape(value)) == 1,
              "the new value %r is heard once, whole" % value, heard)


@step("timed", checks=("timed.field.name_once/.value", "timed.<key>"))
def step_timed(d):
    """The duration field of the timed-recording dialog: its value on entry
    and every change, once, whether by keys in the field or by the step
    buttons' accelerators."""
    d.step = "timed"
    d.focus_recording_devices()
    d.press("Strg+D (timed recording)", ["ctrl+d"], until=r"Automatisches Stoppen",
            condition=lambda: d.window_present(TIMED_TITLE),
            condition_what="the timed-recording dialog")
    d.press("Space (tick)", ["space"], until=r"markiert|ausgewählt")
    heard = d.press("Tab (duration)", ["Tab"], until=r"0:00:15",
                    condition=lambda: (d.focused() or ("",))[0] == "spin button",
                    condition_what="the focus on the duration field")
    value_field_checks(d, "timed.field", heard, r"Aufnahmedauer", "0:00:15")
    changes = [("Up", ["Up"], "0:00:16"), ("Page_Up", ["Prior"], "0:00:31"),
               ("Down", ["Down"], "0:00:30"), ("Home", ["Home"], "3:00:00"),
               ("End", ["End"], "0:00:01"), ("Alt+H (+1H)", ["alt+h"], "1:00:01"),
               ("Alt+1 (-1H)", ["alt+1"], "0:00:01")]
    for what, keys, value in changes:
        heard = d.press(what, keys, until=re.escape(value))
        value_change_check(d, "timed.%s" % what.split()[0].lower(), heard, value)
    d.press("Escape (close)", ["Escape"], until=PROGRAM_TITLE,
            condition=lambda: not d.window_present(TIMED_TITLE),
            condition_what="the dialog to close")


@step("font", checks=("font.size.name_once/.value/.range", "font.size_up", "font.colour_once"))
def step_font(d):
    """The font dialog: the size field with its value and range, a change of
    it, and a colour list, each heard once (not by the program as well)."""
    d.step = "font"
    d.focus_recording_devices()
    # The menu is reached from the menu bar, not by Alt+A: under heavy load
    # Qt's accessibility bridge, which holds each key back until the screen
    # reader has answered, gives up after 100 ms and hands the held Alt press
    # on late; the Alt release then closes the menu that Alt+A had opened, as
    # if Alt had been pressed alone (the program's menus are Qt's own).  The
    # accessibility-tree test opens menus by Alt+letter; the menus step here
    # covers moving between them.
    d.press("F10 (menu bar)", ["F10"], until=r"Datei")
    for name in ("Steuerung", "Fenster"):
        d.press("Right (%s)" % name, ["Right"], until=name)
    d.press("Right (Ansicht)", ["Right"], until=r"Schrifteinstellungen")
    d.press("Return (font dialog)", ["Return"], until=r"Schriftart",
            condition=lambda: d.window_present(FONT_TITLE), condition_what="the font dialog")
    d.wait(lambda: (d.focused() or ("",))[0] in ("tree", "table cell"),
           "the focus on the font list", orca_session.SPEECH_TIMEOUT_S)
    # The tree keeps reporting its item as focused after the focus has
    # left it: the size field is known by its speech, its text read directly.
    heard = d.press("Tab (size)", ["Tab"], until=r"bis 35")
    size = spin_button_text(d) or "?"
    value_field_checks(d, "font.size", heard, r"Schriftgröße", size, r"5 bis 35")
    if size.isdigit() and int(size) < 35:
        bigger = str(int(size) + 1)
        heard = d.press("Up (size)", ["Up"], until=r"(^|\s)%s(\W|$)" % bigger)
        value_change_check(d, "font.size_up", heard, bigger)
    d.press("Tab (bold)", ["Tab"], until=ROLE_WORDS["check box"])
    heard = d.press("Tab (font colour)", ["Tab"], until=ROLE_WORDS["combo box"])
    d.r.check("font.colour_once", times_heard(heard, r"Schriftfarbe") == 1,
              "the colour list's name is heard once", heard)
    d.press("Escape (close)", ["Escape"], until=PROGRAM_TITLE,
            condition=lambda: not d.window_present(FONT_TITLE),
            condition_what="the dialog to close")


# -- running -----------------------------------------------------------------

def plan(only):
    names = [s[0] for s in STEPS]
    if not only:
        return names
    wanted = set()

    def need(name):
        if name in wanted:
            return
        entry = next((s for s in STEPS if s[0] == name), None)
        if entry is None:
            raise SystemExit("no step %r (steps: %s)" % (name, ", ".join(names)))
        wanted.add(name)
        for n in entry[1]:
            need(n)

    need("start")
    for name in only:
        need(name)
    return [n for n in names if n in wanted]


def explore(d, keys):
    step_start(d)
    for key in keys:
        if key.startswith("type:"):
            d.press(key, None, type_text=key[5:])
        else:
            d.press(key, key.split(","))
        log("      focus: %s   window: %s" % (d.focused(), d.s.active_window_name()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--explore", nargs="+")
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    if args.list:
        for name, needs, checks, _ in STEPS:
            log("%-8s needs %-10s checks %s" % (name, ",".join(needs) or "-", ", ".join(checks)))
        log("known failing: %s" % ", ".join(sorted(KNOWN_FAILING)))
        return 0
    if args.verbose:
        os.environ["TW_ORCA_VERBOSE"] = "1"

    results = Results()
    session = Session(args.program)
    driver = Driver(session, results)
    started = time.monotonic()
    try:
        log("starting the private desktop and Orca")
        session.start()
        driver.sources = driver.source_descriptions()
        if args.explore:
            explore(driver, args.explore)
            return 0
        for name in plan(args.only):
            fn = next(s[3] for s in STEPS if s[0] == name)
            log("== %s" % name)
            driver.step = name
            step_started = time.monotonic()
            try:
                fn(driver)
            except (TimeoutError, SessionError) as e:
                results.error(name, str(e))
                break
            finally:
                log("   (%s: %.1f s)" % (name, time.monotonic() - step_started))
    except SessionError as e:
        results.error("session", str(e))
    except Exception:
        results.error("driver", traceback.format_exc())
    finally:
        if results.failed():
            log(session.diagnostics())
        session.stop()
    if driver.focus_reads:
        log("focus readings: %d, %.2f s each on average"
            % (driver.focus_reads, driver.focus_time / driver.focus_reads))
    if driver.latencies:
        # How near the waits came to their limits: for tuning, on loaded machines.
        log("slowest awaited speech that came: %.1f s after its key" % max(driver.latencies))
    log("orca checks: %d pass, %d xfail, %d vary, %d fail, %d xpass, %d error (%.0f s)"
        % (results.count("PASS"), results.count("XFAIL"), results.count("VARY"),
           results.count("FAIL"), results.count("XPASS"), results.count("ERROR"),
           time.monotonic() - started))
    return 1 if results.failed() else 0


if __name__ == "__main__":
    sys.exit(main())
