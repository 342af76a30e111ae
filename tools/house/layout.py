"""The family home of scene 2, as data: rooms, walls, doors, windows, furniture and named points.

Everything is in world coordinates (metres): X east, Y up, Z north; the house floor is at y = 0.
Boxes are axis-aligned and given by their extents, so the numbers can be checked against the plan
in docs/house.md. build_scene2.py turns this into scene objects; nothing here knows about JSON.
"""

from dataclasses import dataclass

WALL_HEIGHT = 2.6
WALL_THICKNESS = 0.15
FENCE_HEIGHT = 1.8
FENCE_THICKNESS = 0.1
DOOR_HEIGHT = 2.1
FLOOR_THICKNESS = 0.1
CEILING_THICKNESS = 0.1
# How far a door's trigger volume reaches out of the wall on each side: the door starts opening
# while the one walking up is still this far from the wall.
DOOR_REACH = 0.8
# Door leaves are on their own layer, which the cat's body does not collide with: the leaf swings
# open as the cat comes, so it never shoves or pins the cat against a jamb.
DOOR_LAYER = "Door"
# The garden's fences and the house's south wall carry an unseen barrier up to this height, above
# the top of any throw, so nothing flung in the garden lands outside it or on the roof.
BARRIER_TOP = 6.0


# ---- materials (names in assets/materials.json) --------------------------------------------------
M = {
    "wall": "@WallPaint",
    "wall_garage": "@Concrete",
    "ceiling": "@Ceiling",
    "fence": "@Fence",
    "floor_wood": "@WoodFloor",
    "floor_kitchen": "@TilesChecker",
    "floor_bathroom": "@TilesBlue",
    "floor_carpet": "@Carpet",
    "floor_concrete": "@Concrete",
    "lawn": "@Grass",
    "meadow": "@Grass",
    "paving": "@Brick",
    "asphalt": "@Asphalt",
    "door": "@DoorWood",
    "glass": "@Glass",
    "mirror": "@Chrome",
    "wood": "@WoodLight",
    "wood_dark": "@WoodDark",
    "sofa": "@Fabric",
    "armchair": "@FabricGreen",
    "bedding": "@Bedsheet",
    "rug": "@Rug",
    "porcelain": "@Ceramic",
    "appliance": "@White",
    "metal": "@Steel",
    "chrome": "@Chrome",
    "countertop": "@Grey",
    "screen": "@Screen",
    "plant": "@Plant",
    "bark": "@WoodDark",
    "pot": "@Terracotta",
    "soil": "@Soil",
    "shed": "@WoodDark",
    "cardboard": "@Cardboard",
    "plastic_green": "@PlasticGreen",
    "plastic_blue": "@PlasticBlue",
    "black": "@Black",
}


@dataclass
class Room:
    key: str  # ids: room_<key>, floor_<key>, ceiling_<key>
    name: str
    x: tuple  # (west, east)
    z: tuple  # (south, north)
    floor: str
    ceiling: str | None
    about: str

    @property
    def centre(self):
        return ((self.x[0] + self.x[1]) / 2, (self.z[0] + self.z[1]) / 2)

    def contains(self, x, z, margin=0.0):
        return self.x[0] + margin <= x <= self.x[1] - margin and self.z[0] + margin <= z <= self.z[1] - margin


@dataclass
class Block:
    """A piece of furniture or decor: an axis-aligned box (or a cylinder/sphere filling the box)."""

    room: str
    key: str  # id furn_<room>_<key>
    name: str
    x: tuple
    y: tuple
    z: tuple
    material: str
    shape: str = "box"  # box | cylinder | sphere
    collider: bool = True  # decor without a collider is only drawn (rugs, paving, tree crowns)
    nav: bool = True  # part of the navigation mesh (every solid thing on the floor)
    shadows: bool = True


@dataclass
class WallLine:
    """A straight wall (or fence) along X or along Z; doors and windows on it are cut out."""

    name: str
    a: tuple  # (x, z)
    b: tuple
    material: str
    height: float = WALL_HEIGHT
    thickness: float = WALL_THICKNESS
    barrier: bool = False  # an unseen barrier above it, up to BARRIER_TOP (the garden's edges)


