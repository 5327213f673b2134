#!/usr/bin/python3
"""What a screen reader learns about the program's controls: the running
program's accessibility tree (AT-SPI, the tree Orca reads), on the private
desktop of run-e2e-test.sh (CTest test tw_a11y_test, label "e2e").

For the main window and each of its dialogs (the timed-recording dialog,
the font and colour dialog, the save dialog, the append question box):
  - every control that takes the focus or shows a value has a German name
    (its own, or that of the label it is labelled by) and the role that
    control has: the tables below name them;
  - no text of a control is an English toolkit default;
  - Tab moves the focus through the controls in the program's tab order
    (the enabled ones), Umschalt+Tab back through them in reverse.
Checks that today's program fails are listed in KNOWN_FAILING: reported as
XFAIL, they do not fail the test; one that passes is an XPASS and fails the
test, so that a fix is noticed and its name taken off the list.

Usage: --program P [--dump [KEY...]] (--dump prints the tree after the keys)
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_driver import (PROGRAM_TITLE, SAVE_TITLE, TIMED_TITLE, Desktop,  # noqa: E402
                            SessionError, log)

KNOWN_FAILING = set()

FONT_TITLE = r"^Schrift"
# Roles of what a user works with or reads a value from.
CONTROL_ROLES = {"push button", "check box", "combo box", "slider", "spin button", "text",
                 "radio button", "toggle button", "list", "table", "tree table", "tree",
                 "page tab", "progress bar"}
# Texts that only an untranslated toolkit shows.
ENGLISH = re.compile(r"\b(Cancel|Save|Open|Yes|No|Look in|File name|Files of type|Back|"
                     r"Forward|Parent Directory|Create New Folder|List View|Detail View|"
                     r"Name|Size|Type|Date Modified|Recent Places|Computer|Close|Apply|"
                     r"Help|Select All|Copy|Paste|Undo|Redo|Cut|Delete|Clear)\b")


class Results:
    def __init__(self):
        self.rows = []

    def check(self, name, ok, detail):
        known = name in KNOWN_FAILING
        status = ("XPASS" if known else "PASS") if ok else ("XFAIL" if known else "FAIL")
        self.rows.append(status)
        log("%-5s %s: %s" % (status, name, detail))

    def error(self, name, detail):
        self.rows.append("ERROR")
        log("ERROR %s: %s" % (name, detail))

    def failed(self):
        return any(s in ("FAIL", "XPASS", "ERROR") for s in self.rows)

    def count(self, status):
        return self.rows.count(status)


def dump(d):
    tree = d.tree
    Atspi = tree.Atspi
    for window in tree.windows():
        for role, obj in tree._shape(window, fresh=True):
            depth = 0
            parent = obj
            try:
                while parent is not None and tree.role(parent) != "application" \
                        and depth < 30:
                    parent = parent.get_parent()
                    depth += 1
            except Exception:
                pass
            states = []
            for state in ("FOCUSABLE", "FOCUSED", "ENABLED", "CHECKED", "SHOWING", "EDITABLE"):
                if tree.has_state(obj, getattr(Atspi.StateType, state)):
                    states.append(state.lower())
            text = ""
            try:
                text = tree.text_of(obj)
            except Exception:
                pass
            log("%s%s %r text=%r desc=%r labelled-by=%r [%s]"
                % ("  " * depth, role, tree.name(obj), text, description(obj),
                   labelled_by(tree, obj), " ".join(states)))


def description(obj):
    try:
        return obj.get_description() or ""
    except Exception:
        return ""


def labelled_by(tree, obj):
    names = []
    try:
        for rel in obj.get_relation_set():
            if rel.get_relation_type() == tree.Atspi.RelationType.LABELLED_BY:
                for i in range(rel.get_n_targets()):
                    names.append(tree.name(rel.get_target(i)))
    except Exception:
        pass
    return " ".join(n for n in names if n)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--dump", nargs="*")
    args = parser.parse_args()
    d = Desktop(args.program)
    results = Results()
    started = time.monotonic()
    try:
        d.start(tone=True)
        d.start_program()
        if args.dump is not None:
            for key in args.dump:
                d.key(*key.split(","))
                d.wait(lambda: True, "nothing")
                time.sleep(1.0)  # only for looking by hand
            dump(d)
            return 0
        run(d, results)
    except (TimeoutError, SessionError) as e:
        results.error("session", str(e))
    except Exception:
        results.error("driver", traceback.format_exc())
    finally:
        if results.failed():
            log(d.session.diagnostics())
        d.stop()
    log("a11y checks: %d pass, %d xfail, %d fail, %d xpass, %d error (%.0f s)"
        % (results.count("PASS"), results.count("XFAIL"), results.count("FAIL"),
           results.count("XPASS"), results.count("ERROR"), time.monotonic() - started))
    return 1 if results.failed() else 0


# The controls of each window in the program's tab order: id, role, index
# among the objects of that role in the window (the tree's order), and the
# German name (its own, or its label's).
MAIN = [
    ("CbInput", "combo box", 0, r"^Aufnahmegeräte"),
    ("BtnRecord", "push button", 2, r"^Aufnahme$"),
    ("TbVolumeR", "slider", 0, r"^Aufnahmelautstärke$"),
    ("CBoxEcho", "check box", 0, r"^Echo$"),
    ("CBoxHall", "check box", 1, r"^Hall$"),
    ("CbOutput", "combo box", 1, r"^Wiedergabegeräte"),
    ("BtnPlay", "push button", 3, r"^Wiedergabe$"),
    ("TbVolumeP", "slider", 1, r"^Wiedergabelautstärke$"),
    ("BtnLeft", "push button", 0, r"^15 Sekunden zurück$"),
    ("BtnRight", "push button", 1, r"^15 Sekunden vor$"),
    ("LblPos", "text", None, r"^Zeitanzeige$"),
    ("BtnSave", "push button", 4, r"^Speichern$"),
]
TIMED = [
    ("CBoxAktiv", "check box", 0, r"^Automatisches Stoppen aktivieren$"),
    ("LeDauer", "spin button", 0, r"^Aufnahmedauer:?$"),
    ("UD1", "spin button", 1, r"^Aufnahmedauer:?$"),
    ("BtnMinM", "push button", 0, r"^-1M$"),
    ("BtnMaxM", "push button", 1, r"^\+1M$"),
    ("BtnMinH", "push button", 2, r"^-1H$"),
    ("BtnMaxH", "push button", 3, r"^\+1H$"),
    ("CBoxSaveFile", "check box", 1, r"^Automatisches Speichern aktivieren$"),
    ("LeFilename", "text", 0, r"^Dateiname:?$"),
    ("BtnFile", "push button", 4, r"^Wählen$"),
    ("CBoxAppendFile", "check box", 2, r"^An vorhandene Datei anhängen$"),
    ("CBoxCloseProg", "check box", 3, r"^Programm nach dem Speichern schließen$"),
    ("BtnOk", "push button", 5, r"^OK$"),
    ("BtnCancel", "push button", 6, r"^Abbrechen$"),
]
FONT = [
    ("LvFonts", "tree", 0, r"^Schriftart$"),
    ("LeSize", "spin button", 0, r"^Schriftgröße"),
    ("UpDown1", "spin button", 1, r"^Schriftgröße"),
    ("CbBold", "check box", 0, r"^Fett$"),
    ("CoBoColors", "combo box", 0, r"^Schriftfarbe$"),
    ("CoBoBackColors", "combo box", 1, r"^Hintergrundfarbe$"),
    ("EditTest", "text", 0, r"^Vorschau$"),
    ("Btn1OK", "push button", 0, r"^OK$"),
    ("Btn2Cancel", "push button", 1, r"^Abbrechen$"),
]


class Window:
    """One window of the program as the tree shows it."""

    def __init__(self, d, title):
        self.d = d
        self.tree = d.tree
        rx = re.compile(title)
        self.window = d.wait(
            lambda: next((w for w in self.tree.windows() if rx.search(self.tree.name(w))), None),
            "the window %r in the tree" % title)
        self.objects = self.tree._shape(self.window, fresh=True)

    def by_role(self, role):
        return [obj for r, obj in self.objects if r == role]

    def texts(self, obj):
        """Its own name and its label's."""
        return [t for t in (self.tree.name(obj), labelled_by(self.tree, obj)) if t]

    def state(self, obj, name):
        return self.tree.has_state(obj, getattr(self.tree.Atspi.StateType, name))


