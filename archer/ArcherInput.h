// Where the archer's behaviours read pointer, axis and key input and the screen size: the
// world's InputSystem and interface. Behaviours never read devices, so a scripted timeline
// played into that input drives them exactly as fingers do.
#pragma once

#include <glm/vec2.hpp>

#include "engine/core/core.h"
#include "engine/input/input.h"

struct ArcherInput {
    /// The world's input, or null (logged once per world) when it has no InputSystem.
    static engine::Input* of(const engine::World& world);
    /// Screen size in pixels: the interface's (1920 x 1080 without a UiSystem).
    static glm::vec2 screen_size(const engine::World& world);
};
