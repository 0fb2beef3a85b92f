#include "ads/AdService.h"

namespace ad_service {
namespace {

engine::Component* find_on(engine::Object& object, std::string_view type) {
    for (auto& c : object.components())
        if (c->type_name() == type && !object.is_destroying()) return c.get();
    for (engine::Object* child : object.children())
        if (child->active_in_hierarchy())
            if (engine::Component* c = find_on(*child, type)) return c;
    return nullptr;
}

}  // namespace

engine::Component* AdsManagerInstance(engine::World& world) {
    // The service keeps the first of its objects and destroys later copies at creation, so the
    // first live one is the instance.
    for (engine::Object* root : world.roots())
        if (root->active_in_hierarchy())
            if (engine::Component* c = find_on(*root, "AdsManager")) return c;
    return nullptr;
}

bool CallAdMob(engine::World& world, std::string_view operation) {
    engine::Component* manager = AdsManagerInstance(world);
    if (!manager) return false;
    for (auto& c : manager->object().components())
        if (c->type_name() == "AdMob") return c->call_message(operation);
    return false;
}

bool ShowAdvertisment(engine::World& world, int adEvent) {
    engine::Component* manager = AdsManagerInstance(world);
    return manager && manager->call_message("ShowAdvertisment", adEvent);
}

}  // namespace ad_service
