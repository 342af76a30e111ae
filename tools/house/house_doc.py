"""Writes docs/house.md from the same layout data as the scene, so the map cannot drift from the file."""

import math
from pathlib import Path

import layout as L

HERE = Path(__file__).resolve().parent
TEMPLATE = HERE / "house.md.in"

COMPASS = {0: "north (+Z)", 90: "east (+X)", 180: "south (-Z)", 270: "west (-X)"}


def f(v):
    r = round(float(v), 2)
    if r == 0:
        r = 0.0
    return f"{r:g}"


def xyz(p):
    return f"({f(p[0])}, {f(p[1])}, {f(p[2])})"


def facing(yaw):
    return COMPASS.get(round(yaw) % 360, f"yaw {f(yaw)}")


def table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    out += ["| " + " | ".join(str(c).replace("|", "\\|") for c in r) + " |" for r in rows]
    return "\n".join(out)


def room_name(key):
    return next(r.name for r in L.ROOMS if r.key == key)


def rooms_table():
    rows = []
    for r in L.ROOMS:
        rows.append((r.name, f"`room_{r.key}`", f"{f(r.x[0])} .. {f(r.x[1])}", f"{f(r.z[0])} .. {f(r.z[1])}",
                     f"{f(r.x[1] - r.x[0])} x {f(r.z[1] - r.z[0])}", f"({f(r.centre[0])}, {f(r.centre[1])})",
                     f"`floor_{r.key}`" + (f", `ceiling_{r.key}`" if r.ceiling else ""), r.about))
    return table(["Room", "Object", "X (west .. east)", "Z (south .. north)", "Size (m)", "Centre (x, z)",
                  "Floor / ceiling", "What is there"], rows)


def doors_table(house):
    rows = []
    for d in L.DOORS:
        info = house.door_info(d)
        joins = f"{room_name(d.rooms[0])} / {room_name(d.rooms[1])}"
        centre = f"({f(d.at[0])}, {f(d.at[1])})"
        if d.kind == "swing":
            leaves = f"`{d.id}_leaf`"
            how = f"swinging into the {room_name(d.swing_into)}: `openAngle` {info['openAngle']}"
        elif d.kind == "slide":
            leaves = f"`{d.id}_left`, `{d.id}_right`"
            how = (f"sliding, into the wall: `leftOpenOffset` ({', '.join(f(v) for v in info['leftOpenOffset'])}), "
                   f"`rightOpenOffset` ({', '.join(f(v) for v in info['rightOpenOffset'])})")
        else:
            leaves = "none"
            how = "an open gateway, no door"
        rows.append((f"`{d.id}`" if d.kind != "opening" else f"({d.name})", d.name, joins, centre, f(d.width),
                     f(d.height), leaves, how))
    return table(["Id", "Name", "Joins", "Centre (x, z)", "Width", "Height", "Leaves", "Opens"], rows)


def windows_table():
    rows = [(room_name(w.room), f"({f(w.at[0])}, {f(w.at[1])})", f(w.width), f"{f(w.sill)} .. {f(w.top)}")
            for w in L.WINDOWS]
    return table(["Room", "Centre (x, z)", "Width", "Glass from .. to (y)"], rows)


def holds(placed, pid):
    got = placed.get(pid, [])
    return ", ".join(f"{n} ({src})" for n, src in got) if got else "-"


def points_table(kinds, placed):
    rows = []
    for p in L.POINTS:
        if p.kind not in kinds:
            continue
        rows.append((f"`{p.id}`", room_name(p.room), xyz(p.pos), facing(p.yaw), p.note or "-", holds(placed, p.id)))
    return table(["Id", "Room", "Position (x, y, z)", "Facing", "Where / what", "Holds now"], rows)


def point_kinds_table():
    rows = []
    for kind, what in L.POINT_KINDS.items():
        n = sum(1 for p in L.POINTS if p.kind == kind)
        rows.append((kind, n, what))
    return table(["Kind", "Count", "For"], rows)


