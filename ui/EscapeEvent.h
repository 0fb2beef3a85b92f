// The back key (Escape on a desktop, the phone's back button): in the frame it goes down, the
// scene's `escapeEvent` actions run. A scene that carries one decides what the key means.
#pragma once

#include <vector>

#include "engine/content/content.h"

class EscapeEvent final : public engine::Behaviour {
public:
    std::vector<engine::ControlBinding> escapeEvent;

    void OnEscapeClick();

private:
    void on_update() override;
};
