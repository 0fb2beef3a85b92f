#!/usr/bin/env python3
"""Writes the menu scenes and their templates: "Logo", "Main", "Missions", "Levels", "Options",
"HowToPlay", the animated dialogs' testbed "DialogsTestbed", the level button, page, page pointer
and stepper mark templates, and the progress store's template.

    python3 ui/tools/make_menu_content.py [content folder]

The mission objects of "Missions" come from the in-level scene's script, so both scenes list
the same missions and levels. Canvases follow the screen's height (720 units high at every
shape, 960 to 1560 wide from 4:3 to 19.5:9), so a layout that fits 960 x 720 fits every phone.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "level", "tools"))
import make_level_content as lv  # noqa: E402

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "content")
lv.ROOT = ROOT

obj, rect, text, image, label = lv.obj, lv.rect, lv.text, lv.image, lv.label

# The game's palette: dark leather panels, cream titles, gold stars, the valley's sand.
BACKGROUND = "#1b1510"
PANEL = "#2b2118f0"
CARD = "#46342a"
CREAM = "#ffe9b0"
SAND = "#b08a5e"
GOLD = "#ffd34d"
EMBER = "#d8503a"
GREEN = "#3d8b4a"
BLUE = "#3d6fb6"
RUST = "#b5652f"
WOOD = "#6b4a2c"
PRESSED = [0.68, 0.68, 0.68, 1.0]
DISABLED = [0.55, 0.55, 0.55, 0.45]

SHARED = ["DataManager", "AudioSources", "AdsManager"]  # objects every scene makes sure exist


def binding(operation, target="UIEvents", arg=None):
    b = {"target": target, "operation": operation}
    if arg is not None:
        b["arg"] = arg
    return b


def button(name, caption, anchor, pos, size, actions, colour=BLUE, font=36, sprite="rounded", children=None,
           caption_colour="#ffffff"):
    """A button with the click sound first, then its actions; pressed and disabled tints."""
    kids = []
    if caption:
        kids.append(obj(name + "Label", components=[rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1)),
                                                    text(caption, font, caption_colour, 4)]))
    kids += children or []
    return obj(name, components=[
        rect(anchor, pos, size), image(sprite, colour, sliced=sprite == "rounded"),
        {"type": "Button", "pressedColour": PRESSED, "disabledColour": DISABLED,
         "onClick": [binding("ButtonPressed")] + actions}], children=kids)


def stretch():
    return rect((0, 0), (0, 0), (0, 0), anchor_max=(1, 1))


def background():
    # A quiet backdrop: the sand horizon and a faint target behind the content.
    return obj("Background", components=[stretch(), image("white", BACKGROUND, raycast=False)], children=[
        obj("Ground", components=[rect((0, 0), (0, 45), (0, 90), anchor_max=(1, 0)), image("white", SAND + "1c", False)]),
        obj("TargetRing1", components=[rect((0.5, 0.5), (0, 0), (760, 760)), image("ring", EMBER + "10", False)]),
        obj("TargetRing2", components=[rect((0.5, 0.5), (0, 0), (470, 470)), image("ring", EMBER + "14", False)]),
    ])


def camera_and_environment(clear=BACKGROUND):
    return [obj("Main Camera", tag="MainCamera", position=(0, 1, -10), components=[{"type": "Camera"}]),
            obj("Environment", components=[{"type": "SceneEnvironment", "sky": False, "clearColour": clear}])]


def shared_objects(escape):
    """The shared objects, the scene's handler and what the back key does here."""
    return [obj("SingletonManager", components=[{"type": "SingletonManager", "values": SHARED}]),
            obj("UIEvents", components=[{"type": "UIEvents"}]),
            obj("EscapeEvent", components=[{"type": "EscapeEvent", "escapeEvent": [binding(escape)]}]),
            obj("SceneStartup", components=[{"type": "SceneStartup"}])]


def general_canvas():
    # Survives scene changes; carries the click sound for every scene.
    return obj("GeneralCanvas", components=[{"type": "Canvas", "scaleMode": 1, "referenceResolution": [1280, 720],
                                             "matchWidthOrHeight": 1.0, "sortOrder": -10},
                                            {"type": "GeneralCanvas"}],
               children=[obj("ButtonPressedEffect", components=[
                   {"type": "AudioSource", "clip": "click", "playOnAwake": False, "group": "interface"}])])


def canvas(children, name="Canvas"):
    return obj(name, components=[{"type": "Canvas", "scaleMode": 1, "referenceResolution": [1280, 720],
                                  "matchWidthOrHeight": 1.0}], children=children)


def top_bar(title, back_action, title_name="ScreenTitle"):
    return [obj("TopBar", components=[rect((0, 1), (0, -50), (0, 100), anchor_max=(1, 1)), image("white", "#00000055", False)]),
            button("BackButton", "Back", (0, 1), (95, -50), (150, 70), [binding(back_action)], WOOD, 32),
            label(title_name, title, (0.5, 1), (0, -50), (560, 70), 46, CREAM)]


def black_area():
    return obj("BlackArea", components=[stretch(), image("white", "#000000b0"),
                                        {"type": "AnimatorComponent", "controller": "BlackAreaController", "skeleton": "ui"},
                                        {"type": "BlackArea"}])


# ---------------------------------------------------------------------------------------------
# Logo

