// A dialog with a row of stars: dark while it opens, then `stars` of them light.
#pragma once

#include "ui/Dialog.h"

class ClearDialogInit final : public Dialog {
public:
    int stars = 0;

    void Open() override;
    void OpenComplete() override;
};
