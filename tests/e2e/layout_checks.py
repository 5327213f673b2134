#!/usr/bin/python3
"""Large print as the accessibility tree (AT-SPI, what Orca reads) shows it:
the running program on the private desktop of run-e2e-test.sh, its screen
as large as TW_DESKTOP_SCREEN says (CTest runs it on the common sizes).

For each font size of the table below (bold, the settings file written
before the program starts), in the main window, the timed-recording dialog
and the font and colour dialog:
  - every control lies wholly on the screen (in a main window that scrolls,
    every control that Tab reaches is in view when it has the focus);
  - no control lies on top of another;
  - every label's text is whole where the tree gives the places of its
    characters: its last character lies inside the label (fields scroll
    their texts; buttons and check boxes are measured offscreen).
The full table of sizes and screens is checked offscreen, faster
(tests/app/test_app_large_print.cpp); this reads what a screen reader
reads, on a real X server with a window manager.

Usage: --program P
"""

import argparse
import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from a11y_checks import menu_item_showing  # noqa: E402
from desktop_driver import (PROGRAM_TITLE, TIMED_TITLE, Desktop, SessionError,  # noqa: E402
                            log)

SIZES = [(5, True), (12, True), (24, True), (35, True)]
FONT_TITLE = r"^Schrift"
# What a user reads or works with; the tree's parts of them (a list's rows,
# a field's own scroll bars) are left out.
CONTROL_ROLES = {"push button", "check box", "combo box", "slider", "spin button", "text",
                 "label", "tree", "tree table", "list", "table", "progress bar"}
NESTED_IN = {"combo box", "tree", "tree table", "list", "table", "spin button"}


class Results:
    def __init__(self):
        self.failures = []
        self.passes = 0

    def check(self, name, faults):
        if faults:
            self.failures.append(name)
            log("FAIL  %s:\n    %s" % (name, "\n    ".join(faults)))
        else:
            self.passes += 1
            log("PASS  %s" % name)


def extents(tree, obj):
    try:
        r = obj.get_extents(tree.Atspi.CoordType.SCREEN)
        return (r.x, r.y, r.width, r.height)
    except Exception:
        return None


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def controls(d, window):
    """(role, name, extents, object) of the window's shown controls, those
    inside another control (a list's rows, the arrows' parts) left out
    of the outer list."""
    tree = d.tree
    out = []

    def walk(obj, depth, nested):
        if obj is None or depth > 30:
            return
        try:
            role = tree.role(obj)
            count = obj.get_child_count()
        except Exception:
            return
        if role in ("menu bar", "menu", "popup menu"):
            return
        showing = tree.has_state(obj, tree.Atspi.StateType.SHOWING)
        if role in CONTROL_ROLES and showing and not nested:
            box = extents(tree, obj)
            if box and box[2] > 0 and box[3] > 0:
                out.append((role, tree.name(obj), box, obj))
        inner = nested or role in NESTED_IN
        if count > 60:
            return
        for i in range(count):
            walk(obj.get_child_at_index(i), depth + 1, inner)

    walk(window, 0, False)
    return out


def text_cut(d, obj, box):
    """The text's last character outside its control, where the tree tells
    where the characters are."""
    try:
        text_iface = obj.get_text_iface() if hasattr(obj, "get_text_iface") else obj
        count = text_iface.get_character_count()
        if count <= 0:
            return None
        last = text_iface.get_character_extents(count - 1, d.tree.Atspi.CoordType.SCREEN)
    except Exception:
        return None
    if last.width <= 0 or last.height <= 0:
        return None
    return not inside((last.x, last.y, last.width, last.height),
                      (box[0] - 1, box[1] - 1, box[2] + 2, box[3] + 2))


def check_window(d, results, prefix, title, screen, scrolls_ok=False):
    w = d.wait(lambda: next((w for w in d.tree.windows() if re_search(title, d.tree.name(w))),
                            None), "the window %r in the tree" % title)
    found = controls(d, w)
    window_box = extents(d.tree, w)
    faults = []
    if window_box and not inside(window_box, screen):
        faults.append("the window %r lies outside the screen %r" % (window_box, screen))
    def in_status_bar(obj):
        try:
            return d.tree.role(obj.get_parent()) == "status bar"
        except Exception:
            return False

    bar = [box for _, _, box, obj in found if in_status_bar(obj)]
    shown = []
    for role, name, box, obj in found:
        # Beneath the status bar: clipped by the scrolling view, not covered.
        behind_bar = scrolls_ok and not in_status_bar(obj) and any(overlap(box, b) for b in bar)
        if scrolls_ok and window_box and (behind_bar or not inside(box, window_box)):
            # (Partly) scrolled out of view in a window that scrolls: its controls
            # are brought into view with Tab (check_focus_in_view); it may
            # still lie neither left nor right of the screen.
            if box[0] < screen[0] or box[0] + box[2] > screen[0] + screen[2]:
                faults.append("%s %r at %r lies beside the screen" % (role, name, box))
            continue
        if not inside(box, screen):
            faults.append("%s %r at %r is not wholly on the screen" % (role, name, box))
        # Fields scroll their text; labels, and the time display (a
        # read-only text), must show it whole.
        if (role == "label" or (role, name) == d.tree.TIME_DISPLAY) and text_cut(d, obj, box):
            faults.append("%s %r at %r cuts its text" % (role, name, box))
        shown.append((role, name, box))
    for i, (role, name, box) in enumerate(shown):
        for role2, name2, box2 in shown[i + 1:]:
            if overlap(box, box2):
                faults.append("%s %r %r and %s %r %r overlap" % (role, name, box, role2, name2,
                                                                  box2))
    results.check("%s.readable" % prefix, faults)
    return w


