// A breakable target: an arrow entering it sends "Explode" to the target and all its children
// (the mesh explosion shatters it), then both the target and the arrow go.
#pragma once

#include "engine/core/core.h"

class BeenShot final : public engine::Behaviour {
private:
    void on_contact_enter(const engine::ContactEvent& contact) override;
};
