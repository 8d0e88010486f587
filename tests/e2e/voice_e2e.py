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
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from floating_notes_e2e import notes_file, start_openbox, user_id  # noqa: E402
from host_e2e import check, free_port, run_e2e, stand_in_arguments, webdriver  # noqa: E402
import host_e2e  # noqa: E402
from zones_e2e import click_until, poll, sign_up, stand_in_program  # noqa: E402

RATE = 48000
CHANNELS = 2
BYTES_PER_SECOND = RATE * CHANNELS * 4
RECORDING = "return !!document.querySelector('#voice-orb-button [title=\"Stop & Transcribe\"]')"
STOPPED = "return !document.querySelector('#voice-orb-button [title=\"Stop & Transcribe\"]')"
IDLE = "return !document.getElementById('voice-orb-wrapper')"
BUBBLE = "const b = document.getElementById('voice-orb-transcript'); return b ? b.innerText : ''"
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


def feed(fifo, audio, seconds=None):
    """Writes the audio into the microphone's pipe in real time, 10 ms at a time (under PIPE_BUF,
    so the server never reads part of a piece); stops after `seconds` when given."""
    piece = BYTES_PER_SECOND // 100
    end = len(audio) if seconds is None else min(len(audio), int(seconds * BYTES_PER_SECOND) // piece * piece)
    fd = os.open(fifo, os.O_WRONLY)
    try:
        start = time.monotonic()
        for n, at in enumerate(range(0, end, piece)):
            delay = start + n * 0.01 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            os.write(fd, audio[at:at + piece])
    finally:
        os.close(fd)


class BackEnd:
    """The back-end stand-in on a port of its own; its request log tells what was transcribed."""

    def __init__(self, source):
        self.port = free_port()
        self.process = subprocess.Popen(["node", os.path.join(source, "web/stand-ins/serve-backend.mjs"),
                                         str(self.port)], cwd=os.path.join(source, "web"),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.process.stdout.readline()
        if "listening" not in line:
            self.process.kill()
            raise RuntimeError(f"the back-end stand-in did not start: {line!r}")
        self.url = f"http://127.0.0.1:{self.port}"

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=20) as r:
            return json.loads(r.read() or b"null")

    def transcribed(self):
        """The byte lengths of the recordings sent to "/transcribe", in order."""
        requests = self._call("GET", "/__stand-in/default/requests")
        return [len(base64.b64decode(r["body"]["base64Audio"])) for r in requests
                if r["path"] == "/transcribe" and isinstance(r.get("body"), dict)]

    def answer_transcriptions(self, text):
        self._call("PUT", "/__stand-in/default/script",
                   [] if text is None else [{"path": "/transcribe", "reply": {"json": {"text": text}}}])

    def close(self):
        host_e2e.stop(self.process)


def transcript_of(length):
    return f"Stand-in transcript of {length} bytes."


class TextWindow:
    """The GTK window in front: a text view that reports its text, or a focused button; the
    recorder's own arguments after the widget to focus (a text to select) are passed on."""

    def __init__(self, binary, env, focus="text", *text):
        self.env = env
        self.process = subprocess.Popen([binary, focus, *text], env=env, stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def focus(self):
        subprocess.run(["xdotool", "search", "--sync", "--name", "^text recorder$", "windowactivate", "--sync"],
                       env=self.env, timeout=20, capture_output=True)

    def text(self):
        texts = [line for line in self.lines if line.startswith("text ")]
        return json.loads(texts[-1][5:]) if texts else ""

    def close(self):
        self.process.kill()
        self.process.wait()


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


def start_dictation(display, driver, window):
    window.focus()
    check("the window in front has the keyboard", poll(lambda: "ready" in window.lines, 20), window.lines)
    # A loaded machine can take seconds to start a recording (the microphone opens first): a second
    # press before the first has shown would stop it again.
    return press_alt_v(display, driver, RECORDING, seconds=60, patience=15)


def last_transcribed(backend, before):
    """The longest recording sent since `before` requests: the whole recording's."""
    lengths = backend.transcribed()[before:]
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
    return {"view": window.text(), "sent": backend.transcribed()[before:], "in a note": in_note}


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
            window = TextWindow(recorder_binary, display.env)
            try:
                if not start_dictation(display, driver, window):
                    return "no start: " + driver.run("return document.body.innerText.slice(0, 300)")
                before = len(backend.transcribed())
                feed(sound.fifo, audio)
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
        backend.answer_transcriptions("<b>bold</b> & more")
        window = TextWindow(recorder_binary, display.env, focus="button")
        try:
            check("a dictation with a button focused starts", start_dictation(display, driver, window))
            feed(sound.fifo, audio)
            check("and Alt+V stops it", stop_with_alt_v(display, driver))

            def noted():
                return any(n.get("content") == "&lt;b&gt;bold&lt;/b&gt; &amp; more" for n in notes_file(driver, uid))

            check("a dictation note holds the escaped transcript", poll(noted, 40),
                  [n.get("content") for n in notes_file(driver, uid)])
            check("and nothing was typed", window.text() == "", window.text())
            until_idle()
        finally:
            window.close()
            backend.answer_transcriptions(None)

        # 4. The microphone goes away mid-recording; Retry types the kept recording's transcript.
        kept = []

        def first_sent(backend, before):
            lengths = backend.transcribed()[before:]
            return lengths[0] if lengths else None

        def by_retry():
            if sound.module is None:
                sound.load_microphone()
            window = TextWindow(recorder_binary, display.env)
            try:
                if not start_dictation(display, driver, window):
                    return "no start: " + driver.run("return document.body.innerText.slice(0, 300)")
                feed(sound.fifo, audio, seconds=2.5)
                sound.unload_microphone()
                if not poll(lambda: "Microphone stopped responding" in driver.run(BUBBLE), 40):
                    return "no error shown: " + driver.run(BUBBLE)
                before = len(backend.transcribed())
                window.focus()
                poll(lambda: active_window_name(display.env) == "text recorder", 20)
                # The bubble offers the voice settings for this kind; the orb offers Retry.
                driver.run("document.querySelector('#voice-orb-button [title=\"Retry\"]').click()")
                outcome = typed_or_where(driver, uid, backend, window, before, length=first_sent)
                kept[:] = backend.transcribed()[before:]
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


def main():
    def arguments(parser):
        stand_in_arguments(parser)
        parser.add_argument("--text-view", required=True, help="the GTK window with a text view")

    def run(args):
        missing = prerequisite()
        if missing:
            raise RuntimeError(missing)
        source = os.path.abspath(args.source)
        bus = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        sound = backend = box = None
        with tempfile.TemporaryDirectory() as folder:
            try:
                sound = SoundServer(folder)
                sound.load_microphone()
                audio = spoken_audio(folder)
                # The window in front must not be taken for this program's own: no "pivra" in its name.
                recorder = os.path.join(folder, "scratchpad")
                shutil.copy(os.path.abspath(args.text_view), recorder)
                backend = BackEnd(source)
                with stand_in_program(source, os.path.abspath(args.build_dir),
                                      page_env={"VITE_API_BASE": backend.url}) as (pivra, display, env):
                    env = dict(env, PULSE_SERVER=sound.address, DBUS_SESSION_BUS_ADDRESS=bus)
                    display.env = env
                    # The accessibility registry is started by the bus, which must know this display.
                    subprocess.run(["dbus-update-activation-environment", f"DISPLAY={env['DISPLAY']}"], env=env,
                                   check=True, timeout=20)
                    box = start_openbox(env)
                    with webdriver(env) as driver:
                        run_scenario(driver, pivra, display, sound, backend, recorder, audio)
            finally:
                if box:
                    host_e2e.stop(box)
                if backend:
                    backend.close()
                if sound:
                    sound.close()

    return run_e2e("dictation end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
