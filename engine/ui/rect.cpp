// Rectangles, canvases, the layout pass and the draw-order walk.
//
// The rectangle and the transform are kept as one: the local position of a UiRect's object is
// always "anchor reference point + anchored position" in its parent's units, so the world
// position of anything under a canvas is its pivot in screen pixels. Game code reads and moves
// interface objects through their transforms as often as through their rectangles; both work.
// A sync compares the transform with what the last sync wrote: if only the transform changed,
// the anchored position takes the move; otherwise the rectangle wins and the transform follows.
// That also keeps the anchored position when the parent is resized.
//
// Screen geometry ignores rotations: a frame is an origin (the pivot on screen) and a scale per
// axis, accumulated from the canvas down through every object's local position and scale. The
// canvas itself sits at the screen's centre with its scale factor as its local scale.

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_internal.h"

namespace engine {

// Boxes that do not overlap give an inverted result instead of an empty one: 0..10 with 20..30 on
// one axis yields min 20, max 10. Further intersections can only raise min and lower max, so it
// stays inverted.
UiBox UiBox::intersect(const UiBox& o) const {
    UiBox b;
    b.min = glm::max(min, o.min);
    b.max = glm::min(max, o.max);
    return b;
}

// Reads the enum value as a cell of a 3 by 3 grid, counted row by row from y = 1 downwards. Value
// 5 is column 2 of row 1, which gives (1.0, 0.5). A value outside 0..8 gets the same answer as
// value 0.
glm::vec2 alignment_fraction(Alignment a) {
    const int i = static_cast<int>(a);
    if (i < 0 || i > 8) return {0.0f, 1.0f};
    const float x = (i % 3) * 0.5f;
    const float y = 1.0f - (i / 3) * 0.5f;
    return {x, y};
}

namespace ui_detail {

bool finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Climbs all the way up without stopping at the first canvas, because an enabled canvas higher up
// takes over from those below it. With no enabled canvas in the chain the hierarchy's own root is
// returned, so the result is not null.
Object* chain_root(const Object& o) {
    Object* top = nullptr;
    Object* cur = const_cast<Object*>(&o);
    Object* last = cur;
    for (; cur; cur = cur->parent()) {
        if (Canvas* c = cur->get_component<Canvas>(); c && c->enabled()) top = cur;
        last = cur;
    }
    return top ? top : last;
}

// Gathers the chain from the object up to its root, then applies it root first, since a child's
// position is measured in its parent's finished scale. With a canvas at (960, 540) and scale 2, a
// child at (100, -50) has its origin at (1160, 440).
Frame frame_of(const Object& o) {
    Object* root = chain_root(o);
    std::vector<Object*> chain;
    for (Object* cur = const_cast<Object*>(&o); cur; cur = cur->parent()) {
        chain.push_back(cur);
        if (cur == root) break;
    }
    Frame f;
    bool first = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Object* cur = *it;
        // The local position is read just below, and a changed rectangle or a resized parent
        // reaches it through a sync. Without this call the frame could be built from an outdated
        // transform.
        if (UiRect* r = cur->get_component<UiRect>()) r->sync();
        const glm::vec3 p = cur->local_position();
        const glm::vec3 s = cur->local_scale();
        if (first) {
            f.origin = {p.x, p.y};
            f.scale = {s.x, s.y};
            first = false;
        } else {
            // The origin has to move before the scale is multiplied: this object's position is in
            // its parent's units, while its own scale applies to what lies beneath it.
            f.origin += f.scale * glm::vec2(p.x, p.y);
            f.scale *= glm::vec2(s.x, s.y);
        }
    }
    return f;
}

// Both corners are measured from the pivot, which is where the frame's origin lies. Origin 100,
// scale 2, size 50 and pivot 0.5 give 50..150. A negative scale swaps the corners, so min and max
// put them back in order.
UiBox box_in(const Frame& f, glm::vec2 size, glm::vec2 pivot) {
    const glm::vec2 a = f.origin + f.scale * (-pivot * size);
    const glm::vec2 b = f.origin + f.scale * ((glm::vec2(1.0f) - pivot) * size);
    return {glm::min(a, b), glm::max(a, b)};
}

namespace {

// Live canvases, so finding the interface never walks the 3D hierarchy. Handles, so a canvas
// that went (or whose world went) simply reads empty.
std::vector<Ref<Canvas>>& canvas_registry() {
    // One list serves all worlds and is built on first use, which is why root_canvases has to
    // filter by world.
    static std::vector<Ref<Canvas>> registry;
    return registry;
}

// Position in the hierarchy: root index, then sibling indices down to the object.
std::vector<int> hierarchy_key(World& world, Object& o) {
    // Indices are collected from the object upwards and then reversed, so comparing two keys
    // element by element follows the hierarchy: {2, 0} sorts before its descendant {2, 0, 3}, and
    // that before {2, 1}.
    std::vector<int> key;
    Object* cur = &o;
    for (; cur->parent(); cur = cur->parent()) key.push_back(cur->sibling_index());
    const auto& roots = world.roots();
    key.push_back(int(std::find(roots.begin(), roots.end(), cur) - roots.begin()));
    std::reverse(key.begin(), key.end());
    return key;
}

// Visits a parent before its children and leaves out the whole subtree of an inactive object.
template <class Fn>
void for_each_active(Object& o, Fn& fn) {
    if (!o.active_in_hierarchy()) return;
    fn(o);
    // A copy, so that fn may change the child list without upsetting this loop. The copied
    // pointers are raw, so fn must not destroy a sibling that is still to be visited.
    const std::vector<Object*> children = o.children();
    for (Object* c : children) for_each_active(*c, fn);
}

// Depth-first walk in which a parent is visited before its children and siblings follow in child
// order. Frame, parent size and clip travel as arguments, so one branch cannot disturb another.
// Nothing is synced here: local positions are taken as they stand, so rectangle changes must have
// reached the transforms beforehand.
struct Walker {
    const std::function<void(const Node&)>& visit;
    // Objects whose box clips their children, compared by address. They are collected before the
    // walk because a scroll view may name a viewport on a different object.
    std::vector<const Object*> viewports;

