// Interface controls on screen-space canvases: rectangles anchored to their parents, text,
// images, buttons, sliders, grid layouts and drag-scrolling views; pointer routing to the
// topmost control; a flat draw list for the renderer. Built on core and content only.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content.h"

namespace engine {

class Canvas;
class Image;

/// An axis-aligned box; on screen in pixels (origin bottom-left, y up), else in a rect's units.
struct UiBox {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    /// True when the box has no area (a zero scale or a zero size).
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    /// Edges count as inside; an empty box contains nothing.
    bool contains(glm::vec2 p) const {
        return !empty() && p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    /// The common part of two boxes (empty when they do not meet).
    UiBox intersect(const UiBox& o) const;
};

/// Where content sits inside a box. Stored as a 32-bit integer in files (0 to 8).
enum class Alignment : int {
    upper_left,
    upper_center,
    upper_right,
    middle_left,
    middle_center,
    middle_right,
    lower_left,
    lower_center,
    lower_right,
};
/// The fraction (0 left/bottom, 1 right/top) of an alignment along each axis.
glm::vec2 alignment_fraction(Alignment a);

// ---------------------------------------------------------------------------------------------
// Rectangles and canvases

/// A rectangle placed against the rectangle of its parent object (a parent without one counts
/// as a zero-size rectangle at its origin). Anchors are fractions of the parent's rectangle;
/// the size is parent size x (anchor_max - anchor_min) + size_delta; the anchored position is
/// the offset of the pivot from the anchors' reference point. The object's transform always
/// follows: its local position is kept at the pivot (in parent units), so under a canvas the
/// object's world position is its pivot in screen pixels. Moving the transform directly moves
/// the rectangle too. The object's local scale scales the rectangle about its pivot: panels
/// hide at scale 0 and then take no input. Rotations are not drawn.
class UiRect final : public Component {
public:
    glm::vec2 anchor_min() const { return anchor_min_; }
    glm::vec2 anchor_max() const { return anchor_max_; }
    /// Fraction of the own rectangle that the object's position marks; (0.5, 0.5) the centre.
    glm::vec2 pivot() const { return pivot_; }
    /// Parent units from the anchors' reference point to the pivot.
    glm::vec2 anchored_position() const;
    glm::vec2 size_delta() const { return size_delta_; }

    void set_anchor_min(glm::vec2 a);
    void set_anchor_max(glm::vec2 a);
    void set_anchors(glm::vec2 min, glm::vec2 max);
    void set_pivot(glm::vec2 p);
    void set_anchored_position(glm::vec2 p);
    /// Anchored position plus the local depth (z) of the object.
    void set_anchored_position_3d(glm::vec3 p);
    void set_size_delta(glm::vec2 d);

    /// Own size in own units (negative extents read as 0).
    glm::vec2 size() const;
    /// Sets size_delta so that the size becomes `size` with the present anchors.
    void set_size(glm::vec2 size);
    /// Corners relative to the anchors: lower-left and upper-right offsets in parent units.
    glm::vec2 offset_min() const;
    glm::vec2 offset_max() const;
    void set_offsets(glm::vec2 min, glm::vec2 max);

    /// The rectangle in own units relative to the pivot.
    UiBox rect() const;
    /// The rectangle in screen pixels, through the canvas chain and local scales.
    UiBox screen_rect() const;
    /// Screen pixels per own unit along x and y (product of the chain's local scales).
    glm::vec2 screen_scale() const;
    /// A point in own units (relative to the pivot) to screen pixels, and back. A zero scale maps
    /// every screen point to the pivot.
    glm::vec2 local_to_screen(glm::vec2 local) const;
    glm::vec2 screen_to_local(glm::vec2 screen) const;

    /// The topmost enabled canvas on or above this object, or null.
    Canvas* canvas() const;
    /// Brings the transform in line with the rectangle (descendants too when asked). Setters do
    /// it for themselves; the layout pass does it every frame.
    void sync(bool descendants = false) const;
    /// Size for a given parent size (used by the layout pass).
    glm::vec2 size_within(glm::vec2 parent_size) const;

    void on_create() override;

private:
    friend void register_ui_types();
    friend void refresh_ui_layout(World& world);
    void sync_with(glm::vec2 parent_size, glm::vec2 parent_pivot) const;
    void changed_shape();