def logo_scene():
    return {"objects": camera_and_environment("#101418") + shared_objects("ExitButtonEvent") + [
        obj("GlobalData", components=[{"type": "GlobalData"}]),
        obj("Logo", components=[{"type": "Logo", "sleepTime": 5.0}]),
        general_canvas(),
        canvas([
            obj("Backdrop", components=[stretch(), image("white", "#101418", False)]),
            obj("Mark", components=[rect((0.5, 0.5), (0, 120), (150, 150)), image("ring", EMBER, False)], children=[
                obj("MarkInner", components=[rect((0.5, 0.5), (0, 0), (80, 80)), image("ring", EMBER, False)]),
                obj("MarkDot", components=[rect((0.5, 0.5), (0, 0), (26, 26)), image("circle", GOLD, False)])]),
            label("Title", "DEADEYE", (0.5, 0.5), (0, -40), (900, 140), 120, "#f2e6c8"),
            label("Tagline", "Every arrow counts", (0.5, 0.5), (0, -130), (700, 50), 32, SAND),
        ])]}


# ---------------------------------------------------------------------------------------------
# Main

def main_scene():
    glow = obj("PlayGlow", components=[rect((0.5, 0.5), (0, 0), (420, 122)), image("rounded", "#ffffff", False, True),
                                       {"type": "ImageColorAnimation"}])
    menu = obj("Menu", components=[rect((0.5, 0.5), (0, -60), (440, 440))], children=[
        obj("PlayFrame", components=[rect((0.5, 1), (0, -60), (440, 130))], children=[
            glow,
            button("PlayButton", "Play", (0.5, 0.5), (0, 0), (380, 100), [binding("LoadMissionsScene")], GREEN, 50)]),
        button("OptionsButton", "Options", (0.5, 1), (0, -185), (340, 80), [binding("LoadOptionsScene")], BLUE, 36),
        button("HowToPlayButton", "How To Play", (0.5, 1), (0, -280), (340, 80), [binding("LoadHowToPlayScene")], BLUE, 36),
        button("ExitButton", "Exit", (0.5, 1), (0, -375), (340, 80), [binding("ShowExitConfirmDialog")], RUST, 36),
    ])
    return {"objects": camera_and_environment() + shared_objects("ShowExitConfirmDialog") + [
        general_canvas(),
        canvas([
            background(),
            label("Title", "DEADEYE", (0.5, 1), (0, -95), (900, 120), 104, "#f2e6c8"),
            label("Subtitle", "Four missions. Two hundred levels. One bow.", (0.5, 1), (0, -170), (900, 44), 28, SAND),
            menu,
            black_area(),
            confirm_dialog("ExitConfirmDialog", "Leave the game?", "Your progress is saved.", "ExitConfirmDialogEvent",
                           "Leave", "Stay"),
        ])]}


def confirm_dialog(name, title, message, handler, yes, no):
    """A yes/no dialog; both buttons call `handler` with themselves."""
    return obj(name, scale=0.0, components=[
        # Opaque: the menu's captions must not show through the question.
        rect((0.5, 0.5), (0, 0), (660, 380)), image("rounded", PANEL[:7], True, True),
        {"type": "AnimatorComponent", "controller": "ConfirmDialogController", "skeleton": "ui"},
        {"type": "ConfirmDialog"}], children=[
        label(name + "Title", title, (0.5, 1), (0, -70), (600, 70), 48, CREAM),
        label(name + "Text", message, (0.5, 0.5), (0, 15), (600, 90), 30, "#ffffff"),
        button("YesButton", yes, (0.5, 0), (-150, 80), (260, 90), [binding(handler)], RUST, 36),
        button("NoButton", no, (0.5, 0), (150, 80), (260, 90), [binding(handler)], GREEN, 36)])


# ---------------------------------------------------------------------------------------------
# The paged screens

def slider(name, content_children, extra_children=None, init_on_start=True, holder=None, page_text=None):
    """The view with its content; the side buttons and pointer row are the screen's own."""
    content = obj("Content", components=[rect((0, 0.5), (0, 0), (100, 100), pivot=(0, 0.5)),
                                         {"type": "GridLayout", "constraint": 2, "constraintCount": 1,
                                          "fitContent": True, "childAlignment": 3}],
                  children=content_children)
    s = {"type": "ScrollSlider", "groupsGridLayout": "Canvas/%s/Content" % name,
         "pointersGridLayout": "Canvas/Pointers", "scrollContent": "Canvas/%s/Content" % name,
         "nextButton": "Canvas/NextButton", "previousButton": "Canvas/PreviousButton",
         "pointerEnabled": "circle", "pointerDisabled": "circle", "InitOnStart": init_on_start}
    if holder:
        s["callBackHolder"] = holder
    if page_text:
        s["currentGroupText"] = page_text
    view = obj(name, components=[rect((0, 0), (0, 12), (-220, -235), anchor_max=(1, 1)),
                                 {"type": "ScrollView", "content": "Canvas/%s/Content" % name, "vertical": False,
                                  "movement": 1}, s],
               children=(extra_children or []) + [content])
    return view


def side_buttons(target):
    return [button("PreviousButton", "<", (0, 0.5), (60, 12), (80, 120), [binding("PreviousGroup", target)], WOOD, 56),
            button("NextButton", ">", (1, 0.5), (-60, 12), (80, 120), [binding("NextGroup", target)], WOOD, 56)]


