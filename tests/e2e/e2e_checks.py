#!/usr/bin/python3
"""A user's whole session with the program, driven only by real key events.

Run through run-e2e-test.sh (CTest test tw_e2e_test, label "e2e"), which
provides the private desktop (Xvfb, openbox, D-Bus with the accessibility
bus), sound server and speech server.  The program is the installed one
where the build installs it, else the built one.

The session, one key after the other, each after the program has shown the
state the key leads to (read from its accessibility tree and its windows):
  1. record about 3 s (Strg+A, Strg+A), play it to its end (Strg+W);
  2. save it as WAV into a new file, typed into the save dialog (Strg+S),
     then the same recording as MP3 into a new file;
  3. record again and append it as MP3 to the file of that MP3 save, which
     the save dialog offers again, answering "Ja" to the append question;
  4. in the timed-recording dialog (Strg+D) set 5 seconds, automatic save
     into a new MP3 file chosen there, and closing after the save; record
     (Strg+A) and see the program close by itself.
Every file is then checked: WAV files with soxi, MP3 files decoded by
lame --decode and the result measured with soxi; lengths against the
recordings, and that they carry the recorded tone, not silence.
"""

import argparse
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_driver import (SAVE_TITLE, TIMED_TITLE, Desktop, SessionError,  # noqa: E402
                            log)
from orca_session import Failed, check  # noqa: E402

RECORD_SECONDS = 3
TIMED_SECONDS = 5
# How far a file's length may lie from what the recording's clock said: the
# time display counts whole seconds, the stop key comes after it has shown
# the awaited value, and an MP3 adds its encoder delay and last frame.
LENGTH_SLACK_S = 2.5
# Between the WAV and the MP3 of one recording: the encoder's delay and
# padding, a few frames of 26 ms.
MP3_SLACK_S = 0.25
TIMED_SLACK_S = 1.0


# -- the files -----------------------------------------------------------------

def soxi_seconds(path):
    r = subprocess.run(["soxi", "-D", path], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise Failed("soxi cannot read %s: %s" % (path, r.stderr.strip()))
    info = subprocess.run(["soxi", path], capture_output=True, text=True, timeout=60).stdout
    check(re.search(r"Sample Rate\s*:\s*44100", info) and re.search(r"Channels\s*:\s*2", info),
          "%s is 44.1 kHz stereo" % os.path.basename(path))
    return float(r.stdout.strip())


def peak_amplitude(path):
    r = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True, timeout=60)
    m = re.search(r"Maximum amplitude:\s*([0-9.]+)", r.stderr)
    if not m:
        raise Failed("sox cannot measure %s: %s" % (path, r.stderr.strip()))
    return float(m.group(1))


def check_wav(path, low_s, high_s):
    seconds = soxi_seconds(path)
    check(low_s <= seconds <= high_s,
          "%s lasts %.2f s (expected %.1f to %.1f s)"
          % (os.path.basename(path), seconds, low_s, high_s))
    check(peak_amplitude(path) > 0.1, "%s holds the tone, not silence" % os.path.basename(path))
    return seconds


def check_mp3(path, low_s, high_s, scratch):
    """Decodes with lame and measures the result; returns its length."""
    with open(path, "rb") as f:
        head = f.read(3)
    check(head == b"ID3" or (len(head) >= 2 and head[0] == 0xFF and head[1] & 0xE0 == 0xE0),
          "%s starts with an ID3 tag or an MPEG frame" % os.path.basename(path))
    log("      %s: %d bytes" % (os.path.basename(path), os.path.getsize(path)))
    decoded = os.path.join(scratch, os.path.basename(path) + ".decoded.wav")
    r = subprocess.run(["lame", "--quiet", "--decode", path, decoded],
                       capture_output=True, text=True, timeout=120)
    check(r.returncode == 0 and os.path.exists(decoded),
          "lame --decode reads %s (%s)" % (os.path.basename(path), r.stderr.strip() or "ok"))
    return check_wav(decoded, low_s, high_s)


