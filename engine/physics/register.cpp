// Scene-file registration of the physics components.
//
// Values the service would refuse (a zero radius, layer 40, an unknown constraint name, a
// terrain whose heights do not fill its grid) are content errors with their JSON path when the
// file loads, not warnings on the first step.
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "engine/physics/physics.h"

namespace engine {

namespace {

using nlohmann::json;
using Check = std::function<std::string(float)>;

// The checks return an empty string for a good value and the error text for a bad one. NaN fails
// the comparison, and isfinite refuses infinity.
std::string check_positive(float v) {
    return v > 0.0f && std::isfinite(v) ? std::string() : "expected a number above 0";
}
std::string check_non_negative(float v) {
    return v >= 0.0f && std::isfinite(v) ? std::string() : "expected a number of 0 or more";
}
// The two bounds already refuse infinity, and NaN fails any comparison, so isfinite is not needed
// here or in check_degrees.
std::string check_fraction(float v) {
    return v >= 0.0f && v <= 1.0f ? std::string() : "expected a number from 0 to 1";
}
std::string check_degrees(float v) {
    return v >= 0.0f && v <= 180.0f ? std::string() : "expected degrees from 0 to 180";
}

/// A value field read by its codec, then checked, then stored (plain values only: a codec that
/// defers, like object references, must write into the component itself).
template <class T, class M, class Owner>
void value_field(const std::string& type, std::string name, M Owner::*member,
                 std::function<std::string(const M&)> check = nullptr) {
    // T is the component class being registered and Owner the class that declares the member. They
    // differ for colliders, where a BoxCollider field may live in Collider.
    FieldInfo f;
    f.name = std::move(name);
    f.type = FieldCodec<M>::name;
    // The reader is kept in the registry and runs long after this call, so it captures the member
    // pointer and the check by value.
    f.read = [member, check](Component& c, const json& j, LoadContext& ctx, const std::string& path) {
        // Read into a local first, so a value that cannot be read or fails its check leaves the
        // component as it was.
        M value{};
        if (!FieldCodec<M>::read(j, value, ctx, path)) return false;
        if (check) {
            const std::string problem = check(value);
            if (!problem.empty()) {
                ctx.error(path, problem);
                return false;
            }
        }
        // The cast is unchecked. It holds as long as the type name given here is the one under
        // which T itself is registered.
        static_cast<T&>(c).*member = std::move(value);
        return true;
    };
    FieldRegistry::get().fields(type).push_back(std::move(f));
}

// Check takes a float by value while value_field wants a function of const float&, hence the
// wrapping. An empty Check gives an empty function, so a field without a check is still seen as
// having none.
template <class T, class Owner>
void float_field(const std::string& type, std::string name, float Owner::*member, Check check = nullptr) {
    value_field<T>(type, std::move(name), member, std::function<std::string(const float&)>(std::move(check)));
}

/// A field with its own reader.
void custom_field(const std::string& type, std::string name, std::string kind, FieldReader read) {
    // Nothing is checked between the reader and the component: the reader validates, reports its
    // own errors and writes the member itself. The kind is just the text stored as the field's
    // type.
    FieldInfo f;
    f.name = std::move(name);
    f.type = std::move(kind);
    f.read = std::move(read);
    FieldRegistry::get().fields(type).push_back(std::move(f));
}

// Reads a signed int before converting, so -1 is reported as -1 and does not turn into a huge
// unsigned number. On failure out is not touched.
bool read_layer(const json& j, std::uint32_t& out, LoadContext& ctx, const std::string& path) {
    int v = 0;
    if (!FieldCodec<int>::read(j, v, ctx, path)) return false;
    // A layer is used as a bit number in a layer mask, which is why it ends at 31.
    if (v < 0 || v > 31) {
        ctx.error(path, "a layer is 0..31, got " + std::to_string(v));
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

// The error text in read_constraints spells out these names by hand, so a name added here has to
// be added there too.
const std::pair<const char*, std::uint32_t> freeze_names[] = {
    {"none", Freeze::none},
    {"positionX", Freeze::position_x},
    {"positionY", Freeze::position_y},
    {"positionZ", Freeze::position_z},
    {"rotationX", Freeze::rotation_x},
    {"rotationY", Freeze::rotation_y},
    {"rotationZ", Freeze::rotation_z},
    {"position", Freeze::position},
    {"rotation", Freeze::rotation},
    {"all", Freeze::all},
};

// Takes either a ready bit set or a list of names. A whole number is range-checked and stored as
// it is; names are looked up in freeze_names and combined. An empty list gives 0, no constraints.
bool read_constraints(const json& j, std::uint32_t& out, LoadContext& ctx, const std::string& path) {
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < 0 || v > static_cast<std::int64_t>(Freeze::all)) {
            ctx.error(path, "constraint bits are 0..63, got " + std::to_string(v));
            return false;
        }
        out = static_cast<std::uint32_t>(v);
        return true;
    }
    if (!j.is_array()) {
        ctx.error(
            path,
            "expected constraint bits or a list of names (\"positionX\", ..., \"rotation\", \"all\"), got " +
                detail::json_type_name(j));
        return false;
    }
    std::uint32_t bits = 0;
    bool ok = true;
    // A bad entry is reported and the loop goes on, so one load shows the mistakes of the whole
    // list.
    for (std::size_t i = 0; i < j.size(); ++i) {
        // The index is added to the path, so an error in the third name points at
        // .../constraints/2.
        const std::string at = path + "/" + std::to_string(i);
        std::string name;
        if (!detail::read_string(j[i], name)) {
            ctx.error(at, "expected a constraint name, got " + detail::json_type_name(j[i]));
            ok = false;
            continue;
        }
        bool found = false;
        for (const auto& [n, b] : freeze_names)
            if (name == n) {
                // Bits are combined with or, so a repeated name, or "positionX" next to
                // "position", does no harm.
                bits |= b;
                found = true;
            }
        if (!found) {
            ctx.error(at, "unknown constraint '" + name +
                              "' (expected none, positionX/Y/Z, rotationX/Y/Z, position, rotation or all)");
            ok = false;
        }
    }
    // The bits of the names that were recognized are stored even when the result is false.
    out = bits;
    return ok;
}

bool read_mesh_shape(const json& j, MeshShape& out, LoadContext& ctx, const std::string& path) {
    static const std::pair<const char*, MeshShape> names[] = {{"terrain", MeshShape::terrain},
                                                              {"plane", MeshShape::plane},
                                                              {"cylinder", MeshShape::cylinder},
                                                              {"cone", MeshShape::cone},
                                                              {"triangles", MeshShape::triangles}};
    std::string name;
    // A value that is not a string and a string that is not in the table both fall through to the
    // same error. The match is exact, so "Plane" is refused.
    if (detail::read_string(j, name))
        for (const auto& [n, s] : names)
            if (name == n) {
                out = s;
                return true;
            }
    ctx.error(path, "expected \"terrain\", \"plane\", \"cylinder\", \"cone\" or \"triangles\"");
    return false;
}

// Fills the two arrays directly, without a temporary copy, so they are to be used only after a
// true result: vertices may already be replaced when an index turns out bad.
bool read_triangles(const json& j, std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& indices,
                    LoadContext& ctx, const std::string& path) {
    if (!j.is_object() || !j.contains("vertices") || !j.contains("indices")) {
        ctx.error(path, "expected {\"vertices\": [[x, y, z], ...], \"indices\": [...]}");
        return false;
    }
    // Refusing other keys makes a misspelled one show up as an error at its own path.
    for (auto& [key, value] : j.items())
        if (key != "vertices" && key != "indices") {
            ctx.error(path + "/" + key, "unknown key '" + key + "' of a mesh");
            return false;
        }
    // Vertices are read before indices because the range test below needs their final count.
    if (!FieldCodec<std::vector<glm::vec3>>::read(j["vertices"], vertices, ctx, path + "/vertices"))
        return false;
    // Read as signed numbers, so a negative index can be recognized before it is converted.
    std::vector<int> raw;
    if (!FieldCodec<std::vector<int>>::read(j["indices"], raw, ctx, path + "/indices")) return false;
    // Three indices make a triangle: 6 are two triangles, 7 are refused, and so is an empty list.
    if (raw.empty() || raw.size() % 3 != 0) {
        ctx.error(path + "/indices", "expected three indices a triangle, got " + std::to_string(raw.size()));
        return false;
    }
    indices.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Valid indices run from 0 to the vertex count less one; with 4 vertices, index 4 is
        // refused. Without vertices every index fails, so an empty vertex list cannot get through.
        if (raw[i] < 0 || static_cast<std::size_t>(raw[i]) >= vertices.size()) {
            ctx.error(path + "/indices/" + std::to_string(i),
                      "index " + std::to_string(raw[i]) + " is not one of the " +
                          std::to_string(vertices.size()) + " vertices");
            return false;
        }
        indices.push_back(static_cast<std::uint32_t>(raw[i]));
    }
    return true;
}

// Stops at the first bad pair, unlike read_constraints, and out then holds the pairs read before
// it. The two layers keep the order they have in the file.
bool read_layer_pairs(const json& j, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out,
                      LoadContext& ctx, const std::string& path) {
    if (!j.is_array()) {
        ctx.error(path, "expected a list of layer pairs [[a, b], ...], got " + detail::json_type_name(j));
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < j.size(); ++i) {
        const std::string at = path + "/" + std::to_string(i);
        if (!j[i].is_array() || j[i].size() != 2) {
            ctx.error(at, "expected a pair of layers [a, b]");
            return false;
        }
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        // The position inside the pair joins the path: a bad second layer in the third pair is
        // reported at /2/1. The second layer is not read if the first one fails.
        if (!read_layer(j[i][0], a, ctx, at + "/0") || !read_layer(j[i][1], b, ctx, at + "/1")) return false;
        out.emplace_back(a, b);
    }
    return true;
}

}  // namespace

