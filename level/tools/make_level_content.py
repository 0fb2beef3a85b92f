#!/usr/bin/env python3
"""Writes the in-level scene and its templates: the desert valley, every waypoint set with its
spawn points, the archer positions, lights, targets, the heads-up display, the panels, the win
dialog, the mission objects, the zombies and the level content props.

    python3 level/tools/make_level_content.py [content folder]

The valley is data, written once and kept: run this again after changing the layout below.
Distances shown to the player are scene units x 1.25 and the praise changes at 24 and 40
units, so Near sets lie within 24 units of their mission's archer position, Middle sets
between 24 and 40, Far sets beyond 40. Raised sets stand on walkable rock with their spawn
points at height 4, so the level builder gives them the raised zombie.
"""

import json
import math
import os
import random
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "content")
rng = random.Random(20240618)

# ---------------------------------------------------------------------------------------------
# Ground

COLUMNS = 97
CELL = 2.5
ORIGIN = -120.0  # sample (0, 0) sits at (ORIGIN, ORIGIN)
RAISED_TOP = 4.0

# Archer positions: mission 1, 2, 3 and the twelve of mission 4 along the valley's middle.
INIT_POSITIONS = {1: (-50.0, -90.0), 2: (50.0, -90.0), 3: (0.0, 20.0)}
MISSION4_POSITIONS = [(-55.0 + 10.0 * k, -15.0) for k in range(12)]
PADS = list(INIT_POSITIONS.values()) + MISSION4_POSITIONS


def smoothstep(a, b, x):
    t = min(max((x - a) / (b - a), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def raw_height(x, z):
    h = (0.55 * math.sin(x * 0.11 + 0.7) * math.cos(z * 0.09 - 0.3) + 0.35 * math.sin((x - z) * 0.05) +
         0.25 * math.cos(x * 0.23 + z * 0.19) + 0.6)
    for px, pz in PADS:  # flat pads where the archer stands: he keeps his own height
        h *= smoothstep(4.0, 9.0, math.hypot(x - px, z - pz))
    edge = max(abs(x), abs(z))
    if edge > 95.0:  # the valley's walls
        h += 30.0 * ((edge - 95.0) / 25.0) ** 2
    return round(h, 2)


HEIGHTS = [[raw_height(ORIGIN + c * CELL, ORIGIN + r * CELL) for c in range(COLUMNS)] for r in range(COLUMNS)]


def ground(x, z):
    """Surface height over the same two triangles a cell the colliders use."""
    fx = (x - ORIGIN) / CELL
    fz = (z - ORIGIN) / CELL
    c = min(max(int(math.floor(fx)), 0), COLUMNS - 2)
    r = min(max(int(math.floor(fz)), 0), COLUMNS - 2)
    u = min(max(fx - c, 0.0), 1.0)
    v = min(max(fz - r, 0.0), 1.0)
    h00, h10 = HEIGHTS[r][c], HEIGHTS[r][c + 1]
    h01, h11 = HEIGHTS[r + 1][c], HEIGHTS[r + 1][c + 1]
    if u + v <= 1.0:  # split from (c + 1, r) to (c, r + 1)
        return h00 + (h10 - h00) * u + (h01 - h00) * v
    return h11 + (h01 - h11) * (1.0 - u) + (h10 - h11) * (1.0 - v)


def terrain_desc():
    return {"columns": COLUMNS, "rows": COLUMNS, "cellSize": CELL,
            "heights": [h for row in HEIGHTS for h in row]}


def r3(v):
    return [round(float(a), 3) for a in v]


# ---------------------------------------------------------------------------------------------
# Waypoint sets: name -> (spawn points, centre, radii (x, z), raised)

def ahead(pos, degrees, dist):
    a = math.radians(degrees)
    return (pos[0] + dist * math.sin(a), pos[1] + dist * math.cos(a))


P1, P2, P3 = INIT_POSITIONS[1], INIT_POSITIONS[2], INIT_POSITIONS[3]
MESA_A = (15.0, -48.0)   # mission 2, sets H3 and H4
MESA_B = (79.0, -28.0)   # mission 2, sets H7 and H8
MESA_C = (0.0, 84.0)     # mission 3, set Mix_Hard2
MESA_SIZE = {"A": (22.0, 14.0), "B": (22.0, 14.0), "C": (30.0, 14.0)}

SETS = {}
for i, d in enumerate([-45, -15, 15, 45]):
    SETS["Waypoints_Near_%d" % (i + 1)] = (6, ahead(P1, d, 13.0), (3.5, 3.5), False)
for i, (d, n) in enumerate([(-33, 6), (-11, 8), (11, 7), (33, 7)]):
    SETS["Waypoints_Middle_%d" % (i + 1)] = (n, ahead(P1, d, 32.0), (5.0, 5.0), False)
for i, (d, n) in enumerate([(-30, 5), (-10, 7), (10, 8), (30, 5)]):
    SETS["Waypoints_Far_%d" % (i + 1)] = (n, ahead(P1, d, 52.0), (6.0, 6.0), False)
SETS["Waypoints_G1"] = (8, ahead(P2, -25, 15.0), (4.5, 4.5), False)
SETS["Waypoints_G2"] = (8, ahead(P2, 15, 18.0), (4.5, 4.5), False)
SETS["Waypoints_G3"] = (5, ahead(P2, -5, 28.0), (4.5, 4.5), False)
SETS["Waypoints_G4"] = (5, ahead(P2, 30, 32.0), (4.5, 4.5), False)
SETS["Waypoints_G5"] = (8, ahead(P2, -50, 40.0), (5.5, 5.5), False)
SETS["Waypoints_H1"] = (5, ahead(P2, 0, 45.0), (5.0, 5.0), False)
SETS["Waypoints_H2"] = (6, ahead(P2, 20, 50.0), (5.0, 5.0), False)
SETS["Waypoints_H3"] = (6, (MESA_A[0] - 5.0, MESA_A[1]), (3.5, 4.0), True)
SETS["Waypoints_H4"] = (6, (MESA_A[0] + 5.0, MESA_A[1]), (3.5, 4.0), True)
SETS["Waypoints_H5"] = (6, ahead(P2, -20, 58.0), (5.5, 5.5), False)
SETS["Waypoints_H6"] = (5, ahead(P2, 8, 64.0), (5.0, 5.0), False)
SETS["Waypoints_H7"] = (8, (MESA_B[0] - 5.0, MESA_B[1]), (3.5, 4.0), True)
SETS["Waypoints_H8"] = (7, (MESA_B[0] + 5.0, MESA_B[1]), (3.5, 4.0), True)
SETS["Waypoints_Mix_Easy"] = (12, ahead(P3, 0, 16.0), (10.0, 4.0), False)
SETS["Waypoints_Mix_Middle"] = (10, ahead(P3, 0, 31.0), (12.0, 5.0), False)
SETS["Waypoints_Mix_Hard1"] = (10, ahead(P3, 0, 48.0), (14.0, 6.0), False)
SETS["Waypoints_Mix_Hard2"] = (12, MESA_C, (11.0, 4.5), True)


def set_points(n, centre, radii, raised):
    points = []
    phase = rng.uniform(0.0, 2.0 * math.pi)
    for k in range(n):
        a = phase + 2.0 * math.pi * k / n + rng.uniform(-0.25, 0.25)
        s = rng.uniform(0.55, 1.0)
        x = centre[0] + radii[0] * s * math.cos(a)
        z = centre[1] + radii[1] * s * math.sin(a)
        y = RAISED_TOP if raised else ground(x, z)
        points.append((x, y, z))
    return points


SET_POINTS = {name: set_points(*layout) for name, layout in SETS.items()}


def on_mesa(x, z, margin):
    return any(abs(x - mx) < MESA_SIZE[k][0] / 2 + margin and abs(z - mz) < MESA_SIZE[k][1] / 2 + margin
               for k, (mx, mz) in (("A", MESA_A), ("B", MESA_B), ("C", MESA_C)))


for _name, (_n, _c, _r, _raised) in SETS.items():  # ground sets keep clear of the rock walls
    for _x, _y, _z in SET_POINTS[_name]:
        assert _raised == on_mesa(_x, _z, -1.5 if _raised else 2.0), _name
KEEP_CLEAR = [(c[0], c[1], max(r) + 3.0) for (_, c, r, _) in SETS.values()] + [(x, z, 9.0) for x, z in PADS]


def clear_of_sets(x, z, margin=0.0):
    return all(math.hypot(x - cx, z - cz) > rad + margin for cx, cz, rad in KEEP_CLEAR)


# ---------------------------------------------------------------------------------------------
# Small builders

def obj(name, position=None, rotation=None, scale=None, components=None, children=None, tag=None, template=None):
    o = {"name": name}
    if template:
        o["template"] = template
    if tag:
        o["tag"] = tag
    if position is not None:
        o["position"] = r3(position)
    if rotation is not None:
        o["rotation"] = r3(rotation)
    if scale is not None:
        o["scale"] = scale
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(kind, colour, **fields):
    c = {"type": "MeshRenderer", "mesh": kind, "colour": colour}
    c.update(fields)
    return c


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), anchor_max=None):
    return {"type": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(value, size=36, colour="#ffffff", align=4, rich=False, wrap=False):
    t = {"type": "Text", "text": value, "fontSize": size, "colour": colour, "alignment": align}
    if rich:
        t["richText"] = True
    if wrap:
        t["wrap"] = True
    return t


def image(sprite="", colour="#ffffff", raycast=True, sliced=False):
    i = {"type": "Image", "colour": colour, "raycastTarget": raycast}
    if sprite:
        i["sprite"] = sprite
    if sliced:
        i["sliced"] = True
    return i


def on_click(operation, target="UIEvents"):
    return {"type": "Button", "onClick": [{"target": target, "operation": operation}]}


def label(name, value, anchor, pos, size, font=36, colour="#ffffff", align=4, rich=False, wrap=False):
    return obj(name, components=[rect(anchor, pos, size), text(value, font, colour, align, rich, wrap)])


def button(name, caption, anchor, pos, size, operation, colour="#3d6fb6", sprite="rounded", font=34):
    return obj(name, components=[rect(anchor, pos, size), image(sprite, colour, sliced=True), on_click(operation)],
               children=[obj(name + "Label", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                                        text(caption, font, "#ffffff", 4)])])


