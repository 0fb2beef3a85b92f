// Field tables of the interface controls, for scene and template files.

#include "engine/ui/ui.h"

namespace engine {

namespace {

// Shared by the controls that derive from Selectable. The member pointers name the base class, so
// T must have Selectable as a base for its builder to take them.
template <class T>
void selectable_fields(TypeBuilder<T>& b) {
    // These strings are the keys used in the files, so renaming one cuts off data already saved
    // under it, whereas the C++ member can be renamed freely.
    b.field("interactable", &Selectable::interactable)
        .field("targetGraphic", &Selectable::target_graphic)
        .field("normalColour", &Selectable::normal_colour)
        .field("pressedColour", &Selectable::pressed_colour)
        .field("disabledColour", &Selectable::disabled_colour);
}

}  // namespace

void register_ui_types() {
    // The table points at the stored members, not at the setters, so a value written through it
    // skips their finite checks and their sync. The next sync sees that the anchored position
    // differs from the last one written and lets the transform follow.
    TypeBuilder<UiRect>("UiRect")
        .field("anchorMin", &UiRect::anchor_min_)
        .field("anchorMax", &UiRect::anchor_max_)
        .field("pivot", &UiRect::pivot_)
        .field("anchoredPosition", &UiRect::anchored_position_)
        .field("sizeDelta", &UiRect::size_delta_);

    // The screen size is left out: it describes the running display, and on_create and the layout
    // pass take it from the UiSystem.
    TypeBuilder<Canvas>("Canvas")
        .field("scaleMode", &Canvas::scale_mode)
        .field("scaleFactor", &Canvas::scale_factor)
        .field("referenceResolution", &Canvas::reference_resolution)
        .field("matchWidthOrHeight", &Canvas::match_width_or_height)
        .field("sortOrder", &Canvas::sort_order);

    TypeBuilder<Text>("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::font_size)
        .field("colour", &Text::colour)
        .field("alignment", &Text::alignment)
        .field("richText", &Text::rich_text)
        .field("wrap", &Text::wrap)
        .field("raycastTarget", &Text::raycast_target);

    TypeBuilder<Image>("Image")
        .field("sprite", &Image::sprite)
        .field("colour", &Image::colour)
        .field("raycastTarget", &Image::raycast_target)
        .field("fillMethod", &Image::fill_method)
        .field("fillAmount", &Image::fill_amount)
        .field("fillOrigin", &Image::fill_origin)
        .field("sliced", &Image::sliced);

    // A named builder, because selectable_fields takes a non-const reference, which cannot bind to
    // a temporary. The shared fields come first, then the button's own.
    TypeBuilder<Button> button("Button");
    selectable_fields(button);
    button.field("onClick", &Button::on_click)
        .field("onPress", &Button::on_press)
        .field("onRelease", &Button::on_release);

    TypeBuilder<Slider> slider("Slider");
    selectable_fields(slider);
    // Range, value and whole-number flag are bound as raw members, so writing them through the
    // table runs no slider code.
    slider.field("minValue", &Slider::min_)
        .field("maxValue", &Slider::max_)
        .field("value", &Slider::value_)
        .field("wholeNumbers", &Slider::whole_)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fill_rect)
        .field("handleRect", &Slider::handle_rect)
        .field("onValueChanged", &Slider::on_value_changed);

    TypeBuilder<ProgressBar>("ProgressBar")
        .field("value", &ProgressBar::value)
        .field("fill", &ProgressBar::fill)
        .field("knob", &ProgressBar::knob);

    TypeBuilder<GridLayout>("GridLayout")
        .field("cellSize", &GridLayout::cell_size)
        .field("spacing", &GridLayout::spacing)
        .field("padding", &GridLayout::padding)
        .field("startCorner", &GridLayout::start_corner)
        .field("startAxis", &GridLayout::start_axis)
        .field("childAlignment", &GridLayout::child_alignment)
        .field("constraint", &GridLayout::constraint)
        .field("constraintCount", &GridLayout::constraint_count)
        .field("fitContent", &GridLayout::fit_content);

    // Only settings and control bindings are listed. Drag state and velocity belong to the running
    // view, and the listener lists hold C++ functions, which a file cannot store.
    TypeBuilder<ScrollView>("ScrollView")
        .field("content", &ScrollView::content)
        .field("viewport", &ScrollView::viewport)
        .field("horizontal", &ScrollView::horizontal)
        .field("vertical", &ScrollView::vertical)
        .field("movement", &ScrollView::movement)
        .field("elasticity", &ScrollView::elasticity)
        .field("inertia", &ScrollView::inertia)
        .field("decelerationRate", &ScrollView::deceleration_rate)
        .field("clip", &ScrollView::clip)
        .field("onDragBegin", &ScrollView::on_drag_begin)
        .field("onDrag", &ScrollView::on_drag)
        .field("onDragEnd", &ScrollView::on_drag_end);
}

}  // namespace engine