@dataclass
class Door:
    id: str
    name: str
    rooms: tuple  # the two rooms it joins
    at: tuple  # (x, z): centre of the opening, on a wall line
    width: float
    kind: str  # swing | slide | opening (no leaf: an open gateway)
    hinge: str = "start"  # swing: the jamb with the hinge, "start" = toward the wall line's a end
    swing_into: str = ""  # swing: the room the leaf opens into
    height: float = DOOR_HEIGHT


@dataclass
class Window:
    room: str
    at: tuple
    width: float
    sill: float = 0.9
    top: float = 2.0


@dataclass
class Point:
    """A named empty object: where a game object goes, or a waypoint."""

    id: str
    room: str
    kind: str  # see POINT_KINDS
    pos: tuple  # (x, y, z); y is the surface the thing rests on (floor 0, a table top...)
    yaw: float = 0.0  # degrees; the point's forward (+Z turned toward +X)
    note: str = ""


# What each kind of point is for (docs/house.md prints this).
POINT_KINDS = {
    "spawn": "where a character starts (feet on the floor, facing the point's forward)",
    "patrol": "Varo's patrol loop, walked in number order on the navigation mesh and back to 1",
    "loop": "a person's walking loop, walked in straight lines in number order and back to 1",
    "key": "a key (the cat walks into it)",
    "food": "a food item on the floor (the cat walks into it)",
    "gun": "a gun pick-up (spot N for the pick-up tagged \"gunN\")",
    "pick": "a household pick-up the cat can take and throw",
    "rad": "a \"rad\" pick-up (picking it up counts as mischief)",
    "fan": "the spinning prop: a floor fan standing on this point, its face toward the point's forward",
    "car": "the car (its centre on the floor, nose along the point's forward)",
    "wheel": "the prize wheel's base (its face toward the point's forward, +X)",
    "wheel_switch": "the prize wheel's floor switch",
    "shelf": "a shelf with things on it that shake or come loose (its back to the wall, facing forward)",
}

# Kinds whose point sits on a surface (the floor or a furniture top); the tests check it.
SURFACE_KINDS = {"spawn", "patrol", "loop", "key", "food", "gun", "pick", "rad", "car", "wheel", "wheel_switch",
                 "shelf"}


# ---- rooms -----------------------------------------------------------------------------------------
ROOMS = [
    Room("hall", "Hall", (5.5, 9.5), (0, 10), M["floor_wood"], M["ceiling"],
         "The long entrance hall from the front door to the back of the house; every room opens off it."),
    Room("living", "Living Room", (0, 5.5), (0, 5), M["floor_wood"], M["ceiling"],
         "Sofa, coffee table, TV and bookshelf, a floor fan, and the sliding patio door to the garden."),
    Room("bedroom", "Bedroom", (0, 5.5), (5, 10), M["floor_carpet"], M["ceiling"],
         "Double bed with nightstands, wardrobe, desk and dresser."),
    Room("kitchen", "Kitchen", (9.5, 15), (0, 5), M["floor_kitchen"], M["ceiling"],
         "Counters and fridge along the north wall, a table with chairs; one of the family cooks here."),
    Room("bathroom", "Bathroom", (9.5, 15), (5, 10), M["floor_bathroom"], M["ceiling"],
         "Bathtub, toilet, sink, washing machine and a towel shelf."),
    Room("garage", "Garage", (15, 21.5), (0, 6), M["floor_concrete"], M["ceiling"],
         "The family car, a workbench; the wide gateway opens onto the driveway in the garden."),
    Room("garden", "Garden", (-3, 24.5), (-12, 0), M["lawn"], None,
         "Fenced lawn south of the house: the prize wheel, a garden table, the shed, a tree and the barbecue."),
]