    void run(Object& o, const Frame& f, glm::vec2 parent_size, bool clipped, const UiBox& clip) {
        if (!o.active_in_hierarchy()) return;
        Node n;
        n.object = &o;
        n.rect = o.get_component<UiRect>();
        n.frame = f;
        n.clipped = clipped;
        n.clip = clip;
        // An object without a rectangle hands a zero size to its children, the same rule that
        // UiRect::sync applies, so the boxes agree with the synced positions.
        glm::vec2 size{0.0f};
        if (n.rect) {
            size = n.rect->size_within(parent_size);
            n.box = box_in(f, size, n.rect->pivot());
        } else {
            n.box = {f.origin, f.origin};
        }
        visit(n);
        // The new clip is prepared after the visit and goes to the children alone; the viewport
        // object itself is still tested against the clip it inherited.
        bool child_clipped = clipped;
        UiBox child_clip = clip;
        if (n.rect && std::find(viewports.begin(), viewports.end(), &o) != viewports.end()) {
            // Nested viewports narrow each other. The inherited clip is intersected only if there
            // is one, because an unclipped node carries a box with no meaning.
            child_clip = clipped ? clip.intersect(n.box) : n.box;
            child_clipped = true;
        }
        const std::vector<Object*> children = o.children();
        for (Object* c : children) {
            const glm::vec3 p = c->local_position();
            const glm::vec3 s = c->local_scale();
            Frame cf;
            cf.origin = f.origin + f.scale * glm::vec2(p.x, p.y);
            cf.scale = f.scale * glm::vec2(s.x, s.y);
            run(*c, cf, size, child_clipped, child_clip);
        }
    }
};

}  // namespace

// Canvas::on_enable calls this on each enabling, so the scan keeps a canvas from being listed, and
// therefore walked, twice.
void register_canvas(Canvas& c) {
    auto& reg = canvas_registry();
    for (const Ref<Canvas>& r : reg)
        if (r.get() == &c) return;
    reg.emplace_back(&c);
}

std::vector<Canvas*> root_canvases(World& world) {
    auto& reg = canvas_registry();
    // Dropping empty handles first is what allows the loop below to dereference each entry without
    // a check.
    reg.erase(std::remove_if(reg.begin(), reg.end(), [](const Ref<Canvas>& r) { return !r; }), reg.end());
    std::vector<Canvas*> out;
    for (const Ref<Canvas>& r : reg) {
        Canvas* c = r.get();
        if (&c->world() != &world || !c->is_active_and_enabled()) continue;
        if (chain_root(c->object()) != &c->object()) continue;  // inside another canvas
        out.push_back(c);
    }
    if (out.size() < 2) return out;  // the usual case: no order to find, so no keys to build
    std::vector<std::pair<std::vector<int>, Canvas*>> found;
    for (Canvas* c : out) found.emplace_back(hierarchy_key(world, c->object()), c);
    // A lower sort_order comes first and is therefore visited earlier by walk; equal values fall
    // back to hierarchy order. Orders 1, 0, 0 put the two zeros first, arranged by their keys.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.second->sort_order != b.second->sort_order) return a.second->sort_order < b.second->sort_order;
        return a.first < b.first;
    });
    for (std::size_t i = 0; i < found.size(); ++i) out[i] = found[i].second;
    return out;
}