    glm::vec2 anchor_min_{0.5f};
    glm::vec2 anchor_max_{0.5f};
    glm::vec2 pivot_{0.5f};
    mutable glm::vec2 anchored_position_{0.0f};
    glm::vec2 size_delta_{100.0f};
    // Transform bookkeeping: what the last sync wrote, so a direct move can be told apart.
    mutable bool synced_ = false;
    mutable glm::vec2 written_local_{0.0f};
    mutable glm::vec2 written_anchored_{0.0f};
};

enum class CanvasScaleMode : int {
    constant_pixel_size,     ///< canvas units are `scale_factor` screen pixels
    scale_with_screen_size,  ///< fit `reference_resolution` to the screen
};

/// A screen-space canvas: the root of an interface. Its rectangle covers the screen, in canvas
/// units of `scale()` pixels; the screen size comes from the app (UiSystem::set_screen_size).
/// Canvases belong at the root of the hierarchy (their parents' transforms are ignored); a
/// canvas below another canvas is a plain rectangle of it. Adds a UiRect when it has none.
class Canvas final : public Component {
public:
    CanvasScaleMode scale_mode = CanvasScaleMode::constant_pixel_size;
    float scale_factor = 1.0f;                   ///< constant size: screen pixels per unit, > 0
    glm::vec2 reference_resolution{1920, 1080};  ///< scaled mode: the layout's design size
    /// Scaled mode: 0 follows the width, 1 the height, between blends (logarithmically).
    float match_width_or_height = 0.0f;
    /// Canvases draw and take touches in this order, higher on top; ties keep hierarchy order.
    int sort_order = 0;

    glm::vec2 screen_size() const { return screen_size_; }
    /// Screen size in pixels; non-positive or non-finite sizes are refused (logged).
    void set_screen_size(glm::vec2 pixels);
    /// Screen pixels per canvas unit (the mode's result; 1 when the settings are unusable).
    float scale() const;
    /// Size in canvas units: the screen size / scale().
    glm::vec2 size() const;
    /// Applies size and scale to the own rectangle and transform (the layout pass calls it).
    void apply();

    void on_create() override;
    void on_enable() override;

private:
    glm::vec2 screen_size_{1920, 1080};
    mutable bool warned_ = false;
};

/// Runs the layout pass over every active root canvas: canvas sizes, grid layouts, and each
/// rectangle's transform. The UiSystem runs it at the start, middle and end of every frame;
/// call it to see a layout change at once ("refresh the layout of all canvases").
void refresh_ui_layout(World& world);

// ---------------------------------------------------------------------------------------------
// Graphics

/// A text label drawn in its object's rectangle. With `rich_text` the markup tags (<b>,
/// <color=...>, <size=...>) stay in `text` and the renderer styles them; without, they print.
class Text final : public Component {
public:
    std::string text;
    float font_size = 24.0f;  ///< canvas units (scaled with the rectangle's scale when drawn)
    glm::vec4 colour{0.2f, 0.2f, 0.2f, 1.0f};
    Alignment alignment = Alignment::upper_left;
    bool rich_text = false;
    bool wrap = false;            ///< break lines to the rectangle's width
    bool raycast_target = false;  ///< labels let touches through unless asked
};

enum class FillMethod : int { none, horizontal, vertical };

/// A sprite or plain colour filling its object's rectangle; needs a UiRect on the object.
/// Disabling the component hides it and takes it out of hit tests.
class Image final : public Component {
public:
    SpriteRef sprite;  ///< empty: plain colour
    glm::vec4 colour{1.0f};
    bool raycast_target = true;  ///< takes touches (and blocks what is below)
    FillMethod fill_method = FillMethod::none;
    float fill_amount = 1.0f;  ///< 0..1, the shown part along the fill axis
    int fill_origin = 0;       ///< 0 fills from the left/bottom, 1 from the right/top
    bool sliced = false;       ///< keep the sprite's border unstretched
};

// ---------------------------------------------------------------------------------------------
// Pointer events

/// One pointer's event as handlers see it. Positions in screen pixels, origin bottom-left.
struct PointerEvent {
    std::int64_t id = 0;
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};  ///< since this pointer's previous event
    glm::vec2 press_position{0.0f};
};

/// Implemented by components (besides their Component base) that take pointer events. The
/// router sends a press to the first object, from the touched graphic upwards, that has a
/// handler wanting presses; drags go to the first wanting drags. Every such handler of that
/// object receives the event.
///  - on_pointer_down: the pointer went down over the control.
///  - on_pointer_up: the pointer that went down here lifted (anywhere).
///  - on_pointer_click: it lifted over the same control, and no other control took its drag.
///  - on_begin_drag / on_pointer_drag / on_end_drag: once the pointer moved past the drag
///    threshold, then each move, then at the lift.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void on_pointer_down(const PointerEvent&) {}
    virtual void on_pointer_up(const PointerEvent&) {}
    virtual void on_pointer_click(const PointerEvent&) {}
    virtual void on_begin_drag(const PointerEvent&) {}
    virtual void on_pointer_drag(const PointerEvent&) {}
    virtual void on_end_drag(const PointerEvent&) {}
    virtual bool wants_press() const { return true; }
    virtual bool wants_drag() const { return true; }
};