# ---- walls and fences ------------------------------------------------------------------------------
WALLS = [
    WallLine("South wall", (0, 0), (21.5, 0), M["wall"], barrier=True),
    WallLine("North wall", (0, 10), (15, 10), M["wall"]),
    WallLine("West wall", (0, 0), (0, 10), M["wall"]),
    WallLine("Living-hall wall", (5.5, 0), (5.5, 10), M["wall"]),
    WallLine("Hall-kitchen wall", (9.5, 0), (9.5, 10), M["wall"]),
    WallLine("Living-bedroom wall", (0, 5), (5.5, 5), M["wall"]),
    WallLine("Kitchen-bathroom wall", (9.5, 5), (15, 5), M["wall"]),
    WallLine("Kitchen-garage wall", (15, 0), (15, 10), M["wall"]),
    WallLine("Garage north wall", (15, 6), (21.5, 6), M["wall_garage"]),
    WallLine("Garage east wall", (21.5, 0), (21.5, 6), M["wall_garage"]),
    WallLine("Garden fence west", (-3, -12), (-3, 0), M["fence"], FENCE_HEIGHT, FENCE_THICKNESS, barrier=True),
    WallLine("Garden fence south", (-3, -12), (24.5, -12), M["fence"], FENCE_HEIGHT, FENCE_THICKNESS, barrier=True),
    WallLine("Garden fence east", (24.5, -12), (24.5, 0), M["fence"], FENCE_HEIGHT, FENCE_THICKNESS, barrier=True),
    WallLine("Garden fence north-west", (-3, 0), (0, 0), M["fence"], FENCE_HEIGHT, FENCE_THICKNESS, barrier=True),
    WallLine("Garden fence north-east", (21.5, 0), (24.5, 0), M["fence"], FENCE_HEIGHT, FENCE_THICKNESS, barrier=True),
]

# ---- doors -----------------------------------------------------------------------------------------
DOORS = [
    Door("door_front", "Front Door", ("hall", "garden"), (7.5, 0), 1.4, "swing", "end", "hall"),
    Door("door_living", "Living Room Door", ("hall", "living"), (5.5, 3.6), 1.4, "swing", "end", "hall"),
    Door("door_bedroom", "Bedroom Door", ("hall", "bedroom"), (5.5, 7.5), 1.4, "swing", "start", "hall"),
    Door("door_kitchen", "Kitchen Door", ("hall", "kitchen"), (9.5, 2.5), 1.4, "swing", "end", "hall"),
    Door("door_bathroom", "Bathroom Door", ("hall", "bathroom"), (9.5, 7.5), 1.4, "swing", "end", "hall"),
    Door("door_garage", "Garage Door", ("kitchen", "garage"), (15, 3.6), 1.3, "swing", "start", "kitchen"),
    Door("door_patio", "Patio Door", ("living", "garden"), (2.2, 0), 1.8, "slide"),
    Door("gate_garage", "Garage Gateway", ("garage", "garden"), (16.9, 0), 3.0, "opening", height=2.3),
]

WINDOWS = [
    Window("living", (0, 2.5), 1.6),
    Window("bedroom", (0, 8.7), 1.4),
    Window("bedroom", (2.75, 10), 1.2, 1.2, 2.0),
    Window("kitchen", (11.5, 0), 1.4, 1.0, 2.0),
    Window("bathroom", (11.2, 10), 1.0, 1.4, 2.0),
    Window("garage", (21.5, 4.6), 1.0, 1.2, 1.9),
]