void for_each_ui_object(World& world, const std::function<void(Object&)>& fn) {
    for (Canvas* c : root_canvases(world)) for_each_active(c->object(), fn);
}

// Works in two passes over the root canvases. All viewports are found first, since a scroll view
// could name one in a canvas that is walked earlier than its own.
void walk(World& world, const std::function<void(const Node&)>& visit) {
    const std::vector<Canvas*> canvases = root_canvases(world);
    Walker w{visit, {}};
    auto find_viewports = [&w](Object& o) {
        for (ScrollView* sv : o.get_components<ScrollView>())
            if (sv->clip && sv->enabled())
                if (UiRect* v = sv->view_rect()) w.viewports.push_back(&v->object());
    };
    for (Canvas* c : canvases) for_each_active(c->object(), find_viewports);
    for (Canvas* c : canvases) {
        Object& o = c->object();
        const glm::vec3 p = o.local_position();
        const glm::vec3 s = o.local_scale();
        Frame f;
        // Starts as frame_of does at its root, with the canvas's local position and scale taken as
        // screen values.
        f.origin = {p.x, p.y};
        f.scale = {s.x, s.y};
        w.run(o, f, glm::vec2(0.0f), false, UiBox{});
    }
}

// Being inside the box is not enough: the point must also lie within the inherited clip, and the
// object needs an enabled Image or Text that accepts raycasts. A bare rectangle lets the pointer
// through.
bool is_hit(const Node& n, glm::vec2 p) {
    if (!n.rect || !n.box.contains(p)) return false;
    if (n.clipped && !n.clip.contains(p)) return false;
    for (auto& c : n.object->components()) {
        if (!c->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(c.get()); img && img->raycast_target) return true;
        if (auto* txt = dynamic_cast<Text*>(c.get()); txt && txt->raycast_target) return true;
    }
    return false;
}

}  // namespace ui_detail

// ---------------------------------------------------------------------------------------------
// UiRect

namespace {

UiRect* parent_rect(const Object& o) {
    Object* p = o.parent();
    return p ? p->get_component<UiRect>() : nullptr;
}

// Starts from the parent's lower corner relative to its pivot, then adds the point between the two
// anchors chosen by the child's pivot. Parent size 200 with pivot 0.5, anchors 0..1 and child
// pivot 0.25 give -100 + 50 = -50.
glm::vec2 anchor_reference(glm::vec2 parent_size, glm::vec2 parent_pivot, glm::vec2 amin, glm::vec2 amax,
                           glm::vec2 pivot) {
    return -parent_pivot * parent_size + parent_size * (amin + (amax - amin) * pivot);
}

}  // namespace

// The anchors' share of the parent plus size_delta_, never below zero. A parent of 200 with
// anchors 0.25..0.75 and a delta of -20 gives 80; a delta of -150 gives 0 instead of -50.
glm::vec2 UiRect::size_within(glm::vec2 parent_size) const {
    return glm::max(parent_size * (anchor_max_ - anchor_min_) + size_delta_, glm::vec2(0.0f));
}