/// Runs a control's binding; one without an argument receives the control's own object
/// (a slider's handler gets the slider, a dialog button's handler gets the pressed button).
void invoke_control_binding(const ControlBinding& binding, Object& control);

// ---------------------------------------------------------------------------------------------
// Controls

/// Base of the controls that can be switched off and tint their graphic by state.
class Selectable : public Component, public PointerHandler {
public:
    /// A control that is not interactable still takes its touches, and does nothing with them.
    bool interactable = true;
    Ref<Image> target_graphic;  ///< tinted by state; the Image on this object when unset
    glm::vec4 normal_colour{1.0f};
    glm::vec4 pressed_colour{0.78f, 0.78f, 0.78f, 1.0f};
    glm::vec4 disabled_colour{0.78f, 0.78f, 0.78f, 0.5f};

    /// Held by at least one pointer.
    bool is_pressed() const { return !holders_.empty(); }
    /// The colour the graphic is multiplied by now.
    glm::vec4 tint() const;
    Image* graphic() const;

    void on_disable() override { holders_.clear(); }

protected:
    bool hold(std::int64_t id);    ///< true for the first holder
    bool unhold(std::int64_t id);  ///< true when the last holder let go
    std::vector<std::int64_t> holders_;
};

/// A push button. Press fires when the first pointer goes down on it, release when the last of
/// them lifts (wherever), click when a pointer lifts over it. An interactable button fires all
/// three; one that is not fires none (a press already fired still gets its release).
class Button final : public Selectable {
public:
    std::vector<ControlBinding> on_click;
    std::vector<ControlBinding> on_press;
    std::vector<ControlBinding> on_release;
    std::vector<std::function<void()>> click_listeners;  ///< run after the bindings
    std::vector<std::function<void()>> press_listeners;
    std::vector<std::function<void()>> release_listeners;

    /// A tap from code: the click actions, when interactable and active.
    void click();

    void on_pointer_down(const PointerEvent& e) override;
    void on_pointer_up(const PointerEvent& e) override;
    void on_pointer_click(const PointerEvent& e) override;
    bool wants_drag() const override { return false; }
    void on_disable() override;

private:
    void fire(const std::vector<ControlBinding>& bindings,
              const std::vector<std::function<void()>>& listeners);
    bool press_fired_ = false;
};

enum class SliderDirection : int { left_to_right, right_to_left, bottom_to_top, top_to_bottom };

/// A value in [min, max], optionally whole numbers, set by pressing or dragging along the
/// slider's track (the parent rectangle of the handle, else of the fill, else its own).
/// `fill_rect` stretches from the start to the value and `handle_rect` sits at the value.
class Slider final : public Selectable {
public:
    SliderDirection direction = SliderDirection::left_to_right;
    Ref<UiRect> fill_rect;
    Ref<UiRect> handle_rect;
    std::vector<ControlBinding> on_value_changed;
    std::vector<std::function<void(float)>> value_changed_listeners;

    float min_value() const { return min_; }
    float max_value() const { return max_; }
    bool whole_numbers() const { return whole_; }
    float value() const { return value_; }
    /// Range ends; the value is clamped again (and reported when it changes).
    void set_min_value(float v);
    void set_max_value(float v);
    void set_whole_numbers(bool whole);
    /// Clamps to the range (rounds with whole numbers); reports a change to the value-changed
    /// actions. Non-finite values are refused (logged).
    void set_value(float v);
    void set_value_without_notify(float v);
    /// 0 at min, 1 at max (0 when the range is empty).
    float normalized_value() const;
    void set_normalized_value(float t);

    void on_create() override;
    void on_pointer_down(const PointerEvent& e) override;
    void on_pointer_up(const PointerEvent& e) override;
    void on_pointer_drag(const PointerEvent& e) override;

private:
    friend void register_ui_types();
    float clamp_value(float v) const;
    void apply(float v, bool notify);
    void set_from_pointer(glm::vec2 screen);
    void update_visuals();
    float min_ = 0.0f;
    float max_ = 1.0f;
    float value_ = 0.0f;
    bool whole_ = false;
};

