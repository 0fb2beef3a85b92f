// Pieces are boxes cut from each mesh's bounding box, coloured like the mesh, each with its own
// body and collider so it tumbles and lands on the ground. They are root objects, so they stay
// when the target itself is destroyed in the same frame.
#include "archer/MeshExplosion.h"

#include <algorithm>

#include "archer/ExplosionPiece.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace {

// Gives full extents before the object's scale, so radii are doubled: a sphere of radius 0.5 gives
// a box of 1 by 1 by 1. Terrain ends up with a zero box, which Explode skips.
glm::vec3 MeshBox(const engine::MeshRenderer& mesh) {
    using engine::MeshShapeKind;
    switch (mesh.mesh) {
        case MeshShapeKind::box:
            return mesh.size;
        case MeshShapeKind::sphere:
            return glm::vec3(2.0f * mesh.radius);
        case MeshShapeKind::capsule:
        case MeshShapeKind::cylinder:
        case MeshShapeKind::cone:
            return {2.0f * mesh.radius, mesh.height, 2.0f * mesh.radius};
        case MeshShapeKind::plane:
            // size.y is ignored; the fixed 0.02 keeps the box above zero, so a plane still breaks,
            // into thin tiles.
            return {mesh.size.x, 0.02f, mesh.size.z};
        case MeshShapeKind::terrain:
            break;
    }
    return glm::vec3(0.0f);
}

}  // namespace

void MeshExplosion::Explode() {
    // The clamp keeps the division by n away from zero and bounds the cost: n cubed pieces for
    // each mesh, 27 at 3 and 216 at 6.
    const int n = std::clamp(piecesPerAxis, 1, 6);
    pieces_.clear();
    const glm::vec3 centre = object().position();
    for (engine::MeshRenderer* mesh : object().get_components_in_children<engine::MeshRenderer>()) {
        // Meshes hidden by an earlier call are passed over while they stay hidden, so a repeated
        // Explode does not cut them again.
        if (!mesh->enabled()) continue;
        engine::Object& owner = mesh->object();
        const glm::vec3 box = MeshBox(*mesh) * owner.lossy_scale();
        // Leaving before the mesh is disabled means that what cannot be cut stays visible.
        if (box.x <= 0.0f || box.y <= 0.0f || box.z <= 0.0f) continue;
        const glm::vec3 cell = box / static_cast<float>(n);
        const glm::quat rotation = owner.rotation();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    // The cell's centre measured from the middle of the box: with n = 3 and a box
                    // 3 wide, i of 0, 1 and 2 gives -1, 0 and 1.
                    const glm::vec3 local = (glm::vec3(i, j, k) + 0.5f) * cell - 0.5f * box;
                    const glm::vec3 at = owner.position() + rotation * local;
                    engine::Object& piece = world().create_object(owner.name() + " Piece");
                    piece.set_position(at);
                    piece.set_rotation(rotation);
                    auto& look = piece.add_component<engine::MeshRenderer>();
                    look.mesh = engine::MeshShapeKind::box;
                    look.size = cell * 0.95f;
                    look.colour = mesh->colour;
                    auto& collider = piece.add_component<engine::BoxCollider>();
                    collider.set_size(cell * 0.95f);
                    collider.set_layer(static_cast<std::uint32_t>(std::clamp(pieceLayer, 0, 31)));
                    auto& body = piece.add_component<engine::Body>();
                    body.set_mass(pieceMass);
                    glm::vec3 out = at - centre;
                    const float l = glm::length(out);
                    // A piece at the centre itself has no outward direction to normalise, so it
                    // goes straight up.
                    out = l > 1e-4f ? out / l : glm::vec3(0.0f, 1.0f, 0.0f);
                    const glm::vec3 jitter(engine::random_range(-0.3f, 0.3f),
                                           engine::random_range(0.2f, 0.6f),
                                           engine::random_range(-0.3f, 0.3f));
                    // The jitter's y is above zero, which adds lift: with force 4, a piece whose
                    // direction is straight up rises at 4.8 to 6.4 m/s.
                    body.set_velocity((out + jitter) * force);
                    body.set_angular_velocity({engine::random_range(-6.0f, 6.0f),
                                               engine::random_range(-6.0f, 6.0f),
                                               engine::random_range(-6.0f, 6.0f)});
                    auto& fade = piece.add_component<ExplosionPiece>();
                    fade.lifetime = pieceLifetime + engine::random_range(0.0f, 0.5f);
                    pieces_.push_back(piece.ref());
                }
        mesh->set_enabled(false);
    }
}
