#!/usr/bin/env python3
"""Rewrites the fragments in their compact form: repeated objects as tables of a shape, every other
object on one line where it fits. It can be run again at any time (over written-out or compact
fragments alike): each fragment is first written out in full, then compacted again, and the result
is checked to write out to exactly the same objects before anything is replaced.

    python3 tools/house/compact_fragments.py            # rewrites tools/house/shapes.json and fragments/*.json
    python3 tools/house/compact_fragments.py --check    # only says which files would change

The shapes it knows are below: SHARED go to tools/house/shapes.json for every fragment, LOCAL into
the one fragment they are for. Shapes a fragment already defines are kept.
"""

import argparse
import json
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import build_scene2 as G  # noqa: E402

WIDTH = G.WIDTH

# A visible part of a model: a primitive mesh, placed and sized under the model's root.
PART = {
    "columns": ["name", "mesh", "material", "position", "scale"],
    "defaults": {"id": None, "rotation": None, "castShadows": None, "children": None},
    "item": {"name": "=name", "id": "=id",
             "transform": {"position": "=position", "rotation": "=rotation", "scale": "=scale"},
             "components": [{"type": "MeshRenderer", "mesh": "=mesh", "material": "=material",
                             "castShadows": "=castShadows"}],
             "children": "=children"},
}

# A household thing the cat picks up and flings: its collider and mass, the highlight, the hit
# reporter named after it, and its model of parts.
PICKUP = {
    "columns": ["id", "name", "at", "lift", "mass", "collider", "model", "parts"],
    "defaults": {"tag": "PickObjects"},
    "item": {"id": "=id", "name": "=name", "tag": "=tag", "layer": "PickObjects", "at": "=at",
             "transform": {"position": [0, "=lift", 0]},
             "components": ["=collider", {"type": "Rigidbody", "mass": "=mass"}, {"type": "Outline", "enabled": False},
                            {"type": "Mewo_collision", "String": "=name"}],
             "children": [{"name": "Model",
                           "components": [{"type": "MeshRenderer", "mesh": "none", "material": "=model"}],
                           "children": [{"table": "part", "rows": "=parts"}]}]},
}

# A button's text, filling the button.
LABEL = {
    "columns": ["text", "fontSize"],
    "defaults": {"anchoredPosition": None, "alignment": None, "color": None},
    "item": {"name": "Label",
             "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                             "anchoredPosition": "=anchoredPosition", "sizeDelta": [0, 0]},
                            {"type": "Text", "text": "=text", "fontSize": "=fontSize", "alignment": "=alignment",
                             "color": "=color"}]},
}

# One of the cat's four guns, lying on its spot to be picked up.
GUN_PICKUP = {
    "columns": ["id", "name", "tag", "at", "gunnumber", "model"],
    "item": {"id": "=id", "name": "=name", "tag": "=tag", "layer": "PickObjects", "at": "=at",
             "transform": {"position": [0, 0.06, 0]},
             "components": [{"type": "BoxCollider", "size": [0.12, 0.12, 0.4]}, {"type": "Rigidbody", "mass": 1},
                            {"type": "Outline", "enabled": False}, {"type": "gun", "gunnumber": "=gunnumber"},
                            {"type": "Mewo_collision", "String": "=name"}],
             "children": "=model"},
}

# A line of the quest list: the quest's title, its count so far and its target.
QUEST_LINE = {
    "columns": ["name", "y", "title", "titleId", "countId", "target"],
    "item": {"name": "=name",
             "components": [{"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "anchoredPosition": [20, "=y"],
                             "sizeDelta": [420, 42], "pivot": [0, 0.5]}],
             "children": [
                 {"name": "Name",
                  "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "anchoredPosition": [0, 0],
                                  "sizeDelta": [0, 0]},
                                 {"type": "Text", "text": "=title", "fontSize": 26, "alignment": 0}],
                  "id": "=titleId"},
                 {"id": "=countId", "name": "Count",
                  "components": [{"type": "UIRect", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5],
                                  "anchoredPosition": [-66, 0], "sizeDelta": [60, 40]},
                                 {"type": "Text", "text": "0", "fontSize": 26, "alignment": 2}]},
                 {"name": "Target",
                  "components": [{"type": "UIRect", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5],
                                  "anchoredPosition": [-10, 0], "sizeDelta": [50, 40]},
                                 {"type": "Text", "text": "=target", "fontSize": 26, "alignment": 0}]}]},
}

# A sector of the prize wheel, named by the prize it pays, with its coloured patch.
SECTOR = {
    "columns": ["prize", "position", "angle", "colour"],
    "item": {"name": "=prize", "tag": "reward", "transform": {"position": "=position", "rotation": ["=angle", 0, 0]},
             "components": [{"type": "BoxCollider", "isTrigger": True, "size": [0.05, 0.25, 0.5]}],
             "children": [{"name": "Label", "transform": {"scale": [0.02, 0.3, 0.55]},
                           "components": [{"type": "MeshRenderer", "mesh": "box", "material": "=colour"}]}]},
}

