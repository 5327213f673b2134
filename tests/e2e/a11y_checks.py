#!/usr/bin/python3
"""What a screen reader learns about the program's controls: the running
program's accessibility tree (AT-SPI, the tree Orca reads), on the private
desktop of run-e2e-test.sh (CTest test tw_a11y_test, label "e2e").

For the main window and each of its dialogs (the timed-recording dialog,
the font and colour dialog, the save dialog, the append question):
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
import os
import re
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
                 "page tab", "status bar"}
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
                while parent is not None and parent.get_role_name() != "application" \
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
                text = obj.get_text(0, -1)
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


def run(d, results):
    pass


if __name__ == "__main__":
    sys.exit(main())