def dumps(value, indent=0):
    """JSON with one object key a line and arrays of plain values on one line."""
    pad = " " * indent
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = ['%s "%s": %s' % (pad, k, dumps(v, indent + 1)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if all(not isinstance(v, (dict, list)) for v in value) or all(
                isinstance(v, list) and all(not isinstance(w, (dict, list)) for w in v) for v in value):
            return json.dumps(value, separators=(",", ":") if len(value) > 16 else (", ", ": "))
        return "[\n" + ",\n".join(pad + " " + dumps(v, indent + 1) for v in value) + "\n" + pad + "]"
    return json.dumps(value)


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(dumps(data))
        f.write("\n")


# ---------------------------------------------------------------------------------------------
# Zombies: primitives on the zombie skeleton. The bones that take hits carry a collider and a
# body that follows the animation (kinematic) until the kill turns the bodies into a ragdoll.

BONE_LAYER = 8  # bones of one zombie never push each other; see PhysicsSettings

HIT_BONES = {
    # name: (mass, collider, joint swing)
    "Bip001 Pelvis": (12.0, {"type": "BoxCollider", "size": [0.34, 0.2, 0.22], "center": [0, 0.0, 0]}, None),
    "Bip001 Spine": (15.0, {"type": "CapsuleCollider", "radius": 0.17, "height": 0.55, "center": [0, 0.22, 0]}, 25),
    "Bip001 Head": (5.0, {"type": "SphereCollider", "radius": 0.13, "center": [0, 0.09, 0.02]}, 35),
    "Bip001 L UpperArm": (3.0, {"type": "CapsuleCollider", "radius": 0.065, "height": 0.34, "center": [0, -0.14, 0]}, 70),
    "Bip001 R UpperArm": (3.0, {"type": "CapsuleCollider", "radius": 0.065, "height": 0.34, "center": [0, -0.14, 0]}, 70),
    "Bip001 L Forearm": (2.0, {"type": "CapsuleCollider", "radius": 0.055, "height": 0.32, "center": [0, -0.13, 0]}, 60),
    "Bip001 R Forearm": (2.0, {"type": "CapsuleCollider", "radius": 0.055, "height": 0.32, "center": [0, -0.13, 0]}, 60),
    "Bip001 L Thigh": (8.0, {"type": "CapsuleCollider", "radius": 0.085, "height": 0.48, "center": [0, -0.22, 0]}, 45),
    "Bip001 R Thigh": (8.0, {"type": "CapsuleCollider", "radius": 0.085, "height": 0.48, "center": [0, -0.22, 0]}, 45),
    "Bip001 L Calf": (4.0, {"type": "CapsuleCollider", "radius": 0.065, "height": 0.46, "center": [0, -0.21, 0]}, 50),
    "Bip001 R Calf": (4.0, {"type": "CapsuleCollider", "radius": 0.065, "height": 0.46, "center": [0, -0.21, 0]}, 50),
}

# Bone tree: (name, parent, rest offset) in skeleton order; matches the engine's zombie skeleton.
BONES = [("Bip001", None, (0, 0.98, 0)), ("Bip001 Pelvis", "Bip001", (0, 0, 0)),
         ("Bip001 Spine", "Bip001 Pelvis", (0, 0.10, 0)), ("Bip001 Neck", "Bip001 Spine", (0, 0.45, 0)),
         ("Bip001 Head", "Bip001 Neck", (0, 0.10, 0.01))]
for side, sx in (("L", -1.0), ("R", 1.0)):
    p = "Bip001 %s " % side
    BONES += [(p + "Clavicle", "Bip001 Spine", (0.04 * sx, 0.40, 0)), (p + "UpperArm", p + "Clavicle", (0.15 * sx, 0, 0)),
              (p + "Forearm", p + "UpperArm", (0, -0.28, 0)), (p + "Hand", p + "Forearm", (0, -0.26, 0))]
for side, sx in (("L", -1.0), ("R", 1.0)):
    p = "Bip001 %s " % side
    BONES += [(p + "Thigh", "Bip001 Pelvis", (0.10 * sx, -0.05, 0)), (p + "Calf", p + "Thigh", (0, -0.44, 0)),
              (p + "Foot", p + "Calf", (0, -0.42, 0))]


def zombie_look(skin, shirt, pants, eyes):
    # Visible parts per bone: (mesh, colour, local position, fields)
    return {
        "Bip001 Pelvis": [("box", pants, (0, 0.0, 0), {"size": [0.34, 0.2, 0.22]})],
        "Bip001 Spine": [("capsule", shirt, (0, 0.22, 0), {"segments": 10, "radius": 0.17, "height": 0.58})],
        "Bip001 Neck": [("capsule", skin, (0, 0.04, 0), {"segments": 8, "radius": 0.06, "height": 0.16})],
        "Bip001 Head": [("sphere", skin, (0, 0.09, 0.02), {"segments": 12, "radius": 0.13}),
                        ("sphere", eyes, (-0.045, 0.11, 0.13), {"segments": 6, "radius": 0.022, "emissive": eyes}),
                        ("sphere", eyes, (0.045, 0.11, 0.13), {"segments": 6, "radius": 0.022, "emissive": eyes})],
        "UpperArm": [("capsule", shirt, (0, -0.14, 0), {"segments": 8, "radius": 0.065, "height": 0.34})],
        "Forearm": [("capsule", skin, (0, -0.13, 0), {"segments": 8, "radius": 0.055, "height": 0.32})],
        "Hand": [("sphere", skin, (0, -0.05, 0), {"segments": 8, "radius": 0.055})],
        "Thigh": [("capsule", pants, (0, -0.22, 0), {"segments": 10, "radius": 0.085, "height": 0.48})],
        "Calf": [("capsule", pants, (0, -0.21, 0), {"segments": 8, "radius": 0.065, "height": 0.46})],
        "Foot": [("box", "#3a2f26", (0, -0.03, 0.05), {"size": [0.1, 0.07, 0.24]})],
    }


def zombie_template(name, look, agent_radius):
    parts = zombie_look(*look)
    nodes = {}
    for bone, parent, offset in BONES:
        components = []
        if bone in HIT_BONES:
            mass, collider, swing = HIT_BONES[bone]
            components.append({"type": "Body", "mass": mass, "isKinematic": True, "angularDamping": 0.3,
                               "linearDamping": 0.05})
            c = dict(collider)
            c["layer"] = BONE_LAYER
            components.append(c)
            if swing is not None:  # to the nearest bone body above
                up = bone in ("Bip001 Spine", "Bip001 Head")
                components.append({"type": "Joint", "axis": [0, 1, 0] if up else [0, -1, 0],
                                   "swingLimit1": swing, "swingLimit2": swing, "twistLimit": 20})
        key = bone if bone in parts else bone.split(" ")[-1]
        children = []
        for k, (kind, colour, pos, fields) in enumerate(parts.get(key, [])):
            children.append(obj("%s Look%d" % (bone, k + 1), position=pos, components=[mesh(kind, colour, **fields)]))
        nodes[bone] = obj(bone, position=offset, components=components or None, children=children)
    for bone, parent, _ in BONES:
        if parent:
            nodes[parent].setdefault("children", []).append(nodes[bone])
    return obj(name, components=[
        # Far away a zombie's many parts leave the shadow map; a soft disc at its feet stands in.
        {"type": "BlobShadow", "radius": 0.45, "castDistance": 25.0, "darkness": 0.6},
        {"type": "AnimatorComponent", "controller": "KestrelStandardClipsController", "skeleton": "zombie",
         "applyRootMotion": True},
        {"type": "NavAgent", "speed": 1.0, "acceleration": 6.0, "angularSpeed": 240.0, "stoppingDistance": 0.5,
         "radius": agent_radius, "height": 1.8, "updatePosition": False, "updateRotation": True},
        {"type": "npcIndividual"},
        {"type": "ZombieRagdoll"},
    ], children=[nodes["Bip001"]])


# ---------------------------------------------------------------------------------------------
# The archer: primitives on the archer skeleton, an agent and a body; its behaviours come with it.

ARCHER_BONES = [("Archer Hips", None, (0, 0.95, 0)), ("Archer Spine", "Archer Hips", (0, 0.12, 0)),
                ("Archer Chest", "Archer Spine", (0, 0.20, 0)), ("Archer Neck", "Archer Chest", (0, 0.20, 0)),
                ("Archer Head", "Archer Neck", (0, 0.10, 0.01))]
for side, sx in (("L", -1.0), ("R", 1.0)):
    p = "Archer %s " % side
    ARCHER_BONES += [(p + "Shoulder", "Archer Chest", (0.05 * sx, 0.17, 0)), (p + "UpperArm", p + "Shoulder", (0.13 * sx, 0, 0)),
                     (p + "Forearm", p + "UpperArm", (0, -0.28, 0)), (p + "Hand", p + "Forearm", (0, -0.25, 0))]
ARCHER_BONES.append(("Archer Bow", "Archer L Hand", (0, -0.06, 0.03)))
for side, sx in (("L", -1.0), ("R", 1.0)):
    p = "Archer %s " % side
    ARCHER_BONES += [(p + "Thigh", "Archer Hips", (0.10 * sx, -0.05, 0)), (p + "Calf", p + "Thigh", (0, -0.43, 0)),
                     (p + "Foot", p + "Calf", (0, -0.40, 0))]

ARCHER_LOOK = {
    "Archer Hips": [("box", "#4b3b2a", (0, 0, 0), {"size": [0.32, 0.18, 0.2]})],
    "Archer Spine": [("capsule", "#2f5d3a", (0, 0.1, 0), {"radius": 0.15, "height": 0.34})],
    "Archer Chest": [("capsule", "#2f5d3a", (0, 0.08, 0), {"radius": 0.17, "height": 0.36})],
    "Archer Head": [("sphere", "#d8a47f", (0, 0.09, 0.02), {"radius": 0.12}),
                    ("cone", "#2a4a2f", (0, 0.22, -0.02), {"radius": 0.14, "height": 0.2})],
    "UpperArm": [("capsule", "#2f5d3a", (0, -0.13, 0), {"radius": 0.055, "height": 0.32})],
    "Forearm": [("capsule", "#d8a47f", (0, -0.12, 0), {"radius": 0.045, "height": 0.28})],
    "Thigh": [("capsule", "#4b3b2a", (0, -0.21, 0), {"radius": 0.075, "height": 0.46})],
    "Calf": [("capsule", "#5a3d22", (0, -0.2, 0), {"radius": 0.06, "height": 0.42})],
    "Foot": [("box", "#3a2a1a", (0, -0.03, 0.05), {"size": [0.1, 0.07, 0.24]})],
    "Archer Bow": [("box", "#7a5230", (0, 0, 0.05), {"size": [0.03, 1.3, 0.04]})],
}


def archer_template():
    nodes = {}
    for bone, parent, offset in ARCHER_BONES:
        key = bone if bone in ARCHER_LOOK else bone.split(" ")[-1]
        children = [obj("%s Look%d" % (bone, k + 1), position=pos, components=[mesh(kind, colour, **fields)])
                    for k, (kind, colour, pos, fields) in enumerate(ARCHER_LOOK.get(key, []))]
        if bone == "Archer Bow":
            children.append(obj("ArrowHere", position=(0, 0, 0.08)))
        nodes[bone] = obj(bone, position=offset, children=children)
    for bone, parent, _ in ARCHER_BONES:
        if parent:
            nodes[parent].setdefault("children", []).append(nodes[bone])
    return obj("sd_Archer", components=[
        {"type": "AnimatorComponent", "controller": "ArcherController", "skeleton": "archer"},
        # He walks through the character controller; his body only stands in the way.
        {"type": "Body", "mass": 60.0, "isKinematic": True, "constraints": ["rotation"]},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "CharacterController", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0], "stepOffset": 0.3,
         "slopeLimit": 40},
        {"type": "NavAgent", "speed": 3.0, "radius": 0.4, "height": 1.8, "updatePosition": False,
         "updateRotation": False},
        # The zombies go round him, also while he aims (his agent is off then).
        {"type": "NavObstacle", "radius": 0.4, "height": 1.8},
    ], children=[nodes["Archer Hips"],
                 obj("Main Camera", tag="MainCamera", position=(1.1, 2.3, -3.4), rotation=(9, -4, 0),
                     components=[{"type": "Camera", "fieldOfView": 55.0, "nearClipPlane": 0.2, "farClipPlane": 600.0}])])


