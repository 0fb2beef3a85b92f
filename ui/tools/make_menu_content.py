#!/usr/bin/env python3
"""Writes the menu scenes and their templates: "Logo", "Main", "Missions", "Levels", the level
button, page and page pointer templates, and the progress store's template.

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
        rect((0.5, 0.5), (0, 0), (660, 380)), image("rounded", PANEL, True, True),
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
    panel = obj("Panel", components=[rect((0.5, 0.5), (0, -15), (920, 420)), image("rounded", CARD, True, True)],
                children=volume_row("MusicSlider", "Music", 110, "ChangeMusicLevel", 0) +
                volume_row("EffectsSlider", "Effects", 10, "ChangeSFXLevel", 1) + [
                    button("ResetButton", "Reset Progress", (0.5, 0.5), (0, -120), (380, 84),
                           [binding("ShowResetGameConfirmDialog")], RUST, 34)])
    return {"objects": camera_and_environment() + shared_objects("LoadMainScene") + [
        general_canvas(),
        canvas([background()] + top_bar("Options", "LoadMainScene") + [
            panel,
            black_area(),
            confirm_dialog("ResetGameConfirmDialog", "Reset all progress?",
                           "Every star goes, and only mission 1\nstays open.", "ResetGameConfirmDialogEvent",
                           "Reset", "Keep"),
        ])]}


def main():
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