def check_controls(d, results, prefix, title, entries, known_extra=()):
    """Names and roles of a window's controls; returns the window."""
    w = Window(d, title)
    for cid, role, index, pattern in entries:
        rx = re.compile(pattern)
        named = [(r, obj) for r, obj in w.objects
                 if r in CONTROL_ROLES | {"label"} and any(rx.search(t) for t in w.texts(obj))]
        roles = sorted({r for r, _ in named})
        results.check("%s.%s.name" % (prefix, cid), bool(named),
                      "has the German name %s" % pattern)
        if named:
            results.check("%s.%s.role" % (prefix, cid), role in roles,
                          "is a %s (found: %s)" % (role, ", ".join(roles)))
    # Every control at all: named, and nothing English about it.
    unnamed, english = [], []
    for r, obj in w.objects:
        if r not in CONTROL_ROLES or not w.state(obj, "SHOWING"):
            continue
        texts = w.texts(obj)
        if not texts:
            unnamed.append(r)
        english += ["%s %r" % (r, t) for t in texts + [description(obj)] if ENGLISH.search(t)]
    results.check("%s.all_named" % prefix, not unnamed,
                  "every control has a name (without: %s)" % (", ".join(unnamed) or "none"))
    results.check("%s.german" % prefix, not english,
                  "no control has an English text (%s)" % ("; ".join(english) or "none"))
    return w


