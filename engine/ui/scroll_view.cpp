// The drag-scrolling view.
//
// Bounds are compared on screen (no rotations in the interface) and converted to the content's
// parent units, in which the content's anchored position, the velocity and the elastic spring
// work. Content smaller than the view counts as view-sized, placed by the content's pivot, so a
// short list rests where its pivot puts it. While dragging, the velocity follows the measured
// movement (smoothed over about 0.1 s); after the lift it decays by `deceleration_rate` per
// second, and an elastic view springs back over `elasticity` seconds with a critically damped
// spring. The view runs on unscaled time, so it scrolls while the game is paused.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ui/ui_internal.h"

namespace engine {

namespace {

// Turns an overshoot into a resisted one that grows ever more slowly and stays below the view
// size. With a view of 100, an overshoot of 100 gives (1 - 1/1.55) * 100, about 35.5. The sign of
// the input is kept.
float rubber_delta(float over, float view_size) {
    if (!(view_size > 0.0f)) return 0.0f;
    return (1.0f - 1.0f / ((std::abs(over) * 0.55f / view_size) + 1.0f)) * view_size *
           (over < 0 ? -1.0f : 1.0f);
}

// Critically damped approach of `target` (velocity in and out).

}  // namespace

// Without a viewport the view's own rectangle serves, for the bounds here as well as for clipping
// in ui_detail::walk.
UiRect* ScrollView::view_rect() const {
    if (UiRect* v = viewport.get()) return v;
    return object().get_component<UiRect>();
}

// Pixels per unit of the content's parent, the units of the anchored position. Missing content
// gives zero, which callers treat as an axis that cannot move.
glm::vec2 ScrollView::parent_scale() const {
    UiRect* c = content.get();
    if (!c) return glm::vec2(0.0f);
    Object* p = c->object().parent();
    return p ? ui_detail::frame_of(*p).scale : glm::vec2(1.0f);
}

// Returns the correction, in parent units, that would bring the content back within bounds after
// moving by delta. Nothing is moved here, so a drag can test a position before taking it.
glm::vec2 ScrollView::calculate_offset(glm::vec2 delta) const {
    glm::vec2 offset{0.0f};
    UiRect* c = content.get();
    UiRect* v = view_rect();
    if (!c || !v || movement == ScrollMovement::unrestricted) return offset;
    const glm::vec2 s = parent_scale();
    const UiBox view = v->screen_rect();
    UiBox box = c->screen_rect();
    box.min += delta * s;
    box.max += delta * s;
    const glm::vec2 view_size = view.size();
    const glm::vec2 excess = view_size - box.size();
    for (int a = 0; a < 2; ++a) {
        if (excess[a] > 0.0f) {
            // Grows short content to the view's size while its pivot edge stays put. Content of
            // 100 in a view of 300 with pivot 1 has an excess of 200: the centre drops by 100 and
            // the upper edge stays 50 above the old centre.
            const float centre = box.center()[a] - excess[a] * (c->pivot()[a] - 0.5f);
            box.min[a] = centre - view_size[a] * 0.5f;
            box.max[a] = centre + view_size[a] * 0.5f;
        }
    }
    const bool axis_on[2] = {horizontal, vertical};
    for (int a = 0; a < 2; ++a) {
        if (!axis_on[a] || s[a] == 0.0f) continue;
        const float min_off = view.min[a] - box.min[a];
        const float max_off = view.max[a] - box.max[a];
        float o = 0.0f;
        // The box is now at least as large as the view, so a gap can be open on one side at most.
        // The small tolerance keeps rounding errors from waking the spring.
        if (min_off < -0.001f)
            o = min_off;
        else if (max_off > 0.001f)
            o = max_off;
        offset[a] = o / s[a];
    }
    return offset;
}

void ScrollView::set_content_position(glm::vec2 p) {
    UiRect* c = content.get();
    if (!c || !ui_detail::finite(p)) return;
    if (c->anchored_position() != p) c->set_anchored_position(p);
}

glm::vec2 ScrollView::normalized_position() const {
    glm::vec2 out{0.0f};
    UiRect* c = content.get();
    UiRect* v = view_rect();
    if (!c || !v) return out;
    const UiBox view = v->screen_rect();
    const UiBox box = c->screen_rect();
    for (int a = 0; a < 2; ++a) {
        const float hidden = box.size()[a] - view.size()[a];
        // With nothing hidden there is no range to divide by, so the result is just one end or the
        // other.
        if (hidden <= 0.001f)
            out[a] = view.min[a] > box.min[a] ? 1.0f : 0.0f;
        else
            out[a] = (view.min[a] - box.min[a]) / hidden;
    }
    return out;
}

void ScrollView::set_normalized_position(glm::vec2 p) {
    UiRect* c = content.get();
    UiRect* v = view_rect();
    if (!c || !v || !ui_detail::finite(p)) return;
    const glm::vec2 s = parent_scale();
    const UiBox view = v->screen_rect();
    const UiBox box = c->screen_rect();
    glm::vec2 pos = c->anchored_position();
    for (int a = 0; a < 2; ++a) {
        const float hidden = box.size()[a] - view.size()[a];
        if (s[a] == 0.0f) continue;
        // Inverts normalized_position: with 200 pixels hidden, p = 0.25 puts the content's lower
        // edge 50 pixels below the view's. The difference from the present edge is then converted
        // to parent units.
        const float want_min = view.min[a] - p[a] * hidden;
        pos[a] += (want_min - box.min[a]) / s[a];
    }
    set_content_position(pos);
    // Recorded so that the next late update does not mistake this jump for drag movement and turn
    // it into velocity.
    previous_position_ = c->anchored_position();
}

void ScrollView::fire(const std::vector<ControlBinding>& bindings,
                      const std::vector<std::function<void(const PointerEvent&)>>& listeners,
                      const PointerEvent& e) {
    // Handlers may edit the lists or destroy this object. The copies keep both loops valid, and
    // the handle is checked before each call. Callers make fire their last step, since members may
    // be gone afterwards.
    Ref<Object> self = object().ref();
    const std::vector<ControlBinding> b = bindings;
    const auto l = listeners;
    for (const ControlBinding& binding : b) {
        if (!self) return;
        invoke_control_binding(binding, *self);
    }
    for (auto& fn : l) {
        if (!self) return;
        if (fn) fn(e);
    }
}

void ScrollView::on_begin_drag(const PointerEvent& e) {
    UiRect* c = content.get();
    // The first pointer owns the drag; a second one is ignored until the first lifts.
    if (!c || dragging_ || !is_active_and_enabled()) return;
    dragging_ = true;
    drag_pointer_ = e.id;
    pointer_start_ = e.position;
    content_start_ = c->anchored_position();
    previous_position_ = content_start_;
    has_previous_ = true;
    velocity_ = glm::vec2(0.0f);
    fire(on_drag_begin, drag_begin_listeners, e);
}

void ScrollView::on_pointer_drag(const PointerEvent& e) {
    UiRect* c = content.get();
    if (!dragging_ || e.id != drag_pointer_ || !c) return;
    const glm::vec2 s = parent_scale();
    if (s.x == 0.0f || s.y == 0.0f) return;
    const glm::vec2 current = c->anchored_position();
    // Measured from where the drag began instead of adding up steps, so the content returns
    // exactly when the pointer does, even after resistance or clamping.
    glm::vec2 pos = content_start_ + (e.position - pointer_start_) / s;
    if (!horizontal) pos.x = current.x;
    if (!vertical) pos.y = current.y;
    // The offset is relative to the content's present place, so the delta must be taken from
    // current, not from the drag's start.
    const glm::vec2 offset = calculate_offset(pos - current);
    pos += offset;
    if (movement == ScrollMovement::elastic) {
        UiRect* v = view_rect();
        const glm::vec2 view_size = v ? v->screen_rect().size() / glm::abs(s) : glm::vec2(0.0f);
        // The offset has already brought the content to the edge; this gives back a reduced part
        // of the overshoot. The view size is converted to parent units to match.
        for (int a = 0; a < 2; ++a)
            if (offset[a] != 0.0f) pos[a] -= rubber_delta(offset[a], view_size[a]);
    }
    set_content_position(pos);
    fire(on_drag, drag_listeners, e);
}

void ScrollView::on_end_drag(const PointerEvent& e) {
    if (!dragging_ || e.id != drag_pointer_) return;
    // Velocity is kept, so on_late_update can carry the movement on.
    dragging_ = false;
    fire(on_drag_end, drag_end_listeners, e);
}

void ScrollView::on_disable() {
    dragging_ = false;
    velocity_ = glm::vec2(0.0f);
    has_previous_ = false;
}

void ScrollView::on_late_update() {
    UiRect* c = content.get();
    if (!c) return;
    const float dt = world().time().unscaled_delta_time;
    const glm::vec2 start = c->anchored_position();
    if (dt > 0.0f) {
        const glm::vec2 offset = calculate_offset(glm::vec2(0.0f));
        // A dragged view is left to the pointer, and a resting one within bounds is skipped.
        if (!dragging_ && (offset != glm::vec2(0.0f) || velocity_ != glm::vec2(0.0f))) {
            glm::vec2 pos = start;
            for (int a = 0; a < 2; ++a) {
                if (movement == ScrollMovement::elastic && offset[a] != 0.0f) {
                    float speed = velocity_[a];
                    pos[a] = smooth_damp(pos[a], pos[a] + offset[a], speed, elasticity, dt);
                    if (std::abs(speed) < 1.0f) speed = 0.0f;
                    velocity_[a] = speed;
                } else if (inertia) {
                    const float keep = std::clamp(deceleration_rate, 0.0f, 1.0f);
                    // Raising to the power dt makes the decay independent of frame rate: a rate of
                    // 0.25 leaves half the speed after 0.5 s, whether in one step or many. Speeds
                    // below 1 are cut to zero so the motion ends.
                    velocity_[a] *= std::pow(keep, dt);
                    if (std::abs(velocity_[a]) < 1.0f) velocity_[a] = 0.0f;
                    pos[a] += velocity_[a] * dt;
                } else {
                    velocity_[a] = 0.0f;
                }
            }
            // The content has not moved yet, so the bounds are tested with the whole step as
            // delta.
            if (movement == ScrollMovement::clamped) pos += calculate_offset(pos - start);
            set_content_position(pos);
        }
        if (dragging_ && inertia && has_previous_) {
            const glm::vec2 measured = (c->anchored_position() - previous_position_) / dt;
            // A 0.02 s frame takes in 20 percent of the measured speed; frames of 0.1 s or longer
            // take all of it.
            velocity_ += (measured - velocity_) * std::min(1.0f, dt * 10.0f);
        }
    }
    if (!ui_detail::finite(velocity_)) velocity_ = glm::vec2(0.0f);
    // Recorded at the end even when dt is zero, so the next measurement covers just the movement
    // since this update.
    previous_position_ = c->anchored_position();
    has_previous_ = true;
}

}  // namespace engine
