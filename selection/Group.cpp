/*
 * Builds one slider page from a template and adapts its name, scale, offsets, index and grid.
 */
#include "selection/Group.h"

#include "engine/ui/ui.h"
#include "progress/CommonUtil.h"

engine::Object* Group::CreateGroup(engine::World& world, const engine::TemplateRef& levelsGroupTemplate,
                                   engine::Object* groupsParent, int groupIndex, int columnsPerGroup) {
    // Interface objects keep the template's local pose: the parent's grid places them.
    engine::Object* page = world.instantiate(levelsGroupTemplate.name, groupsParent);
    if (!page) return nullptr;
    // Names count from 1 while Index counts from 0: groupIndex 0 gives "Group-01".
    page->set_name("Group-" + CommonUtil::IntToString(groupIndex + 1));
    page->set_local_scale(glm::vec3(1.0f));
    if (auto* rect = page->get_component<engine::UiRect>())
        rect->set_offsets(glm::vec2(0.0f), glm::vec2(0.0f));
    // The components are optional; a template lacking one skips that step.
    if (auto* group = page->get_component<Group>()) group->Index = groupIndex;
    if (auto* grid = page->get_component<engine::GridLayout>()) {
        grid->constraint = engine::GridConstraint::fixed_column_count;
        grid->constraint_count = columnsPerGroup;
    }
    return page;
}