def pointers_row():
    return obj("Pointers", components=[rect((0.5, 0), (0, 100), (900, 30)),
                                       {"type": "GridLayout", "cellSize": [26, 26], "spacing": [16, 12],
                                        "constraint": 2, "constraintCount": 1, "childAlignment": 4}])


def mission_entry(m, levels):
    return obj("Mission-%02d" % m, tag="Mission", components=[
        rect((0.5, 0.5), (0, 0), (520, 340)), image("rounded", CARD, sliced=True),
        {"type": "Button", "pressedColour": PRESSED, "disabledColour": DISABLED},
        {"type": "Mission"}, {"type": "LevelsManager", "contentType": 0, "levels": levels}], children=[
        label("Title", "Mission %d" % m, (0.5, 1), (0, -70), (480, 70), 56, CREAM),
        obj("Lock", components=[rect((0.5, 0.5), (0, -30), (110, 110)), image("lock", "#c8b89a", False)]),
        obj("Star", components=[rect((0.5, 0.5), (0, -10), (96, 96)), image("star", GOLD, False)]),
        obj("Score", components=[rect((0.5, 0), (0, 60), (400, 56))], children=[
            label("StarsCount", "", (0.5, 0.5), (0, 0), (400, 56), 40, "#ffffff")]),
    ])


def missions_scene():
    source = lv.missions()["children"]
    pages = []
    for k, m in enumerate(source):
        entry = mission_entry(k + 1, next(c for c in m["components"] if c["type"] == "LevelsManager")["levels"])
        pages.append(obj("Group-%02d" % (k + 1), tag="Group", components=[rect(), {"type": "Group", "Index": k}],
                         children=[entry]))
    panel = obj("AdToUnLockPanel", scale=0.0, components=[rect((0.5, 0.5), (0, 0), (700, 420)),
                                                          image("rounded", PANEL, True, True)], children=[
        label("AdToUnLockTitle", "Mission Locked", (0.5, 1), (0, -65), (640, 70), 48, CREAM),
        label("AdToUnLockText", "Watch a video to unlock this mission now,\nor win the last level of the one before.",
              (0.5, 0.5), (0, 20), (640, 110), 30, "#ffffff"),
        button("AdToUnLockYes", "Watch Video", (0.5, 0), (-150, 80), (270, 90), [binding("AdToUnLockPanel_Yes")], GREEN, 34),
        button("AdToUnLockNo", "Not Now", (0.5, 0), (150, 80), (270, 90), [binding("AdToUnLockPanel_No")], WOOD, 34),
    ])
    return {"objects": camera_and_environment() + shared_objects("LoadMainScene") + [
        general_canvas(),
        canvas([background()] + top_bar("Select Mission", "LoadMainScene") + [
            slider("Slider", pages, holder="MissionsScreen"),
            *side_buttons("Canvas/Slider"),
            pointers_row(),
            black_area(),
            panel,
        ]),
        # After the mission objects: the store reads their final identifiers.
        obj("MissionsScreen", components=[{"type": "Missions", "pointerTemplate": "Pointer",
                                           "pointersParent": "Canvas/Pointers"}]),
    ]}


# ---------------------------------------------------------------------------------------------
# Levels

LEVEL_SIZE = (150, 96)


def levels_scene():
    bright = obj("LevelBright", components=[rect((0.5, 0.5), (0, 0), (LEVEL_SIZE[0] + 22, LEVEL_SIZE[1] + 22)),
                                            dict(image("rounded", GOLD, False, True), enabled=False),
                                            {"type": "AnimatorComponent", "controller": "LevelBrightController",
                                             "skeleton": "ui"}])
    loading = obj("Loading", components=[stretch(), image("white", "#000000c0")], children=[
        label("LoadingText", "Loading...", (0.5, 0.5), (0, -90), (500, 60), 40, CREAM),
        obj("Spinner", components=[rect((0.5, 0.5), (0, 20), (110, 110)), image("ring", GOLD, False),
                                   {"type": "AutoRotate", "speed": 180.0}])])
    loading["active"] = False
    score = obj("Score", components=[rect((1, 1), (-130, -50), (220, 60))], children=[
        obj("StarIcon", components=[rect((0, 0.5), (25, 0), (46, 46)), image("star", GOLD, False)]),
        label("StarsCount", "0 / 0", (0, 0.5), (125, 0), (150, 50), 32, "#ffffff", 3)])
    return {"objects": camera_and_environment() + shared_objects("LoadMissionsScene") + [
        general_canvas(),
        canvas([background()] + top_bar("Mission Title", "LoadMissionsScene", "TopTitle") + [
            score,
            slider("Slider", [], extra_children=[bright], init_on_start=False, page_text="Canvas/PageText"),
            *side_buttons("Canvas/Slider"),
            pointers_row(),
            label("PageText", "1/1", (1, 0), (-80, 100), (120, 40), 26, SAND),
            loading,
        ]),
        obj("LevelsTableScreen", components=[{
            "type": "LevelsTable", "groupsParent": "Canvas/Slider/Content", "pointersParent": "Canvas/Pointers",
            "levelBright": "Canvas/Slider/LevelBright", "starOn": "star", "starOff": "star_empty",
            "levelTemplate": "LevelButton", "levelsGroupTemplate": "LevelsGroup", "pointerTemplate": "Pointer",
            "loadingPanel": "Canvas/Loading"}]),
    ]}