def focused_control(d, roles):
    """The focused object among the controls of these roles in the active
    window, as (role, index among its role, object).  The entries of a list
    or tree are left out: Qt keeps the current one marked focused after the
    focus has left the list."""
    per_role = {}
    for role, obj in d.tree.objects(active_window_only=True):
        index = per_role.get(role, 0)
        per_role[role] = index + 1
        if role in roles and d.tree.has_state(obj, d.tree.Atspi.StateType.FOCUSED):
            return role, index, obj
    return None


def identify(d, entries):
    """The focused control's id (or its role and name)."""
    found = focused_control(d, {e[1] for e in entries} | {"push button", "text"})
    if found is None:
        return None
    role, index, obj = found
    for cid, erole, eindex, pattern in entries:
        if erole == role and (eindex == index or
                              (eindex is None and re.search(pattern, d.tree.name(obj)))):
            return cid
    return "%s %r" % (role, d.tree.name(obj))


def check_tab_order(d, results, prefix, title, entries):
    """Tab goes through the enabled controls in the tab order and round;
    Umschalt+Tab goes back the same way."""
    w = Window(d, title)
    expected = []
    for cid, role, index, pattern in entries:
        objs = w.by_role(role)
        if index is None:
            objs = [o for o in objs if re.search(pattern, w.tree.name(o))]
            obj = objs[0] if objs else None
        else:
            obj = objs[index] if index < len(objs) else None
        if obj is not None and w.state(obj, "FOCUSABLE") and w.state(obj, "ENABLED") and \
                w.state(obj, "SHOWING"):
            expected.append(cid)
    start = d.wait(lambda: identify(d, entries), "the focus in %s" % title)
    if start not in expected:
        results.check("%s.tab_order" % prefix, False,
                      "the focus starts on a control of the tab order (it is on %s)" % start)
        return
    at = expected.index(start)
    forward = expected[at + 1:] + expected[:at + 1]
    backward = list(reversed(expected[:at])) + list(reversed(expected[at:]))
    for key, want, name in (("Tab", forward, "tab_order"), ("shift+Tab", backward,
                                                             "shift_tab_order")):
        visited = []
        current = start
        for _ in want:
            d.key(key)
            try:
                d.wait(lambda: identify(d, entries) not in (None, current),
                       "the focus to move from %s" % current)
            except TimeoutError:
                pass
            current = identify(d, entries)
            visited.append(current)
        results.check("%s.%s" % (prefix, name), visited == want,
                      "%s visits %s (visited: %s)" % (key, " > ".join(want),
                                                       " > ".join(map(str, visited))))


def menu_item_showing(d, pattern):
    """Whether a menu item of that name is on the screen (the menus hang
    below the menu bar, which the tree's shapes leave out)."""
    rx = re.compile(pattern)

    def walk(obj, depth):
        if obj is None or depth > 8:
            return False
        try:
            role = d.tree.role(obj)
            if role == "menu item" and rx.search(d.tree.name(obj)):
                return d.tree.has_state(obj, d.tree.Atspi.StateType.SHOWING)
            if role not in ("application", "frame", "menu bar", "menu", "menu item",
                            "popup menu", "window"):
                return False
            return any(walk(obj.get_child_at_index(i), depth + 1)
                       for i in range(obj.get_child_count()))
        except Exception:
            return False

    return walk(d.tree.app(), 0)


