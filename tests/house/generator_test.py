#!/usr/bin/env python3
"""Tests of the scene 2 generator: the committed files are its output, the house holds what the game
needs and where it needs it, and fragments merge (or fail) as tools/house/README.md says.

    python3 tests/house/generator_test.py [TestCase ...]
"""

import json
import math
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
TOOL = REPO / "tools" / "house"
sys.path.insert(0, str(TOOL))

import build_scene2 as G  # noqa: E402
import layout as L  # noqa: E402
import house_doc  # noqa: E402


def run_generator(fragments=None, out_dir=None, check=True):
    """Runs the generator as a program; returns (status, stderr, scene text or None, doc text or None).
    `check`: the scene is loaded by the game's loader before it is written ($MEWO_CHECK_SCENE names
    the checker, else the generator finds it in build/)."""
    with tempfile.TemporaryDirectory() as tmp:
        out_dir = Path(out_dir or tmp)
        scene, doc = out_dir / "scene2.json", out_dir / "house.md"
        args = [sys.executable, str(TOOL / "build_scene2.py"), "--out", str(scene), "--doc", str(doc)]
        if fragments is not None:
            args += ["--fragments", str(fragments)]
        if not check:
            args.append("--no-check")
        p = subprocess.run(args, capture_output=True, text=True)
        read = lambda f: f.read_text(encoding="utf-8") if f.exists() else None  # noqa: E731
        return p.returncode, p.stderr, read(scene), read(doc)


def parse_scene(text):
    return json.loads(G.strip_comments(text))


def all_objects(objects, parent_pos=(0, 0, 0)):
    """(object, world position) for every object; rooms and groups are unrotated and unscaled."""
    for o in objects:
        p = o.get("transform", {}).get("position", [0, 0, 0])
        world = tuple(a + b for a, b in zip(parent_pos, p))
        yield o, world
        yield from all_objects(o.get("children", []), world)


class UpToDate(unittest.TestCase):
    """Nobody hand-edits the scene or the map: both are exactly what the generator writes."""

    def test_scene_and_map_are_the_generators_output(self):
        status, err, scene, doc = run_generator()
        self.assertEqual(status, 0, err)
        committed_scene = (REPO / "assets" / "scenes" / "scene2.json").read_text(encoding="utf-8")
        committed_doc = (REPO / "docs" / "house.md").read_text(encoding="utf-8")
        hint = "run python3 tools/house/build_scene2.py and keep its output"
        self.assertTrue(scene == committed_scene, f"assets/scenes/scene2.json is out of date: {hint}")
        self.assertTrue(doc == committed_doc, f"docs/house.md is out of date: {hint}")


# ---- 2D geometry of the layout -----------------------------------------------------------------------

def solid_blocks(max_bottom=1.8):
    """Footprints of furniture a walker bumps into (solid, starting below head height)."""
    return [b for b in L.FURNITURE if b.collider and b.y[0] < max_bottom]


def circle_hits_box(x, z, r, b):
    dx = max(b.x[0] - x, 0, x - b.x[1])
    dz = max(b.z[0] - z, 0, z - b.z[1])
    return dx * dx + dz * dz < r * r - 1e-9


def segment_hits_box(a, c, r, b, steps=200):
    for i in range(steps + 1):
        t = i / steps
        if circle_hits_box(a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t, r, b):
            return True
    return False


def points(kind):
    return [p for p in L.POINTS if p.kind == kind]


def loop_of(prefix):
    return sorted((p for p in L.POINTS if p.id.startswith(prefix)), key=lambda p: int(p.id.rsplit("_", 1)[1]))


