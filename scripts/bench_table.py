"""Pairs each measure with its floor from one benchmark run and prints the table.

    bench_table.py --time JSON [--time JSON ...] --memory JSON [--callgrind DIR]

With a directory of callgrind dumps (scripts/bench --callgrind), a goal whose two rows both
have instruction counts is judged by instructions, which do not drift between runs; any other
goal by time.
"""
import argparse
import glob
import json
import os
import re

parser = argparse.ArgumentParser()
parser.add_argument("--time", action="append", required=True)
parser.add_argument("--memory", required=True)
parser.add_argument("--callgrind")
args = parser.parse_args()
callgrind_dir = args.callgrind or None


def medians(path, field):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        if b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"]).split("/iterations:")[0].split("/repeats:")[0]
        name = name.split("/min_time:")[0]
        out[name] = (b[field] if field in b else b["real_time"], b.get("time_unit", ""))
    return out


def instructions(directory):
    """Instructions per iteration of each row: from the run with the most iterations after its
    first, or from a first iteration alone where no run had more."""
    steady, first = {}, {}
    for path in glob.glob(os.path.join(directory, "callgrind.out*")):
        name = kind = iterations = total = None
        with open(path, errors="replace") as f:
            for line in f:
                m = re.match(r"desc: Trigger: Client Request: (\S+) (first|steady) (\d+)$",
                             line.strip())
                if m:
                    name, kind, iterations = m.group(1), m.group(2), int(m.group(3))
                elif line.startswith("summary:"):
                    total = int(line.split()[1])
        if name is None or total is None or iterations <= 0:
            continue
        runs = steady if kind == "steady" else first
        if name not in runs or iterations > runs[name][0]:
            runs[name] = (iterations, total / iterations)
    counts = {name: per for name, (_, per) in first.items()}
    counts.update({name: per for name, (_, per) in steady.items()})
    return counts


times = {}
for path in args.time:
    times.update(medians(path, "real_time"))
bytes_ = medians(args.memory, "bytes")
counts = instructions(callgrind_dir) if callgrind_dir else {}

