#!/usr/bin/python3
"""The JACK tests' own client, beside the Standalone on the test's JACK server.

  jack-client.py wait-for-ports SECONDS
      waits until Vexatone's in_1, in_2, out_1 and out_2 ports exist; prints them.
  jack-client.py play-sine FREQUENCY SECONDS
      plays a sine at -6 dBFS into Vexatone:in_1 and in_2 (instead of the system's capture ports),
      records Vexatone:out_1 and out_2 after half a second of settling, and prints what it
      measured, one "name value" per line: input and output levels (dBFS) and the share of the
      output's energy at the sine's frequency (1 is a pure sine).
  jack-client.py noise SECONDS
      plays white noise at -12 dBFS into Vexatone's inputs for that long (the benchmark's load),
      connecting again whenever a Standalone that was stopped starts anew.

  jack-client.py stutter-bars SECONDS rolling|stopped
      acts as the JACK timebase master at 120 BPM in 4/4, locates the transport to its start and
      rolls it (or leaves it stopped), plays a rising ramp into Vexatone's inputs and records its
      outputs; prints where the output departs from the ramp: "event FRAME" for each stretch, as
      the transport frame it starts at, and "bars N" for the bar lines the recording covers.
  jack-client.py settings FILE [STATE-FILE]
      writes the Standalone's settings file: JACK's "system" device at 48 kHz, the input not
      muted, and the saved state from STATE-FILE (as "Save current state..." writes it) if given.

The server is the one JACK_DEFAULT_SERVER names; the client never starts one.
"""

import array
import math
import random
import sys
import time

import jack

APP = "Vexatone"
INPUTS = [APP + ":in_1", APP + ":in_2"]
OUTPUTS = [APP + ":out_1", APP + ":out_2"]


def open_client(name):
    return jack.Client(name, no_start_server=True)


def app_ports(client):
    names = {p.name for p in client.get_ports(APP + ":")}
    return [p for p in INPUTS + OUTPUTS if p in names]