class HouseLayout(unittest.TestCase):
    """What the game needs of the house, checked on the generated scene and on the layout data."""

    @classmethod
    def setUpClass(cls):
        cls.house = G.House()
        cls.scene = {"objects": cls.house.objects}
        cls.objects = list(all_objects(cls.house.objects))
        cls.by_id = {o["id"]: (o, w) for o, w in cls.objects if "id" in o}

    def test_the_rooms_of_a_family_home_with_a_garden(self):
        rooms = {o["id"] for o, _ in self.objects if o.get("tag") == "Room"}
        for key in ("kitchen", "living", "bedroom", "bathroom", "hall", "garage", "garden"):
            self.assertIn(f"room_{key}", rooms)
            self.assertIn(f"floor_{key}", self.by_id)
        self.assertGreaterEqual(len(rooms) - 1, 6)
        for r in L.ROOMS:
            if r.key in ("hall", "garden"):
                continue
            with self.subTest(room=r.key):
                for extent in (r.x, r.z):
                    self.assertTrue(4 <= extent[1] - extent[0] <= 6.5, f"{r.key} is {extent}")

    def test_rooms_do_not_overlap(self):
        for i, a in enumerate(L.ROOMS):
            for b in L.ROOMS[i + 1:]:
                overlap_x = min(a.x[1], b.x[1]) - max(a.x[0], b.x[0])
                overlap_z = min(a.z[1], b.z[1]) - max(a.z[0], b.z[0])
                self.assertFalse(overlap_x > 1e-6 and overlap_z > 1e-6, f"{a.key} overlaps {b.key}")

    def test_every_solid_thing_on_the_floor_bakes_into_the_navigation_mesh(self):
        colliders = {"BoxCollider", "MeshCollider", "SphereCollider", "CapsuleCollider"}
        checked = 0

        def visit(objects, parent_y, moving):
            nonlocal checked
            for o in objects:
                comps = o.get("components", [])
                types = {c["type"] for c in comps}
                t = o.get("transform", {})
                y = parent_y + t.get("position", [0, 0, 0])[1]
                body = moving or "Rigidbody" in types  # door leaves move: never baked
                solid = any(c["type"] in colliders and not c.get("isTrigger") for c in comps)
                name = o.get("id", o["name"])
                if solid and body:
                    self.assertNotIn("navStatic", o, name)
                elif solid:
                    mesh = next((c.get("mesh") for c in comps if c["type"] == "MeshRenderer"), "box")
                    half = t.get("scale", [1, 1, 1])[1] * (1 if mesh == "cylinder" else 0.5)
                    if o["name"] in ("Ceiling", "Window Glass", "Ground"):
                        self.assertNotIn("navStatic", o, name)  # not walked on: kept out of the bake
                    elif y - half < 0.35:
                        self.assertTrue(o.get("navStatic"), f"{name} stands on the floor but is not navStatic")
                        checked += 1
                visit(o.get("children", []), y, body)

        visit(self.house.objects, 0, False)
        self.assertGreater(checked, 50)

    def test_doorways_are_wide_enough_and_their_placeholders_are_triggers_of_that_size(self):
        kinds = [d.kind for d in L.DOORS]
        self.assertEqual(kinds.count("slide"), 1)
        self.assertGreaterEqual(kinds.count("swing"), 5)
        for d in L.DOORS:
            with self.subTest(door=d.id):
                self.assertGreaterEqual(d.width, 1.2)
                if d.kind == "opening":
                    self.assertNotIn(d.id, self.by_id)
                    continue
                o, _ = self.by_id[d.id]
                self.assertEqual(o.get("tag"), "Door")
                trig = [c for c in o["components"] if c["type"] == "BoxCollider" and c.get("isTrigger")]
                self.assertEqual(len(trig), 1)
                self.assertAlmostEqual(trig[0]["size"][0], d.width)
                self.assertAlmostEqual(trig[0]["size"][1], d.height)
                leaves = [f"{d.id}_leaf"] if d.kind == "swing" else [f"{d.id}_left", f"{d.id}_right"]
                for leaf in leaves:
                    self.assertIn(leaf, self.by_id)

    def test_every_room_can_be_reached_through_doorways(self):
        links = {}
        for d in L.DOORS:
            a, b = d.rooms
            links.setdefault(a, set()).add(b)
            links.setdefault(b, set()).add(a)
            # The opening is really on the wall between the two rooms it claims to join.
            info = self.house.door_info(d)
            other = ({a, b} - {info["plus_room"]}).pop()
            nx, nz = G.yaw_rotate(0, 1, info["yaw"])
            behind = self.house.room_of(d.at[0] - nx * 0.5, d.at[1] - nz * 0.5)
            self.assertEqual(behind.key if behind else None, other, d.id)
        seen, todo = set(), ["hall"]
        while todo:
            r = todo.pop()
            if r not in seen:
                seen.add(r)
                todo += links.get(r, [])
        self.assertEqual(seen, {r.key for r in L.ROOMS})

    def test_openings_are_cut_out_of_their_walls(self):
        for wall, cuts in self.house.walls_cut:
            group = next(o for o in self.house.objects[-2]["children"] if o["name"] == wall.name)
            along_x = wall.a[1] == wall.b[1]
            for piece in group["children"]:
                if piece["name"] != "Wall":
                    continue
                p, s = piece["transform"]["position"], piece["transform"]["scale"]
                lo, hi = ((p[0] - s[0] / 2, p[0] + s[0] / 2) if along_x else (p[2] - s[2] / 2, p[2] + s[2] / 2))
                for a, b, kind in cuts:
                    self.assertFalse(lo < b - 1e-6 and hi > a + 1e-6, f"{wall.name}: a wall piece fills a {kind}")
        cut_doors = sum(1 for _, cuts in self.house.walls_cut for *_x, k in cuts if k == "door")
        self.assertEqual(cut_doors, len(L.DOORS))

    def test_swinging_doors_open_clear_of_the_furniture(self):
        for d in L.DOORS:
            if d.kind != "swing":
                continue
            info = self.house.door_info(d)
            o, _ = self.by_id[d.id]
            leaf = o["children"][0]
            hinge_local = leaf["transform"]["position"]
            leaf_yaw = leaf["transform"].get("rotation", [0, 0, 0])[1]
            hx, hz = G.yaw_rotate(hinge_local[0], hinge_local[2], info["yaw"])
            hinge = (d.at[0] + hx, d.at[1] + hz)
            with self.subTest(door=d.id):
                # The leaf sweeps from closed to open in the room the layout names.
                for step in range(0, 91, 5):
                    angle = info["openAngle"] * step / 90
                    ux, uz = G.yaw_rotate(1, 0, info["yaw"] + leaf_yaw + angle)
                    tip = (hinge[0] + ux * d.width * 0.97, hinge[1] + uz * d.width * 0.97)
                    if step == 90:
                        room = self.house.room_of(*((hinge[0] + tip[0]) / 2, (hinge[1] + tip[1]) / 2))
                        self.assertEqual(room.key, d.swing_into)
                    for b in solid_blocks(L.DOOR_HEIGHT):
                        self.assertFalse(segment_hits_box(hinge, tip, 0.03, b, 40),
                                         f"at {step} degrees the leaf hits furn_{b.room}_{b.key}")

    def test_varos_patrol_goes_through_most_rooms(self):
        patrol = loop_of("patrol_")
        self.assertGreaterEqual(len(patrol), 8)
        self.assertEqual([p.id for p in patrol], [f"patrol_{i}" for i in range(1, len(patrol) + 1)])
        rooms = {p.room for p in patrol}
        self.assertGreaterEqual(len(rooms), 6, rooms)
        for p in patrol + points("spawn"):
            for b in solid_blocks():
                self.assertFalse(circle_hits_box(p.pos[0], p.pos[2], 0.3, b), f"{p.id} is in furn_{b.room}_{b.key}")

    def test_the_people_walk_straight_loops_clear_of_furniture_in_their_own_rooms(self):
        for prefix in ("loop_kitchen_", "loop_garage_"):
            loop = loop_of(prefix)
            with self.subTest(loop=prefix):
                self.assertGreaterEqual(len(loop), 4)
                self.assertEqual(len({p.room for p in loop}), 1)
                room = self.house.rooms[loop[0].room]
                for a, c in zip(loop, loop[1:] + loop[:1]):
                    self.assertTrue(room.contains(a.pos[0], a.pos[2], 0.35), f"{a.id} is too near a wall")
                    for b in solid_blocks():
                        self.assertFalse(segment_hits_box((a.pos[0], a.pos[2]), (c.pos[0], c.pos[2]), 0.3, b),
                                         f"{a.id} -> {c.id} walks through furn_{b.room}_{b.key}")
        self.assertNotEqual(loop_of("loop_kitchen_")[0].room, loop_of("loop_garage_")[0].room)

    def test_spots_for_every_kind_of_game_object(self):
        need = {"key": 3, "food": 4, "pick": 30, "rad": 2, "spawn": 1, "fan": 1, "car": 1, "wheel": 1,
                "wheel_switch": 1, "shelf": 1}
        for kind, n in need.items():
            self.assertGreaterEqual(len(points(kind)), n, kind)
        self.assertEqual(len(points("gun")), 4)
        self.assertEqual(len(points("rad")), 2)
        self.assertGreaterEqual(len({p.room for p in points("pick")}), 7, "pick-ups spread through every room")
        place = {p.id: p.room for p in L.POINTS}
        self.assertEqual(place["spot_fan"], "living")
        self.assertEqual(place["spot_car"], "garage")
        self.assertEqual((place["spot_wheel"], place["spot_wheel_switch"]), ("garden", "garden"))
        self.assertIn("spawn_player", place)
        # The wheel turns about X, so it must face along X, with its switch out in front of it.
        wheel = next(p for p in L.POINTS if p.id == "spot_wheel")
        switch = next(p for p in L.POINTS if p.id == "spot_wheel_switch")
        fx, fz = G.yaw_rotate(0, 1, wheel.yaw)
        self.assertAlmostEqual(abs(fx), 1)
        self.assertGreater((switch.pos[0] - wheel.pos[0]) * fx, 1)

    def test_things_the_cat_walks_into_are_on_the_floor_and_clear_of_furniture(self):
        for p in points("key") + points("food"):
            self.assertEqual(p.pos[1], 0, p.id)
            for b in solid_blocks():
                self.assertFalse(circle_hits_box(p.pos[0], p.pos[2], 0.15, b), f"{p.id} is in furn_{b.room}_{b.key}")

    def test_point_objects_stand_where_the_layout_puts_them(self):
        for p in L.POINTS:
            o, world = self.by_id[p.id]
            for got, want in zip(world, p.pos):
                self.assertAlmostEqual(got, want, places=3, msg=p.id)
            self.assertAlmostEqual(o.get("transform", {}).get("rotation", [0, 0, 0])[1], p.yaw, msg=p.id)

    def test_quests_cover_all_nine_and_name_real_places(self):
        self.assertEqual([q[0] for q in L.QUESTS], list(range(9)))
        keys = {r.key for r in L.ROOMS}
        ids = {p.id for p in L.POINTS}
        # The map's quest titles are the ones on the game's quest list, every one of them.
        titles = house_doc.quest_titles(G.load_fragments(str(G.HERE / "fragments")))
        self.assertEqual(sorted(titles), list(range(9)))
        self.assertTrue(all(titles.values()), titles)
        for index, text, rooms, how in L.QUESTS:
            self.assertTrue(set(rooms) <= keys, index)
            for word in re.split(r"[^a-z0-9_*]+", how):
                if word.startswith(("spot_", "patrol_")) and not word.endswith("*"):
                    self.assertIn(word, ids, f"quest {index} names {word}")


