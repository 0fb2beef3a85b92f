// Where the archer's behaviours read pointer, axis and key input and the screen size: the
// world's InputSystem and interface, with the player's aim sensitivity and inversion applied.
// Behaviours never read devices, so a scripted timeline played into that input drives them
// exactly as fingers do.
#pragma once

#include <glm/vec2.hpp>

#include "engine/core/core.h"
#include "engine/input/input.h"

struct ArcherInput {
    /// The world's input, or null (logged once per world) when it has no InputSystem.
    static engine::Input* of(const engine::World& world);
    /// Screen size in pixels: the interface's (1920 x 1080 without a UiSystem).
    static glm::vec2 screen_size(const engine::World& world);
    /// The aim's drag this frame: the pointer axes "Mouse X" and "Mouse Y" times the player's aim
    /// sensitivity, the vertical one reversed when the player inverts the aim.
    static glm::vec2 aim_drag(const engine::Input& input);
    /// Whether the player has the in-level controls mirrored for the left hand.
    static bool left_handed();
};
