// Private to engine/physics: triangle generators for collider shapes, in object-local
// coordinates, counter-clockwise seen from outside.
#pragma once

#include "engine/physics/physics.h"

namespace engine::shapes {

void box(TriangleSoup& out, glm::vec3 center, glm::vec3 size);
void sphere(TriangleSoup& out, glm::vec3 center, float radius, int segments = 8, int rings = 6);
/// `axis` 0, 1, 2 = x, y, z; `height` end to end (at least 2 × radius).
void capsule(TriangleSoup& out, glm::vec3 center, float radius, float height, int axis, int segments = 8,
             int rings = 6);
/// Facing +y, size.x by size.z, centred on the origin.
void plane(TriangleSoup& out, glm::vec3 size);
/// Closed, along y, centred on the origin.
void cylinder(TriangleSoup& out, float radius, float height, int segments);
/// Base disc at -height / 2, apex at +height / 2.
void cone(TriangleSoup& out, float radius, float height, int segments);
/// Two triangles a cell, split as the height-field collider splits them; sample (0, 0) at origin.
void terrain_grid(TriangleSoup& out, const TerrainDef& def, const std::vector<float>& heights,
                  glm::vec3 origin);

}  // namespace engine::shapes
