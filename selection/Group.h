// A page of the paged slider: its 0-based index among the pages; pages made at run time come
// from a page template.
#pragma once

#include <cstdint>

#include "engine/content/content.h"

class Group final : public engine::Behaviour {
public:
    std::int32_t Index = 0;

    /// A page from `levelsGroupTemplate` under `groupsParent`, named "Group-" + two digits of
    /// groupIndex + 1, filling its cell, its grid fixed to `columnsPerGroup` columns. Null
    /// (logged) when the template does not exist.
    static engine::Object* CreateGroup(engine::World& world, const engine::TemplateRef& levelsGroupTemplate,
                                       engine::Object* groupsParent, int groupIndex, int columnsPerGroup);
};