# ---- furniture (world extents) ---------------------------------------------------------------------
B = Block
FURNITURE = [
    # Hall
    B("hall", "shoe_cabinet", "Shoe Cabinet", (5.58, 5.98), (0, 1.0), (0.3, 1.5), M["wood"]),
    B("hall", "coat_stand", "Coat Stand", (9.0, 9.3), (0, 1.8), (0.3, 0.6), M["wood_dark"], "cylinder"),
    B("hall", "console", "Console Table", (9.05, 9.42), (0, 0.8), (4.3, 5.7), M["wood_dark"]),
    B("hall", "bench", "Hall Bench", (8.95, 9.42), (0, 0.45), (8.6, 9.8), M["wood"]),
    B("hall", "plant_pot", "Plant Pot", (5.7, 6.1), (0, 0.45), (9.4, 9.8), M["pot"], "cylinder"),
    B("hall", "plant", "Plant", (5.6, 6.2), (0.45, 1.2), (9.3, 9.9), M["plant"], "sphere", collider=False,
      nav=False),
    B("hall", "runner", "Runner Rug", (6.8, 8.2), (0, 0.01), (1.2, 9.2), M["rug"], collider=False, nav=False),
    # Living room
    B("living", "sofa", "Sofa", (0.15, 1.05), (0, 0.45), (1.3, 3.7), M["sofa"]),
    B("living", "sofa_back", "Sofa Back", (0.08, 0.35), (0, 0.9), (1.3, 3.7), M["sofa"]),
    B("living", "coffee_table", "Coffee Table", (1.6, 2.3), (0, 0.42), (1.9, 3.1), M["wood"]),
    B("living", "tv_stand", "TV Stand", (4.95, 5.4), (0, 0.5), (1.0, 2.6), M["wood_dark"]),
    B("living", "tv", "TV", (5.2, 5.3), (0.5, 1.2), (1.2, 2.4), M["screen"]),
    B("living", "armchair", "Armchair", (2.9, 3.7), (0, 0.45), (3.9, 4.7), M["armchair"]),
    B("living", "armchair_back", "Armchair Back", (2.9, 3.7), (0, 0.95), (4.55, 4.9), M["armchair"]),
    B("living", "side_table", "Side Table", (2.2, 2.6), (0, 0.6), (4.4, 4.8), M["wood"]),
    B("living", "plant_pot", "Plant Pot", (0.2, 0.65), (0, 0.5), (0.2, 0.65), M["pot"], "cylinder"),
    B("living", "plant", "Plant", (0.1, 0.75), (0.5, 1.3), (0.1, 0.75), M["plant"], "sphere", collider=False,
      nav=False),
    B("living", "rug", "Rug", (1.3, 3.6), (0, 0.01), (1.4, 3.6), M["rug"], collider=False, nav=False),
    # Bedroom
    B("bedroom", "bed", "Bed", (1.75, 3.75), (0, 0.55), (7.8, 9.92), M["bedding"]),
    B("bedroom", "headboard", "Headboard", (1.75, 3.75), (0, 1.1), (9.8, 9.92), M["wood_dark"]),
    B("bedroom", "nightstand_left", "Nightstand", (1.15, 1.65), (0, 0.55), (9.42, 9.92), M["wood"]),
    B("bedroom", "nightstand_right", "Nightstand", (3.85, 4.35), (0, 0.55), (9.42, 9.92), M["wood"]),
    B("bedroom", "wardrobe", "Wardrobe", (0.08, 0.68), (0, 2.1), (5.2, 7.0), M["wood_dark"]),
    B("bedroom", "desk", "Desk", (3.6, 5.0), (0, 0.75), (5.08, 5.7), M["wood"]),
    B("bedroom", "desk_chair", "Desk Chair", (4.1, 4.5), (0, 0.45), (5.85, 6.25), M["wood_dark"]),
    B("bedroom", "dresser", "Dresser", (4.95, 5.42), (0, 0.9), (8.5, 9.7), M["wood"]),
    B("bedroom", "rug", "Bedside Rug", (1.4, 4.1), (0, 0.01), (6.9, 7.7), M["rug"], collider=False, nav=False),
    # Kitchen
    B("kitchen", "counters", "Counters", (10.25, 14.1), (0, 0.9), (4.33, 4.92), M["countertop"]),
    B("kitchen", "upper_cabinets", "Upper Cabinets", (10.25, 14.1), (1.5, 2.2), (4.57, 4.92), M["wood"]),
    B("kitchen", "fridge", "Fridge", (14.2, 14.92), (0, 1.85), (4.35, 4.92), M["appliance"]),
    B("kitchen", "table", "Kitchen Table", (13.2, 14.4), (0, 0.75), (1.2, 2.4), M["wood"]),
    B("kitchen", "chair_south", "Chair", (13.6, 14.0), (0, 0.45), (0.8, 1.15), M["wood_dark"]),
    B("kitchen", "chair_north", "Chair", (13.6, 14.0), (0, 0.45), (2.45, 2.8), M["wood_dark"]),
    B("kitchen", "bin", "Kitchen Bin", (9.65, 10.0), (0, 0.6), (0.15, 0.5), M["chrome"], "cylinder"),
    # Bathroom
    B("bathroom", "bathtub", "Bathtub", (12.8, 14.92), (0, 0.55), (9.15, 9.92), M["porcelain"]),
    B("bathroom", "toilet", "Toilet", (14.25, 14.92), (0, 0.42), (6.75, 7.25), M["porcelain"]),
    B("bathroom", "toilet_tank", "Toilet Tank", (14.72, 14.92), (0, 0.8), (6.72, 7.28), M["porcelain"]),
    B("bathroom", "sink", "Sink Cabinet", (11.0, 12.2), (0, 0.85), (5.08, 5.6), M["porcelain"]),
    B("bathroom", "mirror", "Mirror", (11.1, 12.1), (1.1, 1.9), (5.075, 5.1), M["mirror"], collider=False,
      nav=False),
    B("bathroom", "washer", "Washing Machine", (13.2, 13.8), (0, 0.85), (5.08, 5.68), M["appliance"]),
    B("bathroom", "basket", "Laundry Basket", (10.1, 10.55), (0, 0.55), (9.35, 9.8), M["plastic_blue"], "cylinder"),
    B("bathroom", "bath_mat", "Bath Mat", (12.9, 14.2), (0, 0.01), (8.4, 9.0), M["rug"], collider=False,
      nav=False),
    # Garage
    B("garage", "workbench", "Workbench", (20.9, 21.42), (0, 0.9), (1.5, 3.5), M["wood"]),
    B("garage", "pegboard", "Pegboard", (21.38, 21.42), (1.1, 2.0), (1.5, 3.5), M["cardboard"], collider=False,
      nav=False),
    B("garage", "boxes", "Storage Boxes", (15.1, 15.7), (0, 1.1), (5.2, 5.9), M["cardboard"]),
    B("garage", "bins", "Rubbish Bins", (20.9, 21.4), (0, 1.0), (0.2, 0.7), M["plastic_green"], "cylinder"),
    # Garden
    B("garden", "table", "Garden Table", (8.0, 9.4), (0, 0.75), (-4.8, -3.8), M["wood"]),
    B("garden", "bench_south", "Garden Bench", (8.0, 9.4), (0, 0.45), (-5.4, -5.05), M["wood"]),
    B("garden", "bench_north", "Garden Bench", (8.0, 9.4), (0, 0.45), (-3.55, -3.2), M["wood"]),
    B("garden", "shed", "Shed", (21.0, 24.3), (0, 2.4), (-11.8, -9.0), M["shed"]),
    B("garden", "tree", "Tree Trunk", (13.8, 14.2), (0, 2.2), (-8.7, -8.3), M["bark"], "cylinder"),
    B("garden", "tree_crown", "Tree Crown", (12.7, 15.3), (1.9, 4.5), (-9.8, -7.2), M["plant"], "sphere",
      collider=False, nav=False),
    B("garden", "flower_bed", "Flower Bed", (1.0, 11.0), (0, 0.3), (-11.9, -11.3), M["soil"]),
    B("garden", "barbecue", "Barbecue", (5.5, 6.2), (0, 0.9), (-10.4, -9.9), M["black"]),
    B("garden", "patio", "Patio", (0, 5.5), (0, 0.01), (-2.5, 0), M["paving"], collider=False, nav=False),
    B("garden", "path", "Path", (7.0, 8.0), (0, 0.01), (-12, -0.01), M["paving"], collider=False, nav=False),
    B("garden", "driveway", "Driveway", (15.4, 18.4), (0, 0.01), (-12, -0.01), M["asphalt"], collider=False,
      nav=False),
]
del B