# A key on its spot, turning; `self` is the key's own "#id".
KEY = {
    "columns": ["id", "name", "at", "self"],
    "item": {"id": "=id", "name": "=name", "at": "=at", "transform": {"position": [0, 0.3, 0]},
             "children": [{"name": "Pickup",
                           "components": [{"type": "BoxCollider", "isTrigger": True, "size": [0.6, 0.6, 0.6]},
                                          {"type": "key", "rotationSpeed": [0, 100, 0], "parent": "=self"}],
                           "children": [
                               {"name": "Bow", "transform": {"position": [0, 0.1, 0], "scale": [0.12, 0.12, 0.03]},
                                "components": [{"type": "MeshRenderer", "mesh": "cylinder", "material": "@Gold"}]},
                               {"name": "Blade", "transform": {"position": [0, -0.05, 0], "scale": [0.03, 0.2, 0.02]},
                                "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@Gold"}]}]}]},
}

# A thing on a wall shelf, held until Varo's swat knocks it down.
SHELF_THING = {
    "columns": ["id", "name", "position", "scale", "mass", "mesh", "material"],
    "item": {"id": "=id", "name": "=name", "transform": {"position": "=position", "scale": "=scale"},
             "components": [{"type": "Rigidbody", "mass": "=mass", "isKinematic": True},
                            {"type": "BoxCollider", "size": [1, 1, 1]},
                            {"type": "MeshRenderer", "mesh": "=mesh", "material": "=material"}]},
}

SHARED = {"part": PART, "label": LABEL}
LOCAL = {"30_cat.json": {"gunpickup": GUN_PICKUP}, "35_pickups.json": {"pickup": PICKUP},
         "40_quests.json": {"questline": QUEST_LINE}, "45_rewards.json": {"sector": SECTOR},
         "60_props.json": {"key": KEY, "shelfthing": SHELF_THING}}


class ConvertError(Exception):
    pass


def same(a, b):
    """Equal as the scene file writes them: 0 and 0.0, or 1 and true, differ."""
    return json.dumps(a) == json.dumps(b)


def bind(t, v, b, shapes):
    """Whether the value v fits the shape's item t; fills b with the parameters' values."""
    if isinstance(t, str) and t.startswith("="):
        p = t[1:]
        if p in b:
            return same(b[p], v)
        b[p] = v
        return True
    if isinstance(t, dict):
        if not isinstance(v, dict) or set(v) - set(t):
            return False
        for k, tv in t.items():
            if k in v:
                if not bind(tv, v[k], b, shapes):
                    return False
                continue
            params = list(G.params_in(tv))
            if not params or any(b.get(p) is not None for p in params):
                return False
            for p in params:
                b[p] = None
        return True
    if isinstance(t, list):
        if not isinstance(v, list):
            return False
        if len(t) == 1 and G.is_table(t[0]):
            # The item's own table: every value of the list must be a row of that shape.
            shape, rows = shapes[t[0]["table"]], []
            for x in v:
                row = row_of(shape, x, shapes)
                if row is None:
                    return False
                rows.append(row)
            return bind(t[0]["rows"], rows, b, shapes)
        return len(t) == len(v) and all(bind(a, x, b, shapes) for a, x in zip(t, v))
    return same(t, v)


def row_of(shape, value, shapes):
    """The value as a row of the shape, or None when the shape does not write it out exactly."""
    b = {}
    if not bind(shape.item, value, b, shapes):
        return None
    row = [compact(b.get(c), shapes) for c in shape.columns]
    extra = {p: compact(b[p], shapes) for p, d in shape.defaults.items() if p in b and not same(b[p], d)}
    if extra:
        row.append(extra)
    try:
        back = G.expand_tables([{"table": shape.name, "rows": [row]}], shapes, "", "")
    except G.BuildError:
        return None
    return row if same(back, [value]) else None


def compact(value, shapes):
    """The value with runs of list items that fit a shape written as tables (tried in the order given)."""
    if isinstance(value, dict):
        return {k: compact(v, shapes) for k, v in value.items()}
    if not isinstance(value, list):
        return value
    out = []
    for item in value:
        for shape in shapes.values():
            row = row_of(shape, item, shapes) if isinstance(item, dict) else None
            if row is not None:
                if out and G.is_table(out[-1]) and out[-1]["table"] == shape.name:
                    out[-1]["rows"].append(row)
                else:
                    out.append({"table": shape.name, "rows": [row]})
                break
        else:
            out.append(compact(item, shapes))
    return out


# ---- writing --------------------------------------------------------------------------------------

