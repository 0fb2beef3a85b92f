#include "ui/ClearDialogInit.h"

#include "ui/StarsModule.h"

namespace {

StarsModule* stars_below(engine::Object& o) {
    return o.get_component_in_children<StarsModule>(true);
}

}  // namespace

void ClearDialogInit::Open() {
    if (_isOpened) return;
    // Opened first: a closed dialog is inactive, and the star row finds only active stars. No
    // frame passes between the two, so the stars are dark from the animation's first frame.
    Dialog::Open();
    if (StarsModule* row = stars_below(object())) row->Hide();
}

void ClearDialogInit::OpenComplete() {
    Dialog::OpenComplete();
    if (StarsModule* row = stars_below(object())) row->Show(stars);
}