def level_button():
    def star(name, x):
        return obj(name, components=[rect((0.5, 0), (x, 20), (30, 30)), image("star_empty", GOLD, False)])
    stars = obj("Stars", children=[star("FirstStar", -36), star("SecondStar", 0), star("ThirdStar", 36)],
                components=[stretch()])
    stars["active"] = False
    title = obj("LevelTitle", components=[rect((0, 0), (0, 14), (0, -28), anchor_max=(1, 1)),
                                          text("", 44, "#ffffff", 4)])
    title["active"] = False
    return obj("LevelButton", components=[
        rect((0.5, 0.5), (0, 0), LEVEL_SIZE), image("rounded", "#5b4632", sliced=True),
        {"type": "Button", "pressedColour": PRESSED, "disabledColour": DISABLED},
        {"type": "TableLevel"}], children=[
        stars,
        obj("Lock", components=[rect((0.5, 0.5), (0, 0), (54, 54)), image("lock", "#a8977c", False)]),
        title])


def levels_group():
    return obj("LevelsGroup", tag="Group", components=[
        rect(), {"type": "Group"},
        {"type": "GridLayout", "cellSize": list(LEVEL_SIZE), "spacing": [30, 18], "childAlignment": 4,
         "constraint": 1, "constraintCount": 3}])


def pointer():
    return obj("Pointer", tag="Pointer", components=[
        rect((0.5, 0.5), (0, 0), (26, 26)), image("circle", "#ffe9b04d"),
        {"type": "Button", "pressedColour": PRESSED}, {"type": "Pointer"}])


# ---------------------------------------------------------------------------------------------
# Options

def volume_row(name, caption, y, handler, index):
    path = "Canvas/Panel/%s" % name
    slider = obj(name, components=[
        rect((0.5, 0.5), (40, y), (420, 44)), image("rounded", "#00000080", True, True),
        {"type": "Slider", "value": 0.5, "fillRect": path + "/Fill", "onValueChanged": [binding(handler)]},
        {"type": "SliderButtons", "step": 0.1},
        {"type": "AudioSourceSlider", "audioSourceHolderName": "AudioSources", "audioSourceIndex": index}],
        children=[obj("Fill", components=[stretch(), image("rounded", GOLD, False, True)])])
    return [label(name + "Caption", caption, (0.5, 0.5), (-360, y), (170, 50), 32, CREAM, 5),
            button(name + "Minus", "-", (0.5, 0.5), (-215, y), (64, 64), [binding("Decrease", path)], WOOD, 44),
            slider,
            button(name + "Plus", "+", (0.5, 0.5), (295, y), (64, 64), [binding("Increase", path)], WOOD, 44)]


def options_scene():
    # The bottom 60 units stay clear for a banner.
    panel = obj("Panel", components=[rect((0.5, 0.5), (0, 166), (920, 172)), image("rounded", CARD, True, True)],
                children=volume_row("MusicSlider", "Music", 40, "ChangeMusicLevel", 0) +
                volume_row("EffectsSlider", "Effects", -42, "ChangeSFXLevel", 1))
    return {"objects": camera_and_environment() + shared_objects("LoadMainScene") + [
        obj("ControlsOptions", components=[{"type": "ControlsOptions"}]),
        general_canvas(),
        canvas([background()] + top_bar("Options", "LoadMainScene") + [
            button("ResetButton", "Reset Progress", (1, 1), (-150, -50), (250, 70),
                   [binding("ShowResetGameConfirmDialog")], RUST, 28),
            panel,
            controls_panel(),
            black_area(),
            confirm_dialog("ResetGameConfirmDialog", "Reset all progress?",
                           "Every star goes, and only mission 1\nstays open.", "ResetGameConfirmDialogEvent",
                           "Reset", "Keep"),
        ])]}


# ---------------------------------------------------------------------------------------------
# Options: controls and quality. The behaviour "ControlsOptions" shows the stored choices when the
# screen opens and keeps every change; the captions here are the defaults.

def options_slider_row(name, caption, y, handler, lo, hi, value, step, shown, whole=False):
    path = "Canvas/ControlsPanel/%s" % name
    slider = obj(name, components=[
        rect((0.5, 0.5), (0, y), (400, 44)), image("rounded", "#00000080", True, True),
        {"type": "Slider", "minValue": lo, "maxValue": hi, "value": value, "wholeNumbers": whole,
         "fillRect": path + "/Fill", "onValueChanged": [binding(handler, "ControlsOptions")]},
        {"type": "SliderButtons", "step": step}],
        children=[obj("Fill", components=[stretch(), image("rounded", GOLD, False, True)])])
    value_name = name.replace("Slider", "Value")
    return [label(name + "Caption", caption, (0.5, 0.5), (-375, y), (150, 50), 28, CREAM, 5),
            button(name + "Minus", "-", (0.5, 0.5), (-245, y), (60, 60), [binding("Decrease", path)], WOOD, 44),
            slider,
            button(name + "Plus", "+", (0.5, 0.5), (245, y), (60, 60), [binding("Increase", path)], WOOD, 44),
            label(value_name, shown, (0.5, 0.5), (375, y), (130, 50), 30, "#ffffff", 3)]


