// The mesh explosion effect: on "Explode" every mesh of its object is cut into a grid of
// pieces that fly apart from the centre, fall under physics, shrink away and vanish; the
// original meshes are hidden.
#pragma once

#include "engine/core/core.h"

class MeshExplosion final : public engine::Behaviour {
public:
    int piecesPerAxis = 3;       ///< cuts along each axis of a mesh's box, 1..6
    float force = 4.0f;          ///< m/s outwards from the centre
    float pieceLifetime = 2.5f;  ///< seconds before a piece starts to shrink away
    float pieceMass = 0.2f;      ///< kg
    int pieceLayer = 12;         ///< collider layer of the pieces

    void Explode();
    /// Pieces made by the last explosion (they may be gone since).
    const std::vector<engine::Ref<engine::Object>>& pieces() const { return pieces_; }

private:
    std::vector<engine::Ref<engine::Object>> pieces_;
};