# ---------------------------------------------------------------------------------------------
# Scenery: the ground ("Patch"), walls ("Mount"), rocks ("Stone") and cacti ("Cactu"): an arrow
# sticks in all of them. Rocks, mesas and cacti are walkable geometry, so the navigation mesh
# goes round them.

def scenery():
    items = [obj("Patch_Ground", position=(ORIGIN, 0, ORIGIN), components=[
        {"type": "MeshCollider", "shape": "terrain", "terrain": terrain_desc(), "walkable": True},
        mesh("terrain", "#b08a5e", terrain=terrain_desc(), castShadows=False)])]
    mesas = []
    for key, centre in (("A", MESA_A), ("B", MESA_B), ("C", MESA_C)):
        sx, sz = MESA_SIZE[key]
        hy = RAISED_TOP + 1.5
        mesas.append(obj("Stone_Mesa_" + key, position=(centre[0], RAISED_TOP - hy / 2, centre[1]), components=[
            {"type": "BoxCollider", "size": [sx, hy, sz], "walkable": True},
            mesh("box", "#a0664a", size=[sx, hy, sz])], children=[
            obj("Stone_Mesa_%s_Cap" % key, position=(0, hy / 2 - 0.05, 0),
                components=[mesh("box", "#b87a58", size=[sx - 0.2, 0.12, sz - 0.2])])]))
    items.append(obj("Mesas", children=mesas))

    mountains = []
    k = 0
    for side in range(4):
        for j in range(5):
            t = -100.0 + 50.0 * j + rng.uniform(-10, 10)
            far = 122.0 + rng.uniform(0, 15)
            x, z = [(t, far), (far, t), (t, -far), (-far, t)][side]
            radius, height = rng.uniform(22, 34), rng.uniform(28, 50)
            k += 1
            colour = rng.choice(["#9c6b4e", "#a87555", "#8e5f45"])
            mountains.append(obj("Mount_%02d" % k, position=(x, height / 2 - 2, z), rotation=(0, rng.uniform(0, 360), 0),
                                 components=[{"type": "MeshCollider", "shape": "cone", "radius": radius, "height": height,
                                              "segments": 20},
                                             mesh("cone", colour, radius=radius, height=height, segments=20)]))
    items.append(obj("Mountains", children=mountains))

    stones, cacti, patches = [], [], []
    placed = []

    def free_spot(margin):
        for _ in range(500):
            x, z = rng.uniform(-92, 92), rng.uniform(-100, 92)
            if clear_of_sets(x, z, margin) and all(math.hypot(x - a, z - b) > 5.0 for a, b in placed) and \
                    all(abs(x - mx) > MESA_SIZE[k][0] / 2 + 4 or abs(z - mz) > MESA_SIZE[k][1] / 2 + 4
                        for k, (mx, mz) in (("A", MESA_A), ("B", MESA_B), ("C", MESA_C))):
                placed.append((x, z))
                return x, z
        return None

    for i in range(36):
        spot = free_spot(1.0)
        if not spot:
            continue
        x, z = spot
        size = [rng.uniform(0.9, 2.6), rng.uniform(0.6, 1.8), rng.uniform(0.9, 2.4)]
        y = ground(x, z) + size[1] / 2 - 0.2
        stones.append(obj("Stone_%02d" % (i + 1), position=(x, y, z), rotation=(rng.uniform(-6, 6), rng.uniform(0, 360), 0),
                          components=[{"type": "BoxCollider", "size": size, "walkable": True},
                                      mesh("box", rng.choice(["#8d7a68", "#7c6a5b", "#9a8672"]), size=size)]))
    for i in range(28):
        spot = free_spot(0.5)
        if not spot:
            continue
        x, z = spot
        h = rng.uniform(1.6, 3.2)
        arms = []
        for a in range(rng.randint(0, 2)):
            sx = -1 if a == 0 else 1
            arms.append(obj("Cactus_%02d_Arm%d" % (i + 1, a + 1), position=(0.32 * sx, rng.uniform(-0.1, 0.5), 0),
                            components=[{"type": "CapsuleCollider", "radius": 0.12, "height": 0.9, "walkable": False},
                                        mesh("capsule", "#4f7a3a", radius=0.12, height=0.9)]))
        cacti.append(obj("Cactus_%02d" % (i + 1), position=(x, ground(x, z) + h / 2 - 0.1, z), rotation=(0, rng.uniform(0, 360), 0),
                         components=[{"type": "MeshCollider", "shape": "cylinder", "radius": 0.22, "height": h,
                                      "segments": 10, "walkable": True},
                                     mesh("cylinder", "#5b8a41", radius=0.22, height=h, segments=10)],
                         children=arms))
    for i in range(14):
        spot = free_spot(0.0)
        if not spot:
            continue
        x, z = spot
        r = rng.uniform(2.5, 6.0)
        patches.append(obj("Patch_Scrub_%02d" % (i + 1), position=(x, ground(x, z) + 0.03, z),
                           components=[mesh("cylinder", rng.choice(["#b89a6a", "#a48a5e", "#c2a676"]), radius=r,
                                            height=0.06, segments=18, castShadows=False)]))
    items.append(obj("Stones", children=stones))
    items.append(obj("Cacti", children=cacti))
    items.append(obj("Patches", children=patches))
    return items


