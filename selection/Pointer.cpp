/*
 * Creates page pointers and passes their presses to a shared handler. The button is wired in the
 * creation step and the page is assigned by CreatePointer, so the listener passes the pointer
 * itself and the handler reads its group at press time. ScrollSlider::Init collects pointers by
 * tag, so they have to exist before it runs.
 */
#include "selection/Pointer.h"

#include "engine/ui/ui.h"
#include "progress/CommonUtil.h"

// Pointers placed by hand in a scene press the handler too, so the wiring is the pointer's own.
void Pointer::on_create() {
    if (auto* button = object().get_component<engine::Button>()) {
        engine::Ref<Pointer> self = this;
        button->click_listeners.push_back([self] {
            if (!self) return;
            if (!buttonPressed || !buttonPressed(*self))
                engine::log_warning("Pointer: no UIEvents in this scene for \"" + self->object().name() +
                                    "\"");
        });
    }
}

engine::Object* Pointer::CreatePointer(int groupIndex, engine::Object* levelsGroup,
                                       const engine::TemplateRef& pointerTemplate,
                                       engine::Object* pointersParent) {
    if (!levelsGroup || !pointerTemplate || !pointersParent) return nullptr;
    engine::Object* o = levelsGroup->world().instantiate(pointerTemplate.name, pointersParent);
    if (!o) return nullptr;
    o->set_name("Pointer-" + CommonUtil::IntToString(groupIndex + 1));
    o->set_local_scale(glm::vec3(1.0f));
    if (auto* rect = o->get_component<engine::UiRect>()) rect->set_offsets(glm::vec2(0.0f), glm::vec2(0.0f));
    // The group stays unset when the page object has no Group component.
    if (auto* pointer = o->get_component<Pointer>()) pointer->group = levelsGroup->get_component<Group>();
    return o;
}