# measure, ours, floor, goal ratio
goals = [
    ("B1 steady playFrame", "B1_steady_ours", "B1_steady_floor", 3.0),
    ("B1 1,000 outside span", "B1_outside1000_ours", "B1_outside1000_floor", 3.0),
    ("B2 floating render", "B2_render_ours", "B2_render_floor", 1.2),
    ("B2p warm / libass warm", "B2_render_ours", "B2p_libass_warm", 0.5),
    ("B2p cold / libass cold", "B2_render_cold_ours", "B2p_libass_cold", 1.0),
    ("B3 one typed character", "B3_type_ours", "B3_type_floor", 5.0),
    ("B4 switch panel", "B4_switch_ours", "B4_switch_floor", 2.0),
    ("B4 first opening", "B4_firstOpen_ours", "B4_firstOpen_floor", 1.5),
    ("B5 timeline zoom 1", "B5_timeline_ours/1/2000", "B5_timeline_floor/1/2000", 1.5),
    ("B5 timeline zoom 8", "B5_timeline_ours/8/2000", "B5_timeline_floor/8/2000", 1.5),
    ("B5 timeline zoom 64", "B5_timeline_ours/64/2000", "B5_timeline_floor/64/2000", 1.5),
    ("B5 timeline 20,000 clips", "B5_timeline_ours/1/20000", "B5_timeline_floor/1/20000", 1.5),
    ("B6 10,000 records", "B6_records_ours", "B6_records_floor", 1.5),
    ("B7 canvas, 200 captions", "B7_canvas_ours", "B7_canvas_floor", 1.3),
    ("B7 canvas, 2,000 / 200", "B7_canvasScale/2000", "B7_canvasScale/200", 1.2),
    ("B7 canvas, 20,000 / 200", "B7_canvasScale/20000", "B7_canvasScale/200", 1.2),
    ("P1 playback, 50,000 flagged / 200", "P1_playback/50000", "P1_playback/200", 1.5),
    ("P2 timeline zoom+scroll, 50,000 / 200", "P2_timeline/50000", "P2_timeline/200", 2.0),
    ("P3 Page Down, 20,000 / 2,000 starts", "P3_pageDown/20000", "P3_pageDown/2000", 10.0),
    ("P3 Page Up, 20,000 / 2,000 starts", "P3_pageUp/20000", "P3_pageUp/2000", 10.0),
    ("P4 select 5,000 clips / 500", "P4_selectClips/5000", "P4_selectClips/500", 10.0),
    ("P5 press a clip, 50,000 / 200", "P5_pressClip/50000", "P5_pressClip/200", 2.0),
    ("B9 open 1,000 / parse", "B9_open_ours/1000", "B9_open_floor/1000", 3.0),
    ("B9 open 10,000 / parse", "B9_open_ours/10000", "B9_open_floor/10000", 3.0),
    ("B9 open 200,000 / parse", "B9_open_ours/200000", "B9_open_floor/200000", 3.0),
    ("B10 10,000 cues in and out / ffmpeg, CPU", "B10_subtitles_ours/10000",
     "B10_subtitles_floor/10000", 1.5),
    ("B10 100,000 cues in and out / ffmpeg, CPU", "B10_subtitles_ours/100000",
     "B10_subtitles_floor/100000", 1.5),
    ("B10 100,000, the files alone / ffmpeg, CPU", "B10_files_ours/100000",
     "B10_subtitles_floor/100000", 1.5),
    ("B11 long cue exported, 20 MB / 2 MB", "B11_longCue/20", "B11_longCue/2", 15.0),
    ("B12 1,000,000 cues read / ffmpeg, CPU", "B12_million_ours", "B12_million_floor", 2.0),
    ("B12 1,000,000 cues imported / ffmpeg, CPU", "B12_million_editor", "B12_million_floor", 2.0),
    ("S1 styled / plain, warm", "S1_styled_ours", "S1_plain", 2.0),
    ("S1 styled / plain, cold", "S1_styled_cold_ours", "S1_plain_cold", 2.0),
    ("S2 styled / libass warm", "S1_styled_ours", "S2_libass_warm", 1.0),
    ("S2 styled / libass cold", "S1_styled_cold_ours", "S2_libass_cold", 2.0),
    ("S2 styled / libass outline warm", "S1_styled_ours", "S2_libass_outline_warm", 1.0),
    ("S2 styled / libass outline cold", "S1_styled_cold_ours", "S2_libass_outline_cold", 2.0),
    ("A1 peaks, 2 h stereo / ffmpeg decoding", "A1_peaks_ours", "A1_peaks_floor", 1.2),
    ("A4 shot changes / ffmpeg scdet", "A4_shots_ours", "A4_shots_floor", 1.2),
]


def fmt(value, unit):
    return f"{value:,.1f} {unit}"


rows = []
met = 0
for label, ours, floor, goal in goals:
    if ours in counts and floor in counts:
        o, f, basis = counts[ours], counts[floor], "instructions"
        shown = (f"{o:,.0f} instr", f"{f:,.0f} instr")
    elif ours in times and floor in times:
        (o, unit), (f, funit) = times[ours], times[floor]
        # Asked for instructions, a row valgrind could not count says that it fell back.
        basis = "time (no instruction count)" if callgrind_dir else "time"
        shown = (fmt(o, unit), fmt(f, funit))
    else:
        rows.append((label, "-", "-", "-", f"<= {goal}x", "-", "missing"))
        continue
    ratio = o / f
    ok = ratio <= goal
    met += ok
    rows.append((label, *shown, f"{ratio:.2f}x", f"<= {goal}x", basis, "met" if ok else "missed"))

if "B8_memory_ours" in bytes_ and "B8_memory_floor" in bytes_:
    o = bytes_["B8_memory_ours"][0]
    f = bytes_["B8_memory_floor"][0]
    ok = o / f <= 1.5
    met += ok
    rows.append(("B8 heap per caption", f"{o:,.0f} B", f"{f:,.0f} B", f"{o / f:.2f}x", "<= 1.5x",
                 "bytes", "met" if ok else "missed"))