# ---- named points ----------------------------------------------------------------------------------
P = Point
POINTS = [
    # Characters
    P("spawn_player", "hall", "spawn", (7.5, 0, 3.5), 0, "the cat"),
    P("spawn_varo", "hall", "spawn", (7.5, 0, 8.8), 180, "Varo"),
    # Varo's patrol: hall, living room, bedroom, bathroom, kitchen, garage, garden
    P("patrol_1", "hall", "patrol", (7.5, 0, 1.8)),
    P("patrol_2", "living", "patrol", (3.0, 0, 1.0)),
    P("patrol_3", "living", "patrol", (2.4, 0, 3.8)),
    P("patrol_4", "hall", "patrol", (7.5, 0, 5.5)),
    P("patrol_5", "bedroom", "patrol", (2.75, 0, 6.5)),
    P("patrol_6", "hall", "patrol", (7.5, 0, 9.0)),
    P("patrol_7", "bathroom", "patrol", (11.8, 0, 7.3)),
    P("patrol_8", "kitchen", "patrol", (11.5, 0, 2.2)),
    P("patrol_9", "garage", "patrol", (18.2, 0, 0.9)),
    P("patrol_10", "garden", "patrol", (10.75, 0, -3.0)),
    # The two people, each on a loop in their own room
    P("loop_kitchen_1", "kitchen", "loop", (10.3, 0, 0.7), 90, "the cook; starts here"),
    P("loop_kitchen_2", "kitchen", "loop", (12.6, 0, 0.7)),
    P("loop_kitchen_3", "kitchen", "loop", (12.6, 0, 3.6)),
    P("loop_kitchen_4", "kitchen", "loop", (10.3, 0, 3.6)),
    P("loop_garage_1", "garage", "loop", (18.8, 0, 1.0), 90, "the tinkerer; starts here"),
    P("loop_garage_2", "garage", "loop", (20.4, 0, 1.0)),
    P("loop_garage_3", "garage", "loop", (20.4, 0, 4.9)),
    P("loop_garage_4", "garage", "loop", (18.8, 0, 4.9)),
    # Keys
    P("spot_key_1", "bedroom", "key", (0.9, 0, 9.3), 0, "in the corner behind the bed"),
    P("spot_key_2", "bathroom", "key", (10.4, 0, 6.0), 0, "by the sink"),
    P("spot_key_3", "garage", "key", (15.6, 0, 0.5), 0, "beside the car"),
    P("spot_key_4", "garden", "key", (20.3, 0, -10.4), 0, "by the shed"),
    # Food
    P("spot_food_1", "kitchen", "food", (9.9, 0, 4.6), 0, "the cat's bowl"),
    P("spot_food_2", "living", "food", (4.4, 0, 0.5)),
    P("spot_food_3", "bedroom", "food", (4.8, 0, 7.0)),
    P("spot_food_4", "garage", "food", (15.6, 0, 4.6)),
    P("spot_food_5", "garden", "food", (3.0, 0, -3.2)),
    # Guns
    P("spot_gun_1", "hall", "gun", (9.23, 0.8, 5.3), 270, "on the console table"),
    P("spot_gun_2", "garage", "gun", (21.1, 0.9, 2.1), 270, "on the workbench"),
    P("spot_gun_3", "bedroom", "gun", (4.3, 0.75, 5.4), 180, "on the desk"),
    P("spot_gun_4", "garden", "gun", (8.7, 0.75, -4.3), 0, "on the garden table"),
    # Rad objects
    P("spot_rad_1", "kitchen", "rad", (12.9, 0.9, 4.6), 180, "on the counter"),
    P("spot_rad_2", "bathroom", "rad", (9.8, 0.6, 9.1), 90, "on the towel shelf"),
    # Props
    P("spot_fan", "living", "fan", (4.0, 0, 3.0), 225, "floor fan by the armchair, facing the room"),
    P("spot_car", "garage", "car", (16.9, 0, 3.0), 180, "nose toward the gateway"),
    P("spot_wheel", "garden", "wheel", (1.5, 0, -7.0), 90, "face toward +X"),
    P("spot_wheel_switch", "garden", "wheel_switch", (3.8, 0, -7.0), 270, "in front of the wheel"),
    P("spot_shelf_1", "living", "shelf", (4.6, 0, 4.74), 180, "against the north wall"),
    P("spot_shelf_2", "hall", "shelf", (5.75, 0, 5.75), 90, "against the west wall between two doors"),
    P("spot_shelf_3", "kitchen", "shelf", (14.2, 0, 0.26), 0, "against the south wall"),
    P("spot_shelf_4", "garage", "shelf", (19.6, 0, 5.74), 180, "against the north wall"),
]