def waypoint_sets():
    out = []
    for name, (n, centre, radii, raised) in SETS.items():
        points = SET_POINTS[name]
        base_y = RAISED_TOP if raised else 0.0
        kids = [obj("%s_%02d" % (name.replace("Waypoints_", "WP_"), k + 1), position=(p[0] - centre[0], p[1] - base_y, p[2] - centre[1]))
                for k, p in enumerate(points)]
        out.append(obj(name, position=(centre[0], base_y, centre[1]), children=kids))
    return obj("WaypointSets", children=out)


def archer_positions():
    kids = []
    for m, (x, z) in INIT_POSITIONS.items():
        kids.append(obj("Archery_init_Position%02d" % m, position=(x, 0.0, z)))
    for k, (x, z) in enumerate(MISSION4_POSITIONS):
        kids.append(obj("ArcheryPosition%d" % (k + 1), position=(x, 0.0, z)))
    return obj("ArcherPositions", children=kids)


def face(frm, to):
    return math.degrees(math.atan2(to[0] - frm[0], to[1] - frm[1]))


def targets():
    # A ringed target facing mission 1's archer; the smaller rings stand in front.
    board_pos = (P1[0] + 16.0, P1[1] + 12.0)
    yaw = face(board_pos, P1)
    rings = []
    for k, (name, radius, colour) in enumerate([("Score02", 1.0, "#f4f1e8"), ("Score04", 0.8, "#2b2b2b"),
                                                ("Score06", 0.6, "#2f6fd0"), ("Score08", 0.4, "#d13b2f"),
                                                ("Score10", 0.2, "#f2c521")]):
        rings.append(obj(name, position=(0, 0, 0.035 * k), rotation=(90, 0, 0), components=[
            {"type": "MeshCollider", "shape": "cylinder", "radius": radius, "height": 0.05, "segments": 24},
            mesh("cylinder", colour, radius=radius, height=0.05, segments=24)]))
    stand = obj("TargetStand", position=(0, -0.75, -0.15), components=[mesh("box", "#6b4a2c", size=[0.12, 1.6, 0.12])])
    board = obj("TargetBoard", position=(board_pos[0], ground(*board_pos) + 1.6, board_pos[1]), rotation=(0, yaw, 0),
                children=[stand] + rings)
    posts = []
    spots = [ahead(P2, -48, 20.0), ahead(P2, 48, 24.0), ahead(P3, -35, 22.0), ahead(P3, 35, 26.0), ahead(P1, 55, 22.0)]
    for k, (x, z) in enumerate(spots):
        posts.append(obj("Cylinder%d" % (k + 1), position=(x, ground(x, z) + 1.2, z), components=[
            {"type": "MeshCollider", "shape": "cylinder", "radius": 0.4, "height": 2.6, "segments": 16},
            mesh("cylinder", "#c8c2b4", radius=0.4, height=2.6, segments=16)]))
    return obj("Targets", children=[board] + posts)


