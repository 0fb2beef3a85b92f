// An animated dialog: opens with its "dialog_open" animation and closes with "dialog_hide".
// The animations call OpenComplete and CloseComplete when they end (events of the dialog's
// controller); opening an open dialog or closing a closed one does nothing, so double taps do
// not restart them.
#pragma once

#include "engine/animation/animation.h"

class Dialog : public engine::Behaviour {
public:
    engine::Ref<engine::Object> dialogRoot;  ///< activated and deactivated; the own object when unset

    virtual void Open();
    /// End of the open animation: the controller stops, holding the open pose.
    virtual void OpenComplete();
    void Close();
    /// End of the hide animation: the root goes inactive and the controller stops.
    void CloseComplete();

    bool isOpened() const { return _isOpened; }

protected:
    bool _isOpened = false;

private:
    engine::Object& root();
    /// The controller on the dialog's object, switched on or off; null when there is none.
    engine::AnimatorComponent* animator(bool enabled);
};