# -- the session ---------------------------------------------------------------

def record(d, seconds):
    """Strg+A, a recording of `seconds` on the time display, Strg+A."""
    d.key("ctrl+a")
    d.wait(d.status_says("Aufnahme stoppen"), "the recording to run")
    # Until its next tick the time display may still show the length of
    # the recording before: the new one's time counts once it has started
    # from below `seconds`.
    counted = []

    def recorded_long_enough():
        shown = d.time_display_seconds() or 0
        if shown < seconds:
            counted.append(shown)
        return counted and shown >= seconds

    d.wait(recorded_long_enough, "a recording of %d s" % seconds)
    d.key("ctrl+a")
    d.wait(d.status_says("Wiedergabe starten"), "the recording to stop")


def open_save_dialog(d):
    d.key("ctrl+s")
    d.wait_window(SAVE_TITLE, "the save dialog")
    d.wait(d.focus_is("text"), "the focus on the save dialog's file name")


def save_new(d, path):
    """Saves into a file that does not exist yet, typing its full path."""
    check(not os.path.exists(path), "%s does not exist yet" % os.path.basename(path))
    open_save_dialog(d)
    d.type_into_focus(path)
    d.key("Return")
    d.wait_window_gone(SAVE_TITLE, "the save dialog to close")
    d.wait(lambda: os.path.exists(path), "%s to be saved" % path)


