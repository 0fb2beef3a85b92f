// Pointer routing and the draw list.
//
// A pointer going down hit-tests the canvases in draw order and keeps the last (topmost)
// raycast graphic under it. From that object upwards the first object with a handler wanting
// presses takes the press, and the first with one wanting drags takes the drag, so a button
// inside a scroll view presses the button and drags the view. Once a drag begins on another
// object than the press, the press can no longer click, but it still gets its pointer-up: press
// and release always pair, which the full-screen aim control relies on. The pointer-up and
// end-of-drag go to their objects even if those went inactive meanwhile, so held states clear.
//
// Handlers run inside the routing and may change anything, even load a scene; the router keeps
// handles, never pointers, across a call into a handler.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/ui/ui_internal.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Draw list and hit test

namespace {

// How far an object's own turn about the depth axis turns its image on screen (spinners).
// Layout ignores it; only the drawing follows.
float screen_turn_degrees(const Object& o) {
    // The object's rotated x axis, seen on screen, gives the angle: a quarter turn about depth
    // moves it to (0, 1), which reads as 90 degrees.
    const glm::vec3 x = o.rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    // An x axis pointing along the depth has no direction on screen, so it counts as unturned. The
    // negated test also sends NaN here.
    if (!(std::abs(x.x) + std::abs(x.y) > 1e-6f)) return 0.0f;
    const float d = glm::degrees(std::atan2(x.y, x.x));
    return std::isfinite(d) ? d : 0.0f;
}

}  // namespace

std::vector<UiDrawItem> build_ui_draw_list(World& world) {
    refresh_ui_layout(world);
    // Tints are gathered before drawing because a control's graphic may sit on another object,
    // which the walk can reach before the control itself. Disabled controls add no entry, so their
    // graphic keeps its plain colour; if two controls share a graphic, the later one visited sets
    // the tint.
    std::unordered_map<const Image*, glm::vec4> tints;
    ui_detail::for_each_ui_object(world, [&](Object& o) {
        for (Selectable* s : o.get_components<Selectable>())
            if (s->enabled())
                if (Image* g = s->graphic()) tints[g] = s->tint();
    });

    std::vector<UiDrawItem> out;
    ui_detail::walk(world, [&](const ui_detail::Node& n) {
        // A zero scale on either axis hides the object, and so does a box lying wholly outside its
        // clip. Partly clipped boxes stay, and carry their clip to the renderer.
        if (!n.rect || n.frame.scale.x == 0.0f || n.frame.scale.y == 0.0f) return;
        if (n.clipped && n.clip.intersect(n.box).empty()) return;
        for (auto& comp : n.object->components()) {
            if (!comp->enabled()) continue;
            if (auto* img = dynamic_cast<Image*>(comp.get())) {
                glm::vec4 colour = img->colour;
                if (auto it = tints.find(img); it != tints.end()) colour *= it->second;
                // Tested after tinting, so a control tint with zero alpha hides the image too. The
                // negated form also drops a NaN alpha.
                if (!(colour.a > 0.0f)) continue;
                UiDrawItem item;
                item.kind = UiDrawKind::image;
                item.rect = n.box;
                item.colour = colour;
                item.sprite = img->sprite.name;
                item.sliced = img->sliced;
                item.rotation_degrees = screen_turn_degrees(*n.object);
                // A partial fill shrinks the rectangle and the sprite coordinates together, so the
                // sprite is cut off instead of squeezed. With a box from x 100 to 300 and a
                // horizontal fill of 0.25, the extent is 50: origin 0 draws 100 to 150 with u1 =
                // 0.25, and origin 1 draws 250 to 300 with u0 = 0.75.
                if (img->fill_method != FillMethod::none) {
                    const float f =
                        std::isfinite(img->fill_amount) ? std::clamp(img->fill_amount, 0.0f, 1.0f) : 0.0f;
                    // Index of the fill axis in the vectors below: 0 is x, 1 is y. In `uv` the low
                    // end sits at `a` and the high end at `a + 2`.
                    const int a = img->fill_method == FillMethod::vertical ? 1 : 0;
                    const float extent = n.box.size()[a] * f;
                    if (img->fill_origin == 1) {
                        item.rect.min[a] = n.box.max[a] - extent;
                        item.uv[a] = 1.0f - f;
                    } else {
                        item.rect.max[a] = n.box.min[a] + extent;
                        item.uv[a + 2] = f;
                    }
                }
                // Also catches a fill of 0, which a non-finite fill amount was turned into above.
                if (item.rect.empty()) continue;
                item.clipped = n.clipped;
                item.clip = n.clip;
                item.object_id = n.object->id();
                out.push_back(std::move(item));
            } else if (auto* txt = dynamic_cast<Text*>(comp.get())) {
                // Only the vertical scale sizes the text, and its sign is dropped: a 24 unit font
                // at a y scale of -0.5 is drawn at 12 pixels.
                const float size = txt->font_size * std::abs(n.frame.scale.y);
                if (txt->text.empty() || !(txt->colour.a > 0.0f) || !(size > 0.0f) || !std::isfinite(size))
                    continue;
                UiDrawItem item;
                item.kind = UiDrawKind::text;
                item.rect = n.box;
                item.colour = txt->colour;
                item.text = txt->text;
                item.font_size = size;
                item.alignment = txt->alignment;
                item.rich = txt->rich_text;
                item.wrap = txt->wrap;
                item.clipped = n.clipped;
                item.clip = n.clip;
                item.object_id = n.object->id();
                out.push_back(std::move(item));
            }
        }
    });
    return out;
}