class PrizeWheel(unittest.TestCase):
    """The wheel's sectors show their prizes: the digit bars on each sector, read back by where they
    lie on its face as a seven-segment display, spell the sector's name (the prize it pays)."""

    # Which bars each digit lights: the top, middle and bottom bars across it, and the uprights on
    # its left and right, each over the upper or the lower half.
    READ = {frozenset(v): k for k, v in {
        "0": {"top", "upper left", "upper right", "lower left", "lower right", "bottom"},
        "1": {"upper right", "lower right"},
        "2": {"top", "upper right", "middle", "lower left", "bottom"},
        "3": {"top", "upper right", "middle", "lower right", "bottom"},
        "4": {"upper left", "upper right", "middle", "lower right"},
        "5": {"top", "upper left", "middle", "lower right", "bottom"},
        "6": {"top", "upper left", "middle", "lower left", "lower right", "bottom"},
        "7": {"top", "upper right", "lower right"},
        "8": {"top", "upper left", "upper right", "middle", "lower left", "lower right", "bottom"},
        "9": {"top", "upper left", "upper right", "middle", "lower right", "bottom"},
    }.items()}

    def read(self, sector):
        bars = [c for c in sector.get("children", []) if c["name"] != "Label"]
        self.assertTrue(bars, f"sector {sector['name']} shows no number")
        for c in bars:
            self.assertGreater(c["transform"]["position"][0], 0.01, "bars stand in front of the patch")
        # The face's +Z runs left to right for someone facing the wheel, +Y away from the hub.
        across = [c for c in bars if c["transform"]["scale"][2] > c["transform"]["scale"][1]]
        upright = [c for c in bars if c not in across]
        half = max(c["transform"]["scale"][2] for c in across) / 2 if across else 0.05
        z = lambda c: c["transform"]["position"][2]  # noqa: E731
        y = lambda c: c["transform"]["position"][1]  # noqa: E731
        centres = sorted({round(z(c), 3) for c in across})
        # A digit of uprights only (a one) stands right of its centre.
        for c in upright:
            if not any(abs(abs(z(c) - k) - half) < 1e-3 for k in centres):
                centres = sorted(set(centres) | {round(z(c) - half, 3)})
        lit = {k: set() for k in centres}
        for c in across:
            lit[round(z(c), 3)].add("top" if y(c) > 0.05 else "bottom" if y(c) < -0.05 else "middle")
        for c in upright:
            k = min(centres, key=lambda k: abs(abs(z(c) - k) - half))
            lit[k].add(f"{'upper' if y(c) > 0 else 'lower'} {'left' if z(c) < k else 'right'}")
        text = ""
        for k in centres:
            cells = frozenset(lit[k])
            self.assertIn(cells, self.READ, f"sector {sector['name']}: bars {sorted(cells)} are no digit")
            text += self.READ[cells]
        return text

    def test_each_sector_shows_the_prize_it_pays(self):
        scene = parse_scene((REPO / "assets" / "scenes" / "scene2.json").read_text(encoding="utf-8"))
        sectors = [o for o, _ in all_objects(scene["objects"]) if o.get("tag") == "reward"]
        self.assertEqual(len(sectors), 8)
        for s in sectors:
            self.assertEqual(self.read(s), s["name"])


