#!/usr/bin/python3
"""The program as a native Wayland client, on a headless sway with real key
events (wtype), pictures (grim) and its accessibility tree.

Run through run-wayland-test.sh (CTest test tw_wayland_test, label
"wayland"), which provides the private session's user, sound and speech
servers (tests/support/private-desktop.sh); this script brings up D-Bus
with the accessibility bus and sway itself.

Keys: each wtype run brings a virtual keyboard of its own and takes it
away when it ends.  On a seat with no other keyboard (a headless compositor
has none) the seat's keyboard comes and goes with it, and a client binds
the new keyboard only after the compositor has announced it, by which time
wtype's keys have gone to nobody: the key is lost, at random.  A desktop
always has a keyboard, so the session gets one for its whole life: a wtype
that only waits.  Then every key arrives, and a key that does nothing is
the program's fault.

The steps, each waiting for what the user would see:
  1. the window comes up natively (xdg_shell), focused, with the devices
     listed and "Aufnahme" enabled, reachable over AT-SPI; its application
     id is the desktop entry's name (--app-id);
  2. Strg+A records (the temporary WAV grows), Strg+A stops (it stops);
     Strg+D opens the timed-recording dialog, Escape closes it;
  3. a second start, with the first window on another workspace, brings
     it back to the front (its activation token through the command
     channel) and leaves one process;
  4. with swaybar as the notification area's host, Strg+F4 hides the
     window behind an icon with the state in its tooltip, and the icon's
     click brings the window back to the front;
  and grim takes a picture of the whole screen with the window on it (at
  step 1).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orca_session import (A11yTree, Failed, Session, SessionError, check, log,  # noqa: E402
                          wait_until, START_TIMEOUT_S)

PROGRAM_TITLE = "Tonwiege V1.21"
TIMEOUT_S = 60.0
SWAY_CONFIG = """
output HEADLESS-1 resolution 1280x1024
# The program is a native client; no X server is wanted.
xwayland disable
default_border none
# A second start hands its token on: the compositor honours it by focusing.
focus_on_window_activation focus
# swaybar is the notification area's host (status-notifier items on D-Bus).
bar {
    status_command true
    tray_output *
}
"""


class WaylandSession(Session):
    """D-Bus with the accessibility bus, sway, a keyboard, the program."""

    def start(self, with_orca=False):
        home = self.env["HOME"]
        for sub in (".local/share", ".cache", ".config"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        locpath = self.env.pop("TW_ORCA_LOCPATH", "")
        if locpath:
            self.env["LOCPATH"] = locpath
        self.env.update({"LANG": "de_DE.UTF-8", "LANGUAGE": "de_DE:de",
                         "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                         "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                         "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "0"})
        for key in ("DISPLAY", "XAUTHORITY", "LC_ALL", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self._start_dbus()
        self._start_a11y_bus()
        self._start_sway()
        self._start_keyboard()

    def _start_sway(self):
        runtime = self.env["XDG_RUNTIME_DIR"]
        config = os.path.join(self.base, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        before = set(os.listdir(runtime))
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman")
        sway = self._start("sway", ["sway", "-c", config], env=env)

        def sockets():
            self._check_alive(sway)
            new = set(os.listdir(runtime)) - before
            display = [n for n in new if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in new if n.startswith("sway-ipc.")]
            return (display[0], ipc[0]) if display and ipc else None

        display, ipc = wait_until(sockets, START_TIMEOUT_S, "sway's sockets")
        # Absolute: the sound server's script gives every child its own
        # runtime folder.
        self.env["WAYLAND_DISPLAY"] = os.path.join(runtime, display)
        self.env["SWAYSOCK"] = os.path.join(runtime, ipc)
        wait_until(lambda: self.swaymsg("get_outputs") is not None, START_TIMEOUT_S,
                   "sway to answer")
        log("  sway on %s" % display)

    def _start_keyboard(self):
        keyboard = self._start("keyboard", ["wtype", "-s", "86400000"])

        def present():
            self._check_alive(keyboard)
            inputs = self.swaymsg("get_inputs") or []
            return any(i.get("type") == "keyboard" for i in inputs)

        wait_until(present, START_TIMEOUT_S, "the session's keyboard")

    def swaymsg(self, kind, *command):
        argv = ["swaymsg", "-r", "-t", kind] + list(command)
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            return None
        try:
            return json.loads(r.stdout)
        except ValueError:
            return None

    def _dbus(self, *args):
        r = subprocess.run(["dbus-send", "--session", "--print-reply"] + list(args),
                           env=self.env, capture_output=True, text=True, timeout=30)
        return r.stdout if r.returncode == 0 else ""

    def tray_host(self):
        out = self._dbus("--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties.Get",
                         "string:org.kde.StatusNotifierWatcher",
                         "string:IsStatusNotifierHostRegistered")
        return "boolean true" in out

    def tray_items(self):
        """The status-notifier items swaybar hosts ("service/path")."""
        out = self._dbus("--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties.Get",
                         "string:org.kde.StatusNotifierWatcher",
                         "string:RegisteredStatusNotifierItems")
        return re.findall(r'string "([^"]+)"', out)

    def _item(self, item):
        service, _, path = item.partition("/")
        return service, "/" + (path or "StatusNotifierItem")

    def tray_tooltip(self, item):
        service, path = self._item(item)
        out = self._dbus("--dest=" + service, path, "org.freedesktop.DBus.Properties.Get",
                         "string:org.kde.StatusNotifierItem", "string:ToolTip")
        return " ".join(re.findall(r'string "([^"]*)"', out))

    def tray_activate(self, item):
        service, path = self._item(item)
        self._dbus("--dest=" + service, path, "org.kde.StatusNotifierItem.Activate",
                   "int32:0", "int32:0")

    def program_env(self):
        return dict(self.env, QT_QPA_PLATFORM="wayland",
                    QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")

    def start_program(self):
        workdir = os.path.join(self.env["HOME"], "work")
        os.makedirs(workdir, exist_ok=True)
        self.app = self._start("tonwiege", [self.program], env=self.program_env(), cwd=workdir)
        return self.app

    def views(self):
        """Every window sway shows, with its workspace."""
        found = []

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(dict(node, workspace=workspace))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)

        tree = self.swaymsg("get_tree")
        if tree:
            walk(tree, None)
        return found

    def view(self, name):
        return next((v for v in self.views() if v.get("name") == name), None)

    def focused_view(self):
        return next((v for v in self.views() if v.get("focused")), None)

    def key(self, *keys):
        """One key, with modifiers: "ctrl+a", "Escape"."""
        for key in keys:
            parts = key.split("+")
            argv = ["wtype"]
            for mod in parts[:-1]:
                argv += ["-M", mod]
            last = parts[-1]
            argv += ["-k", last] if len(last) > 1 else [last]
            for mod in reversed(parts[:-1]):
                argv += ["-m", mod]
            subprocess.run(argv, env=self.env, check=True, timeout=30)


def temp_wav(env):
    config = env.get("XDG_CONFIG_HOME") or os.path.join(env["HOME"], ".config")
    return os.path.join(config, "Tonwiege", "bass.wav.tmp")


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def run_checks(session, tree, app_id=None):
    wait = lambda cond, what: wait_until(cond, TIMEOUT_S, what)  # noqa: E731

    # 1. Native, focused, ready.
    view = wait(lambda: (session.view(PROGRAM_TITLE) or {}).get("focused") and
                session.view(PROGRAM_TITLE), "the focused main window")
    check(view.get("shell") == "xdg_shell", "the window is a native Wayland window (%s)"
          % view.get("shell"))
    # A desktop finds the window's menu entry and icon by its application id.
    if app_id:
        check(view.get("app_id") == app_id, "the window's application id %r is the desktop "
              "entry's name %r" % (view.get("app_id"), app_id))

    def record_button():
        for role, obj in tree.objects(fresh=True):
            if role == "push button" and tree.name(obj) == "Aufnahme":
                return obj
        return None

    button = wait(record_button, '"Aufnahme" over AT-SPI')
    check(tree.has_state(button, tree.Atspi.StateType.ENABLED), '"Aufnahme" is enabled')
    combos = [tree.name(o) for r, o in tree.objects() if r == "combo box"]
    check(len(combos) >= 2, "both device lists are there: %r" % combos)

    # A picture of the screen with the window drawn.  (Taken here: sway 1.7
    # focuses a window on another workspace for its activation without
    # drawing the workspace again until its next change of layout.)
    picture = os.path.join(session.base, "screen.png")

    def drawn():
        subprocess.run(["grim", picture], env=session.env, check=True, timeout=60)
        info = subprocess.run(["identify", "-format", "%w %h %k", picture],
                              capture_output=True, text=True, timeout=60).stdout.split()
        return info if len(info) == 3 and int(info[2]) > 16 else None

    info = wait(drawn, "grim's picture to show the window")
    check(info[:2] == ["1280", "1024"], "grim's picture is the whole screen (%r)" % info)

    # 2. Keys.
    wav = temp_wav(session.env)
    session.key("ctrl+a")
    wait(lambda: size_of(wav) > 44 * 1000, "Strg+A to record (the WAV to grow)")
    log("PASS  Strg+A records")
    session.key("ctrl+a")

    # Stopped: the status bar offers to play the recording, and the WAV no
    # longer grows.
    offers_play = lambda: any("Wiedergabe starten" in t for t in tree.labels())  # noqa: E731
    wait(offers_play, 'the status bar to offer "Wiedergabe starten"')
    size = size_of(wav)
    wait(lambda: offers_play() and size_of(wav) == size, "the WAV to stay as it is")
    log("PASS  Strg+A stops")

    session.key("ctrl+d")
    wait(lambda: (session.focused_view() or {}).get("name", "").startswith("Aufnahmedauer"),
         "Strg+D to open the timed-recording dialog")
    log("PASS  Strg+D opens the timed-recording dialog")
    session.key("Escape")
    wait(lambda: session.view(PROGRAM_TITLE) and
         not any(v.get("name", "").startswith("Aufnahmedauer") for v in session.views()),
         "Escape to close the dialog")
    wait(lambda: (session.focused_view() or {}).get("name") == PROGRAM_TITLE,
         "the main window to have the focus again")
    log("PASS  Escape closes the dialog")

    # 3. A second start brings the window back from another workspace.
    session.swaymsg("command", "workspace", "2")
    wait(lambda: not (session.view(PROGRAM_TITLE) or {}).get("focused"),
         "the window to lose the focus to another workspace")
    second = subprocess.run([session.program], env=session.program_env(), capture_output=True,
                            text=True, timeout=120)
    check(second.returncode == 0, "the second start ends with 0 (%r)" % second.stderr[-300:])
    wait(lambda: (session.view(PROGRAM_TITLE) or {}).get("focused"),
         "the second start to bring the window to the front")
    log("PASS  a second start brings the window to the front")
    check(len([v for v in session.views() if v.get("name") == PROGRAM_TITLE]) == 1,
          "one main window")
    check(session.app.alive(), "the first instance still runs")

    # 4. The notification area, with swaybar as its host: Strg+F4 hides the
    # window behind an icon whose tooltip tells the state; the host's click
    # (the item's Activate) brings it back to the front.
    wait(session.tray_host, "swaybar to host a notification area")
    session.key("ctrl+F4")
    wait(lambda: session.view(PROGRAM_TITLE) is None, "Strg+F4 to hide the window")
    item = wait(lambda: (session.tray_items() or [None])[0], "the program's icon")
    tooltip = session.tray_tooltip(item)
    check("Tonwiege V1.21 - Bereit [" in tooltip, "the icon's tooltip tells the state (%r)"
          % tooltip)
    session.tray_activate(item)
    wait(lambda: (session.view(PROGRAM_TITLE) or {}).get("focused"),
         "the icon's click to bring the window back to the front")
    log("PASS  the icon brings the window back")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--app-id", help="the desktop entry's name without .desktop")
    args = parser.parse_args()
    session = WaylandSession(args.program)
    try:
        session.start()
        session.start_program()
        env = dict(session.env, DISPLAY="", XAUTHORITY="")
        tree = A11yTree(env, "Tonwiege")
        run_checks(session, tree, args.app_id)
        log("all Wayland checks passed")
        return 0
    except (Failed, SessionError, TimeoutError, subprocess.SubprocessError) as e:
        log("FAIL  %s" % e)
        traceback.print_exc()
        log(session.diagnostics())
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
