# SPDX-License-Identifier: MIT
"""A recorder that asks the sound server for no latency of its own.

A recorder's latency request sets the server's timing for every client (a stream that
asks for 2 ms makes the sink run in 2 ms blocks), so a recording taken that way hears a
quicker server than a desktop where nothing else plays. This one connects its record
stream without PA_STREAM_ADJUST_LATENCY and with fragments of FRAGMENT samples (about
0.1 s), more than any server's block, through libpulse's own interface: PulseAudio takes
no latency from it. PipeWire's pulse server takes the fragment as the recorder's latency,
and the graph runs at the longest cycle it allows (2048 frames, 43 ms) when the recorder
is all that plays: through it the recorder is given DESKTOP_FRAGMENT instead, the graph's
default cycle (1024/48000), so that the graph runs as a desktop's does where nothing else
asks for a cycle of its own. PipeWire delivers whole fragments: a prime number of
samples, so that over a few seconds some fragment ends at every point of the server's
cycle.

Each block is stamped with the time its last sample is heard: the time it arrived plus
the latency the server reports for the sink it monitors (what the sink has taken but
not yet played; PipeWire's null sink plays each cycle's block as it takes it). That
latency is the one of the server's last timing report, anywhere in the sink's cycle, so
a stamp may err by up to a cycle. The reports themselves tell exactly when the sink plays
what was recorded, where the server is PulseAudio's own: at the moment of each, the
last sample the sink gave the recording so far is played that latency later (PipeWire's
pulse server counts in whole cycles): the recorder keeps, for each report, that moment
and the time at which sample 0 was played as it tells (reports).

The capture runs on a real-time thread (SCHED_FIFO, below the servers' own), so that a
busy machine delays neither the blocks nor their stamps: start_capture() runs a
recorder's reads on one. Run as a program, it records SOURCE into FILE (raw) until
SIGINT or SIGTERM, and the stretches the server lost on its side into FILE.holes:
    recorder.py FILE [SOURCE]
"""
import ctypes
import os
import signal
import sys
import threading
import time

RATE = 44100
FRAGMENT = 4793
DESKTOP_FRAGMENT = 941  # 1024 frames at 48 kHz, rounded up to a prime

_S16LE = 3
_TIMING = 0x0002 | 0x0008  # PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
_CONTEXT_READY, _CONTEXT_FAILED, _CONTEXT_TERMINATED = 4, 5, 6
_STREAM_READY, _STREAM_FAILED, _STREAM_TERMINATED = 2, 3, 4
# Below PulseAudio's real-time threads (5) and PipeWire's (88), above every ordinary
# process.
PRIORITY = 4
_refusal_told = []


class _SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


class _Timeval(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_long), ("usec", ctypes.c_long)]


class _TimingInfo(ctypes.Structure):
    _fields_ = [("timestamp", _Timeval), ("synchronized_clocks", ctypes.c_int),
                ("sink_usec", ctypes.c_uint64), ("source_usec", ctypes.c_uint64),
                ("transport_usec", ctypes.c_uint64), ("playing", ctypes.c_int),
                ("write_index_corrupt", ctypes.c_int), ("write_index", ctypes.c_int64),
                ("read_index_corrupt", ctypes.c_int), ("read_index", ctypes.c_int64),
                ("configured_sink_usec", ctypes.c_uint64), ("configured_source_usec", ctypes.c_uint64),
                ("since_underrun", ctypes.c_int64)]


class _BufferAttr(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]


def _library():
    pa = ctypes.CDLL("libpulse.so.0")
    for name in ("pa_mainloop_new", "pa_mainloop_get_api", "pa_context_new", "pa_stream_new"):
        getattr(pa, name).restype = ctypes.c_void_p
    pa.pa_mainloop_get_api.argtypes = [ctypes.c_void_p]
    pa.pa_mainloop_iterate.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
    pa.pa_mainloop_free.argtypes = [ctypes.c_void_p]
    pa.pa_context_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    pa.pa_context_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
    pa.pa_context_get_state.argtypes = [ctypes.c_void_p]
    pa.pa_context_disconnect.argtypes = [ctypes.c_void_p]
    pa.pa_context_unref.argtypes = [ctypes.c_void_p]
    pa.pa_stream_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]
    pa.pa_stream_connect_record.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int]
    pa.pa_stream_get_state.argtypes = [ctypes.c_void_p]
    pa.pa_stream_readable_size.restype = ctypes.c_ssize_t
    pa.pa_stream_readable_size.argtypes = [ctypes.c_void_p]
    pa.pa_stream_peek.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                                  ctypes.POINTER(ctypes.c_size_t)]
    pa.pa_stream_get_timing_info.restype = ctypes.POINTER(_TimingInfo)
    pa.pa_stream_get_timing_info.argtypes = [ctypes.c_void_p]
    pa.pa_stream_drop.argtypes = [ctypes.c_void_p]
    pa.pa_stream_disconnect.argtypes = [ctypes.c_void_p]
    pa.pa_stream_unref.argtypes = [ctypes.c_void_p]
    return pa


