#include "ui/StarsModule.h"

#include <algorithm>

#include "ui/SwitchBlock.h"

void StarsModule::Show(int starsAmount) {
    const std::vector<SwitchBlock*> blocks = object().get_components_in_children<SwitchBlock>();
    // More stars than blocks lights them all rather than reading past the row.
    const int n = std::clamp(starsAmount, 0, static_cast<int>(blocks.size()));
    for (int i = 0; i < n; ++i) blocks[i]->set_enable(true);
}

void StarsModule::Hide() {
    for (SwitchBlock* block : object().get_components_in_children<SwitchBlock>()) block->set_enable(false);
}