/// A bar filled to a fraction, with an optional knob at the fill's end.
class ProgressBar final : public Component {
public:
    float value = 0.0f;  ///< 0..1
    Ref<Image> fill;     ///< its fill amount shows the value (horizontal fill when unset)
    Ref<UiRect> knob;    ///< placed at the value along its parent's width
    /// Sets value and fill to `fraction` clamped to 0..1.
    void set_percent(float fraction);
    /// Moves the knob to the present value.
    void set_knob_position();
};

// ---------------------------------------------------------------------------------------------
// Layout

enum class GridCorner : int { upper_left, upper_right, lower_left, lower_right };
enum class GridAxis : int { horizontal, vertical };
enum class GridConstraint : int { flexible, fixed_column_count, fixed_row_count };

/// Places the active child rectangles of its object in a table of equal cells, filling from
/// `start_corner` along `start_axis`. Children get anchors and pivot-aware positions at the
/// upper-left, and size cell_size. Runs in every layout pass and on refresh().
class GridLayout final : public Component {
public:
    glm::vec2 cell_size{100.0f, 100.0f};  ///< own units, negative read as 0
    glm::vec2 spacing{0.0f, 0.0f};
    glm::vec4 padding{0.0f};  ///< left, right, top, bottom
    GridCorner start_corner = GridCorner::upper_left;
    GridAxis start_axis = GridAxis::horizontal;
    Alignment child_alignment = Alignment::upper_left;  ///< of the cell block within the rect
    GridConstraint constraint = GridConstraint::flexible;
    int constraint_count = 2;  ///< columns or rows for the fixed constraints; below 1 reads 1
    /// Resizes the own rectangle to hold the cells (both axes for fixed counts; for flexible,
    /// the axis the cells wrap into).
    bool fit_content = false;

    GridLayout();
    ~GridLayout() override;
    /// Lays the children out now.
    void refresh();
    /// Columns and rows that `child_count` children take with the present settings.
    glm::ivec2 table_size(int child_count) const;
    /// Grids in existence: the layout pass looks for one on each rectangle only when there are.
    static int live_count();
};

enum class ScrollMovement : int { unrestricted, elastic, clamped };

/// A view that drags its `content` rectangle, keeps scrolling with inertia after the lift,
/// and (elastic or clamped) keeps the content covering the viewport. Velocity and positions are
/// in the content's parent units. Children of the viewport are clipped to it when `clip`.
class ScrollView final : public Component, public PointerHandler {
public:
    Ref<UiRect> content;
    Ref<UiRect> viewport;  ///< the own rectangle when unset
    bool horizontal = true;
    bool vertical = true;
    ScrollMovement movement = ScrollMovement::elastic;
    float elasticity = 0.1f;  ///< seconds of the spring back, elastic movement
    bool inertia = true;
    float deceleration_rate = 0.135f;  ///< velocity kept after one second, 0..1
    bool clip = true;
    std::vector<ControlBinding> on_drag_begin;  ///< scene "onDragBegin"
    std::vector<ControlBinding> on_drag;
    std::vector<ControlBinding> on_drag_end;
    std::vector<std::function<void(const PointerEvent&)>> drag_begin_listeners;
    std::vector<std::function<void(const PointerEvent&)>> drag_listeners;
    std::vector<std::function<void(const PointerEvent&)>> drag_end_listeners;

    /// Units per second; measured while dragging, decaying after.
    glm::vec2 velocity() const { return velocity_; }
    void set_velocity(glm::vec2 v) { velocity_ = v; }
    /// Stops the inertia.
    void stop_movement() { velocity_ = glm::vec2(0.0f); }
    bool dragging() const { return dragging_; }
    /// 0 shows the content's left/bottom end, 1 its right/top end.
    glm::vec2 normalized_position() const;
    void set_normalized_position(glm::vec2 p);
    /// The viewport's rectangle (own when unset).
    UiRect* view_rect() const;

    void on_late_update() override;
    void on_disable() override;
    void on_begin_drag(const PointerEvent& e) override;
    void on_pointer_drag(const PointerEvent& e) override;
    void on_end_drag(const PointerEvent& e) override;
    bool wants_press() const override { return false; }

private:
    glm::vec2 parent_scale() const;
    glm::vec2 calculate_offset(glm::vec2 delta) const;
    void set_content_position(glm::vec2 p);
    void fire(const std::vector<ControlBinding>& bindings,
              const std::vector<std::function<void(const PointerEvent&)>>& listeners, const PointerEvent& e);
    bool dragging_ = false;
    std::int64_t drag_pointer_ = 0;
    glm::vec2 pointer_start_{0.0f};
    glm::vec2 content_start_{0.0f};
    glm::vec2 velocity_{0.0f};
    glm::vec2 previous_position_{0.0f};
    bool has_previous_ = false;
};