def re_search(pattern, text):
    import re
    return re.search(pattern, text) is not None


def check_focus_in_view(d, results, prefix, screen):
    """Tab through the main window: the focused control is on the screen."""
    faults = []
    seen = set()
    for _ in range(14):
        focus = d.tree.focused()
        if focus:
            role, _, obj = focus
            box = extents(d.tree, obj)
            key = (role, d.tree.name(obj))
            if box and key not in seen and not inside(box, screen):
                faults.append("the focused %s %r at %r is not on the screen" % (role, key[1], box))
            seen.add(key)
        before = focus
        d.key("Tab")
        try:
            d.wait(lambda: d.tree.focused() != before, "the focus to move", timeout_s=10.0)
        except TimeoutError:
            pass
    results.check("%s.focus_in_view" % prefix, faults)


def write_settings(d, size, bold):
    env = d.session.env
    config = os.path.join(env.get("XDG_CONFIG_HOME") or os.path.join(env["HOME"], ".config"),
                          "Tonwiege")
    os.makedirs(config, mode=0o700, exist_ok=True)
    with open(os.path.join(config, "Tonwiege.ini"), "w", encoding="utf-8") as f:
        f.write("[MainForm]\nWindowState=2\nFontName=Arial\nFontSize=%d\nFontStyle=%d\n"
                % (size, 1 if bold else 0))


def stop_program(d):
    app = d.session.app
    if app is None:
        return
    app.popen.terminate()
    d.wait(lambda: not app.alive(), "the program to end", program_may_end=True)
    d.session.app = None


def run(d, results, screen):
    for size, bold in SIZES:
        prefix = "%dpt%s" % (size, "-bold" if bold else "")
        log("== %s on %dx%d" % (prefix, screen[2], screen[3]))
        write_settings(d, size, bold)
        d.start_program()
        check_window(d, results, prefix + ".main", PROGRAM_TITLE, screen, scrolls_ok=True)
        check_focus_in_view(d, results, prefix + ".main", screen)

        d.key("ctrl+d")
        d.wait_window(TIMED_TITLE, "the timed-recording dialog")
        # Everything the two switches enable.
        d.key("space")
        d.wait(lambda: d.checked("check box", r"Automatisches Stoppen"), "the first switch on")
        d.key("alt+s")
        d.wait(lambda: d.checked("check box", r"Automatisches Speichern"), "the second switch")
        check_window(d, results, prefix + ".timed", r"^Aufnahmedauer w", screen)
        d.key("Escape")
        d.wait_window_gone(TIMED_TITLE, "the timed-recording dialog to close")

        d.wait(lambda: d.active_window_is(r"^Tonwiege V"), "the main window active again")
        open_font_dialog(d)
        d.wait_window(FONT_TITLE, "the font and colour dialog")
        check_window(d, results, prefix + ".font", FONT_TITLE, screen)
        d.key("Escape")
        d.wait_window_gone(FONT_TITLE, "the font and colour dialog to close")
        stop_program(d)


def open_font_dialog(d):
    """Ansicht > Schrifteinstellungen, by its keys; the menu is asked for
    again should the first Alt+A reach the window before it is ready."""
    for _ in range(3):
        d.key("alt+a")
        try:
            d.wait(lambda: menu_item_showing(d, r"^Schrifteinstellungen"),
                   "the menu \"Ansicht\"", timeout_s=20.0)
            break
        except TimeoutError:
            d.key("Escape")
    d.key("s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    width, height = (int(v) for v in os.environ.get("TW_DESKTOP_SCREEN", "1280x1024").split("x"))
    d = Desktop(args.program)
    results = Results()
    started = time.monotonic()
    try:
        d.start(tone=False)
        run(d, results, (0, 0, width, height))
    except (TimeoutError, SessionError) as e:
        results.failures.append("session")
        log("ERROR session: %s" % e)
    except Exception:
        results.failures.append("driver")
        log("ERROR driver: %s" % traceback.format_exc())
    finally:
        if results.failures:
            log(d.session.diagnostics())
        d.stop()
    log("layout checks on %dx%d: %d pass, %d fail (%.0f s)"
        % (width, height, results.passes, len(results.failures), time.monotonic() - started))
    return 1 if results.failures else 0


if __name__ == "__main__":
    sys.exit(main())
