// Marks a button as the close button of a dialog; the button's action names that dialog's Close.
#pragma once

#include "ui/Dialog.h"

class CloseButton final : public engine::Behaviour {
public:
    engine::Ref<Dialog> dialog;
};