# ---------------------------------------------------------------------------------------------
# Interface

def star_image(name, anchor, pos, size):
    return obj(name, components=[rect(anchor, pos, size), image("star", "#ffd34d", raycast=False)])


def hud():
    # Each fact once, all inside the bar so they read on sky and sand alike: the clock on the
    # left, level and mission in the middle, the counters on the right. The combined
    # "Mission M / Level L" line and the second clock live in the pause panel. Side labels
    # stop short of the middle buttons and stars even at 4:3.
    top = (0.5, 1.0)
    return obj("HUD", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1))], children=[
        obj("TopBar", components=[rect((0, 1), (0, -70), (0, 140), anchor_max=(1, 1)), image("white", "#00000080", False)]),
        label("LevelTitle", "Level 1", top, (0, -40), (420, 60), 48),
        label("MissionTitle", "Mission 1", top, (0, -95), (420, 44), 30, "#ffe9b0"),
        obj("TimeText", components=[rect((0, 1), (170, -40), (300, 50)), text("Time : 0", 32, "#ffffff", 3),
                                    {"type": "Timer"}]),
        label("myZombieCount", "", (0, 1), (170, -95), (300, 44), 28, "#ffffff", 3, True),
        label("myZombieKilled", "Target Left : 0/0", (1, 1), (-190, -40), (340, 50), 32, "#ffffff", 5, True),
        label("myArrow", "Arrow Left : 0/0", (1, 1), (-190, -95), (340, 44), 30, "#ffffff", 5, True),
        star_image("LevelStar1", top, (300, -45), (56, 56)),
        star_image("LevelStar2", top, (360, -45), (56, 56)),
        star_image("LevelStar3", top, (420, -45), (56, 56)),
        button("BackButton", "<", top, (-390, -45), (80, 80), "GameBackButtonEvent", "#3d6fb6", font=44),
        button("NextButton", ">", top, (-300, -45), (80, 80), "GameNextButtonEvent", "#3d6fb6", font=44),
        button("RefreshButton", "R", (1, 1), (-60, -200), (90, 90), "GameRefreshButtonEvent", "#6a6a6a"),
        button("PauseButton", "II", (1, 1), (-60, -310), (90, 90), "GameScenePauseButton", "#6a6a6a"),
        star_meter(),
        locked_toast(),
    ])