def furniture_table():
    rows = []
    for r in L.ROOMS:
        for b in L.FURNITURE:
            if b.room != r.key:
                continue
            kind = ("solid, on the navigation mesh" if b.collider and b.nav else
                    "solid" if b.collider else "drawn only")
            rows.append((r.name, f"`furn_{b.room}_{b.key}`", b.name, f"{f(b.x[0])} .. {f(b.x[1])}",
                         f"{f(b.z[0])} .. {f(b.z[1])}", f"{f(b.y[0])} .. {f(b.y[1])}", kind))
    return table(["Room", "Id", "Name", "X", "Z", "Y", "Kind"], rows)


def quest_titles(frags):
    """The titles the game shows in its quest list: the "Name" text beside each `questcount<i>`."""
    titles = {}

    def walk(objects):
        for o in objects:
            children = o.get("children", [])
            counts = [c.get("id", "") for c in children if c.get("id", "").startswith("questcount")]
            names = [c for c in children if c.get("name") == "Name"]
            if len(counts) == 1 and names and counts[0][len("questcount"):].isdigit():
                for comp in names[0].get("components", []):
                    if comp.get("type") == "Text":
                        titles[int(counts[0][len("questcount"):])] = comp.get("text", "")
            walk(children)

    for fr in frags:
        walk(fr.objects)
    return titles


def quests_table(frags):
    titles = quest_titles(frags)
    rows = []
    for index, text, rooms, how in L.QUESTS:
        title = titles.get(index, f"quest {index}")
        rows.append((index, f"**{title}**: {text}", ", ".join(room_name(k) for k in rooms), how))
    return table(["Quest", "Task", "Where", "What to use"], rows)


def fragments_table(frags):
    if not frags:
        return "No fragments yet: the scene holds the house alone."
    rows = []
    for fr in frags:
        rows.append((f"`{fr.label}`", len(fr.objects), len(fr.templates),
                     ", ".join(f"`{k}`" for k in fr.extend) or "-"))
    return table(["File", "Objects", "Templates", "Extends"], rows)


# ---- the plan ---------------------------------------------------------------------------------------
# A quarter metre per column and half a metre per line (so a character is about square); north is up.
X0, X1, Z0, Z1 = -3.5, 25.0, -12.5, 10.5
DX, DZ = 0.25, 0.5