Object* ui_hit_test(World& world, glm::vec2 screen) {
    refresh_ui_layout(world);
    Object* hit = nullptr;
    ui_detail::walk(world, [&](const ui_detail::Node& n) {
        // Each later hit overwrites the earlier one, so the walk must run to its end.
        if (ui_detail::is_hit(n, screen)) hit = n.object;
    });
    return hit;
}

std::optional<glm::vec2> locate_control(World& world, std::string_view name, glm::vec2 screen_size,
                                        std::string& why) {
    refresh_ui_layout(world);
    struct Candidate {
        Ref<Object> object;
        UiBox box;
        bool clipped = false;
        UiBox clip;
    };
    // Matches are collected first because the loop below calls ui_hit_test, which lays out and
    // walks the canvases again. Boxes are copied, while objects are held by handle.
    std::vector<Candidate> found;
    ui_detail::walk(world, [&](const ui_detail::Node& n) {
        if (n.rect && n.object->name() == name) found.push_back({n.object->ref(), n.box, n.clipped, n.clip});
    });
    if (found.empty()) {
        why = "no active control of that name";
        return std::nullopt;
    }
    const UiBox screen{{0.0f, 0.0f}, screen_size};
    why.clear();
    for (const Candidate& c : found) {
        const glm::vec2 at = c.box.center();
        std::string reason;
        if (c.box.empty()) {
            reason = "it is hidden (zero scale or size)";
        } else if (!screen.contains(at) || (c.clipped && !c.clip.contains(at))) {
            reason = "it is outside the screen or its view";
        } else {
            Object* hit = ui_hit_test(world, at);
            Object* control = c.object.get();
            // A hit on a descendant counts as well, since a press climbs from the touched graphic
            // to its parents: touching a button's label image presses the button.
            if (control && hit && (hit == control || hit->is_child_of(*control))) return at;
            reason = hit ? "it is covered by \"" + hit->name() + "\"" : "nothing takes touches at its centre";
        }
        // Only the first candidate's reason is kept; later candidates are still tried.
        if (why.empty()) why = reason;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Routing

namespace {

enum class Want { press, drag };

// Lists the handlers of one object that want this kind of event. With `live_only` false, disabled
// components and those on inactive objects are included, which up() needs to deliver releases and
// drag ends.
std::vector<Ref<Component>> handlers_of(Object& o, Want want, bool live_only) {
    std::vector<Ref<Component>> out;
    for (auto& c : o.components()) {
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        if (!h) continue;
        if (live_only && !c->is_active_and_enabled()) continue;
        if (want == Want::press ? h->wants_press() : h->wants_drag()) out.emplace_back(c.get());
    }
    return out;
}

Object* find_target(Object* hit, Want want) {
    for (Object* o = hit; o; o = o->parent())
        if (!handlers_of(*o, want, true).empty()) return o;
    return nullptr;
}

// Calls `fn` on the target's matching handlers, and does nothing if the target is unset or gone.
// The list is made before the first call, so handlers may add or remove components meanwhile; each
// handle is resolved again just before its own call, which skips components destroyed by an
// earlier one.
template <class Fn>
void dispatch(const Ref<Object>& target, Want want, bool live_only, Fn&& fn) {
    Object* o = target.get();
    if (!o) return;
    for (const Ref<Component>& r : handlers_of(*o, want, live_only))
        if (Component* c = r.get())
            if (auto* h = dynamic_cast<PointerHandler*>(c)) fn(*h);
}

}  // namespace

UiSystem::UiSystem(World& world, UiDef settings) : world_(world), settings_(settings) {}

void UiSystem::set_screen_size(glm::vec2 pixels) {
    // Written as a negation so that NaN is refused too. After a refusal the previous size stays in
    // force.
    if (!(pixels.x > 0 && pixels.y > 0) || !ui_detail::finite(pixels)) {
        log_warning("UiSystem::set_screen_size: refused a screen size of " + std::to_string(pixels.x) +
                    " x " + std::to_string(pixels.y));
        return;
    }
    screen_size_ = pixels;
}

void UiSystem::layout() {
    refresh_ui_layout(world_);
}

void UiSystem::begin_frame(World&) {
    layout();
    std::vector<PointerInput> queued;
    // The queue is swapped out before routing, so an event pushed by a handler goes into the
    // emptied queue and waits for the next frame instead of disturbing this loop.
    queued.swap(queue_);
    for (const PointerInput& e : queued) handle(e);
}

void UiSystem::animate(World&) {
    layout();
}
void UiSystem::end_frame(World&) {
    layout();
}
void UiSystem::scene_loaded(World&) {
    layout();
}

void UiSystem::push(const PointerInput& input) {
    queue_.push_back(input);
}

void UiSystem::handle(const PointerInput& input) {
    if (!ui_detail::finite(input.position)) {
        log_warning("UiSystem::handle: ignored a pointer event at a position that is not a number");
        return;
    }
    switch (input.phase) {
        case PointerPhase::down:
            down(input.id, input.position);
            break;
        case PointerPhase::move:
            move(input.id, input.position);
            break;
        case PointerPhase::up:
            up(input.id, input.position, false);
            break;
        case PointerPhase::cancel:
            up(input.id, input.position, true);
            break;
        default:
            log_warning("UiSystem::handle: ignored an event of unknown phase");
            break;
    }
}

void UiSystem::release_all() {
    // Ids and positions are copied first because up() erases from `pointers_`, and the handlers it
    // calls may change the map as well. An id that is already gone by its turn is ignored by up().
    std::vector<std::pair<std::int64_t, glm::vec2>> down_now;
    for (auto& [id, st] : pointers_) down_now.emplace_back(id, st.last_position);
    for (auto& [id, at] : down_now) up(id, at, true);
}

Object* UiSystem::pressed_object(std::int64_t id) const {
    auto it = pointers_.find(id);
    return it == pointers_.end() ? nullptr : it->second.press.get();
}

void UiSystem::down(std::int64_t id, glm::vec2 p) {
    if (auto it = pointers_.find(id); it != pointers_.end())
        up(id, it->second.last_position, true);  // a lost lift: close the old press first
    Object* hit = ui_hit_test(world_, p);
    PointerState st;
    // Both targets are fixed here for the whole life of the pointer; later moves never choose new
    // ones. Either may be null, and a pointer that touched nothing is still stored and counted as
    // down.
    st.press = Ref<Object>(find_target(hit, Want::press));
    st.drag = Ref<Object>(find_target(hit, Want::drag));
    st.press_position = st.last_position = p;
    // Stored before the handlers run, so one that asks for pressed_object() or calls release_all()
    // already finds this pointer.
    pointers_[id] = st;
    const PointerEvent e{id, p, glm::vec2(0.0f), p};
    dispatch(st.press, Want::press, true, [&](PointerHandler& h) { h.on_pointer_down(e); });
}

void UiSystem::move(std::int64_t id, glm::vec2 p) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    PointerState& st = it->second;
    // Built before `last_position` is overwritten, as the delta needs the old value.
    const PointerEvent e{id, p, p - st.last_position, st.press_position};
    st.last_position = p;
    bool begin = false;
    // The straight distance from the press point counts, not the path travelled, and reaching the
    // threshold is enough: with a threshold of 10, a press at (100, 100) moved to (106, 108) is
    // exactly 10 away and begins the drag.
    if (!st.dragging && st.drag && glm::length(p - st.press_position) >= settings_.drag_threshold) {
        st.dragging = true;
        begin = true;
        if (!(st.drag == st.press)) st.click_ok = false;
    }
    const bool dragging = st.dragging;
    const Ref<Object> drag = st.drag;  // `st` may not outlive a handler call
    // Brings the rectangles up to date, so begin-drag handlers read current positions.
    if (begin) layout();
    // The event that crosses the threshold is delivered twice, first as the begin and then as an
    // ordinary drag with the same data.
    if (begin) dispatch(drag, Want::drag, true, [&](PointerHandler& h) { h.on_begin_drag(e); });
    if (dragging) dispatch(drag, Want::drag, true, [&](PointerHandler& h) { h.on_pointer_drag(e); });
}

void UiSystem::up(std::int64_t id, glm::vec2 p, bool cancelled) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // A lift at a new place is first routed as a move, so a quick flick without move events still
    // drags: pressed at (100, 100) and lifted at (100, 130), it begins, drags and ends within this
    // call. The pointer is looked up again afterwards because the handlers may have removed it.
    if (!cancelled && p != it->second.last_position) {
        move(id, p);
        it = pointers_.find(id);
        if (it == pointers_.end()) return;
    }
    // The state is copied and erased before any handler runs, so a handler that calls back into
    // the router finds this pointer already lifted and cannot release it twice.
    const PointerState st = it->second;
    pointers_.erase(it);
    const PointerEvent e{id, p, p - st.last_position, st.press_position};
    dispatch(st.press, Want::press, false, [&](PointerHandler& h) { h.on_pointer_up(e); });
    if (!cancelled && st.click_ok && st.press) {
        // Hit-tested after the pointer-up handlers, so their changes count: if one of them hides
        // the control, no click follows. Unlike the pointer-up, the click reaches only handlers
        // that are still active and enabled.
        Object* over = find_target(ui_hit_test(world_, p), Want::press);
        if (over && over == st.press.get())
            dispatch(st.press, Want::press, true, [&](PointerHandler& h) { h.on_pointer_click(e); });
    }
    // The drag ends last, after the pointer-up and any click, and also when the pointer was
    // cancelled.
    if (st.dragging) dispatch(st.drag, Want::drag, false, [&](PointerHandler& h) { h.on_end_drag(e); });
}

}  // namespace engine