bool FieldCodec<TerrainDef>::read(const json& j, TerrainDef& out, LoadContext& ctx, const std::string& path) {
    if (!j.is_object()) {
        ctx.error(path, "expected a terrain description {\"columns\": ..., \"rows\": ..., ...}, got " +
                            detail::json_type_name(j));
        return false;
    }
    // Filled apart from out and moved over at the very end, so a failed read leaves out unchanged.
    // Keys missing from the file keep the defaults of TerrainDef.
    TerrainDef d;
    // Combined with &=, which runs the right side even when ok is already false, so later keys are
    // still read and their errors reported. With && they would be passed over after the first
    // failure.
    bool ok = true;
    for (auto& [key, value] : j.items()) {
        const std::string at = path + "/" + key;
        if (key == "columns")
            ok &= FieldCodec<int>::read(value, d.columns, ctx, at);
        else if (key == "rows")
            ok &= FieldCodec<int>::read(value, d.rows, ctx, at);
        else if (key == "cellSize")
            ok &= FieldCodec<float>::read(value, d.cell_size, ctx, at);
        else if (key == "heights")
            ok &= FieldCodec<std::vector<float>>::read(value, d.heights, ctx, at);
        else if (key == "seed") {
            int seed = 0;
            ok &= FieldCodec<int>::read(value, seed, ctx, at);
            // A negative seed is allowed and wraps modulo 2^32, so -1 becomes 4294967295.
            d.seed = static_cast<std::uint32_t>(seed);
        } else if (key == "base")
            ok &= FieldCodec<float>::read(value, d.base, ctx, at);
        else if (key == "amplitude")
            ok &= FieldCodec<float>::read(value, d.amplitude, ctx, at);
        else if (key == "featureSize")
            ok &= FieldCodec<float>::read(value, d.feature_size, ctx, at);
        else if (key == "octaves")
            ok &= FieldCodec<int>::read(value, d.octaves, ctx, at);
        else if (key == "bowl")
            ok &= FieldCodec<float>::read(value, d.bowl, ctx, at);
        else {
            ctx.error(at, "unknown key '" + key +
                              "' of a terrain (columns, rows, cellSize, heights, seed, base, amplitude, "
                              "featureSize, octaves, bowl)");
            ok = false;
        }
    }
    if (!ok) return false;
    // This looks at the values together, so it waits until the keys have been read without error.
    if (const std::string problem = terrain_problem(d); !problem.empty()) {
        ctx.error(path, problem);
        return false;
    }
    out = std::move(d);
    return true;
}

