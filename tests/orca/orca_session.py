"""A private desktop with the real Orca screen reader, for driving the
program with real key events and reading back what was spoken.

Runs inside scripts/test-speech-server.sh (which runs inside the private
PulseAudio of scripts/test-sound-server.sh): SPEECHD_ADDRESS names the
private speech-dispatcher and TW_SPEECH_LOG the file that receives every
spoken text, one line each, from Orca and from the program alike.

Every wait is for a condition (a line in the speech log, a window, a bus
name), with a generous limit; nothing here sleeps for a fixed time to let
something happen.
"""

import json
import os
import re
import signal
import subprocess
import time

# Limits for conditions that normally hold within a second; generous, since
# a loaded machine may be many times slower.
START_TIMEOUT_S = 60.0
SPEECH_TIMEOUT_S = 15.0
# The program's own texts are sent before its handler returns, but they wait
# in the speech server's queue behind Orca's texts of the same priority, and
# the output module runs a shell for each text: on a loaded machine the
# program's text has been seen 5 s after its key.  The same wait as Orca's.
PROGRAM_SPEECH_TIMEOUT_S = SPEECH_TIMEOUT_S
# After the awaited text of a step, speech that still follows within this
# time (measured from the last line heard) counts as part of the step: it is
# how a repetition or a late text of the program is caught.  It only ever
# lengthens a step, never lets one pass early.
SETTLE_S = 1.0
POLL_S = 0.02


class SessionError(Exception):
    """The private desktop could not be brought up."""


def log(message):
    print(message, flush=True)


class Failed(Exception):
    """A check of a desktop test that did not hold."""


def check(ok, what):
    if not ok:
        raise Failed(what)
    log("PASS  %s" % what)


def verbose():
    return bool(os.environ.get("TW_ORCA_VERBOSE"))


def wait_until(condition, timeout_s, what):
    """Polls `condition` until it returns something true; returns that."""
    deadline = time.monotonic() + timeout_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError("timed out after %.0f s waiting for %s" % (timeout_s, what))
        time.sleep(POLL_S)


class SpeechLog:
    """The lines the private speech-dispatcher has written so far."""

    def __init__(self, path):
        self.path = path
        self._lines = []
        self._times = []
        self._offset = 0
        self._partial = b""

    def _read(self):
        with open(self.path, "rb") as f:
            f.seek(self._offset)
            data = f.read()
        if not data:
            return
        self._offset += len(data)
        data = self._partial + data
        *complete, self._partial = data.split(b"\n")
        now = time.monotonic()
        for raw in complete:
            line = raw.decode("utf-8", "replace").strip()
            if line:
                self._lines.append(line)
                self._times.append(now)
                if verbose():
                    log("      [spoken] %s" % line)

    def mark(self):
        """A position: the lines spoken from now on come after it."""
        self._read()
        return Mark(len(self._lines), time.monotonic())

    def since(self, mark):
        self._read()
        return list(self._lines[mark.index:])

    def wait_for(self, pattern, mark, timeout_s=SPEECH_TIMEOUT_S):
        """Waits until a line after `mark` matches `pattern` (a regular
        expression, searched case-insensitively); returns how long after the
        mark that line was read."""
        rx = re.compile(pattern, re.IGNORECASE)

        def found():
            self._read()
            for i in range(mark.index, len(self._lines)):
                if rx.search(self._lines[i]):
                    return max(self._times[i] - mark.time, 1e-6)
            return None

        return wait_until(found, timeout_s, "speech matching %r" % pattern)

    def settle(self, mark, settle_s=SETTLE_S, timeout_s=SPEECH_TIMEOUT_S):
        """Waits until nothing new has been spoken for `settle_s` (counted
        from the last line after `mark`, else from the mark); returns the
        lines after `mark`."""
        deadline = time.monotonic() + timeout_s
        while True:
            self._read()
            last = self._times[-1] if len(self._times) > mark.index else mark.time
            now = time.monotonic()
            if now - last >= settle_s or now > deadline:
                return self.since(mark)
            time.sleep(POLL_S)