# Household pick-ups: (room, x, y, z, where); ids spot_pick_1 .. in this order.
PICKS = [
    ("living", 1.8, 0.42, 2.2, "coffee table"),
    ("living", 2.05, 0.42, 2.8, "coffee table"),
    ("living", 0.9, 0.5, 4.74, "bookshelf, second board"),
    ("living", 0.6, 1.0, 4.74, "bookshelf, third board"),
    ("living", 1.2, 1.45, 4.74, "bookshelf, top board"),
    ("living", 5.05, 0.5, 2.5, "TV stand"),
    ("living", 2.4, 0.6, 4.6, "side table"),
    ("living", 0.6, 0.45, 2.9, "sofa"),
    ("living", 3.9, 0, 1.2, "floor"),
    ("hall", 5.78, 1.0, 0.9, "shoe cabinet"),
    ("hall", 9.23, 0.8, 4.7, "console table"),
    ("hall", 6.3, 0, 0.8, "floor by the front door"),
    ("hall", 9.2, 0.45, 9.2, "bench"),
    ("bedroom", 1.4, 0.55, 9.67, "left nightstand"),
    ("bedroom", 4.1, 0.55, 9.67, "right nightstand"),
    ("bedroom", 3.9, 0.75, 5.4, "desk"),
    ("bedroom", 2.3, 0.55, 9.2, "bed, pillow end"),
    ("bedroom", 5.18, 0.9, 8.8, "dresser"),
    ("bedroom", 5.18, 0.9, 9.4, "dresser"),
    ("bedroom", 1.2, 0, 6.0, "floor"),
    ("kitchen", 10.6, 0.9, 4.6, "counter"),
    ("kitchen", 11.4, 0.9, 4.6, "counter"),
    ("kitchen", 13.6, 0.9, 4.6, "counter"),
    ("kitchen", 13.5, 0.75, 1.6, "table"),
    ("kitchen", 14.1, 0.75, 2.0, "table"),
    ("kitchen", 14.56, 1.85, 4.63, "top of the fridge"),
    ("kitchen", 11.0, 0, 2.2, "floor"),
    ("bathroom", 11.3, 0.85, 5.34, "sink"),
    ("bathroom", 13.5, 0.85, 5.38, "washing machine"),
    ("bathroom", 9.8, 1.1, 9.3, "towel shelf, top board"),
    ("bathroom", 14.82, 0.8, 7.0, "toilet tank"),
    ("bathroom", 12.0, 0, 8.8, "floor"),
    ("garage", 21.15, 0.9, 3.0, "workbench"),
    ("garage", 21.15, 0.9, 1.7, "workbench"),
    ("garage", 15.4, 1.1, 5.55, "storage boxes"),
    ("garage", 18.4, 0, 5.3, "floor"),
    ("garage", 19.5, 0, 3.0, "floor"),
    ("garden", 8.3, 0.75, -4.1, "garden table"),
    ("garden", 12.0, 0, -6.5, "lawn"),
    ("garden", 17.5, 0, -4.0, "driveway"),
    ("garden", 6.0, 0.9, -10.15, "barbecue"),
]
for i, (room, x, y, z, where) in enumerate(PICKS, 1):
    POINTS.append(P(f"spot_pick_{i}", room, "pick", (x, y, z), 0, where))
