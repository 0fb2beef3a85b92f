/*
 * Both handlers act on the Slider of their own object and do nothing without one; 0.95 plus 0.1
 * stops at a maximum of 1.
 */
#include "ui/SliderButtons.h"

#include "engine/ui/ui.h"

void SliderButtons::Increase() {
    if (auto* s = object().get_component<engine::Slider>())
        s->set_value(s->value() + step > s->max_value() ? s->max_value() : s->value() + step);
}

void SliderButtons::Decrease() {
    if (auto* s = object().get_component<engine::Slider>())
        s->set_value(s->value() - step < s->min_value() ? s->min_value() : s->value() - step);
}