// Recurses through parents that have rectangles and stops at the first that has none, which counts
// as size zero and leaves just the size delta. Transforms play no part, so no sync is needed
// before calling this.
glm::vec2 UiRect::size() const {
    const UiRect* p = parent_rect(object());
    return size_within(p ? p->size() : glm::vec2(0.0f));
}

// The caller supplies the parent's size and pivot, so a pass down the tree need not climb back up
// for each object. Although const, it updates the anchored position and the record of the last
// sync.
void UiRect::sync_with(glm::vec2 parent_size, glm::vec2 parent_pivot) const {
    Object& o = object();
    const glm::vec3 local = o.local_position();
    const glm::vec2 current{local.x, local.y};
    const glm::vec2 ref = anchor_reference(parent_size, parent_pivot, anchor_min_, anchor_max_, pivot_);
    // The move is adopted only after an earlier sync and while the anchored position is untouched;
    // if both sides changed, the rectangle wins. With a reference of 4, a transform moved from 10
    // to 15 changes the anchored position from 6 to 11.
    if (synced_ && anchored_position_ == written_anchored_ && current != written_local_)
        anchored_position_ = current - ref;  // the transform was moved directly
    glm::vec2 want = ref + anchored_position_;
    // A result that is not finite leaves the transform where it is, so bad numbers do not spread
    // to the objects below.
    if (!ui_detail::finite(want)) want = current;
    if (want != current) o.set_local_position({want.x, want.y, local.z});
    synced_ = true;
    // The next sync compares with exact equality, so these must be the very values used here, not
    // rounded ones.
    written_local_ = want;
    written_anchored_ = anchored_position_;
}

void UiRect::sync(bool descendants) const {
    const UiRect* p = parent_rect(object());
    sync_with(p ? p->size() : glm::vec2(0.0f), p ? p->pivot_ : glm::vec2(0.0f));
    if (!descendants) return;
    // Children of this object see its size; deeper plain objects pass a zero-size parent on.
    struct Down {
        static void run(const Object& o, glm::vec2 size, glm::vec2 pivot) {
            for (Object* c : o.children()) {
                if (UiRect* r = c->get_component<UiRect>()) {
                    r->sync_with(size, pivot);
                    // Sizes are worked out on the way down. Calling size() here instead would
                    // climb the whole parent chain again for each object.
                    run(*c, r->size_within(size), r->pivot_);
                } else {
                    run(*c, glm::vec2(0.0f), glm::vec2(0.0f));
                }
            }
        }
    };
    Down::run(object(), size(), pivot_);
}

// Setters call this after storing a new value. Descendants are included because their reference
// points are derived from this size and pivot.
void UiRect::changed_shape() {
    sync(true);
}

void UiRect::on_create() {
    sync(true);
}

glm::vec2 UiRect::anchored_position() const {
    sync();
    return anchored_position_;
}

void UiRect::set_anchor_min(glm::vec2 a) {
    set_anchors(a, anchor_max_);
}
void UiRect::set_anchor_max(glm::vec2 a) {
    set_anchors(anchor_min_, a);
}

// The anchored position is kept, so the object moves with its anchors. In a parent of size 200
// with pivot 0.5, moving both anchors from 0.5 to 1 shifts the reference from 0 to 100, and an
// anchored position of 10 goes from local 10 to 110.
void UiRect::set_anchors(glm::vec2 min, glm::vec2 max) {
    if (!ui_detail::finite(min) || !ui_detail::finite(max)) {
        log_warning("UiRect::set_anchors: refused anchors that are not numbers");
        return;
    }
    if (min == anchor_min_ && max == anchor_max_) return;
    sync();  // take any direct move first
    anchor_min_ = min;
    anchor_max_ = max;
    changed_shape();
}

void UiRect::set_pivot(glm::vec2 p) {
    if (!ui_detail::finite(p)) {
        log_warning("UiRect::set_pivot: refused a pivot that is not a number");
        return;
    }
    if (p == pivot_) return;
    // Must run before the pivot changes; otherwise a direct move of the transform would be
    // measured against the new reference point and give a wrong anchored position.
    sync();
    pivot_ = p;
    changed_shape();
}