else:
    rows.append(("B8 heap per caption", "-", "-", "-", "<= 1.5x", "bytes", "missing"))
total = len(goals) + 1

if callgrind_dir:
    total += 1
    per = counts.get("B1_steady_ours")
    if per is None:
        rows.append(("B1 steady, instructions", "-", "-", "-", "<= 300", "instructions", "missing"))
    else:
        ok = per <= 300
        met += ok
        rows.append(("B1 steady, instructions", f"{per:,.0f}", "-", "-", "<= 300", "instructions",
                     "met" if ok else "missed"))

# Goals in time itself: the Checks tab over a film, and after one edit.
absolute = [
    ("Q1 rules + spelling, 2,000 captions", "Q1_checks_cold/2000", 300.0),
    ("Q1 after one edit, 2,000 captions", "Q1_checks_edit/2000", 5.0),
    ("A2 waveform from the cache, 2 h", "A2_cacheOpen", 50.0),
] + [
    (f"A3 waveform repaint, zoom {z}, {where}", f"A3_repaint/{z}/{end}", 2.0)
    for z in (-40, 0, 30, 60)
    for end, where in ((0, "start"), (1, "end"))
]
for label, ours, limit in absolute:
    total += 1
    if ours not in times:
        rows.append((label, "-", "-", "-", f"<= {limit} ms", "time", "not measured"))
        continue
    value, unit = times[ours]
    ms = value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(unit, 1.0)
    ok = ms <= limit
    met += ok
    rows.append((label, fmt(ms, "ms"), "-", "-", f"<= {limit} ms", "time",
                 "met" if ok else "missed"))

# The peaks of two hours in memory, as bench_audio counts them.
total += 1
peaks_mb = None
for path in args.time:
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("name", "").startswith("A1_peaks_ours") and "peaks_MB" in b:
                peaks_mb = b["peaks_MB"]
if peaks_mb is None:
    rows.append(("A5 peaks of 2 h in memory", "-", "-", "-", "<= 16 MB", "bytes", "not measured"))
else:
    ok = peaks_mb <= 16
    met += ok
    rows.append(("A5 peaks of 2 h in memory", f"{peaks_mb:,.1f} MB", "-", "-", "<= 16 MB", "bytes",
                 "met" if ok else "missed"))

# Memory counted by the rows themselves: peak RSS and heap per caption.
counters = {}
for path in args.time:
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("error_occurred"):
                continue
            name = b.get("run_name", b["name"]).split("/iterations:")[0].split("/repeats:")[0]
            name = name.split("/min_time:")[0].split("/manual_time")[0]
            for key in ("peak_MB", "bytes_per_caption"):
                if key in b:
                    counters[(name, key)] = b[key]
for label, name, key, limit, unit in [
    ("B12 1,000,000 cues read, peak memory", "B12_million_ours", "peak_MB", 1024, "MB"),
    ("B12 1,000,000 cues imported, peak memory", "B12_million_editor", "peak_MB", 1024, "MB"),
    ("B9 heap per caption, 200,000 opened", "B9_open_ours/200000", "bytes_per_caption", 2048,
     "B"),
]:
    total += 1
    value = counters.get((name, key))
    if value is None:
        rows.append((label, "-", "-", "-", f"<= {limit:,} {unit}", "bytes", "not measured"))
        continue
    ok = value <= limit
    met += ok
    rows.append((label, f"{value:,.0f} {unit}", "-", "-", f"<= {limit:,} {unit}", "bytes",
                 "met" if ok else "missed"))
if callgrind_dir:
    # Programs valgrind stopped: their rows above were judged by time.
    stopped_path = os.path.join(callgrind_dir, "stopped")
    if os.path.exists(stopped_path):
        with open(stopped_path) as f:
            for name in f.read().split():
                print(f"valgrind stopped {name} (see {os.path.join(callgrind_dir, name)}.log): "
                      "its rows are judged by time")

header = ("measure", "ours", "floor", "ratio", "goal", "judged by", "")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
for r in [header] + rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
print(f"{met} of {total} goals met")