def flat(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def is_rows(value):
    return isinstance(value, list) and value and all(isinstance(r, list) for r in value)


def fmt(value, indent=0, lead=0):
    """As the scene file is written (one object per line where it fits), with a table's rows one per line."""
    return G.dumps(value, indent, lead, special)


def special(value, indent, lead):
    if G.is_table(value):
        return "{\"table\": " + flat(value["table"]) + ", \"rows\": [\n" + rows(value["rows"], indent + 2) + "]}"
    if not isinstance(value, (dict, list)) or indent + lead + len(flat(value)) <= WIDTH:
        return None
    # A list holding just a table, or an object of one key, opens on the same line.
    if isinstance(value, list) and len(value) == 1 and G.is_table(value[0]):
        return "[" + fmt(value[0], indent) + "]"
    if isinstance(value, dict) and len(value) == 1:
        (k, v), = value.items()
        return "{" + flat(k) + ": " + fmt(v, indent, lead + len(flat(k)) + 3) + "}"
    return None


def rows(rs, indent):
    return ",\n".join(" " * indent + row(r, indent) for r in rs)


def row(r, indent):
    """A row on one line; where it runs too long, a nested table's rows, or the items of an object or
    list, each on a line of its own."""
    text = flat(r)
    if indent + len(text) <= WIDTH:
        return text
    out = "["
    for i, v in enumerate(r):
        if i:
            out += ", "
        col = indent + len(out.rsplit("\n", 1)[-1])
        if is_rows(v):
            out += "[\n" + rows(v, indent + 2) + "]"
        elif isinstance(v, (dict, list)) and col + len(flat(v)) > WIDTH:
            out += fmt(v, indent, col - indent)
        else:
            out += flat(v)
    return out + "]"


# ---- files ----------------------------------------------------------------------------------------

def split_header(text, label):
    """The comment lines at the top of a fragment, and the rest; comments elsewhere would be lost."""
    lines = text.split("\n")
    n = 0
    while n < len(lines) and lines[n].lstrip().startswith("//"):
        n += 1
    rest = "\n".join(lines[n:])
    if G.strip_comments(rest).split() != rest.split():
        raise ConvertError(f"{label}: comments below the header would be lost; move them to the top")
    return "\n".join(lines[:n]) + "\n" if n else "", rest


def full_form(frag):
    """The fragment's sections written out, in the order the file has them."""
    out = {}
    for key in frag.data:
        if key != "shapes":
            out[key] = getattr(frag, key)
    return out


def shape_objects(defs, label):
    return {name: G.Shape(name, json.loads(json.dumps(d)), label) for name, d in defs.items()}


def convert(fragments_dir, shapes_file):
    """{path: new text} for the shapes file and every fragment; raises ConvertError on a problem."""
    shared_defs = dict(SHARED)
    shared = shape_objects(shared_defs, shapes_file.name)
    old_shared = G.load_shapes(shapes_file) if shapes_file.exists() else {}
    out = {shapes_file: "// Shapes every fragment can write its tables in (tools/house/README.md, \"Tables\").\n"
           + fmt({"shapes": shared_defs}) + "\n"}
    for path in sorted(p for p in Path(fragments_dir).glob("*.json") if p.is_file()):
        text = path.read_text(encoding="utf-8")
        header, _ = split_header(text, path.name)
        frag = G.Fragment(path)
        frag.expand({**old_shared, **frag.shapes})
        full = full_form(frag)
        own_defs = {**{n: frag.data["shapes"][n] for n in frag.shapes}, **LOCAL.get(path.name, {})}
        own = shape_objects(own_defs, path.name)
        # Shapes of the file first: they are the more particular ones (a pick-up is made of parts).
        shapes = {**own, **shared}
        data = {}
        if own_defs:
            data["shapes"] = own_defs
        data.update(compact(full, shapes))
        back = G.expand_tables(json.loads(json.dumps(data)), shapes, path.name, "")
        back.pop("shapes", None)
        if not same(back, full):
            raise ConvertError(f"{path.name}: the compact form does not write out to the same objects")
        out[path] = header + fmt(data) + "\n"
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description="Rewrites the house's fragments in their compact form.")
    ap.add_argument("--fragments", default=str(HERE / "fragments"), help="folder of fragment files")
    ap.add_argument("--shapes", default=str(HERE / "shapes.json"), help="the shared shapes file")
    ap.add_argument("--check", action="store_true", help="write nothing; list the files that would change")
    args = ap.parse_args(argv)
    try:
        files = convert(args.fragments, Path(args.shapes))
    except (ConvertError, G.BuildError) as e:
        for line in str(e).splitlines():
            print(f"compact_fragments: error: {line}", file=sys.stderr)
        return 1
    changed = [p for p, t in files.items() if not p.exists() or p.read_text(encoding="utf-8") != t]
    for p in changed:
        if args.check:
            print(f"would rewrite {p}")
        else:
            tmp = Path(str(p) + ".tmp")
            tmp.write_text(files[p], encoding="utf-8")
            os.replace(tmp, p)
    return 1 if args.check and changed else 0


if __name__ == "__main__":
    sys.exit(main())