def star_meter():
    # The score so far on a bar that is full at three stars, a tick at two; it takes no touches.
    fill = "Canvas/HUD/StarMeter/StarMeterFill"
    bar = rect((0, 0), (0, 12), (0, 18), anchor_max=(1, 0))
    return obj("StarMeter", components=[rect((0.5, 1.0), (0, -200), (600, 64)), {"type": "StarMeter"}], children=[
        obj("StarMeterText", components=[rect((0, 1), (0, -16), (0, 32), anchor_max=(1, 1)),
                                         text("Score 0", 26, "#ffffff", 4)]),
        obj("StarMeterBack", components=[bar, image("rounded", "#00000099", False, True)]),
        obj("StarMeterFill", components=[dict(bar), image("white", "#cc844d", False),
                                         {"type": "ProgressBar", "fill": fill}]),
        obj("StarMeterTwo", components=[rect((0.8, 0), (0, 12), (4, 28)), image("white", "#ffffff", False)]),
    ])


def locked_toast():
    # Hidden at scale 0 until the level controller shows it; it never takes touches.
    return obj("LockedToast", scale=0.0, components=[rect((0.5, 1.0), (0, -230), (360, 90)),
                                                     image("rounded", "#000000b0", False, True)],
               children=[obj("LockedToastLabel", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                                             text("Locked", 40, "#ffffff", 4)])])


def aim_controls():
    # The common parent of "PredictHit" and "Report" takes the archer's layout behaviour. The aim
    # label stands right of its ring (the archer flips it left near the edge), never over the
    # zombie it names.
    return obj("AimControls", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                          {"type": "SetupButtonSize"}], children=[
        obj("BigAimButton", components=[rect((0.5, 0.5), (0, 0), (1920, 1080)), image("white", "#ffffff00"),
                                        {"type": "Button",
                                         "onPress": [{"target": "sd_Archer", "operation": "ArcherAimedPlay"}],
                                         "onRelease": [{"target": "sd_Archer", "operation": "ArcherAimedStop"}]}]),
        obj("JoystickBackground", scale=1.0, components=[rect((0, 0), (240, 240), (220, 220)),
                                                        image("joystick_base", "#ffffffb0")]),
        obj("JoystickCnob", scale=1.0, components=[rect((0, 0), (240, 240), (110, 110)),
                                                  image("joystick_knob", "#ffffffe0"), {"type": "Joystick"}]),
        obj("PredictHit", scale=0.0, components=[rect((0.5, 0.5), (0, 0), (80, 80)), image("ring", "#ff000080", False)],
            children=[obj("PredictHitDot", components=[rect((0.5, 0.5), (0, 0), (14, 14)), image("circle", "#ffffff", False)]),
                      label("PredictHitLabel", "---/0.0m", (0.5, 0.5), (182, 0), (260, 40), 26, "#ff0000", 3)]),
        obj("Report", scale=0.0, components=[rect((0.5, 0.5), (0, 220), (620, 150)), {"type": "ShowTime"}], children=[
            label("ReportLine1", "", (0.5, 0.5), (0, 30), (620, 70), 48, "#ffe14d"),
            label("ReportLine2", "", (0.5, 0.5), (0, -35), (620, 56), 38, "#ffffff"),
            # Replays the shot the report is about (or the V key, any time after a shot).
            obj("ReplayButton", components=[rect((0.5, 0.5), (0, -110), (220, 64)), image("rounded", "#3d6fb6", sliced=True),
                                            on_click("Play", "ShotReplay")],
                children=[obj("ReplayButtonLabel", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                                               text("Replay", 30, "#ffffff", 4)])])]),
        obj("ProgressBarUI15", scale=0.0, components=[rect((0.5, 0), (0, 90), (520, 36))], children=[
            obj("ProgressBack", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)), image("rounded", "#00000099", False, True)]),
            obj("ProgressFill", components=[rect((0, 0), (0, 0), (-8, -8), anchor_max=(1, 1)),
                                            image("rounded", "#ffc83d", False, True),
                                            {"type": "ProgressBar", "fill": "Canvas/AimControls/ProgressBarUI15/ProgressFill"}])]),
    ])


def black_area():
    return obj("BlackArea", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)), image("white", "#000000b0"),
                                        {"type": "AnimatorComponent", "controller": "BlackAreaController", "skeleton": "ui"},
                                        {"type": "BlackArea"}])


# Panels stand in the scene itself: their buttons are bound to the scene's "UIEvents".
def panel_frame(name, title, size, children):
    return obj(name, scale=0.0, components=[rect((0.5, 0.5), (0, 0), size), image("rounded", "#2b2118f0", True, True)],
               children=[label(name + "Title", title, (0.5, 1), (0, -60), (size[0] - 60, 70), 46, "#ffe9b0")] + children)