def run(d, results):
    log("== main window, idle")
    w = check_controls(d, results, "main", PROGRAM_TITLE, MAIN)
    # The time display: a value read under its name, not a label whose
    # name is its text; read-only, its text the time.
    time_display = next((obj for r, obj in w.objects
                         if (r, w.tree.name(obj)) == d.tree.TIME_DISPLAY), None)
    shown = ""
    if time_display is not None:
        try:
            shown = d.tree.text_of(time_display)
        except Exception:
            pass
    results.check("main.LblPos.value", re.match(r"^\d+:\d\dm \(.+\)$", shown) is not None,
                  "the time display's text is the time (%r)" % shown)
    results.check("main.LblPos.read_only", time_display is not None and
                  not w.state(time_display, "EDITABLE") and
                  w.state(time_display, "FOCUSABLE"),
                  "the time display is read-only and takes the focus")
    check_tab_order(d, results, "main.idle", PROGRAM_TITLE, MAIN)

    log("== main window after a recording")
    d.key("ctrl+a")
    d.wait(d.status_says("Aufnahme stoppen"), "the recording to run")
    d.wait(lambda: (d.time_display_seconds() or 0) >= 1, "a recording of 1 s")
    d.key("ctrl+a")
    d.wait(d.status_says("Wiedergabe starten"), "the recording to stop")
    check_tab_order(d, results, "main.recorded", PROGRAM_TITLE, MAIN)

    log("== the timed-recording dialog")
    d.key("ctrl+d")
    d.wait_window(TIMED_TITLE, "the timed-recording dialog")
    d.wait(d.focus_is("check box", r"Automatisches Stoppen"), "the focus on its first control")
    # Everything that the two switches enable.
    d.key("space")
    d.wait(lambda: d.checked("check box", r"Automatisches Stoppen"), "the first switch on")
    d.key("alt+s")
    d.wait(lambda: d.checked("check box", r"Automatisches Speichern"), "the second switch on")
    check_controls(d, results, "timed", r"^Aufnahmedauer w", TIMED)
    check_tab_order(d, results, "timed", r"^Aufnahmedauer w", TIMED)
    d.key("Escape")
    d.wait_window_gone(TIMED_TITLE, "the timed-recording dialog to close")

    log("== the font and colour dialog")
    d.wait(lambda: d.active_window_is(r"^Tonwiege V"), "the main window active again")
    d.key("alt+a")
    d.wait(lambda: menu_item_showing(d, r"^Schrifteinstellungen"), "the menu \"Ansicht\"")
    d.key("s")
    d.wait_window(FONT_TITLE, "the font and colour dialog")
    check_controls(d, results, "font", FONT_TITLE, FONT)
    check_tab_order(d, results, "font", FONT_TITLE, FONT)
    d.key("Escape")
    d.wait_window_gone(FONT_TITLE, "the font and colour dialog to close")

    log("== the save dialog")
    d.wait(lambda: d.active_window_is(r"^Tonwiege V"), "the main window active again")
    d.key("ctrl+s")
    d.wait_window(SAVE_TITLE, "the save dialog")
    d.wait(d.focus_is("text"), "the focus on the file name")
    check_controls(d, results, "save", r"^Aufnahme speichern unter$", [
        ("fileNameEdit", "text", None, r"^Dateiname"),
        ("fileTypeCombo", "combo box", None, r"^Dateityp|^Dateien des Typs"),
    ])
    # A new file, saved; then the same name again brings the append question.
    path = os.path.join(d.workdir, "frage.wav")
    d.type_into_focus(path)
    d.key("Return")
    d.wait_window_gone(SAVE_TITLE, "the save dialog to close")
    d.wait(lambda: os.path.exists(path), "the recording to be saved")

    log("== the append question")
    d.wait(lambda: d.active_window_is(r"^Tonwiege V"), "the main window active again")
    d.key("ctrl+s")
    d.wait_window(SAVE_TITLE, "the save dialog")
    d.wait(lambda: d.tree.focused_text() == "frage.wav", "the save dialog to offer frage.wav")
    d.key("Return")
    d.wait(lambda: d.label_matching(r"existiert bereits") is not None, "the append question")
    check_controls(d, results, "question", r"^Bestätigen$", [
        ("Ja", "push button", None, r"^Ja$"),
        ("Nein", "push button", None, r"^Nein$"),
        ("Abbrechen", "push button", None, r"^Abbrechen$"),
        ("Text", "label", None, r"^Die Datei .* existiert bereits!"),
    ])
    # Abbrechen keeps the save dialog open; Escape then closes it.
    d.key("Escape")
    d.wait(lambda: d.label_matching(r"existiert bereits") is None, "the question to close")
    d.wait_window(SAVE_TITLE, "the save dialog back")
    d.key("Escape")
    d.wait_window_gone(SAVE_TITLE, "the save dialog to close")

    log("== the window's class and its desktop entry")
    check_window_class(d, results)

    log("== the help text in a window of the program's own")
    d.wait(lambda: d.active_window_is(r"^Tonwiege V"), "the main window active again")
    check_help_window(d, results)