# ---- fragments -----------------------------------------------------------------------------------

class FragmentDir(unittest.TestCase):
    """A scratch fragments folder."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name) / "fragments"
        self.dir.mkdir()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        text = data if isinstance(data, str) else json.dumps(data)
        (self.dir / name).write_text(text, encoding="utf-8")

    def refused(self, cases, check):
        """Each case's fragments make the generator fail with the given messages and write nothing."""
        for label, files, expected in cases:
            with self.subTest(label):
                for f in self.dir.iterdir():
                    f.unlink()
                for name, data in files.items():
                    self.write(name, data)
                status, err, scene, doc = run_generator(self.dir, check=check)
                self.assertEqual(status, 1, err)
                self.assertIsNone(scene)
                self.assertIsNone(doc)
                for text in expected:
                    self.assertIn(text, err)
                for line in err.strip().splitlines():
                    self.assertTrue(line.startswith("build_scene2: error: "), line)


class Fragments(FragmentDir):
    """How fragments merge, as the generator does it (the scene loader's checks are LoaderRefuses')."""

    def build(self):
        return run_generator(self.dir, check=False)

    def test_fragments_merge_in_file_name_order_placed_on_points_and_extending_the_layout(self):
        self.write("20_second.json", {"objects": [{"id": "b", "name": "B"}]})
        self.write("10_first.json", """// comments are allowed, as in scene files
            {"objects": [
               {"id": "key1", "name": "Key", "at": "#spot_key_2",
                "transform": {"position": [0, 0.15, 0.5], "rotation": [0, 90, 0]},
                "components": [{"type": "key", "parent": "#key1"}]},
               {"id": "wheel", "name": "Wheel", "at": "#spot_wheel", "transform": {"position": [0, 1.2, 1]},
                "components": [{"type": "spinwheel", "point": "#b/pointer"}]}
             ],
             "templates": {"puddle": {"id": "p", "name": "Puddle", "components": [{"type": "x", "self": "#p"}]}},
             /* a door component on the layout's placeholder */
             "extend": {"#door_kitchen": {"components": [{"type": "dooropen", "door": "#door_kitchen_leaf"}],
                                          "children": [{"id": "door_kitchen_sign", "name": "Sign"}]}}}""")
        self.write("notes.md", "not a fragment")
        status, err, scene, doc = self.build()
        self.assertEqual(status, 0, err)
        data = parse_scene(scene)
        names = [o["name"] for o in data["objects"]]
        self.assertEqual(names[-3:], ["Key", "Wheel", "B"])
        key = data["objects"][-3]
        self.assertNotIn("at", key)
        # spot_key_2 faces north: the offset is taken as it is
        self.assertEqual(key["transform"]["position"], [10.4, 0.15, 6.5])
        self.assertEqual(key["transform"]["rotation"], [0, 90, 0])
        wheel = data["objects"][-2]
        # spot_wheel faces east: its forward offset of 1 m goes toward +X, and its yaw is the point's
        self.assertEqual(wheel["transform"]["position"], [2.5, 1.2, -7])
        self.assertEqual(wheel["transform"]["rotation"], [0, 90, 0])
        self.assertIn("puddle", data["templates"])
        door = next(o for o, _ in all_objects(data["objects"]) if o.get("id") == "door_kitchen")
        self.assertEqual([c["type"] for c in door["components"]], ["BoxCollider", "dooropen"])
        self.assertEqual(door["children"][-1]["id"], "door_kitchen_sign")
        # The map lists the fragments and what they put on the points.
        self.assertIn("`fragments/10_first.json` | 2 | 1 | `#door_kitchen`", doc)
        self.assertRegex(doc, r"`spot_key_2` \|.*\| Key \(fragments/10_first\.json\) \|")

    def test_problems_of_the_merge_are_reported_and_nothing_is_written(self):
        self.refused([
            ("extend of an unknown id",
             {"a.json": {"extend": {"#door_cellar": {"components": [{"type": "dooropen"}]}}}},
             ["fragments/a.json: extend #door_cellar: unknown id #door_cellar"]),
            ("extend changing more than components and children",
             {"a.json": {"extend": {"#door_front": {"tag": "Untagged"}}}},
             ['extend #door_front: only "components" and "children" can be added']),
            ("placed on an unknown point",
             {"a.json": {"objects": [{"name": "A", "at": "#spot_key_9"}]}},
             ['fragments/a.json: objects[0] (A): "at": unknown layout id #spot_key_9']),
            ("placed on a fragment's own object",
             {"a.json": {"objects": [{"id": "x", "name": "X"}, {"name": "A", "at": "#x"}]}},
             ['"at": unknown layout id #x']),
            ("\"at\" on a child",
             {"a.json": {"objects": [{"name": "A", "children": [{"name": "C", "at": "#spot_key_1"}]}]}},
             ['fragments/a.json: /A/C: "at" is only for objects at the top']),
            ("template defined twice",
             {"a.json": {"templates": {"poop": {"name": "P"}}}, "b.json": {"templates": {"poop": {"name": "Q"}}}},
             ['fragments/b.json: template "poop" already defined in fragments/a.json']),
            ("not JSON",
             {"a.json": '{"objects": [}'},
             ["fragments/a.json: not valid JSON"]),
            ("unknown section",
             {"a.json": {"objects": [], "object": []}},
             ["fragments/a.json: unknown section(s) ['object']"]),
            ("objects not a list",
             {"a.json": {"objects": {"name": "A"}}},
             ['fragments/a.json: "objects" must be a list of objects']),
        ], check=False)

    def test_every_problem_is_listed_at_once(self):
        self.write("a.json", {"objects": [{"name": "A", "at": "#spot_one"}, {"name": "B", "at": "#spot_two"}]})
        status, err, _, _ = self.build()
        self.assertEqual(status, 1)
        self.assertIn("unknown layout id #spot_one", err)
        self.assertIn("unknown layout id #spot_two", err)


