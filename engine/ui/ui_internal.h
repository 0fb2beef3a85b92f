// Shared inside engine/ui: the screen frame of an object and the draw-order walk.
#pragma once

#include <functional>
#include <vector>

#include "engine/ui/ui.h"

namespace engine::ui_detail {

/// An object's pivot in screen pixels and its screen pixels per local unit.
struct Frame {
    glm::vec2 origin{0.0f};
    glm::vec2 scale{1.0f};
};

/// The object that starts the screen chain of `o`: the topmost enabled canvas on or above it,
/// else the hierarchy root.
Object* chain_root(const Object& o);
/// Screen frame of `o`, syncing the rectangles on the way down from its chain root.
Frame frame_of(const Object& o);
/// The screen box of a rectangle in a frame.
UiBox box_in(const Frame& f, glm::vec2 size, glm::vec2 pivot);

/// One visited object of the walk.
struct Node {
    Object* object = nullptr;
    UiRect* rect = nullptr;  ///< null for plain objects between rectangles
    UiBox box;               ///< screen box (empty without a rect)
    Frame frame;
    bool clipped = false;
    UiBox clip;
};

/// Records a canvas for root_canvases (from its enable step).
void register_canvas(Canvas& c);
/// Active root canvases (enabled Canvas on an active object with no canvas above it), in
/// draw order: sort order, then hierarchy order.
std::vector<Canvas*> root_canvases(World& world);
/// Pre-order over the active objects under the root canvases.
void for_each_ui_object(World& world, const std::function<void(Object&)>& fn);
/// Visits the active objects under the root canvases in draw order. The layout should be
/// synced first (refresh_ui_layout).
void walk(World& world, const std::function<void(const Node&)>& visit);

/// A raycast target of an object at a screen point (an enabled graphic with the flag).
bool is_hit(const Node& n, glm::vec2 p);

bool finite(glm::vec2 v);

}  // namespace engine::ui_detail