del P, i, room, x, y, z, where


# Open shelf units are built from boards and sides, so things can stand on each board.
@dataclass
class ShelfUnit:
    room: str
    key: str
    name: str
    x: tuple
    z: tuple
    height: float
    boards: list  # heights of the boards' top faces above the floor (the top of the unit included)
    material: str
    board_thickness: float = 0.03
    side_thickness: float = 0.03
    along_x: bool = True  # the unit's width runs along X (else along Z)

    def blocks(self):
        out = []
        t, s = self.board_thickness, self.side_thickness
        for i, top in enumerate(self.boards):
            out.append(Block(self.room, f"{self.key}_board_{i + 1}", f"{self.name} Board", self.x, (top - t, top),
                             self.z, self.material))
        if self.along_x:
            sides = [((self.x[0], self.x[0] + s), self.z), ((self.x[1] - s, self.x[1]), self.z)]
        else:
            sides = [(self.x, (self.z[0], self.z[0] + s)), (self.x, (self.z[1] - s, self.z[1]))]
        for j, (sx, sz) in enumerate(sides):
            out.append(Block(self.room, f"{self.key}_side_{j + 1}", f"{self.name} Side", sx, (0, self.height), sz,
                             self.material))
        return out


SHELF_UNITS = [
    ShelfUnit("living", "bookshelf", "Bookshelf", (0.3, 1.5), (4.55, 4.92), 1.48, [0.05, 0.5, 1.0, 1.45],
              M["wood_dark"]),
    ShelfUnit("bathroom", "towel_shelf", "Towel Shelf", (9.58, 10.0), (8.6, 9.6), 1.13, [0.05, 0.6, 1.1],
              M["wood"], along_x=False),
]
for unit in SHELF_UNITS:
    FURNITURE.extend(unit.blocks())