def options_choice(name, caption, x, y, operation, colour=WOOD):
    return button(name, caption, (0.5, 0.5), (x, y), (280, 62), [binding(operation, "ControlsOptions")], colour, 28)


def controls_panel():
    # Sensitivity runs over powers of two (-2..2 is 0.25x..4x), so its steps are equal factors.
    rows = (options_slider_row("AimSensitivitySlider", "Aim Speed", 135, "ChangeAimSensitivity", -2.0, 2.0, 0.0,
                               0.25, "1.00x") +
            options_slider_row("ResolutionScaleSlider", "Resolution", 55, "ChangeResolutionScale", 50, 100, 100,
                               10, "100 %", whole=True) + [
        options_choice("InvertAimToggle", "Invert Aim: Off", -300, -35, "ToggleInvertAim"),
        options_choice("LeftHandedToggle", "Left-Handed: Off", 0, -35, "ToggleLeftHanded"),
        options_choice("PathLabelToggle", "Path Label: On", 300, -35, "TogglePathLabel", GREEN),
        options_choice("FrameCapButton", "Frame Cap: 60", -150, -120, "NextFrameCap", BLUE),
        options_choice("ShadowsButton", "Shadows: Low", 150, -120, "NextShadows", BLUE)])
    return obj("ControlsPanel", components=[rect((0.5, 0.5), (0, -112), (920, 360)),
                                            image("rounded", CARD, True, True)], children=rows)

# ---------------------------------------------------------------------------------------------
# How to play: ten pages, each a picture drawn from interface quads beside its text.

SKY = "#a9c8df"
DUNE = "#e9b97a"
SKIN = "#e0b48a"
ZOMBIE_SKIN = "#7fa35a"
JACKET = "#6b4a2c"
TROUSERS = "#34405e"
ARCHER_GREEN = "#2f7d3c"
PATH = "#ffffffd0"
AIM_RED = "#ff3b30"
HEAD_ZONE = GOLD
BODY_ZONE = "#5fbf6a"
LIMB_ZONE = "#5aa0e6"
PICTURE_SIZE = (440, 390)
PAGES = 10


class Picture:
    """Collects the quads of one page's picture; every name starts with the page's prefix, so no
    picture part shares a name with a real control, and none takes touches."""

    def __init__(self, page):
        self.prefix = "Pic%d" % page
        self.parts = []

    def quad(self, name, x, y, w, h, colour, sprite="white", sliced=False):
        self.parts.append(obj(self.prefix + name, components=[rect((0.5, 0.5), (x, y), (w, h)),
                                                             image(sprite, colour, False, sliced)]))

    def label(self, name, value, x, y, w, h, font, colour="#ffffff", align=4):
        self.parts.append(label(self.prefix + name, value, (0.5, 0.5), (x, y), (w, h), font, colour, align))

    def field(self, horizon=40):
        # The valley the levels play in: sky above, sand below the horizon line.
        hw, hh = PICTURE_SIZE[0] / 2, PICTURE_SIZE[1] / 2
        self.quad("Sky", 0, (hh + horizon) / 2, PICTURE_SIZE[0], hh - horizon, SKY)
        self.quad("Sand", 0, (horizon - hh) / 2, PICTURE_SIZE[0], hh + horizon, DUNE)
        self.quad("Dune", hw - 90, horizon + 18, 180, 36, "#d9a664", "rounded")

    def touch(self, name, x, y, caption=None, faint=False):
        a = "60" if faint else "e0"
        self.quad(name + "Ring", x, y, 74, 74, "#ffffff" + a, "ring")
        self.quad(name + "Dot", x, y, 30, 30, "#ffffff" + a, "circle")
        if caption:
            self.label(name + "Caption", caption, x, y - 56, 160, 30, 22, "#ffffff")

    def zombie(self, name, x, y, s=1.0, zones=False):
        """A standing zombie, feet at y; with `zones` its parts take the colours of their score."""
        head, body, limb = (HEAD_ZONE, BODY_ZONE, LIMB_ZONE) if zones else (ZOMBIE_SKIN, JACKET, ZOMBIE_SKIN)
        legs = BODY_ZONE if zones else TROUSERS
        feet = LIMB_ZONE if zones else "#2a2a2a"
        q = lambda part, dx, dy, w, h, c, sprite="white": self.quad(name + part, x + dx * s, y + dy * s, w * s, h * s, c,
                                                                   sprite)
        q("Thighs", 0, 46, 30, 34, legs)
        q("Calves", 0, 16, 26, 26, feet)
        q("Body", 0, 88, 36, 52, body)
        q("UpperArmL", -24, 100, 12, 26, HEAD_ZONE if zones else JACKET)
        q("UpperArmR", 24, 100, 12, 26, HEAD_ZONE if zones else JACKET)
        q("ForearmL", -26, 72, 10, 28, limb)
        q("ForearmR", 26, 72, 10, 28, limb)
        q("Neck", 0, 118, 12, 10, head)
        q("Head", 0, 136, 30, 30, head, "circle")

    def archer(self, name, x, y, s=1.0, bow_side=1):
        q = lambda part, dx, dy, w, h, c, sprite="white": self.quad(name + part, x + dx * s, y + dy * s, w * s, h * s, c,
                                                                   sprite)
        q("Legs", 0, 30, 28, 60, "#4a3320")
        q("Body", 0, 84, 38, 52, ARCHER_GREEN, "rounded")
        q("Head", 0, 124, 28, 28, SKIN, "circle")
        q("Hat", 0, 142, 30, 12, ARCHER_GREEN, "rounded")
        q("Arm", bow_side * 30, 96, 34, 10, ARCHER_GREEN)
        q("Bow", bow_side * 50, 96, 26, 86, "#8a5a2b", "ring")

    def path(self, name, points, colour=PATH, size=9):
        for i, (px, py) in enumerate(points):
            self.quad("%s%02d" % (name, i), px, py, size, size, colour, "circle")

    def cactus(self, name, x, y):
        self.quad(name + "Trunk", x, y + 30, 14, 60, "#3f7a3a", "rounded")
        self.quad(name + "Arm", x + 14, y + 38, 10, 26, "#3f7a3a", "rounded")

    def panel(self, name, x, y, w, h, title):
        self.quad(name, x, y, w, h, PANEL[:7], "rounded", True)
        self.label(name + "Title", title, x, y + h / 2 - 30, w - 20, 36, 26, CREAM)

    def chip(self, name, caption, x, y, w, h, colour, font=20):
        self.quad(name, x, y, w, h, colour, "rounded", True)
        self.label(name + "Text", caption, x, y, w, h, font)


