#!/usr/bin/env python3
"""An independent single-precision model of the microphone picker and the speech segmenter.

Reads interleaved 32-bit float audio, picks 16 kHz mono values from it in buffers of a fixed
number of frames, and asks for the next segment each time the recording has grown by the poll
step, carrying the answer's end offset to the next call; then asks once more with flush. Prints
one JSON object: the sample count, every answer and the final floor. Every value is rounded to
single precision after each operation, as the native code computes it.

usage: segment_model.py RAW RATE CHANNELS FRAMES_PER_BUFFER POLL_STEP
"""

import json
import math
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


FRAME = 320
DEFAULT_FLOOR = f32(0.006)
LOWEST_FLOOR = f32(0.0005)
KEEP = f32(0.99)
TAKE = f32(0.01)


def sumsq(s, a, b):
    acc = f32(0.0)
    for x in s[a:b]:
        acc = f32(acc + f32(x * x))
    return acc


def rms(s, a, b):
    return 0.0 if b == a else f32(math.sqrt(f32(sumsq(s, a, b) / f32(b - a))))


class State:
    def __init__(self):
        self.samples, self.floor, self.off = [], f32(0.0), 0
        self.means = {}  # a whole frame never changes once recorded

    def mean(self, f):
        if f not in self.means:
            self.means[f] = f32(sumsq(self.samples, f, f + FRAME) / f32(FRAME))
        return self.means[f]


def update_floor(st):
    L, Y = len(st.samples), st.off
    if Y >= L:
        return
    fl = st.floor if (st.floor > 0 and math.isfinite(st.floor)) else DEFAULT_FLOOR
    f = (Y // FRAME) * FRAME
    while f + FRAME <= L:
        m = st.mean(f)
        if m != 0:
            r = f32(math.sqrt(m))
            if fl > r:
                fl = max(r, LOWEST_FLOOR)
            elif f32(8.0 * fl) > r:
                fl = f32(f32(KEEP * fl) + f32(TAKE * r))
        f += FRAME
    st.floor, st.off = fl, L


def next_segment(st, offset, flush):
    update_floor(st)
    s, L = st.samples, len(st.samples)
    t = f32(3.0 * st.floor)
    thr = t if (t == t and t >= DEFAULT_FLOOR) else DEFAULT_FLOOR
    loud = lambda f: f32(math.sqrt(st.mean(f))) >= thr
    o = min(offset, L)
    k = (o // FRAME) * FRAME
    while k + FRAME <= L and not loud(k):
        k += FRAME
    if k + FRAME > L:
        if flush:
            return dict(ready=True, is_speech=False, end_offset=L)
        if L - o >= 19200:
            return dict(ready=True, is_speech=False, end_offset=L - 3200)
        return dict(ready=False, is_speech=False, end_offset=o)
    start, lle, end, f = max(k - 3200, o, 0), k + FRAME, None, k + FRAME
    while f + FRAME <= L:
        if loud(f):
            lle = f + FRAME
        elif f - lle >= 8000:
            end = min(lle + 2400, L)
            break
        if (f + FRAME) - start >= 160000:
            end = f + FRAME
            break
        f += FRAME
    if end is None:
        if not flush:
            return dict(ready=False, is_speech=False, end_offset=o)
        end = L
    return dict(ready=True, is_speech=True, end_offset=end, start=start, rms=rms(s, start, end))


def main():
    path, rate, channels, frames_per_buffer, poll_step = sys.argv[1], *map(int, sys.argv[2:6])
    with open(path, "rb") as f:
        raw = f.read()
    values = struct.unpack("<%df" % (len(raw) // 4), raw[: len(raw) // 4 * 4])
    st = State()
    step = f32(f32(rate) / f32(16000))
    pos = f32(0.0)
    answers, offset, next_poll = [], 0, poll_step
    per_buffer = frames_per_buffer * channels
    for at in range(0, len(values), per_buffer):
        buf = values[at : at + per_buffer]
        frames = len(buf) // channels
        for i in range(frames):
            while pos <= f32(i):
                acc = f32(0.0)
                for c in range(channels):
                    acc = f32(acc + buf[i * channels + c])
                st.samples.append(f32(acc / f32(channels)))
                pos = f32(pos + step)
        pos = f32(pos - f32(frames))
        if len(st.samples) >= next_poll:
            a = next_segment(st, offset, False)
            a["length"] = len(st.samples)
            answers.append(a)
            if a["ready"]:
                offset = a["end_offset"]
            next_poll += poll_step
    a = next_segment(st, offset, True)
    a["length"] = len(st.samples)
    answers.append(a)
    print(json.dumps(dict(count=len(st.samples), answers=answers, floor=st.floor)))


if __name__ == "__main__":
    main()