class Recorder:
    """Records SOURCE (16-bit mono at RATE) from the server PULSE_SERVER names."""

    def __init__(self, source="capture.monitor", fragment=FRAGMENT):
        self._pa = pa = _library()
        self._loop = pa.pa_mainloop_new()
        self._context = pa.pa_context_new(pa.pa_mainloop_get_api(self._loop), b"recorder")
        self._stream = None
        # Gaps the server left in the recording (samples it lost on the recorder's side),
        # as (first sample, samples), kept as silence.
        self.holes = []
        self._samples = 0  # samples given so far
        # (moment, when sample 0 was played) as each of the server's timing reports tells.
        self.reports = []
        self._last_report = None
        if pa.pa_context_connect(self._context, None, 0, None) < 0:
            raise OSError("no sound server answers")
        self._wait(lambda: pa.pa_context_get_state(self._context), _CONTEXT_READY,
                   (_CONTEXT_FAILED, _CONTEXT_TERMINATED))
        spec = _SampleSpec(_S16LE, RATE, 1)
        unset = 0xFFFFFFFF
        # Room for ten seconds, so that a recorder held up on a busy machine loses nothing.
        attr = _BufferAttr(2 * RATE * 10, unset, unset, unset, 2 * fragment)
        self._stream = pa.pa_stream_new(self._context, b"recording", ctypes.byref(spec), None)
        if pa.pa_stream_connect_record(self._stream, source.encode(), ctypes.byref(attr), _TIMING) < 0:
            raise OSError("the recording did not start")
        self._wait(lambda: pa.pa_stream_get_state(self._stream), _STREAM_READY,
                   (_STREAM_FAILED, _STREAM_TERMINATED))

    def _wait(self, state, ready, failed):
        while True:
            now = state()
            if now == ready:
                return
            if now in failed:
                raise OSError("the sound server refused the recording")
            self._pa.pa_mainloop_iterate(self._loop, 1, None)

    def read(self):
        """Waits for the next blocks; returns (time its last sample is heard, bytes) for each."""
        pa = self._pa
        pa.pa_mainloop_iterate(self._loop, 1, None)
        heard = time.monotonic()
        timing = pa.pa_stream_get_timing_info(self._stream)
        if timing:
            heard += timing.contents.sink_usec / 1e6
            self._keep_report(timing.contents)
        blocks = []
        data, size = ctypes.c_void_p(), ctypes.c_size_t()
        while pa.pa_stream_readable_size(self._stream) > 0:
            if pa.pa_stream_peek(self._stream, ctypes.byref(data), ctypes.byref(size)) < 0:
                break
            if size.value == 0:
                break
            # No data with a size is a hole: samples the recording lost, kept as silence.
            if not data.value:
                self.holes.append((self._samples, size.value // 2))
            block = ctypes.string_at(data, size.value) if data.value else bytes(size.value)
            self._samples += size.value // 2
            blocks.append((heard, block))
            pa.pa_stream_drop(self._stream)
        if pa.pa_stream_get_state(self._stream) != _STREAM_READY:
            raise OSError("the recording ended")
        return blocks

    def _keep_report(self, report):
        """Keeps a timing report not kept yet: the server's own time when it was taken (the
        wall clock's, as this one sees it), and the sample-0 time told by the recording's
        write index then (samples the server had given it) and the sink's latency."""
        moment = (report.timestamp.sec, report.timestamp.usec)
        if moment == self._last_report or report.write_index_corrupt or not report.synchronized_clocks:
            return
        self._last_report = moment
        taken = report.timestamp.sec + report.timestamp.usec / 1e6 - (time.time() - time.monotonic())
        played = taken + (report.sink_usec + report.source_usec) / 1e6
        self.reports.append((taken, played - report.write_index / 2 / RATE))

    def start_capture(self, blocks):
        """Reads on a real-time thread into the list blocks until stop_capture(); a
        recording that ended before is kept in failure."""
        self._stopping = threading.Event()
        self.failure = None

        def capture():
            make_realtime()
            try:
                while not self._stopping.is_set():
                    blocks.extend(self.read())
            except OSError as ended:
                self.failure = ended

        self._capture = threading.Thread(target=capture)
        self._capture.start()

    def stop_capture(self):
        self._stopping.set()
        self._capture.join()

    def close(self):
        pa = self._pa
        if self._stream:
            pa.pa_stream_disconnect(self._stream)
            pa.pa_stream_unref(self._stream)
        pa.pa_context_disconnect(self._context)
        pa.pa_context_unref(self._context)
        pa.pa_mainloop_free(self._loop)


def take(blocks):
    """The blocks the capture has added so far, taken out of the list it adds to."""
    count = len(blocks)
    taken = blocks[:count]
    del blocks[:count]
    return taken


def make_realtime():
    """Puts the calling thread on SCHED_FIFO; where that is refused, says so once."""
    try:
        os.sched_setscheduler(threading.get_native_id(), os.SCHED_FIFO, os.sched_param(PRIORITY))
    except OSError as refused:
        if not _refusal_told:
            _refusal_told.append(True)
            print(f"recorder: no real-time scheduling ({refused.strerror}); recording without it",
                  file=sys.stderr)


def main(path, source="capture.monitor"):
    done = threading.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: done.set())
    recorder = Recorder(source)
    blocks = []
    recorder.start_capture(blocks)
    with open(path, "wb") as out:
        while not done.wait(0.05):
            out.write(b"".join(block for _, block in take(blocks)))
        recorder.stop_capture()
        out.write(b"".join(block for _, block in take(blocks)))
    recorder.close()
    if recorder.failure:
        print(f"recorder: {recorder.failure}", file=sys.stderr)
        return 1
    with open(path + ".holes", "w") as holes:
        holes.writelines(f"{first} {samples}\n" for first, samples in recorder.holes)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(f"usage: {sys.argv[0]} FILE [SOURCE]")
    sys.exit(main(*sys.argv[1:]))