def pause_panel():
    return panel_frame("PausePanel", "Paused", (760, 620), [
        # Where the level stands, under the title: which level and how long it has run.
        label("myTextLevel", "Mission 1 / Level 1", (0.5, 1), (-120, -125), (420, 44), 30, "#ffffff", 4, True),
        label("myTimePass", "Time : 0", (0.5, 1), (210, -125), (240, 44), 30, "#ffe9b0", 4, True),
        label("MusicLabel", "Music", (0.5, 1), (-220, -195), (200, 50), 32, "#ffffff"),
        obj("MusicVolumeSlider", components=[rect((0.5, 1), (80, -195), (380, 40)), image("rounded", "#00000080", True, True),
                                             {"type": "Slider", "value": 0.5,
                                              "fillRect": "Canvas/PausePanel/MusicVolumeSlider/Fill",
                                              "onValueChanged": [{"target": "UIEvents", "operation": "ChangeMusicLevel"}]}],
            children=[obj("Fill", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                              image("rounded", "#ffc83d", False, True)])]),
        button("BypassLevel", "Bypass This  Level\n(By watching video)", (0.5, 0.5), (0, -40), (520, 130),
               "PausePanelBypassButton", "#b5652f", font=32),
        button("ContinueButton", "Continue", (0.5, 0), (-180, 90), (320, 100), "PausePanelContinueButton", "#3d8b4a"),
        # Back to the level table: the one way out of a level before the mission's end.
        button("PauseLevelsButton", "Levels", (0.5, 0), (180, 90), (320, 100), "LoadLevelsScene", "#6b4a2c"),
    ])


def out_of_arrow_panel():
    return panel_frame("OutOfArrowPanel", "Out Of Arrows !", (760, 560), [
        # Two lines inside the panel's margin rather than one from edge to edge.
        label("OutOfArrowText", "Half of the level's arrows are back in your quiver.", (0.5, 1), (0, -165), (600, 90), 30,
              "#ffffff", wrap=True),
        button("GetArrow", "Get 0 arrows more", (0.5, 0.5), (0, -40), (520, 110), "OutOfArrowPanelGetArrowButton", "#b5652f"),
        button("OutOfArrowContinue", "Continue", (0.5, 0), (0, 80), (360, 96), "OutOfArrowPanelCloseButton", "#3d8b4a"),
    ])


def reward_panel():
    return panel_frame("GetRewardPanel", "Reward", (700, 480), [
        label("GetRewardText", "More arrows for watching!", (0.5, 0.5), (0, 30), (620, 90), 34, "#ffffff"),
        button("GetArrowOKButton", "OK", (0.5, 0), (0, 80), (300, 96), "GetArrowOK", "#3d8b4a"),
    ])


def win_dialog():
    # Each star lies over its own empty slot, a sibling drawn first: the star's animator hides
    # the star while unlit, and the slot must stay so "1 of 3" reads at a glance.
    def star(name, x):
        return [obj(name + "Slot", components=[rect((0.5, 1), (x, -210), (130, 130)),
                                               image("star_empty", "#ffffff60", False)]),
                obj(name, components=[rect((0.5, 1), (x, -210), (130, 130)), image("star", "#ffd34d", False),
                                      {"type": "AnimatorComponent", "controller": "StarFadingController",
                                       "skeleton": "ui"}])]

    def row(caption, name, y):
        return [label(name + "Caption", caption, (0.5, 1), (-120, y), (320, 50), 32, "#ffffff", 5),
                label(name, "0/0", (0.5, 1), (150, y), (200, 50), 34, "#ffe14d", 3)]

    report = obj("ReportData", scale=0.0, components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1))],
                 children=row("Head & Neck", "HeadAndNeck", -330) + row("Body & Legs", "BodyAndLegs", -390) +
                 row("Arms & Feet", "ArmsAndFeet", -450) + row("Score", "theScore", -520))
    return obj("WinDialog", components=[
        rect((0.5, 0.5), (0, 0), (820, 760)), image("rounded", "#2b2118f0", True, True),
        {"type": "AnimatorComponent", "controller": "WinDialogController", "skeleton": "ui"},
        {"type": "WinDialog", "starSoundEffect": "star", "firstStarFading": "Canvas/WinDialog/FirstStarFading",
         "secondStarFading": "Canvas/WinDialog/SecondStarFading", "thirdStarFading": "Canvas/WinDialog/ThirdStarFading"}],
        children=[label("WinDialogTitle", "Level Complete !", (0.5, 1), (0, -70), (700, 80), 56, "#ffe9b0"),
                  *star("FirstStarFading", -170), *star("SecondStarFading", 0), *star("ThirdStarFading", 170),
                  report,
                  # What the next star needed, from the rule that gave these.
                  label("NextStarText", "", (0.5, 1), (0, -585), (760, 44), 28, "#ffe9b0"),
                  button("WinNextButton", "Next", (0.5, 0), (0, 80), (320, 100), "WinDialogNextButtonEvent", "#3d8b4a")])


def canvas():
    # Later children draw and take touches on top: the full-screen aim control lies under the
    # heads-up buttons, and the overlay, panels and win dialog over everything.
    return obj("Canvas", components=[{"type": "Canvas", "scaleMode": 1, "referenceResolution": [1920, 1080],
                                      "matchWidthOrHeight": 0.5}],
               children=[aim_controls(), hud(), black_area(), pause_panel(), out_of_arrow_panel(), reward_panel(),
                         win_dialog(), replay_view()])


def replay_view():
    # Over everything while a replay plays: a tap anywhere ends it, and none reaches the aim.
    return obj("ReplayView", scale=0.0, components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                                    image("white", "#00000000"), on_click("Stop", "ShotReplay")],
               children=[
                   # Bands under the captions, over the heads-up bar.
                   obj("ReplayBandTop", components=[rect((0, 1), (0, -75), (0, 150), anchor_max=(1, 1)),
                                                    image("white", "#000000c0", False)]),
                   obj("ReplayBandBottom", components=[rect((0, 0), (0, 70), (0, 140), anchor_max=(1, 0)),
                                                       image("white", "#000000a0", False)]),
                   label("ReplayTitle", "Replay", (0, 1), (170, -60), (280, 70), 48, "#ffe9b0", 3),
                   label("ReplayInfo", "", (0.5, 1), (0, -60), (900, 56), 34, "#ffffff"),
                   label("ReplayLegendDrawn", "\u2014 drawn at release", (0, 0), (250, 110), (420, 44), 30, "#ffd34d", 3),
                   label("ReplayLegendFlown", "\u2014 flown", (0, 0), (250, 65), (420, 44), 30, "#ff5a3c", 3),
                   label("ReplayHint", "Tap to go on", (1, 0), (-200, 65), (340, 44), 28, "#ffffffc0", 5),
               ])


def shot_replay():
    # The side view and the two paths of a replay; all off until one plays, drawn over the scene.
    def line(name, colour, width):
        return obj(name, components=[{"type": "LineRenderer", "enabled": False, "width": width, "colour": colour,
                                      "depthTest": False}])
    return obj("ShotReplay", components=[{"type": "ShotReplay"}], children=[
        obj("ReplayCamera", components=[{"type": "Camera", "enabled": False, "fieldOfView": 40.0, "nearClipPlane": 0.1,
                                         "farClipPlane": 800.0, "depth": 20}]),
        line("ReplayPredicted", "#ffd34d", 6), line("ReplayFlown", "#ff5a3c", 6), line("ReplayHitMark", "#ffffff", 4)])