// ---------------------------------------------------------------------------------------------
// Drawing

enum class UiDrawKind : int { image, text };

/// One thing to draw, in screen pixels, in list order (later on top).
struct UiDrawItem {
    UiDrawKind kind = UiDrawKind::image;
    UiBox rect;                            ///< screen pixels
    glm::vec4 colour{1.0f};                ///< control tint applied
    std::string sprite;                    ///< image: sprite name; empty = plain colour
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};  ///< image: u0, v0, u1, v1 of the sprite shown
    bool sliced = false;
    float rotation_degrees = 0.0f;  ///< image: turn about its centre, from the object's own turn
    std::string text;               ///< text: UTF-8, markup kept when rich
    float font_size = 0.0f;         ///< text: screen pixels
    Alignment alignment = Alignment::upper_left;
    bool rich = false;
    bool wrap = false;
    bool clipped = false;  ///< draw only inside `clip`
    UiBox clip;
    std::uint64_t object_id = 0;  ///< the source object, for tools
};

/// Syncs the layout and lists what the active root canvases show, in draw order: canvases by
/// sort order, then depth first, parents before children, earlier siblings first; on one
/// object its image before its text. Hidden (zero scale), disabled, transparent and empty
/// things are left out.
std::vector<UiDrawItem> build_ui_draw_list(World& world);

/// The topmost raycast target (an enabled Image or Text with the flag, active, with area,
/// inside its clip) under a screen point, or null. Syncs the layout first.
Object* ui_hit_test(World& world, glm::vec2 screen);

/// Where a finger would press the active control named `name`: the centre of its screen
/// rectangle, when that point is on the screen (`screen_size` pixels), inside its view's clip
/// and not covered by another control. Otherwise nothing, with the reason in `why`. The first
/// such control in draw order wins among several of that name. For scripted taps.
std::optional<glm::vec2> locate_control(World& world, std::string_view name, glm::vec2 screen_size,
                                        std::string& why);

// ---------------------------------------------------------------------------------------------
// The system

enum class PointerPhase : int { down, move, up, cancel };

/// A pointer event as the app feeds it: finger (or mouse) id and screen pixels.
struct PointerInput {
    PointerPhase phase = PointerPhase::move;
    std::int64_t id = 0;
    glm::vec2 position{0.0f};
};

struct UiDef {
    float drag_threshold = 10.0f;  ///< screen pixels a pointer moves before a drag begins
};

/// Routes pointers to controls and keeps the layout current. Each frame: layout at the start
/// (then queued pointer events), after routines and at the end. Several pointers at once are
/// routed independently. Add one per world: `world.add_system<UiSystem>(world)`.
class UiSystem final : public System {
public:
    explicit UiSystem(World& world, UiDef settings = {});

    const UiDef& settings() const { return settings_; }
    void set_settings(const UiDef& s) { settings_ = s; }
    /// The screen size every root canvas takes; non-positive sizes are refused (logged).
    void set_screen_size(glm::vec2 pixels);
    glm::vec2 screen_size() const { return screen_size_; }

    /// Routes one event now.
    void handle(const PointerInput& input);
    /// Queues an event for the next frame's start.
    void push(const PointerInput& input);
    /// Lifts every pointer that is down, without clicks (focus lost).
    void release_all();

    /// Number of pointers down.
    int pointer_count() const { return static_cast<int>(pointers_.size()); }
    /// The object whose control took pointer `id`'s press, or null.
    Object* pressed_object(std::int64_t id) const;

    void begin_frame(World&) override;
    void animate(World&) override;
    void end_frame(World&) override;
    void scene_loaded(World&) override;

private:
    struct PointerState {
        Ref<Object> press;
        Ref<Object> drag;
        bool dragging = false;
        bool click_ok = true;
        glm::vec2 press_position{0.0f};
        glm::vec2 last_position{0.0f};
    };
    void down(std::int64_t id, glm::vec2 p);
    void move(std::int64_t id, glm::vec2 p);
    void up(std::int64_t id, glm::vec2 p, bool cancelled);
    void layout();

    World& world_;
    UiDef settings_;
    glm::vec2 screen_size_{1920, 1080};
    std::map<std::int64_t, PointerState> pointers_;
    std::vector<PointerInput> queue_;
};

/// Registers the controls for scene files: Canvas, UiRect, Text, Image, Button, Slider,
/// ProgressBar, GridLayout, ScrollView. Field names are the C++ names in lower camel case
/// ("anchorMin", "sizeDelta", "onClick", "constraintCount"); enumerations are integers.
void register_ui_types();

}  // namespace engine