def wait_for_ports(client, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if len(app_ports(client)) == 4:
            return True
        time.sleep(0.1)
    return False


def feed_inputs(client, sources):
    """Connects the client's outputs to the app's inputs, in place of anything else there."""
    for target, source in zip(INPUTS, sources):
        for other in client.get_all_connections(target):
            client.disconnect(other, target)
        client.connect(source, target)


def connect_until_live(client, sources, records, state, seconds=20):
    """Connects the sources to the app's inputs and its outputs to the records, and waits until
    sound comes back: the wrapper may open its JACK device more than once while it starts, and
    each time its ports come anew without the connections. The process callback sets
    state["live"] once a recorded block holds anything but zeros."""
    deadline = time.monotonic() + seconds
    while not state["live"] and time.monotonic() < deadline:
        try:
            if len(app_ports(client)) == 4 and not client.get_all_connections(records[0]):
                feed_inputs(client, sources)
                for source, port in zip(OUTPUTS, records):
                    client.connect(source, port.name)
        except jack.JackError:
            pass  # the ports went between the look and the connection: look again
        time.sleep(0.1)
    return state["live"]


def start_live(client, sources, records, state):
    """Waits for the app's ports, then connects until sound comes back; says why not."""
    if not wait_for_ports(client, 20):
        print("error the Standalone's JACK ports did not appear")
        return False
    if not connect_until_live(client, sources, records, state):
        print("error no sound came back from the Standalone's outputs")
        return False
    return True


def wait_for_frames(state, frames, seconds):
    """Waits until the process callback has counted the frames (state["frames"]), or the time is up."""
    deadline = time.monotonic() + seconds
    while state["frames"] < frames and time.monotonic() < deadline:
        time.sleep(0.05)


def play_round(table, period, outs, state, frames):
    """Writes the next frames of a table played round and round (its first period frames, and
    enough after them for any block) to every port; returns them."""
    start = state["position"]
    chunk = table[start * 4:(start + frames) * 4]
    for port in outs:
        port.get_buffer()[:] = chunk
    state["position"] = (start + frames) % period
    return chunk


def heard(buffer):
    return any(array.array("f", bytes(buffer)))


def level_db(samples):
    if not samples:
        return -200.0
    power = sum(x * x for x in samples) / len(samples)
    return 10.0 * math.log10(power) if power > 0.0 else -200.0


def tone_share(samples, frequency, rate):
    """The share of the samples' energy in the bin of the frequency (Goertzel over whole cycles)."""
    total = sum(x * x for x in samples)
    if total <= 0.0:
        return 0.0
    k = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    tone_power = s1 * s1 + s2 * s2 - k * s1 * s2
    return (2.0 * tone_power / len(samples)) / total


def play_sine(frequency, seconds):
    client = open_client("vexatone-test-sine")
    rate = client.samplerate
    # Whole cycles of the sine, enough for any block from any phase, so it wraps without a seam.
    period = int(round(rate / math.gcd(int(rate), int(frequency))))
    cycle = [0.5 * math.sin(2.0 * math.pi * frequency * i / rate) for i in range(period)]
    table_bytes = array.array("f", cycle * (8192 // period + 2)).tobytes()
    settle = int(0.5 * rate)
    wanted = int(seconds * rate)
    state = {"position": 0, "frames": 0, "live": False}
    recorded = [bytearray(), bytearray()]
    played = bytearray()

    outs = [client.outports.register("sine_1"), client.outports.register("sine_2")]
    ins = [client.inports.register("record_1"), client.inports.register("record_2")]

    @client.set_process_callback
    def process(frames):
        chunk = play_round(table_bytes, period, outs, state, frames)
        if not state["live"]:
            state["live"] = heard(ins[0].get_buffer())
            return
        done = state["frames"]
        if settle <= done < settle + wanted:
            for port, store in zip(ins, recorded):
                store.extend(port.get_buffer()[:])
            played.extend(chunk)
        state["frames"] = done + frames

    with client:
        if not start_live(client, [p.name for p in outs], ins, state):
            return 1
        wait_for_frames(state, settle + wanted, seconds + 10)

    if state["frames"] < settle + wanted:
        print("error the server stopped calling the test's client")
        return 1

    played_samples = array.array("f", bytes(played)).tolist()
    print("input_db %.2f" % level_db(played_samples))
    for channel, store in enumerate(recorded, start=1):
        samples = array.array("f", bytes(store)).tolist()
        # Whole cycles only, so the tone's bin holds the tone and nothing leaks.
        whole = len(samples) - len(samples) % period
        samples = samples[:whole]
        print("out%d_db %.2f" % (channel, level_db(samples)))
        print("out%d_tone_share %.6f" % (channel, tone_share(samples, frequency, rate)))
    return 0


def noise(seconds):
    client = open_client("vexatone-bench-noise")
    rate = client.samplerate
    generator = random.Random(7)
    # One second of noise, played round and round: no work in the callback but a copy.
    table = array.array("f", (generator.uniform(-0.43, 0.43) for _ in range(int(rate)))).tobytes() * 2
    outs = [client.outports.register("noise_1"), client.outports.register("noise_2")]
    state = {"position": 0}

    @client.set_process_callback
    def process(frames):
        play_round(table, int(rate), outs, state, frames)

    with client:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                if len(app_ports(client)) == 4 and not outs[0].is_connected_to(INPUTS[0]):
                    feed_inputs(client, [p.name for p in outs])
            except jack.JackError:
                pass  # the Standalone went away between the look and the connection
            time.sleep(0.2)
    return 0


def stutter_bars(seconds, rolling):
    client = open_client("vexatone-test-transport")
    rate = client.samplerate
    block = client.blocksize
    bpm, beats_per_bar, ticks_per_beat = 120.0, 4, 1920.0
    bar_frames = int(rate * 60.0 / bpm * beats_per_bar)
    # A ramp that rises over 0.7 s: a replayed slice is a jump back, plain to see.
    period = int(0.7 * rate)
    ramp = array.array("f", (((i % period) / period * 2.0 - 1.0) * 0.5 for i in range(period * 2 + 8192))).tobytes()
    settle = int(0.3 * rate)
    wanted = int(seconds * rate)
    state = {"position": 0, "frames": 0, "live": False, "counting": False}
    played, recorded, cycle_frames = bytearray(), bytearray(), []

    outs = [client.outports.register("ramp_1"), client.outports.register("ramp_2")]
    record = client.inports.register("record_1")

    @client.set_process_callback
    def process(frames):
        chunk = play_round(ramp, period, outs, state, frames)
        if not state["live"]:
            state["live"] = heard(record.get_buffer())
        if not state["counting"]:
            return
        done = state["frames"]
        if settle <= done < settle + wanted:
            played.extend(chunk)
            recorded.extend(record.get_buffer()[:])
            cycle_frames.append(client.transport_query()[1]["frame"])
        state["frames"] = done + frames

    @client.set_timebase_callback
    def timebase(transport_state, blocksize, pos, new_pos):
        beats = pos.frame / rate / 60.0 * bpm
        whole = math.floor(beats)
        bars = whole // beats_per_bar
        pos.valid = jack.POSITION_BBT
        pos.beats_per_bar = beats_per_bar
        pos.beat_type = 4
        pos.ticks_per_beat = ticks_per_beat
        pos.beats_per_minute = bpm
        pos.bar = int(bars) + 1
        pos.beat = int(whole - bars * beats_per_bar) + 1
        pos.tick = int((beats - whole) * ticks_per_beat)
        pos.bar_start_tick = bars * beats_per_bar * ticks_per_beat

    with client:
        if not start_live(client, [p.name for p in outs], [record], state):
            return 1
        client.transport_stop()
        client.transport_frame = 0
        if rolling:
            client.transport_start()
        time.sleep(0.1)
        state["counting"] = True
        wait_for_frames(state, settle + wanted, seconds + 10)
        client.transport_stop()

    if state["frames"] < settle + wanted:
        print("error the server stopped calling the test's client")
        return 1

    sent = array.array("f", bytes(played)).tolist()
    got = array.array("f", bytes(recorded)).tolist()

    # The output comes back a period or so after the ramp went out: the lag that fits best.
    def mismatches(lag):
        return sum(1 for n in range(lag, len(got), 7) if abs(got[n] - sent[n - lag]) > 0.01)

    lag = min(range(0, 4 * block + 1, block), key=mismatches)
    print("lag %d" % lag)
    stretches = []
    for n in range(lag, len(got)):
        if abs(got[n] - sent[n - lag]) > 0.01:
            if stretches and n - stretches[-1][1] < 2000:
                stretches[-1][1] = n
            else:
                stretches.append([n, n])
    # A sent sample's transport frame: its cycle's frame, then its place in the cycle.
    for first, _ in stretches:
        m = first - lag
        print("event %d" % (cycle_frames[m // block] + m % block))
    first_frame, last_frame = cycle_frames[0], cycle_frames[-1]
    print("bars %d" % sum(1 for b in range(0, last_frame + bar_frames, bar_frames) if first_frame <= b and b + 6000 <= last_frame - lag))
    return 0


# JUCE's own Base64 (MemoryBlock::toBase64Encoding), in which the Standalone keeps its state:
# the byte count, a dot, then six bits a character, least significant first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8) // 6 + 3
    return "%d.%s" % (len(data), "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count)))


def write_settings(path, state_path):
    values = [
        '  <VALUE name="audioSetup">\n'
        '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"'
        ' audioDeviceRate="48000.0"/>\n'
        '  </VALUE>',
        '  <VALUE name="shouldMuteInput" val="0"/>',
    ]
    if state_path:
        with open(state_path, "rb") as f:
            values.append('  <VALUE name="filterState" val="%s"/>' % juce_base64(f.read()))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n%s\n</PROPERTIES>\n' % "\n".join(values))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "wait-for-ports":
        client = open_client("vexatone-test-ports")
        found = wait_for_ports(client, float(argv[2]))
        print(" ".join(app_ports(client)))
        client.close()
        return 0 if found else 1
    if len(argv) >= 4 and argv[1] == "play-sine":
        return play_sine(float(argv[2]), float(argv[3]))
    if len(argv) >= 3 and argv[1] == "noise":
        return noise(float(argv[2]))
    if len(argv) >= 4 and argv[1] == "stutter-bars":
        return stutter_bars(float(argv[2]), argv[3] == "rolling")
    if len(argv) >= 3 and argv[1] == "settings":
        return write_settings(argv[2], argv[3] if len(argv) >= 4 else None)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