// There is no early return for an equal value: the transform may have been moved directly since,
// and setting the same position again has to put it back.
void UiRect::set_anchored_position(glm::vec2 p) {
    if (!ui_detail::finite(p)) {
        log_warning("UiRect::set_anchored_position: refused a position that is not a number");
        return;
    }
    anchored_position_ = p;
    synced_ = false;  // the rectangle wins over any direct move of the transform
    sync();
}

void UiRect::set_anchored_position_3d(glm::vec3 p) {
    set_anchored_position({p.x, p.y});
    // Read after the call above so that the new x and y survive the write of z. Syncs compare x
    // and y alone, so changing z does not count as a move.
    glm::vec3 local = object().local_position();
    if (std::isfinite(p.z) && local.z != p.z) {
        local.z = p.z;
        object().set_local_position(local);
    }
}

void UiRect::set_size_delta(glm::vec2 d) {
    if (!ui_detail::finite(d)) {
        log_warning("UiRect::set_size_delta: refused a size that is not a number");
        return;
    }
    if (d == size_delta_) return;
    sync();
    size_delta_ = d;
    changed_shape();
}

// The inverse of size_within: a parent of 200 with anchors 0..1 and a wanted size of 150 needs a
// delta of -50. If the parent is resized later, the size changes with it.
void UiRect::set_size(glm::vec2 size) {
    const UiRect* p = parent_rect(object());
    const glm::vec2 parent_size = p ? p->size() : glm::vec2(0.0f);
    set_size_delta(size - parent_size * (anchor_max_ - anchor_min_));
}

// The offsets are the distances of the rectangle's corners from their own anchors, so the parent's
// size drops out.
glm::vec2 UiRect::offset_min() const {
    return anchored_position() - size_delta_ * pivot_;
}
glm::vec2 UiRect::offset_max() const {
    return anchored_position() + size_delta_ * (glm::vec2(1.0f) - pivot_);
}

// Undoes offset_min and offset_max. Offsets 10 and -20 with pivot 0.5 give a delta of -30 and a
// position of -5, from which offset_min again reads -5 + 15 = 10.
void UiRect::set_offsets(glm::vec2 min, glm::vec2 max) {
    const glm::vec2 d = max - min;
    set_size_delta(d);
    set_anchored_position(min + d * pivot_);
}

// Relative to the pivot, not to the parent: size 100 with pivot 0.25 gives -25..75.
UiBox UiRect::rect() const {
    const glm::vec2 s = size();
    const glm::vec2 lo = -pivot_ * s;
    return {lo, lo + s};
}

UiBox UiRect::screen_rect() const {
    return ui_detail::box_in(ui_detail::frame_of(object()), size(), pivot_);
}

glm::vec2 UiRect::screen_scale() const {
    return ui_detail::frame_of(object()).scale;
}

glm::vec2 UiRect::local_to_screen(glm::vec2 local) const {
    const ui_detail::Frame f = ui_detail::frame_of(object());
    return f.origin + f.scale * local;
}

glm::vec2 UiRect::screen_to_local(glm::vec2 screen) const {
    const ui_detail::Frame f = ui_detail::frame_of(object());
    glm::vec2 out{0.0f};
    for (int a = 0; a < 2; ++a)
        if (f.scale[a] != 0.0f) out[a] = (screen[a] - f.origin[a]) / f.scale[a];
    return out;
}

// Picks the topmost enabled canvas as chain_root does, but returns null where chain_root would
// fall back to the hierarchy root.
Canvas* UiRect::canvas() const {
    Canvas* top = nullptr;
    for (Object* o = &object(); o; o = o->parent())
        if (Canvas* c = o->get_component<Canvas>(); c && c->enabled()) top = c;
    return top;
}

// ---------------------------------------------------------------------------------------------
// Canvas

void Canvas::set_screen_size(glm::vec2 pixels) {
    // The comparison is negated as a whole so that NaN, which fails any comparison, is refused
    // too.
    if (!(pixels.x > 0 && pixels.y > 0) || !ui_detail::finite(pixels)) {
        log_warning("Canvas::set_screen_size: refused a screen size of " + std::to_string(pixels.x) + " x " +
                    std::to_string(pixels.y));
        return;
    }
    screen_size_ = pixels;
}