class LoaderRefuses(FragmentDir):
    """The merged scene is loaded by the game's own loader before it is written: what the loader
    refuses, the generator refuses, with the loader's message naming the scene file and the object."""

    def test_planted_bad_fragments_are_refused_with_the_loaders_message(self):
        self.refused([
            ("unknown component",
             {"a.json": {"objects": [{"name": "A", "components": [{"type": "Nope"}]}]}},
             ['scene2.json: /A: components[0]: unknown component type "Nope"']),
            ("wrong field type",
             {"a.json": {"objects": [{"name": "A", "components": [{"type": "Rigidbody", "mass": "heavy"}]}]}},
             ["scene2.json: /A: Rigidbody.mass: expected a number"]),
            ("dangling reference",
             {"a.json": {"objects": [{"name": "A", "components": [{"type": "AICharacter", "angry": "#nobody"}]}]}},
             ["scene2.json: /A: AICharacter.angry: unknown id #nobody"]),
            ("dangling reference in a list",
             {"a.json": {"objects": [{"name": "A", "components": [
                 {"type": "AICharacter", "patrolPoints": ["#patrol_1", "#patrol_99"]}]}]}},
             ["/A: AICharacter.patrolPoints: unknown id #patrol_99"]),
            ("dangling reference added by extend",
             {"a.json": {"extend": {"#door_front": {"components": [{"type": "dooropen", "door": "#leaf"}]}}}},
             ["dooropen.door: unknown id #leaf"]),
            ("duplicate id between fragments",
             {"a.json": {"objects": [{"id": "x", "name": "A"}]}, "b.json": {"objects": [{"id": "x", "name": "B"}]}},
             ['scene2.json: /B: id: duplicate id "x"']),
            ("duplicate of a layout id",
             {"a.json": {"objects": [{"id": "patrol_3", "name": "A"}]}},
             ['/A: id: duplicate id "patrol_3"']),
            ("template referring to the scene",
             {"a.json": {"templates": {"poop": {"name": "Poop", "components": [
                 {"type": "AICharacter", "angry": "#spawn_player"}]}}}},
             ["scene2.json: $poop/Poop: AICharacter.angry: unknown id #spawn_player"]),
            ("unknown template",
             {"a.json": {"objects": [{"name": "A", "components": [{"type": "AICharacter", "angry": "$nothing"}]}]}},
             ["/A: AICharacter.angry: unknown template $nothing"]),
            ("unknown material",
             {"a.json": {"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "material": "@NoSuch"}]}]}},
             ["/A: MeshRenderer.material: unknown asset @NoSuch"]),
            ("a component that complains on its first frame",
             {"a.json": {"objects": [{"name": "A", "components": [{"type": "InternetChecker", "checkInterval": 0}]}]}},
             ["scene2.json: [warning] InternetChecker: checkInterval must be at least"]),
        ], check=True)

    def test_references_inside_a_template_and_to_known_templates_load(self):
        self.write("a.json", {
            "templates": {"bill": {"id": "root", "name": "Bill", "children": [
                {"id": "tail", "name": "Tail", "components": [{"type": "AICharacter", "angry": "#root"}]}]}},
            "objects": [{"id": "gun", "name": "Gun", "components": [{"type": "AICharacter", "angry": "$bill"}]}]})
        status, err, scene, _ = run_generator(self.dir)
        self.assertEqual(status, 0, err)
        self.assertIn("bill", parse_scene(scene)["templates"])


class Tables(FragmentDir):
    """Shapes and their tables write out to exactly the objects a fragment would spell out in full."""

    PART = {"columns": ["name", "mesh", "position"], "defaults": {"rotation": None, "shadows": None},
            "item": {"name": "=name", "transform": {"position": "=position", "rotation": "=rotation"},
                     "components": [{"type": "MeshRenderer", "mesh": "=mesh", "castShadows": "=shadows"}]}}

    def load(self, fragment):
        shapes = Path(self.tmp.name) / "shapes.json"
        shapes.write_text(json.dumps({"shapes": {"part": self.PART}}), encoding="utf-8")
        self.write("a.json", fragment)
        return G.load_fragments(self.dir, shapes)[0]

    def test_rows_write_out_in_place_with_defaults_left_out_and_tables_inside_rows(self):
        f = self.load({
            "shapes": {"thing": {"columns": ["id", "spot", "parts"], "defaults": {"tag": "PickObjects"},
                                 "item": {"id": "=id", "tag": "=tag", "at": "=spot",
                                          "children": [{"table": "part", "rows": "=parts"}]}}},
            "objects": [
                {"name": "Before"},
                {"table": "thing", "rows": [
                    ["t1", "#spot_pick_1", [["Body", "box", [0, 0.5, 0]],
                                            ["Lid", "sphere", None, {"rotation": [0, 0.0, 90], "shadows": False}]]],
                    ["t2", "#spot_pick_2", None, {"tag": "rad"}]]},
                {"name": "After", "children": [{"table": "part", "rows": [["Leg", "capsule", [1, 0, 0]]]}],
                 "components": [{"type": "Scoreboard", "table": "part"}]}]})
        self.assertEqual([o.get("id", o.get("name")) for o in f.objects], ["Before", "t1", "t2", "After"])
        t1, t2 = f.objects[1], f.objects[2]
        self.assertEqual(list(t1), ["id", "tag", "at", "children"])
        self.assertEqual(t1["tag"], "PickObjects")
        self.assertEqual(t1["children"], [
            {"name": "Body", "transform": {"position": [0, 0.5, 0]}, "components": [{"type": "MeshRenderer",
                                                                                       "mesh": "box"}]},
            {"name": "Lid", "transform": {"rotation": [0, 0.0, 90]},
             "components": [{"type": "MeshRenderer", "mesh": "sphere", "castShadows": False}]}])
        # 0.0 stays 0.0: the scene file is written from these values as they are.
        self.assertEqual(json.dumps(t1["children"][1]["transform"]), '{"rotation": [0, 0.0, 90]}')
        # A table of null rows goes, and with it the list it leaves empty.
        self.assertEqual(t2, {"id": "t2", "tag": "rad", "at": "#spot_pick_2"})
        self.assertEqual(f.objects[3]["children"][0]["name"], "Leg")
        # A component's field of that name is the component's own.
        self.assertEqual(f.objects[3]["components"], [{"type": "Scoreboard", "table": "part"}])

    def test_bad_shapes_and_rows_are_refused_with_the_place(self):
        thing = {"columns": ["id"], "item": {"id": "=id"}}
        cases = [
            ("unknown shape", {"objects": [{"table": "thng", "rows": [["x"]]}]},
             "fragments/a.json: objects[0]: unknown shape 'thng'"),
            ("short row", {"shapes": {"thing": thing}, "objects": [{"table": "thing", "rows": [[]]}]},
             "fragments/a.json: objects[0].rows[0]: a row of thing is [id]"),
            ("unknown parameter", {"objects": [{"table": "part", "rows": [["L", "box", None, {"colour": 1}]]}]},
             "objects[0].rows[0]: part has no parameter(s) ['colour']"),
            ("undeclared parameter", {"shapes": {"thing": {"columns": ["id"], "item": {"id": "=id", "n": "=nme"}}}},
             "fragments/a.json: shape thing: \"item\" uses ['=nme'], neither a column nor a default"),
            ("unused column", {"shapes": {"thing": {"columns": ["id", "mass"], "item": {"id": "=id"}}}},
             "shape thing: ['mass'] never used"),
            ("a shared shape's name", {"shapes": {"part": thing}},
             "fragments/a.json: shape(s) ['part'] already defined in shapes.json"),
            ("a table outside a list", {"objects": [{"name": "A", "transform": {"table": "part", "rows": []}}]},
             "objects[0].transform: a table stands in a list"),
            ("a shape made of itself", {"shapes": {"box": {"item": {"name": "B", "children": [
                {"table": "box", "rows": [[]]}]}}}, "objects": [{"table": "box", "rows": [[]]}]},
             "fragments/a.json: its tables write out without end"),
        ]
        for label, fragment, message in cases:
            with self.subTest(label):
                with self.assertRaises(G.BuildError) as e:
                    self.load(fragment)
                self.assertIn(message, str(e.exception))

    def test_the_compact_fragments_write_out_to_what_the_converter_reads(self):
        import compact_fragments as C
        files = C.convert(TOOL / "fragments", TOOL / "shapes.json")  # raises unless it writes out the same
        pickups = parse_scene(files[TOOL / "fragments" / "35_pickups.json"])
        self.assertEqual([t["table"] for t in pickups["objects"]], ["pickup"])
        self.assertEqual(len(pickups["objects"][0]["rows"]), 43)
        # Written out, every pick-up is the shape: a highlight and a hit reporter named after it.
        for o in G.load_fragments(TOOL / "fragments")[3].objects:
            types = [c["type"] for c in o["components"]]
            self.assertEqual(types[1:], ["Rigidbody", "Outline", "Mewo_collision"], o["id"])
            self.assertEqual(o["components"][3]["String"], o["name"])


class Placement(unittest.TestCase):
    def test_offsets_turn_with_the_point(self):
        cases = [  # point yaw, offset (x, z), expected world offset
            (0, (1, 0), (1, 0)),
            (90, (0, 1), (1, 0)),
            (90, (1, 0), (0, -1)),
            (180, (0, 1), (0, -1)),
            (270, (0, 1), (-1, 0)),
        ]
        for yaw, (ox, oz), (wx, wz) in cases:
            with self.subTest(yaw=yaw, offset=(ox, oz)):
                o = {"transform": {"position": [ox, 0.5, oz], "rotation": [10, 30, 0]}}
                G.place(o, (5, 1, 5), yaw)
                self.assertEqual(o["transform"]["position"], G.vec(5 + wx, 1.5, 5 + wz))
                self.assertEqual(o["transform"]["rotation"], G.vec(10, (30 + yaw) % 360, 0))
                self.assertTrue(math.isclose(math.hypot(wx, wz), 1))


if __name__ == "__main__":
    unittest.main(verbosity=1)
