/*
 * Searches inactive objects too, since a dialog that finished closing has an inactive root.
 */
#include "ui/DialogCall.h"

#include "ui/Dialog.h"

void DialogCall::Open() {
    if (Dialog* dialog = object().get_component_in_children<Dialog>(true))
        dialog->Open();
    else
        engine::log_warning("DialogCall.Open: no dialog on or below \"" + object().name() + "\"");
}