def installed_file(d, pattern):
    """A file of the installed program (below its prefix), or None when the
    session runs a built program."""
    prefix = os.path.dirname(os.path.dirname(d.session.program))
    found = sorted(glob.glob(os.path.join(prefix, pattern)))
    return found[0] if found else None


def check_window_class(d, results):
    """A desktop finds the menu entry of a window by the entry's
    StartupWMClass, the class in the window's WM_CLASS."""
    entry = installed_file(d, "share/applications/*.desktop")
    if entry is None:
        log("SKIP  window_class: no installed desktop entry")
        return
    with open(entry, encoding="utf-8") as f:
        wanted = next((line.strip().split("=", 1)[1] for line in f
                       if line.startswith("StartupWMClass=")), None)
    window = d.session.window_id(PROGRAM_TITLE)
    prop = subprocess.run(["xprop", "-id", window, "WM_CLASS"], env=d.session.env,
                          capture_output=True, text=True, timeout=30).stdout
    names = re.findall(r'"([^"]*)"', prop)
    window_class = names[1] if len(names) == 2 else None
    results.check("window_class", wanted is not None and wanted == window_class,
                  "the entry's StartupWMClass %r is the window's class (WM_CLASS: %s)"
                  % (wanted, prop.strip()))


def check_help_window(d, results):
    """With no text editor and no xdg-open, F1 shows the help text in a
    window of the program's own: a read-only text field with the focus, its
    caret on the first line, the arrow keys going down the lines as Orca
    reads them; Escape closes it."""
    editors = [e for e in ("gedit", "gnome-text-editor", "kate", "kwrite", "mousepad", "pluma",
                           "xed", "featherpad", "leafpad", "geany", "xdg-open")
               if shutil.which(e, path=d.session.env.get("PATH"))]
    document = installed_file(d, "share/tonwiege/Tonwiege-Hilfe.txt")
    if editors or document is None:
        log("SKIP  help_window: %s" % ("%s can show the help text" % ", ".join(editors)
                                       if editors else "no installed help text"))
        return
    with open(document, encoding="utf-8") as f:
        lines = f.read().split("\n")
    title = r"^Tonwiege-Hilfe\.txt"
    d.key("F1")
    d.wait_window(title, "the help text's window")
    d.wait(d.focus_is("text", title), "the focus on the help text")
    check_controls(d, results, "help", title, [
        ("MemoText", "text", 0, title),
        ("BtnClose", "push button", 0, r"^Schließen$"),
    ])
    Atspi = d.tree.Atspi

    def line_at_caret():
        """(caret offset, the line Orca reads there, editable) of the
        focused text; None while the tree has no answer (an object just
        made anew)."""
        for role, obj in d.tree.objects(active_window_only=True, fresh=True):
            if role != "text" or not d.tree.has_state(obj, Atspi.StateType.FOCUSED):
                continue
            try:
                caret = obj.get_caret_offset()
                # Asked as Orca asks (Qt does not answer the newer
                # GetStringAtOffset).
                line = obj.get_text_at_offset(caret, Atspi.TextBoundaryType.LINE_START).content
            except Exception:
                return None
            return caret, line, d.tree.has_state(obj, Atspi.StateType.EDITABLE)
        return None

    first = d.wait(line_at_caret, "the line at the caret")
    results.check("help.read_only", not first[2], "the help text cannot be changed")
    results.check("help.first_line", first is not None and first[0] == 0 and
                  first[1].rstrip("\n") == lines[0],
                  "the caret on the first line, %r (read: %r)" % (lines[0], first))
    # Down twice: past the empty line to the first sentence.
    at = first[0] if first else 0
    for index in (1, 2):
        d.key("Down")
        moved = d.wait(lambda: (lambda c: c if c and c[0] > at else None)(line_at_caret()),
                       "the caret to move down")
        at, read = moved[0], moved[1].rstrip("\n")
        # A line wider than the window wraps: its first part is read.
        results.check("help.line%d" % (index + 1),
                      lines[index].startswith(read) and (bool(read) == bool(lines[index])),
                      "Down reads the next line, %r (read: %r)" % (lines[index], read))
    d.key("Escape")
    d.wait_window_gone(title, "the help text's window to close")
    d.wait(lambda: d.active_window_is(r"^Tonwiege V"), "the main window active again")


if __name__ == "__main__":
    sys.exit(main())