def plan(house):
    cols = int(math.floor((X1 - X0) / DX + 0.5)) + 1
    rows = int(math.floor((Z1 - Z0) / DZ + 0.5)) + 1
    grid = [[" "] * cols for _ in range(rows)]

    def col(x):
        return int(math.floor((x - X0) / DX + 0.5))

    def row(z):
        return int(math.floor((Z1 - z) / DZ + 0.5))

    def put(r, c, ch, force=True):
        if 0 <= r < rows and 0 <= c < cols and (force or grid[r][c] in " #"):
            grid[r][c] = ch

    # Solid furniture, seen from above.
    for b in L.FURNITURE:
        if not b.collider:
            continue
        for r in range(row(b.z[1]), row(b.z[0]) + 1):
            for c in range(col(b.x[0]), col(b.x[1]) + 1):
                z, x = Z1 - r * DZ, X0 + c * DX
                if b.x[0] - DX / 2 <= x <= b.x[1] + DX / 2 and b.z[0] - DZ / 2 <= z <= b.z[1] + DZ / 2:
                    put(r, c, "#")

    letters = {d.id: "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i] for i, d in enumerate(L.DOORS)}
    for w, cuts in house.walls_cut:
        along_x = w.a[1] == w.b[1]
        fence = w.height < L.WALL_HEIGHT
        if along_x:
            lo, hi = sorted((w.a[0], w.b[0]))
            for c in range(col(lo), col(hi) + 1):
                put(row(w.a[1]), c, "." if fence else "-")
        else:
            lo, hi = sorted((w.a[1], w.b[1]))
            for r in range(row(hi), row(lo) + 1):
                put(r, col(w.a[0]), ":" if fence else "|")
    for w, cuts in house.walls_cut:
        along_x = w.a[1] == w.b[1]
        for lo, hi, kind in cuts:
            mark = "="
            if kind == "door":
                c_mid = (lo + hi) / 2
                d = next(d for d in L.DOORS if abs((d.at[0] if along_x else d.at[1]) - c_mid) < 1e-6 and
                         abs((d.at[1] if along_x else d.at[0]) - (w.a[1] if along_x else w.a[0])) < 1e-6)
                mark = letters[d.id]
            if along_x:
                for c in range(col(lo) + 1, col(hi)):
                    put(row(w.a[1]), c, mark)
            else:
                for r in range(row(hi) + 1, row(lo)):
                    put(r, col(w.a[0]), mark)
    for w, _ in house.walls_cut:
        if w.height == L.WALL_HEIGHT:
            for x, z in (w.a, w.b):
                put(row(z), col(x), "+")

    for r in L.ROOMS:
        cx, cz = r.centre
        label = r.name.upper()
        c0 = col(cx) - len(label) // 2
        for i, ch in enumerate(label):
            put(row(cz) - 1, c0 + i, ch)

    marks = {"spawn_player": "@", "spawn_varo": "V", "spot_car": "%", "spot_wheel": "W", "spot_wheel_switch": "w",
             "spot_fan": "*"}
    for p in L.POINTS:
        ch = marks.get(p.id)
        if ch is None and p.kind == "patrol":
            ch = str(int(p.id.split("_")[1]) % 10)
        elif ch is None:
            ch = {"loop": "o", "key": "k", "food": "f", "gun": "g", "rad": "r", "shelf": "s"}.get(p.kind)
        if ch:
            put(row(p.pos[2]), col(p.pos[0]), ch, force=False)
    lines = ["".join(line).rstrip() for line in grid]
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    legend = ["",
              f"- | walls (+ their ends), . : the garden fence, = windows, # solid furniture, A-{letters[L.DOORS[-1].id]} doorways:"]
    legend += [f"  {letters[d.id]}  {d.name} ({d.kind})" for d in L.DOORS]
    legend += ["@ the cat's spawn, V Varo's spawn, 1-9 and 0 Varo's patrol points (0 is 10), o the people's loops,",
               "k keys, f food, g guns, r rad things, s loose shelves, % the car, * the fan, W prize wheel,",
               "w its switch (household pick-ups are not marked). A quarter metre per column, half a metre per line."]
    return "```\n" + "\n".join(lines) + "\n" + "\n".join(legend) + "\n```"


def render(house, frags, placed):
    text = TEMPLATE.read_text(encoding="utf-8")
    parts = {
        "PLAN": plan(house),
        "ROOMS": rooms_table(),
        "DOORS": doors_table(house),
        "WINDOWS": windows_table(),
        "POINT_KINDS": point_kinds_table(),
        "CHARACTERS": points_table({"spawn", "patrol", "loop"}, placed),
        "ITEMS": points_table({"key", "food", "gun", "rad"}, placed),
        "PROPS": points_table({"fan", "car", "wheel", "wheel_switch", "shelf"}, placed),
        "PICKS": points_table({"pick"}, placed),
        "FURNITURE": furniture_table(),
        "QUESTS": quests_table(frags),
        "FRAGMENTS": fragments_table(frags),
        "WALL_HEIGHT": f(L.WALL_HEIGHT),
        "WALL_THICKNESS": f(L.WALL_THICKNESS),
        "DOOR_HEIGHT": f(L.DOOR_HEIGHT),
        "DOOR_REACH": f(L.DOOR_REACH),
        "FENCE_HEIGHT": f(L.FENCE_HEIGHT),
    }
    for key, value in parts.items():
        text = text.replace("@@" + key + "@@", value)
    if "@@" in text:
        start = text.index("@@")
        raise KeyError(f"house.md.in: unknown placeholder near {text[start:start + 30]!r}")
    return "<!-- Generated by tools/house/build_scene2.py from tools/house/layout.py and house.md.in: " \
           "edit those, not this file. -->\n" + text