# ---------------------------------------------------------------------------------------------
# Missions: the progress store initialises from these tagged objects.

LEVEL_CONTENTS = ["LevelContent%02d" % k for k in range(1, 6)]


def missions():
    kids = []
    for m in range(1, 5):
        levels = [{"levelContent": LEVEL_CONTENTS[(n - 1) % len(LEVEL_CONTENTS)]} for n in range(1, 51)]
        kids.append(obj("Mission-%02d" % m, tag="Mission", components=[
            {"type": "Mission"}, {"type": "LevelsManager", "contentType": 0, "levels": levels}]))
    return obj("Missions", children=kids)


def level_content(k):
    # A few props around each archer position, different in every template.
    local = random.Random(1000 + k)
    colours = ["#c0392b", "#2980b9", "#27ae60", "#8e44ad", "#d35400"]
    props = []
    for m, (x, z) in list(INIT_POSITIONS.items()) + [(4, MISSION4_POSITIONS[5])]:
        for j in range(2 + k % 3):
            side = -1 if j % 2 == 0 else 1
            px, pz = x + side * local.uniform(5.0, 8.0), z + local.uniform(-3.0, 2.0)
            y = ground(px, pz)
            props.append(obj("Banner_%d_%d" % (m, j + 1), position=(px, y, pz), children=[
                obj("Pole", position=(0, 1.2, 0), components=[mesh("cylinder", "#5a4030", radius=0.05, height=2.4, segments=8)]),
                obj("Cloth", position=(0.3 * side, 2.0, 0), components=[mesh("box", colours[(k + j) % 5], size=[0.6, 0.4, 0.02])])]))
    return obj("LevelContent%02d" % k, children=props)


def audio_objects():
    return [
        obj("Music", components=[{"type": "AudioSource", "clip": "level_music", "loop": True, "playOnAwake": False,
                                  "volume": 0.5, "group": "music"},
                                 {"type": "LoadMusic", "GameMusic": "level_music", "MenuMusic": "menu_music"}]),
        obj("SoundEffect", components=[{"type": "AudioSource", "clip": "arrow_release", "playOnAwake": False},
                                       {"type": "LoadSoundEffect", "audioArrowShot": "arrow_release",
                                        "audioZombieHit": "zombie_hit"}]),
        # Buttons still click while the level is paused and its effects are silent.
        obj("ButtonPressedEffect", components=[{"type": "AudioSource", "clip": "click", "playOnAwake": False,
                                                "group": "interface"}]),
    ]


def scene():
    sun_yaw = 35.0
    objects = [
        obj("Environment", components=[
            {"type": "SceneEnvironment", "ambient": [0.42, 0.38, 0.34, 1.0], "skyTop": [0.30, 0.52, 0.86, 1.0],
             "skyHorizon": [0.93, 0.84, 0.70, 1.0], "fog": True, "fogColour": [0.90, 0.82, 0.70, 1.0],
             "fogStart": 60.0, "fogEnd": 420.0, "shadows": "low", "shadowDistance": 50.0},
            # Track balls (9) fly through zombies, other balls and arrows (10).
            {"type": "PhysicsSettings", "ignoredLayerPairs": [[BONE_LAYER, BONE_LAYER], [9, BONE_LAYER], [9, 9],
                                                              [9, 10]]}]),
        obj("DirectionLight01", rotation=(48, sun_yaw, 0), components=[{"type": "Light", "colour": [1.0, 0.94, 0.82, 1.0],
                                                                         "intensity": 1.0}]),
        obj("DirectionLight02", rotation=(25, sun_yaw + 160, 0), components=[{"type": "Light", "colour": [0.55, 0.62, 0.8, 1.0],
                                                                               "intensity": 1.2}]),
    ]
    objects += scenery()
    objects += [waypoint_sets(), archer_positions(), targets(),
                obj("sd_Archer", template="sd_Archer", position=(P1[0], 0.0, P1[1]), components=[
                    {"type": "ArcherActions", "theArrow": "Arrow", "theTrackBall": "TrackBall"},
                    {"type": "MouseLook"}, {"type": "ThirdPersonCharacter"}, {"type": "ThirdPersonUserControl"}]),
                obj("LevelContentParent"),
                obj("GameManager", components=[{
                    "type": "GameManager", "levelContentParent": "LevelContentParent", "levelLockedSFX": "locked",
                    "levelStars": ["Canvas/HUD/LevelStar1", "Canvas/HUD/LevelStar2", "Canvas/HUD/LevelStar3"],
                    "starOn": "star", "starOff": "star_empty", "Zombie01": "Zombie01", "Zombie03": "Zombie03"}]),
                obj("UIEvents", components=[{"type": "UIEvents"}]),
                # The back key pauses (or resumes) and never leaves the level.
                obj("EscapeEvent", components=[{"type": "EscapeEvent", "escapeEvent": [
                    {"target": "UIEvents", "operation": "GameSceneBackKey"}]}]),
                shot_replay(),
                canvas()]
    objects += audio_objects()
    objects.append(missions())
    # The scene-start ad event; the level's controls get the whole screen, with no banner.
    objects.append(obj("SceneStartup", components=[{"type": "SceneStartup", "hideBanner": True}]))
    return {"objects": objects}


def main():
    write("templates/Zombie01.json", zombie_template("Zombie01", ("#7f9a6a", "#6b4f3a", "#3d4560", "#ffdd55"), 0.4))
    write("templates/Zombie03.json", zombie_template("Zombie03", ("#9aa58a", "#8a2f2a", "#4a3b30", "#ff5544"), 0.4))
    write("templates/sd_Archer.json", archer_template())
    write("templates/AudioSources.json", obj("AudioSources", components=[
        {"type": "AudioSource", "clip": "menu_music", "loop": True, "playOnAwake": False, "volume": 0.5,
         "group": "music"},
        {"type": "AudioSource", "playOnAwake": False, "volume": 1.0}, {"type": "AudioSources"}]))
    for k in range(1, 6):
        write("templates/LevelContent%02d.json" % k, level_content(k))
    write("scenes/Scene_VovevuzAzaz_Empty.json", scene())


if __name__ == "__main__":
    main()
