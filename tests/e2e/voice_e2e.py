#!/usr/bin/env python3
"""End-to-end test of dictation in the real program, under openbox on an X display of the test's
own, with a private PulseAudio whose microphone is a pipe the test feeds with spoken audio, the
back-end stand-in answering the transcriptions, and a GTK window in front whose widgets are on an
accessibility bus of the test's own (the test runs under a session bus of its own).

  - Alt+V through XTest starts, the speech is fed, Alt+V stops, and exactly the stand-in's
    transcript of the whole recording is typed into the window's text view;
  - the same stopped by a real pointer click on "Stop & Transcribe", which gives the overlay the
    keyboard: the window is brought back before the text is typed;
  - with a button focused (no text field) a dictation note holds the transcript, escaped;
  - the microphone's source unloaded mid-recording shows "Microphone stopped responding", and Retry
    types the kept recording's transcript.

Every wait polls with a generous deadline: the page, the host, the sound server and the window
manager each follow a step a moment later, longer on a loaded machine. A round that types is tried
up to three times (see `in_rounds`).
"""

import base64
import contextlib
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from capture_combo_e2e import text_view_arguments  # noqa: E402
from floating_notes_e2e import notes_file, openbox, user_id  # noqa: E402
from host_e2e import check, run_e2e, webdriver  # noqa: E402
import host_e2e  # noqa: E402
from reply_writer_e2e import TextWindow  # noqa: E402
from sign_in_e2e import Backend  # noqa: E402
from zones_e2e import click_until, poll, sign_up, stand_in_program  # noqa: E402

RATE = 48000
CHANNELS = 2
BYTES_PER_SECOND = RATE * CHANNELS * 4
RECORDING = "return !!document.querySelector('#voice-orb-button [title=\"Stop & Transcribe\"]')"
STOPPED = "return !document.querySelector('#voice-orb-button [title=\"Stop & Transcribe\"]')"
IDLE = "return !document.getElementById('voice-orb-wrapper')"
BUBBLE = "const b = document.getElementById('voice-orb-transcript'); return b ? b.innerText : ''"
FIELD_FOCUSED = """
const done = arguments[arguments.length - 1];
window.__PIVRA_HOST__.invoke('check_text_field_focus').then((answer) => done(answer === true), () => done(false));
"""
STOP_BUTTON_CENTRE = """
const b = document.querySelector('#voice-orb-button [title="Stop & Transcribe"]');
if (!b) return null;
const r = b.getBoundingClientRect();
return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
"""