del unit


# ---- quests ------------------------------------------------------------------------------------------
# The nine mischief quests, by quest index: what the player does and where in the house each one is
# done (rooms by key, points by id or kind). Their titles are the game's own, read from the quest
# list of the fragments (house_doc.quest_titles), so the map and the screen cannot disagree.
QUESTS = [
    (0, "Pick up one of the guns and shoot Granny Varo with it.",
     ["hall", "bedroom", "garage", "garden"], "gun spots spot_gun_1 to spot_gun_4; Varo anywhere on her patrol"),
    (1, "Throw household things at the car in the garage until it falls apart.",
     ["garage"], "spot_car; pick-ups on the workbench and the storage boxes, and the kitchen's"),
    (2, "Find a key lying around the house and grab it.",
     ["bedroom", "bathroom", "garage", "garden"], "spot_key_1 to spot_key_4"),
    (3, "Throw something at Granny Varo.",
     ["hall", "living", "bedroom", "bathroom", "kitchen", "garage", "garden"],
     "any pick-up spot; Varo passes every room on her patrol"),
    (4, "Throw something at one of the family.",
     ["kitchen", "garage"], "the people's loops loop_kitchen_* and loop_garage_*; pick-ups in both rooms"),
    (5, "Shoot one of the family with a gun.",
     ["kitchen", "garage"], "a gun from spot_gun_1 to spot_gun_4; the people in the kitchen and the garage"),
    (6, "Pick up one of the rad things.",
     ["kitchen", "bathroom"], "spot_rad_1 (kitchen counter), spot_rad_2 (towel shelf)"),
    (7, "Hit Granny Varo with a bazooka shot.",
     ["hall", "living", "bedroom", "bathroom", "kitchen", "garage", "garden"],
     "the bazooka is one of the four guns; Varo anywhere on her patrol"),
    (8, "Poop into the spinning fan and watch it fly.",
     ["living"], "spot_fan, the fan by the armchair in the living room"),
]