def arc(x0, y0, x1, y1, lift, n):
    """n points from (x0, y0) to (x1, y1), bowed up by `lift` in the middle: a thrown path."""
    return [(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t + 4 * lift * t * (1 - t)) for t in (i / (n - 1) for i in range(n))]


def page_hold():
    p = Picture(1)
    p.field()
    p.zombie("Zombie", 130, 20, 0.55)
    p.archer("Archer", -90, -160, 1.1)
    p.touch("Touch", 120, -110, "hold")
    p.label("Note", "Bow drawn", -90, 30, 200, 30, 22, "#2b2118")
    return p, "Hold to draw the bow", (
        "Put a finger on the open field and keep it there: the archer raises the bow and draws it. "
        "The field is the aim control; the buttons at the edges do not draw.")


def page_drag():
    p = Picture(2)
    p.field()
    p.archer("Archer", -140, -170, 0.9)
    p.touch("From", -10, -60, faint=True)
    p.path("Trail", [(-10 + 14 * i, -60 + 9 * i) for i in range(1, 9)], "#ffffff90", 7)
    p.touch("To", 110, 20, "drag")
    p.label("Turn", "<  turn  >", 50, 140, 240, 34, 26, "#1b1510")
    p.label("Raise", "^ raise\nv lower", 150, -130, 140, 60, 22, "#1b1510")
    return p, "Drag to aim", (
        "Without lifting, slide the finger. Left and right turn the archer, up and down raise and "
        "lower the bow. Small moves make fine corrections, so take your time.")


def page_path():
    p = Picture(3)
    p.field()
    p.archer("Archer", -160, -150, 0.75)
    p.zombie("Zombie", 150, -40, 0.75)
    p.path("Path", arc(-110, -65, 150, 62, 70, 16))
    p.quad("MarkerRing", 150, 62, 34, 34, AIM_RED, "ring")
    p.label("Label", "Head/23.4m", 110, 105, 200, 34, 26, AIM_RED)
    p.label("Miss", "---/0.0m: nothing on the path", 0, -172, 420, 30, 20, "#1b1510")
    return p, "The predicted path", (
        "While you aim, dots show where the arrow will fly, and the label names what it would hit "
        "and how far: Head/23.4m. A yellow marker with ---/ means no zombie is on the path.")


def page_release():
    p = Picture(4)
    p.field()
    p.archer("Archer", -160, -150, 0.75)
    p.zombie("Zombie", 150, -40, 0.75)
    p.path("Path", arc(-110, -65, 150, 62, 70, 16)[:9], "#ffffff50", 7)
    p.quad("Arrow", 50, 70, 70, 22, "#5a3a1c", "arrow")
    p.touch("Lift", -30, -115, "lift", faint=True)
    p.quad("Hud", 0, 172, PICTURE_SIZE[0], 46, "#00000066")
    p.label("ArrowsLeft", "Arrow Left : 14/15", 90, 172, 250, 40, 22, "#ffffff", 5)
    return p, "Release to shoot", (
        "Lift the finger to let the arrow go. It flies along the path under gravity and sticks in "
        "whatever it meets. The top right corner counts the arrows you have left.")


def page_zones():
    p = Picture(5)
    p.quad("Backdrop", 0, 0, PICTURE_SIZE[0], PICTURE_SIZE[1], "#2a2019", "rounded", True)
    p.zombie("Zombie", -125, -165, 2.0, zones=True)
    for i, (caption, colour, points) in enumerate([("Head and neck", HEAD_ZONE, "8"),
                                                   ("Body and legs", BODY_ZONE, "5"),
                                                   ("Arms and feet", LIMB_ZONE, "2")]):
        y = 100 - 95 * i
        p.chip("Zone%d" % i, points, 15, y, 60, 60, colour, 34)
        p.label("Zone%dName" % i, caption, 130, y, 150, 30, 20, "#ffffff", 3)
    return p, "Zones and score", (
        "The bone the arrow strikes decides what the kill is worth: head and neck 8, body and legs "
        "5, arms and feet 2. One arrow in a bone is enough to drop a zombie.")