class Mark:
    def __init__(self, index, when):
        self.index = index
        self.time = when


class Process:
    """A child in its own process group, stopped with its whole group."""

    def __init__(self, name, argv, env, logdir, pass_fds=(), cwd=None):
        self.name = name
        self.logfile = os.path.join(logdir, name + ".log")
        out = open(self.logfile, "ab")
        try:
            self.popen = subprocess.Popen(
                argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                pass_fds=pass_fds, cwd=cwd, start_new_session=True)
        finally:
            out.close()

    def alive(self):
        return self.popen.poll() is None

    def signal_group(self, sig):
        try:
            os.killpg(self.popen.pid, sig)
        except ProcessLookupError:
            pass

    def tail(self, lines=30):
        try:
            with open(self.logfile, "r", errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""


# Orca's own settings: German from the locale, speech through
# speech-dispatcher, no braille, no sounds, no tutorial or key echo, so the
# speech log holds what the user needs to hear.
ORCA_GENERAL_SETTINGS = {
    "speechServerFactory": "speechdispatcherfactory",
    "enableSpeech": True,
    "enableBraille": False,
    "enableBrailleMonitor": False,
    "enableSound": False,
    "enableTutorialMessages": False,
    "enableKeyEcho": False,
    "enableEchoByCharacter": False,
    "enableEchoByWord": False,
    "enableEchoBySentence": False,
    "enableMnemonicSpeaking": False,
    "enablePositionSpeaking": False,
    "presentToolTips": False,
    "enableMouseReview": False,
    "speakProgressBarUpdates": False,
    "verbalizePunctuationStyle": 1,  # Orca's default: most punctuation
    "startingProfile": ["Default", "default"],
    "activeProfile": ["Default", "default"],
    "profile": ["Default", "default"],
}
# Every one of Orca's voices speaks German (Orca would otherwise take the
# speech server's default language for the voices it has no language for).
_GERMAN = {"family": {"name": "MALE1", "lang": "de", "dialect": "", "variant": None}}
ORCA_GENERAL_SETTINGS["voices"] = {
    "default": dict(_GERMAN),
    "uppercase": dict(_GERMAN, **{"average-pitch": 7.0}),
    "hyperlink": dict(_GERMAN),
    "system": dict(_GERMAN),
}


class Session:
    """Xvfb, D-Bus with the accessibility bus, openbox, Orca and the program."""

    def __init__(self, program):
        self.program = program
        self.base = os.environ["TW_ORCA_BASE"]
        self.logdir = os.path.join(self.base, "logs")
        os.makedirs(self.logdir, exist_ok=True)
        self.speech = SpeechLog(os.environ["TW_SPEECH_LOG"])
        self.procs = []
        self.app = None
        self.env = dict(os.environ)

    # -- start and stop ---------------------------------------------------

    def _start(self, name, argv, pass_fds=(), env=None, cwd=None):
        proc = Process(name, argv, env or self.env, self.logdir, pass_fds, cwd)
        self.procs.append(proc)
        return proc

    def _check_alive(self, proc):
        if not proc.alive():
            raise SessionError("%s ended early (exit %s):\n%s"
                               % (proc.name, proc.popen.returncode, proc.tail()))

    def start(self, with_orca=True):
        """Brings the desktop up; without Orca for tests that read the
        accessibility tree themselves."""
        home = self.env["HOME"]
        for sub in (".local/share", ".cache", ".config"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        locpath = self.env.pop("TW_ORCA_LOCPATH", "")
        if locpath:
            self.env["LOCPATH"] = locpath
        self.env.update({
            "LANG": "de_DE.UTF-8",
            "LANGUAGE": "de_DE:de",
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            # GSettings values stay in memory: nothing is written anywhere.
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "0",
        })
        self.env.pop("LC_ALL", None)
        # Orca's role names ("Druckknopf") come from the C library's locale.
        probe = subprocess.run(
            ["/usr/bin/python3", "-c", "import locale; locale.setlocale(locale.LC_ALL, '')"],
            env=self.env, capture_output=True, text=True)
        if probe.returncode != 0:
            raise SessionError("the German locale is not usable (LOCPATH=%r): %s"
                               % (locpath, probe.stderr.strip()))
        self._start_x()
        self._start_dbus()
        self._start_a11y_bus()
        self._start_openbox()
        if with_orca:
            self._start_orca()

    def _start_x(self):
        cookie = subprocess.run(["mcookie"], check=True, capture_output=True,
                                text=True).stdout.strip()
        server_auth = os.path.join(self.base, "xserver.auth")
        client_auth = os.path.join(self.base, "xclient.auth")
        # The server takes every cookie of its file, whatever display it names.
        open(server_auth, "w").close()
        open(client_auth, "w").close()
        subprocess.run(["xauth", "-q", "-f", server_auth, "add", ":0", ".", cookie], check=True)
        read_fd, write_fd = os.pipe()
        try:
            # No auto-repeat (-r): on a loaded machine a key's release can
            # come late enough for the server to repeat the key, and typed
            # text then holds a letter twice.
            xvfb = self._start("xvfb", [
                "Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                "%sx24" % os.environ.get("TW_DESKTOP_SCREEN", "1280x1024"),
                "-nolisten", "tcp", "-auth", server_auth, "-noreset", "-r"],
                pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd, "r") as r:
            number = r.readline().strip()
        if not number.isdigit():
            raise SessionError("Xvfb did not start:\n%s" % xvfb.tail())
        display = ":" + number
        subprocess.run(["xauth", "-q", "-f", client_auth, "add", display, ".", cookie],
                       check=True)
        self.env["DISPLAY"] = display
        self.env["XAUTHORITY"] = client_auth
        log("  Xvfb on %s" % display)

    def _start_dbus(self):
        address = "unix:path=" + os.path.join(self.base, "session-bus")
        read_fd, write_fd = os.pipe()
        try:
            bus = self._start("dbus-session", [
                "dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                "--address=" + address, "--print-address=%d" % write_fd], pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd, "r") as r:
            printed = r.readline().strip()
        if not printed:
            raise SessionError("dbus-daemon did not start:\n%s" % bus.tail())
        self.env["DBUS_SESSION_BUS_ADDRESS"] = printed

    def _dbus_call(self, dest, path, method, *args):
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=" + dest, path, method, *args],
            env=self.env, capture_output=True, text=True, timeout=30)

    def _start_a11y_bus(self):
        # Asking for the accessibility bus starts its launcher (a service of
        # the session bus, so it is stopped with it), which starts the
        # accessibility bus and publishes it on the X display.
        def answered():
            reply = self._dbus_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
            return reply.returncode == 0 and "unix:" in reply.stdout

        wait_until(answered, START_TIMEOUT_S, "the accessibility bus")

    def _start_openbox(self):
        ready = os.path.join(self.base, "openbox-ready")
        # openbox runs the start-up command once it manages the screen.
        wm = self._start("openbox", [
            "openbox", "--sm-disable", "--startup", "touch " + ready])

        def up():
            self._check_alive(wm)
            return os.path.exists(ready)

        wait_until(up, START_TIMEOUT_S, "openbox")

    def _start_orca(self):
        prefs = os.path.join(self.env["XDG_DATA_HOME"], "orca")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({
                "general": ORCA_GENERAL_SETTINGS,
                "profiles": {"default": dict(ORCA_GENERAL_SETTINGS)},
                "pronunciations": {},
                "keybindings": {},
            }, f, indent=2)
        mark = self.speech.mark()
        argv = ["orca", "-u", prefs]
        if verbose():
            argv += ["--debug-file", os.path.join(self.logdir, "orca-debug.out")]
        orca = self._start("orca", argv)

        def ready():
            self._check_alive(orca)
            return any(re.search(r"Bildschirmleser an", l) for l in self.speech.since(mark))

        try:
            wait_until(ready, START_TIMEOUT_S, 'Orca\'s "Bildschirmleser an"')
        except TimeoutError:
            raise SessionError("Orca did not come up; said: %r\n%s"
                               % (self.speech.since(mark), orca.tail()))

    def start_program(self):
        env = dict(self.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
        })
        workdir = os.path.join(self.env["HOME"], "work")
        os.makedirs(workdir, exist_ok=True)
        self.app = self._start("tonwiege", [self.program], env=env, cwd=workdir)
        return self.app

    def window_id(self, name_regex, timeout_s=START_TIMEOUT_S):
        """Waits until a visible window whose title matches is mapped."""

        def found():
            if self.app is not None:
                self._check_alive(self.app)
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                               env=self.env, capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[0] if ids else None

        return wait_until(found, timeout_s, "a window named %r" % name_regex)

    def active_window_name(self):
        r = subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                           env=self.env, capture_output=True, text=True)
        return r.stdout.strip()

    def stop(self):
        """Stops every process group at once: a short grace for a clean end,
        then SIGKILL (the groups also hold what the buses started)."""
        for proc in self.procs:
            proc.signal_group(signal.SIGTERM)
        deadline = time.monotonic() + 3.0
        for proc in self.procs:
            try:
                proc.popen.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
        for proc in self.procs:
            proc.signal_group(signal.SIGKILL)
            try:
                proc.popen.wait(timeout=5.0)
            except subprocess.TimeoutExpired:
                pass
        self.procs = []

    def diagnostics(self):
        out = []
        for proc in self.procs:
            tail = proc.tail(15)
            if tail:
                out.append("--- %s (last lines) ---\n%s" % (proc.name, tail))
        return "\n".join(out)

    # -- input ------------------------------------------------------------

    def key(self, *keys):
        """Sends real key events (XTEST) to the focused window."""
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], env=self.env, check=True,
                       timeout=30)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.env, check=True,
                       timeout=60)