class SoundServer:
    """A PulseAudio of the test's own with one pipe source, "mic", as the default microphone."""

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        self.fifo = os.path.join(folder, "mic.fifo")
        run = os.path.join(folder, "run")
        os.mkdir(run, 0o700)
        script = os.path.join(folder, "server.pa")
        with open(script, "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={self.socket}\n"
                    "load-module module-null-sink sink_name=pivra_null\n")
        env = {"XDG_RUNTIME_DIR": run, "HOME": folder, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
             "--high-priority=no", "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "-F", script],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not poll(lambda: os.path.exists(self.socket) and self.pactl("info").returncode == 0, 20):
            raise RuntimeError("pulseaudio did not come up")
        self.module = None

    @property
    def address(self):
        return f"unix:{self.socket}"

    def pactl(self, *args):
        return subprocess.run(["pactl", "-s", self.address, *args], capture_output=True, text=True, timeout=20)

    def load_microphone(self):
        loaded = self.pactl("load-module", "module-pipe-source", "source_name=mic", f"file={self.fifo}",
                            "format=float32le", f"rate={RATE}", f"channels={CHANNELS}",
                            "source_properties=device.description=Test_Mic")
        if loaded.returncode != 0:
            raise RuntimeError(f"cannot load the pipe source: {loaded.stderr}")
        self.module = loaded.stdout.strip()
        self.pactl("set-default-source", "mic")

    def unload_microphone(self):
        self.pactl("unload-module", self.module)
        self.module = None

    def close(self):
        host_e2e.stop(self.process)


def spoken_audio(folder):
    """The fixture sentence, 48 kHz stereo float, with a second of silence on each side."""
    wav = os.path.join(folder, "speech.wav")
    raw = os.path.join(folder, "speech.raw")
    subprocess.run(["espeak-ng", "-w", wav, "Hello world. This is a dictation test."], check=True)
    subprocess.run(["sox", "-V1", wav, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", str(CHANNELS),
                    "-r", str(RATE), raw, "pad", "1", "1"], check=True)
    with open(raw, "rb") as f:
        return f.read()


def feed(fifo, audio, seconds=None, stuck=10):
    """Writes the audio into the microphone's pipe in real time, 10 ms at a time (under PIPE_BUF,
    so the server never reads part of a piece); stops after `seconds` when given. Answers False when
    the server stopped reading for `stuck` seconds: no recording takes from the source."""
    piece = BYTES_PER_SECOND // 100
    end = len(audio) if seconds is None else min(len(audio), int(seconds * BYTES_PER_SECOND) // piece * piece)
    fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    try:
        start = time.monotonic()
        for n, at in enumerate(range(0, end, piece)):
            delay = start + n * 0.01 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            while True:
                try:
                    os.write(fd, audio[at:at + piece])
                    break
                except BlockingIOError:
                    if not select.select([], [fd], [], stuck)[1]:
                        return False
        return True
    finally:
        os.close(fd)


def transcribed(backend):
    """The byte lengths of the recordings sent to "/transcribe", in order."""
    return [len(base64.b64decode(r["body"]["base64Audio"])) for r in backend.requests()
            if r["path"] == "/transcribe" and isinstance(r.get("body"), dict)]


def answer_transcriptions(backend, text):
    """The stand-in answers every transcription with `text`; None: with its own transcript."""
    backend.script([] if text is None else [{"path": "/transcribe", "reply": {"json": {"text": text}}}])


def transcript_of(length):
    return f"Stand-in transcript of {length} bytes."


def text_window(binary, env, widget="text"):
    """The GTK window in front, empty, with `widget` focused."""
    return TextWindow(binary, env, "", widget=widget)


def press_alt_v(display, driver, reached, seconds=40, patience=5):
    """Alt+V through XTest until `reached` holds: the program registers its shortcut a moment after
    the sign-in, and a press before then goes to the window in front. Each press gets `patience`
    seconds to show before the next."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        subprocess.run(["xdotool", "key", "alt+v"], env=display.env, timeout=20)
        if poll(lambda: driver.run(reached), patience):
            return True
    return False


def stop_with_alt_v(display, driver):
    # The shortcut is known by now: a second press that came before a late first had shown would
    # start a new recording.
    return press_alt_v(display, driver, STOPPED, seconds=60, patience=30)


def active_window_name(env):
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=env, timeout=20,
                          capture_output=True, text=True).stdout.strip()


def start_dictation(display, driver, window, field=True):
    check("the window in front is on the screen", poll(lambda: window.window() is not None, 20))
    window.activate()
    check("the window in front has the keyboard", poll(lambda: "ready" in window.lines, 20), window.lines)
    if field:
        # A program joins the accessibility bus a moment after its window shows; until then the
        # text-field test rightly finds no field, and the dictation is meant for a note.
        check("the program sees the window's text field", poll(lambda: driver.run_async(FIELD_FOCUSED), 30))
    # A loaded machine can take seconds to start a recording (the microphone opens first): a second
    # press before the first has shown would stop it again.
    return press_alt_v(display, driver, RECORDING, seconds=60, patience=15)


def page_text(driver):
    return driver.run("return document.body.innerText.slice(0, 300)")


def last_transcribed(backend, before):
    """The longest recording sent since `before` requests: the whole recording's."""
    lengths = transcribed(backend)[before:]
    return max(lengths) if lengths else None


def typed_or_where(driver, uid, backend, window, before, length=last_transcribed):
    """"typed" once the transcript of the recording is in the view, else where it went."""
    def typed():
        sent = length(backend, before)
        return sent is not None and window.text() == transcript_of(sent)

    if poll(typed, 40):
        return "typed"
    sent = length(backend, before)
    in_note = sent is not None and any(n.get("content") == transcript_of(sent) for n in notes_file(driver, uid))
    return {"view": window.text(), "sent": transcribed(backend)[before:], "in a note": in_note}


def in_rounds(attempt, rounds=3):
    """Runs `attempt`() until it answers "typed", at most `rounds` times; answers the outcomes.
    On a loaded machine the accessibility service can give up on a busy window and answer "no
    field" when the dictation starts and again when it ends; the text then goes, whole, to the
    dictation note. A fault that sends it anywhere else, or always there, fails every round."""
    outcomes = []
    for _ in range(rounds):
        outcomes.append(attempt())
        if outcomes[-1] == "typed":
            break
    return outcomes


def run_scenario(driver, pivra, display, sound, backend, recorder_binary, audio):
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "voice@example.com")
        uid = user_id(driver)

        def until_idle():
            poll(lambda: driver.run(IDLE), 30)

        def typing_round(stop):
            """A dictation into a new window that `stop`() ends: "typed", or what went wrong."""
            window = text_window(recorder_binary, display.env)
            try:
                if not start_dictation(display, driver, window):
                    return "no start: " + page_text(driver)
                before = len(transcribed(backend))
                if not feed(sound.fifo, audio):
                    return "the recording stopped taking audio: " + page_text(driver)
                failed = stop()
                return failed or typed_or_where(driver, uid, backend, window, before)
            finally:
                until_idle()
                window.close()

        # 1. Alt+V starts, the speech is fed, Alt+V stops: the transcript is typed into the view.
        def by_shortcut():
            poll(lambda: active_window_name(display.env) == "text recorder", 20)
            return None if stop_with_alt_v(display, driver) else "no stop by Alt+V"

        outcomes = in_rounds(lambda: typing_round(by_shortcut))
        check("Alt+V starts and stops a dictation, and exactly the stand-in's transcript of the recording is typed "
              "into the text view", outcomes[-1] == "typed", outcomes)
        check("the display goes once the text has been shown", poll(lambda: driver.run(IDLE), 30))

        # 2. Stopped by a real click on "Stop & Transcribe", which gives the overlay the keyboard:
        # the window dictated for is brought back before the text-field test.
        def by_click():
            centre = driver.run(STOP_BUTTON_CENTRE)
            # Each click gets long to show: one that came after a late first had stopped the
            # recording would land on the processing orb's cancel.
            stopped = centre and click_until(display, tuple(centre), lambda: not driver.run(RECORDING), 60,
                                             patience=15)
            return None if stopped else "no stop by the click"

        outcomes = in_rounds(lambda: typing_round(by_click))
        check("stopped with a pointer click on Stop & Transcribe, the window is brought back and the transcript "
              "typed into it", outcomes[-1] == "typed", outcomes)

        # 3. No text field in front: the text goes into a dictation note, escaped.
        answer_transcriptions(backend, "<b>bold</b> & more")
        window = text_window(recorder_binary, display.env, widget="button")
        try:
            check("a dictation with a button focused starts", start_dictation(display, driver, window, field=False))
            check("and takes the speech", feed(sound.fifo, audio), page_text(driver))
            check("and Alt+V stops it", stop_with_alt_v(display, driver))

            def noted():
                return any(n.get("content") == "&lt;b&gt;bold&lt;/b&gt; &amp; more" for n in notes_file(driver, uid))

            check("a dictation note holds the escaped transcript", poll(noted, 40),
                  [n.get("content") for n in notes_file(driver, uid)])
            check("and nothing was typed", not window.text(), window.text())
            until_idle()
        finally:
            window.close()
            answer_transcriptions(backend, None)

        # 4. The microphone goes away mid-recording; Retry types the kept recording's transcript.
        kept = []

        def first_sent(backend, before):
            lengths = transcribed(backend)[before:]
            return lengths[0] if lengths else None

        def by_retry():
            if sound.module is None:
                sound.load_microphone()
            window = text_window(recorder_binary, display.env)
            try:
                if not start_dictation(display, driver, window):
                    return "no start: " + page_text(driver)
                if not feed(sound.fifo, audio, seconds=2.5):
                    return "the recording stopped taking audio: " + page_text(driver)
                sound.unload_microphone()
                if not poll(lambda: "Microphone stopped responding" in driver.run(BUBBLE), 40):
                    return "no error shown: " + driver.run(BUBBLE)
                before = len(transcribed(backend))
                window.activate()
                poll(lambda: active_window_name(display.env) == "text recorder", 20)
                # The bubble offers the voice settings for this kind; the orb offers Retry.
                driver.run("document.querySelector('#voice-orb-button [title=\"Retry\"]').click()")
                outcome = typed_or_where(driver, uid, backend, window, before, length=first_sent)
                kept[:] = transcribed(backend)[before:]
                return outcome
            finally:
                until_idle()
                window.close()

        outcomes = in_rounds(by_retry)
        check("a microphone that stops responding shows so, and Retry types the kept recording's transcript",
              outcomes[-1] == "typed", outcomes)
        check("the kept recording holds the speech fed before the source went",
              bool(kept) and kept[0] > 2 * 16000 * 4, kept)
    finally:
        driver.stop()


def prerequisite():
    """What this test lacks beyond the display and the WebDriver, or None."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return "no session bus: run the test under dbus-run-session"
    for program in ("pulseaudio", "pactl", "espeak-ng", "sox", "openbox"):
        if not shutil.which(program):
            return f"{program} is missing"
    return None


@contextlib.contextmanager
def dictation_desktop(source, build_dir, text_view, session="dictation"):
    """The program built against the stand-ins under openbox, with a private PulseAudio whose
    microphone is fed by the test, on the test's session bus (run under dbus-run-session), where
    the accessibility registry starts for this display. Answers (driver, program, display, sound
    server, back end, text window binary, spoken audio)."""
    missing = prerequisite()
    if missing:
        raise RuntimeError(missing)
    bus = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    with tempfile.TemporaryDirectory() as folder:
        sound = SoundServer(folder)
        try:
            sound.load_microphone()
            audio = spoken_audio(folder)
            # The window in front must not be taken for this program's own: no "pivra" in its name.
            recorder = os.path.join(folder, "scratchpad")
            shutil.copy(text_view, recorder)
            with Backend(source, session) as backend, \
                    stand_in_program(source, build_dir, backend.page_env) as (pivra, display, env):
                env = dict(env, PULSE_SERVER=sound.address, DBUS_SESSION_BUS_ADDRESS=bus)
                display.env = env
                subprocess.run(["dbus-update-activation-environment", f"DISPLAY={env['DISPLAY']}"], env=env,
                               check=True, timeout=20)
                with openbox(env), webdriver(env) as driver:
                    yield driver, pivra, display, sound, backend, recorder, audio
        finally:
            sound.close()


def main():
    def run(args):
        with dictation_desktop(os.path.abspath(args.source), os.path.abspath(args.build_dir),
                               os.path.abspath(args.text_view)) as (driver, pivra, display, sound, backend,
                                                                     recorder, audio):
            run_scenario(driver, pivra, display, sound, backend, recorder, audio)

    return run_e2e("dictation end-to-end", text_view_arguments, run)


if __name__ == "__main__":
    sys.exit(main())