def page_stars():
    p = Picture(6)
    p.quad("Backdrop", 0, 0, PICTURE_SIZE[0], PICTURE_SIZE[1], "#2a2019", "rounded", True)
    rows = [(3, "all heads: 8 a zombie"), (2, "all bodies: 5 a zombie"), (1, "arms and feet: 2")]
    for i, (stars, caption) in enumerate(rows):
        y = 120 - 120 * i
        for k in range(3):
            p.quad("Row%dStar%d" % (i, k), -170 + 48 * k, y, 44, 44, GOLD, "star" if k < stars else "star_empty")
        p.label("Row%dText" % i, caption, 85, y, 260, 40, 22, "#ffffff", 3)
    return p, "Stars", (
        "When the last zombie falls the level is won. The score over the zombies gives the stars: "
        "above 5 a zombie three stars, above 4 two, anything less one. Aim for the head!")


def page_arrows():
    p = Picture(7)
    p.quad("Backdrop", 0, 0, PICTURE_SIZE[0], PICTURE_SIZE[1], "#000000a0", "rounded", True)
    for k in range(5):
        p.quad("Quiver%d" % k, -120 + 60 * k, 160, 50, 16, "#c89a5e", "arrow")
    p.panel("Panel", 0, -20, 380, 280, "Out Of Arrows !")
    p.label("PanelText", "Half of the level's arrows\nare back in your quiver.", 0, 50, 340, 60, 20)
    p.chip("Video", "Get 7 arrows more", 0, -30, 300, 56, RUST, 22)
    p.chip("Continue", "Continue", 0, -110, 220, 52, GREEN, 22)
    return p, "Arrows", (
        "Each level gives a number of arrows. Running out is no defeat: a panel gives back half of "
        "the level's arrows at once, and watching a video adds as many again.")


def page_walk():
    p = Picture(8)
    p.field()
    p.cactus("Cactus", 40, 10)
    p.archer("Archer", 110, -120, 0.8)
    p.path("Steps", [(-10 + 24 * i, -150 + 6 * i) for i in range(4)], "#a0784c", 12)
    p.quad("StickBase", -130, -110, 130, 130, "#ffffff", "joystick_base")
    p.quad("StickKnob", -100, -100, 60, 60, "#ffffff", "joystick_knob")
    p.label("Keys", "keyboard: arrow keys, Shift walks slowly", 0, 170, 420, 30, 19, "#1b1510")
    return p, "Walking", (
        "Between shots, walk with the joystick at the bottom left: push it the way to go. Step "
        "around rocks and cacti to find a clear line to your target.")


def page_pause():
    p = Picture(9)
    p.quad("Backdrop", 0, 0, PICTURE_SIZE[0], PICTURE_SIZE[1], "#000000a0", "rounded", True)
    p.chip("PauseKey", "II", 175, 160, 56, 56, "#5a5a5acc", 26)
    p.panel("Panel", -10, -35, 380, 300, "Paused")
    p.label("Music", "Music", -130, 45, 90, 30, 20)
    p.quad("Slider", 40, 45, 210, 22, "#00000080", "rounded", True)
    p.quad("SliderFill", -12, 45, 106, 22, GOLD, "rounded", True)
    p.chip("Bypass", "Bypass This Level (video)", -10, -25, 300, 56, RUST, 20)
    p.chip("Continue", "Continue", -100, -130, 160, 52, GREEN, 20)
    p.chip("Levels", "Levels", 80, -130, 160, 52, WOOD, 20)
    return p, "Pause", (
        "The II button pauses the level and stops its clock. The panel sets the music volume, "
        "continues, returns to the level table, or skips the level for one star after a video.")