def run(d, scratch):
    work = d.workdir
    wav = os.path.join(work, "erste.wav")
    mp3 = os.path.join(work, "erste.mp3")
    timed = os.path.join(work, "zeit.mp3")

    log("== record %d s and play" % RECORD_SECONDS)
    d.start_program()
    record(d, RECORD_SECONDS)
    d.key("ctrl+w")
    d.wait(d.status_says("Wiedergabe stoppen"), "playback to run")
    d.wait(d.status_says("Wiedergabe starten"), "playback to end by itself")
    check(True, "the recording was recorded and played to its end")

    log("== save as WAV and as MP3 into new files")
    save_new(d, wav)
    first_s = check_wav(wav, RECORD_SECONDS - 0.5, RECORD_SECONDS + LENGTH_SLACK_S)
    save_new(d, mp3)
    mp3_first_s = check_mp3(mp3, first_s - MP3_SLACK_S, first_s + MP3_SLACK_S, scratch)
    # The WAV file stays as it was.
    check(abs(soxi_seconds(wav) - first_s) < 1e-6, "erste.wav is unchanged by the MP3 save")

    log("== record again and append as MP3 to erste.mp3")
    record(d, RECORD_SECONDS)
    before = os.stat(mp3)
    open_save_dialog(d)
    # The dialog offers the last save again: erste.mp3, as MP3.
    d.wait(lambda: d.tree.focused_text() == "erste.mp3",
           "the save dialog to offer erste.mp3 again")
    d.key("Return")
    d.wait(lambda: d.label_matching(r"existiert bereits") is not None, "the append question")
    question = d.label_matching(r"existiert bereits")
    check(mp3 in question and "angehängt" in question,
          "the append question names the file: %r" % question)
    check(d.focused()[:3:2] == ("push button", "Ja"), "the question offers \"Ja\" first")
    d.key("alt+j")
    d.wait_window_gone(SAVE_TITLE, "the save dialog to close")
    # The new file is moved over the old one in one step.
    d.wait(lambda: os.stat(mp3).st_ino != before.st_ino, "erste.mp3 to be replaced")
    appended_s = check_mp3(mp3, mp3_first_s + RECORD_SECONDS - 0.5,
                           mp3_first_s + RECORD_SECONDS + LENGTH_SLACK_S, scratch)
    log("      erste.mp3: %.2f s, then %.2f s after the append" % (mp3_first_s, appended_s))

    log("== a timed recording of %d s that saves and closes the program" % TIMED_SECONDS)
    d.key("ctrl+d")
    d.wait_window(TIMED_TITLE, "the timed-recording dialog")
    d.wait(d.focus_is("check box", r"Automatisches Stoppen"),
           "the focus on \"Automatisches Stoppen aktivieren\"")
    d.key("space")
    d.wait(lambda: d.checked("check box", r"Automatisches Stoppen"),
           "\"Automatisches Stoppen aktivieren\" checked")
    d.key("Tab")
    d.wait(d.focus_is("spin button"), "the focus on the duration")
    # End: the shortest duration, 1 s; then up, one second a key.
    d.key("End")
    d.wait(lambda: d.tree.focused_text() == "0:00:01", "the duration 0:00:01")
    d.key(*(["Up"] * (TIMED_SECONDS - 1)))
    d.wait(lambda: d.tree.focused_text() == "0:00:%02d" % TIMED_SECONDS,
           "the duration 0:00:%02d" % TIMED_SECONDS)
    d.key("alt+s")
    d.wait(lambda: d.checked("check box", r"Automatisches Speichern"),
           "\"Automatisches Speichern aktivieren\" checked")
    d.key("alt+w")
    d.wait_window(SAVE_TITLE, "the save dialog of the timed recording")
    d.wait(d.focus_is("text"), "the focus on the save dialog's file name")
    d.type_into_focus(timed)
    d.key("Return")
    d.wait_window_gone(SAVE_TITLE, "the save dialog to close")
    d.wait_window(TIMED_TITLE, "the timed-recording dialog back")
    d.wait(lambda: d.tree.focused_text() == timed, "the chosen file in the dialog")
    d.key("alt+p")
    d.wait(lambda: d.checked("check box", r"Programm nach dem Speichern"),
           "\"Programm nach dem Speichern schließen\" checked")
    d.key("alt+k")
    d.wait_window_gone(TIMED_TITLE, "the timed-recording dialog to close")
    d.wait(lambda: d.label_matching(r"AD: 0:00:%02d" % TIMED_SECONDS) is not None,
           "the status bar to show the set duration")
    check(not os.path.exists(timed), "nothing is saved before the timed recording")
    started = time.monotonic()
    d.key("ctrl+a")
    app = d.session.app
    d.wait(lambda: not app.alive(), "the program to close by itself",
           timeout_s=TIMED_SECONDS + 60, program_may_end=True)
    log("      the program closed %.1f s after the recording key" % (time.monotonic() - started))
    check(app.popen.returncode == 0, "the program ended normally (exit %s)"
          % app.popen.returncode)
    check(os.path.exists(timed), "the timed recording was saved before the program closed")
    check_mp3(timed, TIMED_SECONDS - TIMED_SLACK_S, TIMED_SECONDS + TIMED_SLACK_S, scratch)
    # The files saved earlier are untouched by the timed save.
    check(abs(soxi_seconds(wav) - first_s) < 1e-6, "erste.wav is still as saved")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    d = Desktop(args.program)
    started = time.monotonic()
    failed = None
    try:
        log("starting the private desktop")
        d.start()
        scratch = os.path.join(d.session.env["TMPDIR"], "decoded")
        os.makedirs(scratch, exist_ok=True)
        run(d, scratch)
    except (Failed, TimeoutError, SessionError) as e:
        failed = str(e)
        # The saved files and the sound server's log go with the session's
        # logs (kept with TW_ORCA_LOG_DIR).
        subprocess.run(["cp", "-r", d.workdir, d.session.logdir])
        pulse = os.path.dirname(os.path.dirname(d.session.env["PULSE_RUNTIME_PATH"]))
        subprocess.run(["cp", os.path.join(pulse, "pulse.log"), d.session.logdir])
    except Exception:
        failed = traceback.format_exc()
    finally:
        if failed:
            log("FAIL  %s" % failed)
            try:
                log("      active window: %r; the program's windows: %r"
                    % (d.session.active_window_name(),
                       [d.tree.name(w) for w in d.tree.windows()] if d.tree else None))
            except Exception:
                pass
            log(d.session.diagnostics())
        d.stop()
    log("end-to-end: %s (%.0f s)" % ("failed" if failed else "passed", time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
