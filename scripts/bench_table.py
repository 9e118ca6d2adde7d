"""Pairs each measure with its floor from one benchmark run and prints the table."""
import json
import sys

time_file, memory_file, instructions = sys.argv[1:4]

def medians(path, field):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"]).split("/iterations:")[0].split("/repeats:")[0]
        out[name] = (b[field] if field in b else b["real_time"], b.get("time_unit", ""))
    return out

times = medians(time_file, "real_time")
bytes_ = medians(memory_file, "bytes")

# measure, ours, floor, goal ratio
goals = [
    ("B1 steady playFrame", "B1_steady_ours", "B1_steady_floor", 3.0),
    ("B1 1,000 outside span", "B1_outside1000_ours", "B1_outside1000_floor", 3.0),
    ("B2 floating render", "B2_render_ours", "B2_render_floor", 1.2),
    ("B2p ours / libass", "B2_render_ours", "B2p_libass", 1.0),
    ("B3 one typed character", "B3_type_ours", "B3_type_floor", 5.0),
    ("B4 switch panel", "B4_switch_ours", "B4_switch_floor", 2.0),
    ("B4 first opening", "B4_firstOpen_ours", "B4_firstOpen_floor", 1.5),
    ("B5 timeline zoom 1", "B5_timeline_ours/1", "B5_timeline_floor/1", 1.5),
    ("B5 timeline zoom 8", "B5_timeline_ours/8", "B5_timeline_floor/8", 1.5),
    ("B5 timeline zoom 64", "B5_timeline_ours/64", "B5_timeline_floor/64", 1.5),
    ("B6 10,000 records", "B6_records_ours", "B6_records_floor", 1.5),
    ("B7 canvas, 200 captions", "B7_canvas_ours", "B7_canvas_floor", 1.3),
]

def fmt(value, unit):
    return f"{value:,.1f} {unit}"

rows = []
met = 0
for label, ours, floor, goal in goals:
    o, unit = times[ours]
    f, funit = times[floor]
    ratio = o / f
    ok = ratio <= goal
    met += ok
    rows.append((label, fmt(o, unit), fmt(f, funit), f"{ratio:.2f}x", f"<= {goal}x", "met" if ok else "missed"))

o = bytes_["B8_memory_ours"][0]
f = bytes_["B8_memory_floor"][0]
ok = o / f <= 1.5
met += ok
rows.append(("B8 heap per caption", f"{o:,.0f} B", f"{f:,.0f} B", f"{o / f:.2f}x", "<= 1.5x", "met" if ok else "missed"))
total = len(goals) + 1

if instructions:
    per = float(instructions)
    ok = per <= 300
    met += ok
    total += 1
    rows.append(("B1 steady, instructions", f"{per:,.0f}", "-", "-", "<= 300", "met" if ok else "missed"))

header = ("measure", "ours", "floor", "ratio", "goal", "")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(6)]
for r in [header] + rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
print(f"{met} of {total} goals met")
