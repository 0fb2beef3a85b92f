#include "archer/SetupButtonSize.h"

#include <cstdio>

#include "archer/ArcherInput.h"
#include "engine/audio/audio.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"

namespace {

engine::Object* Need(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    if (!o) engine::log_error(std::string("SetupButtonSize: no scene object \"") + name + "\"");
    return o;
}

std::string FormatG(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

void SetupButtonSize::MoveTo(engine::Object& o, float x, float y) {
    // Interface objects are not rotated, so their own axes are the screen's.
    const glm::vec3 at = o.position();
    o.set_position({x, y, at.z});
}

void SetupButtonSize::on_start() {
    const glm::vec2 screen = ArcherInput::screen_size(world());
    ScrSizeX = screen.x;
    ScrSizeY = screen.y;
    engine::Object* background = Need(world(), "JoystickBackground");
    engine::Object* knob = Need(world(), "JoystickCnob");

    if (ScrSizeX > ScrSizeY) {
        tmpSizeX = tmpSizeY = ScrSizeX * 0.25f;
        tmpScale = tmpSizeX / 220.0f;
        engine::log_info("tmpScale=" + FormatG(tmpScale));
        if (background) {
            background->set_local_scale(glm::vec3(tmpScale));
            MoveTo(*background, tmpSizeX / 2.0f, tmpSizeY / 2.0f);
        }
        if (knob) {
            knob->set_local_scale(glm::vec3(tmpScale));
            MoveTo(*knob, tmpSizeX / 2.0f, tmpSizeY / 2.0f);
        }
        tmpObj = Need(world(), "PredictHit");
        if (tmpObj) engine::log_info("PredictHit = " + tmpObj->name());
        PredictScale = ScrSizeY / 5.0f / 80.0f;
        if (tmpObj) tmpObj->set_local_scale(glm::vec3(0.0f));
        ReportScale = ScrSizeX * 0.0009765625f;
        tmpObj = Need(world(), "Report");
        if (tmpObj) tmpObj->set_local_scale(glm::vec3(0.0f));
    } else {
        tmpSizeX = tmpSizeY = ScrSizeX * 0.5f;
        tmpScale = tmpSizeX / 220.0f;
        engine::log_info("tmpScale=" + FormatG(tmpScale));
        glm::vec3 moved(0.0f);
        if (background) {
            background->set_local_scale(glm::vec3(tmpScale));
            const glm::vec3 before = background->position();
            MoveTo(*background, tmpSizeX * 1.5f, tmpSizeX * 0.5f);
            moved = background->position() - before;
        }
        if (knob) {
            knob->set_local_scale(glm::vec3(tmpScale));
            knob->set_position(knob->position() + moved);
        }
    }

    if (engine::Object* aim = Need(world(), "BigAimButton")) {
        if (auto* rect = aim->get_component<engine::UiRect>()) {
            // Size in the aim control's own units, so it covers the screen whatever the canvas scale.
            const glm::vec2 per_unit = rect->screen_scale();
            rect->set_size({per_unit.x > 0.0f ? ScrSizeX / per_unit.x : ScrSizeX,
                            per_unit.y > 0.0f ? ScrSizeY / per_unit.y : ScrSizeY});
        }
        const glm::vec3 at = aim->position();
        aim->set_position({ScrSizeX / 2.0f, ScrSizeY / 2.0f, at.z});
    }
    if (engine::Object* music = Need(world(), "Music"))
        if (auto* source = music->get_component<engine::AudioSource>())
            source->volume = GlobalData::gMusicVolumeRate;
    if (ArcherInput::left_handed()) MirrorForLeftHand();
}

void SetupButtonSize::MirrorForLeftHand() {
    // The joystick goes under the right thumb; the buttons at the right edge go to the left one,
    // each the same distance from its new edge. The knob's rest is taken after this (its first
    // frame runs after its parent's), so the walk reads the mirrored place.
    for (const char* name : {"JoystickBackground", "JoystickCnob"}) {
        if (engine::Object* o = world().find(name)) {
            const glm::vec3 at = o->position();
            MoveTo(*o, ScrSizeX - at.x, at.y);
        }
    }
    for (const char* name : kThumbButtons) {
        engine::Object* o = world().find(name);
        auto* rect = o ? o->get_component<engine::UiRect>() : nullptr;
        if (!rect) continue;  // a scene without that button
        const glm::vec2 anchorMin = rect->anchor_min(), anchorMax = rect->anchor_max();
        const glm::vec2 pivot = rect->pivot(), at = rect->anchored_position();
        rect->set_anchors({1.0f - anchorMax.x, anchorMin.y}, {1.0f - anchorMin.x, anchorMax.y});
        rect->set_pivot({1.0f - pivot.x, pivot.y});
        rect->set_anchored_position({-at.x, at.y});
    }
    engine::log_info("SetupButtonSize: controls mirrored for the left hand");
}