// Fields are added to the end of the type's list without looking for an earlier one of the same
// name, so call this once. In each block the string t must stay the same for the builder and the
// fields, as it is what ties them together.
void register_physics_types() {
    // Shared by every collider type (a lambda here, so it may name the private members).
    auto collider_fields = [](auto tag, const std::string& type) {
        using T = typename decltype(tag)::type;
        // T is needed along with &Collider::center_ because the reader gets a plain Component and
        // casts it to the concrete collider class.
        value_field<T>(type, "center", &Collider::center_);
        value_field<T>(type, "isTrigger", &Collider::trigger_);
        value_field<T>(type, "noResponse", &Collider::no_response_);
        // Not a value_field, because the number has to be range-checked as a signed int before it
        // is stored in an unsigned member.
        custom_field(type, "layer", "an integer",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         return read_layer(j, static_cast<T&>(c).layer_, ctx, p);
                     });
        value_field<T>(type, "walkable", &Collider::walkable_);
        // Friction may be above 1, but bounciness may not.
        float_field<T>(type, "friction", &Collider::friction_, check_non_negative);
        float_field<T>(type, "bounciness", &Collider::bounciness_, check_fraction);
    };
    {
        const std::string t = "Body";
        TypeBuilder<Body> builder(t);
        // A mass of 0 is refused, so a body is made kinematic with its own field and not through
        // its mass.
        float_field<Body>(t, "mass", &Body::mass_, check_positive);
        value_field<Body>(t, "useGravity", &Body::use_gravity_);
        value_field<Body>(t, "isKinematic", &Body::kinematic_);
        custom_field(t, "constraints", "constraint bits or names",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         return read_constraints(j, static_cast<Body&>(c).constraints_, ctx, p);
                     });
        value_field<Body>(t, "velocity", &Body::velocity_);
        value_field<Body>(t, "angularVelocity", &Body::angular_velocity_);
        float_field<Body>(t, "linearDamping", &Body::linear_damping_, check_fraction);
        float_field<Body>(t, "angularDamping", &Body::angular_damping_, check_fraction);
        float_field<Body>(t, "ccdRadius", &Body::ccd_radius_, check_non_negative);
        // 0 has to be accepted here: sweep_bodies passes over bodies whose sweep radius is 0.
        float_field<Body>(t, "sweepRadius", &Body::sweep_radius_, check_non_negative);
        value_field<Body>(t, "sweepPoint", &Body::sweep_point_);
    }
    {
        const std::string t = "BoxCollider";
        TypeBuilder<BoxCollider> builder(t);
        collider_fields(std::type_identity<BoxCollider>{}, t);
        // The lambda is wrapped by hand because value_field is a template and cannot deduce M from
        // a bare lambda. NaN fails the comparisons and is refused along with zero and negative
        // sizes.
        value_field<BoxCollider>(t, "size", &BoxCollider::size_,
                                 std::function<std::string(const glm::vec3&)>([](const glm::vec3& s) {
                                     return s.x > 0 && s.y > 0 && s.z > 0 ? std::string()
                                                                          : "sizes must be above 0";
                                 }));
    }
    {
        const std::string t = "SphereCollider";
        TypeBuilder<SphereCollider> builder(t);
        collider_fields(std::type_identity<SphereCollider>{}, t);
        float_field<SphereCollider>(t, "radius", &SphereCollider::radius_, check_positive);
    }
    {
        const std::string t = "CapsuleCollider";
        TypeBuilder<CapsuleCollider> builder(t);
        collider_fields(std::type_identity<CapsuleCollider>{}, t);
        float_field<CapsuleCollider>(t, "radius", &CapsuleCollider::radius_, check_positive);
        // Unlike the radius, the height may be 0.
        float_field<CapsuleCollider>(t, "height", &CapsuleCollider::height_, check_non_negative);
        // Stored as a plain axis number, so the range test is what keeps out a value that names no
        // axis.
        value_field<CapsuleCollider>(t, "direction", &CapsuleCollider::direction_,
                                     std::function<std::string(const int&)>([](const int& a) {
                                         return a >= 0 && a <= 2 ? std::string()
                                                                 : "the direction is 0 (x), 1 (y) or 2 (z)";
                                     }));
    }
    {
        const std::string t = "MeshCollider";
        TypeBuilder<MeshCollider> builder(t);
        collider_fields(std::type_identity<MeshCollider>{}, t);
        custom_field(t, "shape", "a shape name",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         return read_mesh_shape(j, static_cast<MeshCollider&>(c).shape_, ctx, p);
                     });
        // Goes through FieldCodec<TerrainDef>::read, which reports problems itself, so no check is
        // passed.
        value_field<MeshCollider>(t, "terrain", &MeshCollider::terrain_);
        // The y size is left unchecked, so a mesh may have a y size of 0. Fields are checked one
        // at a time, and nothing here compares them with the chosen shape.
        value_field<MeshCollider>(t, "size", &MeshCollider::size_,
                                  std::function<std::string(const glm::vec3&)>([](const glm::vec3& s) {
                                      return s.x > 0 && s.z > 0 ? std::string()
                                                                : "x and z sizes must be above 0";
                                  }));
        float_field<MeshCollider>(t, "radius", &MeshCollider::radius_, check_positive);
        float_field<MeshCollider>(t, "height", &MeshCollider::height_, check_positive);
        // Three is the fewest sides that still enclose an area.
        value_field<MeshCollider>(t, "segments", &MeshCollider::segments_,
                                  std::function<std::string(const int&)>([](const int& n) {
                                      return n >= 3 && n <= 256 ? std::string() : "segments are 3..256";
                                  }));
        // One JSON key fills two members, vertices_ and indices_, which a value_field with its
        // single member pointer cannot do.
        custom_field(t, "mesh", "a mesh",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         auto& m = static_cast<MeshCollider&>(c);
                         return read_triangles(j, m.vertices_, m.indices_, ctx, p);
                     });
    }
    {
        const std::string t = "CharacterController";
        TypeBuilder<CharacterController> builder(t);
        value_field<CharacterController>(t, "center", &CharacterController::center_);
        float_field<CharacterController>(t, "radius", &CharacterController::radius_, check_positive);
        float_field<CharacterController>(t, "height", &CharacterController::height_, check_positive);
        float_field<CharacterController>(t, "stepOffset", &CharacterController::step_offset_,
                                         check_non_negative);
        // The limit is 90 here, so check_degrees with its 180 does not fit. The lambda needs no
        // wrapping, since Check is a fixed type and not one to be deduced.
        float_field<CharacterController>(t, "slopeLimit", &CharacterController::slope_limit_, [](float v) {
            return v >= 0.0f && v <= 90.0f ? std::string() : "expected degrees from 0 to 90";
        });
        float_field<CharacterController>(t, "skinWidth", &CharacterController::skin_width_,
                                         check_non_negative);
        custom_field(t, "layer", "an integer",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         return read_layer(j, static_cast<CharacterController&>(c).layer_, ctx, p);
                     });
    }
    {
        const std::string t = "Joint";
        // These fields use the builder's own field call. value_field reads into a temporary, which
        // is no use to a codec that fills in an object reference later.
        TypeBuilder<Joint>(t)
            .field("connectedBody", &Joint::connected_body)
            .field("anchor", &Joint::anchor)
            .field("collideConnected", &Joint::collide_connected);
        custom_field(t, "jointType", "a joint type",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         std::string name;
                         // The name is compared inside the condition, so past this point it is one
                         // of the two, and testing for "ball" is enough to choose the type.
                         if (detail::read_string(j, name) && (name == "coneTwist" || name == "ball")) {
                             static_cast<Joint&>(c).type =
                                 name == "ball" ? JointType::ball : JointType::cone_twist;
                             return true;
                         }
                         ctx.error(p, "expected \"coneTwist\" or \"ball\"");
                         return false;
                     });
        // The length must be above 1e-6, as the square is compared with 1e-12. The axis is stored
        // as written and is not normalized: (0, 0, 2) stays (0, 0, 2).
        value_field<Joint>(t, "axis", &Joint::axis,
                           std::function<std::string(const glm::vec3&)>([](const glm::vec3& a) {
                               return glm::dot(a, a) > 1e-12f ? std::string() : "the axis must not be zero";
                           }));
        float_field<Joint>(t, "swingLimit1", &Joint::swing_limit_1, check_degrees);
        float_field<Joint>(t, "swingLimit2", &Joint::swing_limit_2, check_degrees);
        float_field<Joint>(t, "twistLimit", &Joint::twist_limit, check_degrees);
    }
    {
        const std::string t = "PhysicsSettings";
        TypeBuilder<PhysicsSettings>(t).field("gravity", &PhysicsSettings::gravity);
        // A custom reader, because each layer in the list needs the 0 to 31 test and an error path
        // of its own.
        custom_field(t, "ignoredLayerPairs", "layer pairs",
                     [](Component& c, const json& j, LoadContext& ctx, const std::string& p) {
                         return read_layer_pairs(j, static_cast<PhysicsSettings&>(c).ignored_layer_pairs, ctx,
                                                 p);
                     });
    }
}

}  // namespace engine
