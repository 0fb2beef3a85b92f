// A page pointer of the paged slider: the page it stands for; pressing it shows that page.
#pragma once

#include <functional>

#include "engine/content/content.h"
#include "selection/Group.h"

class Pointer final : public engine::Behaviour {
public:
    /// A pointer was pressed: the scene-flow handler above answers (ui/ connects it). False
    /// when no handler is there.
    static inline std::function<bool(Pointer&)> buttonPressed;

    engine::Ref<Group> group;

    /// A pointer from `pointerTemplate` under `pointersParent` for the page `levelsGroup`,
    /// named "Pointer-" + two digits of groupIndex + 1, its button wired to the handler.
    /// Nothing when the page, the template or the parent is missing.
    static engine::Object* CreatePointer(int groupIndex, engine::Object* levelsGroup,
                                         const engine::TemplateRef& pointerTemplate,
                                         engine::Object* pointersParent);

private:
    void on_create() override;
};