def page_missions():
    p = Picture(10)
    p.quad("Backdrop", 0, 0, PICTURE_SIZE[0], PICTURE_SIZE[1], "#2a2019", "rounded", True)
    for m, x in ((1, -105), (2, 105)):
        p.quad("Mission%d" % m, x, 95, 190, 150, CARD, "rounded", True)
        p.label("Mission%dTitle" % m, "Mission %d" % m, x, 145, 180, 30, 22, CREAM)
        if m == 1:
            p.quad("Mission1Star", x - 30, 85, 44, 44, GOLD, "star")
            p.label("Mission1Count", "3/150", x + 30, 85, 90, 34, 22)
        else:
            p.quad("Mission2Lock", x, 85, 54, 54, "#c8b89a", "lock")
    for k in range(6):
        x, y = -130 + 130 * (k % 3), -55 - 85 * (k // 3)
        p.quad("Level%d" % k, x, y, 110, 70, "#5b4632", "rounded", True)
        if k < 2:
            p.label("Level%dNumber" % k, str(k + 1), x, y + 8, 100, 40, 28)
        else:
            p.quad("Level%dLock" % k, x, y, 34, 34, "#a8977c", "lock")
    for k in range(3):
        p.quad("Level0Star%d" % k, -152 + 22 * k, -80, 18, 18, GOLD, "star")
    return p, "Missions and levels", (
        "Four missions of fifty levels. At first only mission 1 and its first level are open: "
        "winning a level opens the next, winning a mission's last level opens the next mission. "
        "A locked mission can also be opened by watching a video.")


HOW_TO_PLAY_PAGES = [page_hold, page_drag, page_path, page_release, page_zones, page_stars, page_arrows, page_walk,
                     page_pause, page_missions]


def how_to_play_page(number, make):
    picture, heading, body = make()
    frame = obj("Picture", components=[rect((0, 0.5), (30 + PICTURE_SIZE[0] / 2, 0), PICTURE_SIZE),
                                       image("rounded", "#00000040", False, True)], children=picture.parts)
    return obj("PanelPage%d" % number, scale=1.0 if number == 1 else 0.0,
               components=[rect((0.5, 0.5), (0, 10), (920, 440)), image("rounded", CARD, False, True)], children=[
        frame,
        label("PageHeading%d" % number, heading, (1, 1), (-225, -60), (410, 60), 36, CREAM, 3),
        obj("PageText%d" % number, components=[rect((1, 1), (-225, -235), (410, 270)),
                                               dict(text(body, 25, "#ffffff", 0), wrap=True)]),
        label("PageNumber%d" % number, "%d / %d" % (number, PAGES), (1, 0), (-225, 36), (410, 36), 24, SAND, 3),
    ])


def how_to_play_scene():
    pages = [how_to_play_page(i + 1, make) for i, make in enumerate(HOW_TO_PLAY_PAGES)]
    return {"objects": camera_and_environment() + shared_objects("HowToPlayHomeButton") + [
        obj("StartHowToPlayScene", components=[{"type": "StartHowToPlayScene"}]),
        general_canvas(),
        canvas([background(),
                obj("TopBar", components=[rect((0, 1), (0, -50), (0, 100), anchor_max=(1, 1)),
                                          image("white", "#00000055", False)]),
                button("HomeButton", "Home", (0, 1), (95, -50), (150, 70), [binding("HowToPlayHomeButton")], WOOD, 32),
                label("ScreenTitle", "How To Play", (0.5, 1), (0, -50), (560, 70), 46, CREAM)] + pages + [
            # Above the bottom 60 units, where a banner may stand.
            button("PrevPageButton", "< Previous", (0.5, 0), (-170, 102), (260, 72), [binding("HowToPlayPrevPageButton")],
                   WOOD, 30),
            button("NextPageButton", "Next >", (0.5, 0), (170, 102), (260, 72), [binding("HowToPlayNextPageButton")],
                   GREEN, 30),
        ])]}


# ---------------------------------------------------------------------------------------------
# The animated dialogs' testbed: a button opens a dialog that lights two of its three stars once
# its open animation has ended; its close button hides it again.

def dialogs_testbed_scene():
    root = "Canvas/DialogCaller/ClearDialog"

    def star(k):
        name = "Star%d" % (k + 1)
        path = "%s/Stars/%s" % (root, name)
        return obj(name, components=[rect((0.5, 0.5), (-110 + 110 * k, 0), (96, 96)),
                                     {"type": "SwitchBlock", "stateOn": path + "/On", "stateOff": path + "/Off"}],
                   children=[obj("Off", components=[stretch(), image("star_empty", GOLD, False)]),
                             obj("On", components=[stretch(), image("star", GOLD, False)])])

    close = button("CloseDialogButton", "Close", (0.5, 0), (0, 70), (260, 84), [binding("Close", root)], WOOD, 34)
    close["components"].append({"type": "CloseButton", "dialog": root})
    dialog = obj("ClearDialog", components=[
        rect((0.5, 0.5), (0, 40), (620, 400)), image("rounded", PANEL[:7], True, True),
        {"type": "AnimatorComponent", "controller": "DialogController", "skeleton": "ui"},
        {"type": "ClearDialogInit", "stars": 2}], children=[
        label("ClearDialogTitle", "Level Clear", (0.5, 1), (0, -60), (560, 70), 48, CREAM),
        obj("Stars", components=[rect((0.5, 0.5), (0, 10), (340, 100)), {"type": "StarsModule"}],
            children=[star(k) for k in range(3)]),
        close,
    ])
    dialog["active"] = False
    return {"objects": camera_and_environment() + [
        obj("UIEvents", components=[{"type": "UIEvents"}]),
        general_canvas(),
        canvas([background(),
                button("OpenDialogButton", "Open Dialog", (0.5, 0), (0, 100), (320, 84),
                       [binding("Open", "Canvas/DialogCaller")], GREEN, 34),
                obj("DialogCaller", components=[stretch(), {"type": "DialogCall"}], children=[dialog])]),
    ]}


def stepper_mark():
    # One mark of a stepper row; its width is the width of one place in the row.
    return obj("StepperMark", components=[rect((0, 0.5), (0, 0), (40, 40)), image("rounded", GOLD, False, True)])


def main():
    lv.write("scenes/HowToPlay.json", how_to_play_scene())
    lv.write("templates/StepperMark.json", stepper_mark())
    lv.write("scenes/DialogsTestbed.json", dialogs_testbed_scene())
    lv.write("scenes/Options.json", options_scene())
    lv.write("scenes/Logo.json", logo_scene())
    lv.write("scenes/Main.json", main_scene())
    lv.write("scenes/Missions.json", missions_scene())
    lv.write("scenes/Levels.json", levels_scene())
    lv.write("templates/LevelButton.json", level_button())
    lv.write("templates/LevelsGroup.json", levels_group())
    lv.write("templates/Pointer.json", pointer())
    lv.write("templates/DataManager.json", obj("DataManager", components=[{"type": "DataManager"}]))


if __name__ == "__main__":
    main()
