// A stepper drawn as a row of marks: as many places as marks fit across the panel's parent,
// filled from the left in proportion to `value`, the row centred.
#pragma once

#include "engine/content/content.h"

class StepperButtons final : public engine::Behaviour {
public:
    float step = 0.1f;
    engine::TemplateRef stepperView;    ///< one mark; its rectangle's width is the place width
    engine::Ref<engine::Object> panel;  ///< the marks' container
    float value = 0.0f;                 ///< 0..1

    void Increase();
    void Decrease();
    /// Redraws the marks for `value`; nothing without a panel or a mark.
    void updateValue();

private:
    void on_start() override;
};