class A11yTree:
    """Reads the program's accessibility tree (the same one Orca reads),
    for the conditions a step waits for: who has the focus, what the status
    bar says, which device a list shows.  Only reads; raises no events.

    The shape of a window (which objects, their roles) is kept between
    readings and read anew when a window changes or a reading fails; names
    and states are always asked from the program."""

    @staticmethod
    def role(obj):
        """The object's role as a fixed name made from its role constant
        (its value's nick: "push button").  The names at-spi2-core reports
        for roles differ between releases (Debian 13 says "button" where
        Debian 12 says "push button"), and so does that one nick."""
        nick = obj.get_role().value_nick.replace("-", " ")
        # at-spi2-core 2.56 renamed the push button's constant (BUTTON, nick
        # "button"), keeping its value.
        return "push button" if nick == "button" else nick

    @staticmethod
    def text_of(obj):
        """The whole text of an object with a text (an entry's contents).
        Through the Text interface's own function: at-spi2-core 2.56 made
        Accessible.get_text() the getter of that interface, so the object's
        get_text(start, end) of older releases is gone."""
        from gi.repository import Atspi
        return Atspi.Text.get_text(obj, 0, Atspi.Text.get_character_count(obj))

    # Roles that can hold the focus in this program and its dialogs.
    FOCUS_ROLES = {"push button", "combo box", "slider", "check box", "label", "text",
                   "list item", "list", "table", "tree", "tree table", "table cell",
                   "spin button", "radio button", "toggle button", "menu item",
                   "page tab", "scroll bar", "dialog", "frame", "alert", "filler"}

    def __init__(self, env, app_name):
        # The bindings find the accessibility bus through these.
        for key in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[key] = env[key]
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.Atspi = Atspi
        Atspi.init()
        self.app_name = app_name
        self._app = None
        self._shapes = {}  # window -> [(role, obj)]

    def app(self):
        if self._app is not None:
            try:
                self._app.get_name()
                return self._app
            except Exception:
                self._app = None
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            try:
                if child is not None and child.get_name() == self.app_name:
                    # Always ask the program: a cached value may be stale.
                    child.set_cache_mask(self.Atspi.Cache.NONE)
                    self._app = child
                    return child
            except Exception:
                continue
        return None

    def windows(self, active_only=False):
        app = self.app()
        if app is None:
            return []
        try:
            found = [app.get_child_at_index(i) for i in range(app.get_child_count())]
        except Exception:
            return []
        found = [w for w in found if w is not None]
        if active_only:
            active = [w for w in found if self.has_state(w, self.Atspi.StateType.ACTIVE)]
            return active or found
        return found

    def _shape(self, window, fresh=False):
        """(role, object) of every object of a window, depth first; the
        menus and long lists (a file dialog's files) are left out."""
        if not fresh and window in self._shapes:
            return self._shapes[window]
        out = []

        def walk(obj, depth):
            if obj is None or depth > 30:
                return
            try:
                role = self.role(obj)
                count = obj.get_child_count()
            except Exception:
                return
            out.append((role, obj))
            if role == "menu bar" or count > 40:
                return
            for i in range(count):
                try:
                    walk(obj.get_child_at_index(i), depth + 1)
                except Exception:
                    pass

        walk(window, 0)
        self._shapes[window] = out
        return out

    def objects(self, active_window_only=False, fresh=False):
        """(role, object) of the objects of the (active) windows."""
        out = []
        for window in self.windows(active_window_only):
            out.extend(self._shape(window, fresh))
        return out

    def name(self, obj):
        try:
            return obj.get_name() or ""
        except Exception:
            return ""

    def has_state(self, obj, state):
        try:
            return obj.get_state_set().contains(state)
        except Exception:
            return False

    def _focused(self):
        """The focused object as (role, index among its role, object)."""
        for fresh in (False, True):
            per_role = {}
            for role, obj in self.objects(active_window_only=True, fresh=fresh):
                index = per_role.get(role, 0)
                per_role[role] = index + 1
                if role in self.FOCUS_ROLES and \
                        self.has_state(obj, self.Atspi.StateType.FOCUSED) and \
                        self._ancestors_show(obj):
                    return role, index, obj
        return None

    def _ancestors_show(self, obj):
        """Whether every ancestor of `obj` up to its window is showing: Qt
        marks a list's current item focused even while the list is hidden
        (the list of a closed drop-down list, once it has been open)."""
        try:
            parent = obj.get_parent()
            for _ in range(30):
                if parent is None or self.role(parent) == "application":
                    return True
                if not self.has_state(parent, self.Atspi.StateType.SHOWING):
                    return False
                parent = parent.get_parent()
        except Exception:
            return False
        return True

    def focused(self):
        """The focused object as (role, index among its role, name), or None."""
        found = self._focused()
        return None if found is None else (found[0], found[1], self.name(found[2]))

    def focused_text(self):
        """The text of the focused object (an entry field's contents)."""
        found = self._focused()
        try:
            return self.text_of(found[2]) if found is not None else None
        except Exception:
            return None

    def nth(self, role, index):
        """The index-th object of this role (all windows), or None."""
        found = [obj for r, obj in self.objects() if r == role]
        return found[index] if index < len(found) else None

    def labels(self):
        """The texts of all labels of all windows."""
        return [self.name(obj) for role, obj in self.objects() if role == "label"]

    # The time display: a read-only text of this name whose text is the time.
    TIME_DISPLAY = ("text", "Zeitanzeige")

    def time_display_text(self):
        """What the time display shows, or None."""
        for role, obj in self.objects():
            if (role, self.name(obj)) == self.TIME_DISPLAY:
                try:
                    return self.text_of(obj)
                except Exception:
                    return None
        return None
