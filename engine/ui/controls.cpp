// Buttons, sliders, the progress bar and the grid layout.
//
// Control actions may load a scene or destroy the control itself, so every action list is
// copied before it runs and the control's object is checked between actions; nothing of the
// control is touched after its actions have started.

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_internal.h"

namespace engine {

// A binding with no argument is called with the control itself. The argument is put into a copy,
// so the stored binding keeps its empty argument.
void invoke_control_binding(const ControlBinding& binding, Object& control) {
    if (std::holds_alternative<std::monostate>(binding.arg)) {
        ControlBinding with_self = binding;
        with_self.arg = control.ref();
        with_self.invoke();
    } else {
        binding.invoke();
    }
}

namespace {

// Runs the bindings first, then the listeners. Both lists are taken by value, so an action may
// edit the control's own lists, or free them with the control, without disturbing these loops.
// Once self tests false the remaining actions are dropped.
template <class... Args>
void run_actions(Object& control, std::vector<ControlBinding> bindings,
                 std::vector<std::function<void(Args...)>> listeners, Args... args) {
    Ref<Object> self = control.ref();
    for (const ControlBinding& b : bindings) {
        if (!self) return;
        invoke_control_binding(b, *self);
    }
    for (auto& l : listeners) {
        if (!self) return;
        // Calling an empty std::function throws, so empty entries are skipped.
        if (l) l(args...);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Selectable

Image* Selectable::graphic() const {
    if (Image* g = target_graphic.get()) return g;
    return object().get_component<Image>();
}

// Not being interactable outranks being pressed: a control turned off while held shows the
// disabled colour.
glm::vec4 Selectable::tint() const {
    if (!interactable) return disabled_colour;
    return is_pressed() ? pressed_colour : normal_colour;
}

// True only when this pointer is the first holder. With pointers 1 and 2, hold(1) gives true and
// hold(2) false; then unhold(1) gives false and unhold(2) true. A repeated id is not added twice.
bool Selectable::hold(std::int64_t id) {
    if (std::find(holders_.begin(), holders_.end(), id) != holders_.end()) return false;
    holders_.push_back(id);
    return holders_.size() == 1;
}

// True only when the last holder leaves; an id that never held the control gives false, so a stray
// release does not count.
bool Selectable::unhold(std::int64_t id) {
    auto it = std::find(holders_.begin(), holders_.end(), id);
    if (it == holders_.end()) return false;
    holders_.erase(it);
    return holders_.empty();
}

// ---------------------------------------------------------------------------------------------
// Button

void Button::fire(const std::vector<ControlBinding>& bindings,
                  const std::vector<std::function<void()>>& listeners) {
    run_actions<>(object(), bindings, listeners);
}

// A click from code also needs the button to be active and enabled; the pointer handler below
// checks only interactable.
void Button::click() {
    if (!interactable || !is_active_and_enabled()) return;
    fire(on_click, click_listeners);
}

void Button::on_pointer_down(const PointerEvent& e) {
    if (!interactable) return;
    if (hold(e.id)) {
        // Set before firing, because a press action may destroy the button.
        press_fired_ = true;
        fire(on_press, press_listeners);
    }
}

// Interactable is not checked here, so a button turned off during a press still sends its release.
// With several pointers down, only the last one to lift fires it.
void Button::on_pointer_up(const PointerEvent& e) {
    // unhold must come first in the condition: the pointer has to leave the holders even when no
    // press was fired.
    if (unhold(e.id) && press_fired_) {
        press_fired_ = false;
        fire(on_release, release_listeners);
    }
}

void Button::on_pointer_click(const PointerEvent&) {
    if (!interactable) return;
    fire(on_click, click_listeners);
}

void Button::on_disable() {
    Selectable::on_disable();
    // A pointer lifted after the button was disabled must not fire on_release for the earlier
    // press.
    press_fired_ = false;
}

// ---------------------------------------------------------------------------------------------
// Slider

float Slider::clamp_value(float v) const {
    // The limits may be given in reverse order, but std::clamp requires low <= high.
    const float lo = std::min(min_, max_);
    const float hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) {
        // Rounding alone could leave the range: with limits 0.5 and 3.7, 3.6 rounds to 4 and is
        // brought back to 3. Limits such as 0.2 and 0.8 hold no whole number, so the value then
        // stays fractional.
        const float wlo = std::ceil(lo);
        const float whi = std::floor(hi);
        if (wlo <= whi) v = std::clamp(std::round(v), wlo, whi);
    }
    return v;
}

// Later changes of the value all pass through here. The value and visuals are settled before the
// listeners run, so they see the new state, and notifying comes last because it may destroy the
// slider.
void Slider::apply(float v, bool notify) {
    if (!std::isfinite(v)) {
        log_warning("Slider::set_value: refused a value that is not a number on '" + object().name() + "'");
        return;
    }
    const float nv = clamp_value(v);
    // Compared after clamping, so pushing past a limit already reached notifies nobody, and a
    // listener that sets the same value again does not recurse.
    if (nv == value_) return;
    value_ = nv;
    update_visuals();
    if (notify) run_actions<float>(object(), on_value_changed, value_changed_listeners, nv);
}

void Slider::set_value(float v) {
    apply(v, true);
}
void Slider::set_value_without_notify(float v) {
    apply(v, false);
}

void Slider::set_min_value(float v) {
    if (!std::isfinite(v) || v == min_) return;
    min_ = v;
    // The visuals need their own update, since apply returns early when the value still fits. With
    // value 5 in 0 to 10, raising the minimum to 2 keeps 5 but moves the fraction from 0.5 to
    // 0.375.
    update_visuals();
    apply(value_, true);
}

void Slider::set_max_value(float v) {
    if (!std::isfinite(v) || v == max_) return;
    max_ = v;
    update_visuals();
    apply(value_, true);
}

void Slider::set_whole_numbers(bool whole) {
    if (whole == whole_) return;
    whole_ = whole;
    apply(value_, true);
}

// Equal limits would divide by zero. Reversed limits work: from 10 to 0, the value 2.5 gives 0.75.
float Slider::normalized_value() const {
    if (max_ == min_) return 0.0f;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::set_normalized_value(float t) {
    if (!std::isfinite(t)) return;
    set_value(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

// Repairs the limits before the value, which is clamped against them. No listener is told about
// the corrected value.
void Slider::on_create() {
    if (!std::isfinite(min_)) min_ = 0.0f;
    if (!std::isfinite(max_)) max_ = 1.0f;
    value_ = clamp_value(std::isfinite(value_) ? value_ : min_);
    update_visuals();
}

void Slider::update_visuals() {
    const float t = normalized_value();
    const bool vertical =
        direction == SliderDirection::bottom_to_top || direction == SliderDirection::top_to_bottom;
    const bool reversed =
        direction == SliderDirection::right_to_left || direction == SliderDirection::top_to_bottom;
    // Index into the vectors: 0 is x, 1 is y. Anchors on the other axis keep their values.
    const int a = vertical ? 1 : 0;
    if (UiRect* fill = fill_rect.get()) {
        glm::vec2 lo = fill->anchor_min(), hi = fill->anchor_max();
        // With t at 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed; the handle sits at
        // the moving edge, 0.25 or 0.75.
        lo[a] = reversed ? 1.0f - t : 0.0f;
        hi[a] = reversed ? 1.0f : t;
        fill->set_anchors(lo, hi);
    }
    if (UiRect* handle = handle_rect.get()) {
        glm::vec2 lo = handle->anchor_min(), hi = handle->anchor_max();
        lo[a] = hi[a] = reversed ? 1.0f - t : t;
        handle->set_anchors(lo, hi);
    }
}

void Slider::set_from_pointer(glm::vec2 screen) {
    // The track: the area the handle or fill moves in, else the slider itself.
    UiRect* track = nullptr;
    // The handle's parent is preferred; the fill's is tried when the handle is unset or its parent
    // has no UiRect.
    for (UiRect* part : {handle_rect.get(), fill_rect.get()})
        if (part && part->object().parent())
            if ((track = part->object().parent()->get_component<UiRect>())) break;
    if (!track) track = object().get_component<UiRect>();
    if (!track) return;
    const UiBox box = track->screen_rect();
    if (box.empty()) return;
    const bool vertical =
        direction == SliderDirection::bottom_to_top || direction == SliderDirection::top_to_bottom;
    const bool reversed =
        direction == SliderDirection::right_to_left || direction == SliderDirection::top_to_bottom;
    const int a = vertical ? 1 : 0;
    // On a track from 100 to 300, a pointer at 350 gives 1.25, clamped to 1, so dragging past an
    // end pins the slider there.
    float t = (screen[a] - box.min[a]) / box.size()[a];
    t = std::clamp(t, 0.0f, 1.0f);
    set_normalized_value(reversed ? 1.0f - t : t);
}

void Slider::on_pointer_down(const PointerEvent& e) {
    if (!interactable) return;
    // The result is ignored: a second pointer also moves the slider. Holding comes before the
    // value change, whose listeners may destroy the slider.
    hold(e.id);
    set_from_pointer(e.position);
}

void Slider::on_pointer_up(const PointerEvent& e) {
    unhold(e.id);
}

void Slider::on_pointer_drag(const PointerEvent& e) {
    if (!interactable) return;
    // Drags count only for pointers that went down here while the slider was interactable.
    if (std::find(holders_.begin(), holders_.end(), e.id) == holders_.end()) return;
    set_from_pointer(e.position);
}

// ---------------------------------------------------------------------------------------------
// ProgressBar

void ProgressBar::set_percent(float fraction) {
    value = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    if (Image* f = fill.get()) {
        if (f->fill_method == FillMethod::none) f->fill_method = FillMethod::horizontal;
        f->fill_amount = value;
    }
}

// set_percent does not move the knob, so this must be called after it for the knob to follow.
void ProgressBar::set_knob_position() {
    UiRect* k = knob.get();
    if (!k) return;
    const float t = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    glm::vec2 lo = k->anchor_min(), hi = k->anchor_max();
    lo.x = hi.x = t;
    k->set_anchors(lo, hi);
}

// ---------------------------------------------------------------------------------------------
// GridLayout

namespace {

// Division rounded up: 7 cells in lines of 3 need 3 lines.
int ceil_div(int a, int b) {
    return b <= 0 ? a : (a + b - 1) / b;
}

// Cells along the filling axis before the next line starts.
int cells_per_line(const GridLayout& g, int n, glm::vec2 inner, glm::vec2 cell) {
    const int count = std::max(1, g.constraint_count);
    const bool horizontal = g.start_axis != GridAxis::vertical;
    const int a = horizontal ? 0 : 1;
    // A line is a row when filling horizontally and a column otherwise. So 7 cells in 3 fixed
    // columns give 3 per line either way: the count itself, or 7 / 3 rounded up.
    if (g.constraint == GridConstraint::fixed_column_count) return horizontal ? count : ceil_div(n, count);
    if (g.constraint == GridConstraint::fixed_row_count) return horizontal ? ceil_div(n, count) : count;
    const float step = cell[a] + g.spacing[a];
    if (!(step > 0.0f)) return n;
    // A line of k cells has only k - 1 gaps, so one spacing is added before dividing: width 320
    // with cells of 100 and spacing 10 gives 330 / 110 = 3. The small term absorbs float rounding.
    const float fit = std::floor((inner[a] + g.spacing[a] + 0.001f) / step);
    if (!(fit >= 1.0f)) return 1;
    // Compared as floats first, since converting a float too large for int is undefined.
    return fit >= float(n) ? n : int(fit);
}

}  // namespace

namespace {
int grids_alive = 0;
}  // namespace

GridLayout::GridLayout() {
    ++grids_alive;
}
GridLayout::~GridLayout() {
    --grids_alive;
}
int GridLayout::live_count() {
    return grids_alive;
}

// Returns columns, then rows. Seven cells at 4 per line give (4, 2) when filling horizontally and
// (2, 4) vertically. For n above zero both are at least 1, which refresh relies on when it divides
// by them.
glm::ivec2 GridLayout::table_size(int n) const {
    if (n <= 0) return {0, 0};
    glm::vec2 inner{0.0f};
    if (UiRect* r = object().get_component<UiRect>())
        inner = r->size() - glm::vec2(padding.x + padding.y, padding.z + padding.w);
    const glm::vec2 cell = glm::max(cell_size, glm::vec2(0.0f));
    const int line = std::clamp(cells_per_line(*this, n, inner, cell), 1, n);
    const int lines = ceil_div(n, line);
    return start_axis == GridAxis::vertical ? glm::ivec2(lines, line) : glm::ivec2(line, lines);
}

void GridLayout::refresh() {
    UiRect* own = object().get_component<UiRect>();
    if (!own) return;
    std::vector<UiRect*> cells;
    for (Object* c : object().children())
        if (c->active_self())
            if (UiRect* r = c->get_component<UiRect>()) cells.push_back(r);
    const int n = static_cast<int>(cells.size());
    const glm::vec2 cell = glm::max(cell_size, glm::vec2(0.0f));
    const glm::ivec2 table = table_size(n);
    // Padding holds left, right, top, bottom in x, y, z, w.
    const glm::vec2 pad_total{padding.x + padding.y, padding.z + padding.w};
    glm::vec2 required{0.0f};
    if (n > 0) required = glm::vec2(table) * cell + glm::vec2(table - glm::ivec2(1)) * spacing;

    if (fit_content) {
        glm::vec2 size = own->size();
        const bool fixed = constraint != GridConstraint::flexible;
        // A flexible grid wraps by its size along the filling axis, so only the other axis is
        // fitted; resizing cannot then invalidate the table computed above.
        const bool fit_x = fixed || start_axis == GridAxis::vertical;
        const bool fit_y = fixed || start_axis != GridAxis::vertical;
        if (fit_x) size.x = required.x + pad_total.x;
        if (fit_y) size.y = required.y + pad_total.y;
        own->set_size(size);
    }
    // Returns only after fitting, so an empty grid still shrinks to its padding on the fitted
    // axes.
    if (n == 0) return;

    const glm::vec2 own_size = own->size();
    const glm::vec2 frac = alignment_fraction(child_alignment);
    const float left = padding.x + (own_size.x - pad_total.x - required.x) * frac.x;
    // Rows are measured down from the top while frac.y counts up from the bottom: 1 leaves no
    // spare space above the cells, 0 puts all of it there.
    const float top = padding.z + (own_size.y - pad_total.y - required.y) * (1.0f - frac.y);
    const bool right_start =
        start_corner == GridCorner::upper_right || start_corner == GridCorner::lower_right;
    const bool bottom_start =
        start_corner == GridCorner::lower_left || start_corner == GridCorner::lower_right;
    const bool horizontal = start_axis != GridAxis::vertical;
    for (int i = 0; i < n; ++i) {
        // In a table of 3 columns and 2 rows, cell 4 lands at column 1, row 1 when filling
        // horizontally, and at column 2, row 0 vertically.
        int col = horizontal ? i % table.x : i / table.y;
        int row = horizontal ? i / table.x : i % table.y;
        if (right_start) col = table.x - 1 - col;
        if (bottom_start) row = table.y - 1 - row;
        const float x = left + col * (cell.x + spacing.x);
        const float y_from_top = top + row * (cell.y + spacing.y);
        UiRect* r = cells[i];
        const glm::vec2 p = r->pivot();
        r->set_anchors({0.0f, 1.0f}, {0.0f, 1.0f});
        r->set_size_delta(cell);
        // Places the pivot, measured from the parent's upper left corner with y pointing up. A 100
        // by 50 cell at x 110, 60 from the top, with a centred pivot goes to (160, -85).
        r->set_anchored_position({x + p.x * cell.x, -(y_from_top + (1.0f - p.y) * cell.y)});
    }
}

}  // namespace engine