float Canvas::scale() const {
    float s = 1.0f;
    if (scale_mode == CanvasScaleMode::scale_with_screen_size) {
        const glm::vec2 r = reference_resolution;
        if (r.x > 0 && r.y > 0) {
            const float m = std::clamp(match_width_or_height, 0.0f, 1.0f);
            // Blending logarithms treats doubling and halving as equal and opposite. A screen
            // twice as wide and half as high as the reference, with a match of 0.5, gives 1 and
            // -1, so the scale is 1; averaging the ratios would give 1.25.
            const float lw = std::log2(screen_size_.x / r.x);
            const float lh = std::log2(screen_size_.y / r.y);
            s = std::exp2(lw + (lh - lw) * m);
        } else {
            // Zero is no usable scale; it leads to the warning and the fallback below.
            s = 0.0f;
        }
    } else {
        s = scale_factor;
    }
    // Catches zero, negative, NaN and infinite scales alike, so size() and apply() can divide by
    // the result. The warning appears once per canvas because the layout pass asks for the scale
    // again on each run.
    if (!(s > 0.0f) || !std::isfinite(s)) {
        if (!warned_) {
            log_warning("Canvas::scale: unusable scale settings on '" + object().name() + "', using 1");
            warned_ = true;
        }
        return 1.0f;
    }
    return s;
}

glm::vec2 Canvas::size() const {
    return screen_size_ / scale();
}

// Size times scale must cover the screen, so the rectangle gets the pixel size divided by the
// scale, centred on the screen. The setters return early on unchanged shapes, which keeps repeated
// calls cheap, while the position is written again each time and overrides a direct move of the
// canvas.
void Canvas::apply() {
    UiRect* r = object().get_component<UiRect>();
    if (!r) return;
    if (ui_detail::chain_root(object()) != &object()) return;  // nested: a plain rectangle
    const float s = scale();
    r->set_anchors(glm::vec2(0.5f), glm::vec2(0.5f));
    r->set_pivot(glm::vec2(0.5f));
    r->set_size_delta(screen_size_ / s);
    r->set_anchored_position(screen_size_ * 0.5f);
    if (object().local_scale() != glm::vec3(s)) object().set_local_scale(glm::vec3(s));
}

void Canvas::on_enable() {
    ui_detail::register_canvas(*this);
}

void Canvas::on_create() {
    // apply() does nothing without a rectangle, so one is added first. The screen size must also
    // be known before apply() uses it.
    if (!object().get_component<UiRect>()) object().add_component<UiRect>();
    if (UiSystem* ui = world().get_system<UiSystem>()) screen_size_ = ui->screen_size();
    apply();
}

// ---------------------------------------------------------------------------------------------
// The layout pass

void refresh_ui_layout(World& world) {
    struct Pass {  // local: shares this function's access to the rectangles
        // Three passes a frame over every interface object: the grid lookup (a failed cast per
        // component) is skipped while no grid exists, and children are read in place.
        static void run(Object& o, glm::vec2 parent_size, glm::vec2 parent_pivot, bool grids) {
            UiRect* r = o.get_component<UiRect>();
            glm::vec2 size{0.0f}, pivot{0.0f};
            if (r) {
                // Order matters: the object is synced before its grid runs, and size and pivot are
                // read after the refresh, so the children are placed against whatever the grid
                // left behind.
                r->sync_with(parent_size, parent_pivot);
                if (grids)
                    if (GridLayout* g = o.get_component<GridLayout>(); g && g->is_active_and_enabled())
                        g->refresh();
                size = r->size_within(parent_size);
                pivot = r->pivot();
            }
            const std::vector<Object*>& children = o.children();
            // Indexed, with the count read again on each step, because the list is the live one
            // and not a copy.
            for (std::size_t i = 0; i < children.size(); ++i) run(*children[i], size, pivot, grids);
        }
    };
    UiSystem* sys = world.get_system<UiSystem>();
    const bool grids = GridLayout::live_count() > 0;
    for (Canvas* c : ui_detail::root_canvases(world)) {
        // The new screen size has to be stored before apply() turns it into scale and size, and
        // both must be settled before the pass places the children.
        if (sys && c->screen_size() != sys->screen_size()) c->set_screen_size(sys->screen_size());
        c->apply();
        Pass::run(c->object(), glm::vec2(0.0f), glm::vec2(0.0f), grids);
    }
}

}  // namespace engine
