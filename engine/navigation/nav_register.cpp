// Scene-file registration of NavAgent, NavObstacle and NavSurface.
//
// Every value is checked when the file loads, so a negative speed or a height grid with the wrong
// number of heights is a content error with its JSON path, not a warning in the middle of a level.

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/content/content.h"
#include "engine/navigation/navigation.h"

namespace engine {

namespace {

using nlohmann::json;

/// A float field of a navigation component that must lie in [lo, hi] (above lo when `open_low`).
template <class T>
FieldInfo ranged(std::string name, float T::*member, float lo, float hi, bool open_low = false) {
    // Prints the limits in short form for the message: 50 gives "50" and 1e6 gives "1e+06".
    auto text = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return std::string(buf);
    };
    // Put together once at registration. Speed gives "a number from 0 to 10000", radius gives "a
    // number above 0 up to 50".
    const std::string expect = std::string("a number ") + (open_low ? "above " : "from ") + text(lo) +
                               (open_low ? " up to " : " to ") + text(hi);
    // The reader runs long after this function has returned, so the lambda captures copies and no
    // references.
    return make_field(
        std::move(name), "a number",
        [member, lo, hi, open_low, expect](Component& c, const json& j, LoadContext& ctx,
                                           const std::string& path) {
            float v = 0.0f;
            // NaN compares false with both limits, so the finite test is what rejects it. With
            // `open_low` the lower limit itself fails too: a radius of 0 is refused while a speed
            // of 0 passes.
            if (!detail::read_float(j, v) || !std::isfinite(v) || v < lo || v > hi || (open_low && v == lo)) {
                ctx.error(path, "expected " + expect + ", got " + j.dump());
                return false;
            }
            // The cast is unchecked, so the field must be registered under the type that owns
            // `member`. A rejected value never gets here and leaves the component as it was.
            static_cast<T&>(c).*member = v;
            return true;
        });
}

// The position in `names` becomes the enum value, "medium" being 2, so the list must keep the
// order of NavAvoidance. The match is exact: "High" is an error, as is a value that is not a
// string.
bool read_avoidance(Component& c, const json& j, LoadContext& ctx, const std::string& path) {
    static const char* const names[] = {"none", "low", "medium", "good", "high"};
    std::string name;
    if (detail::read_string(j, name))
        for (int i = 0; i < 5; ++i)
            if (name == names[i]) {
                static_cast<NavAgent&>(c).avoidance = static_cast<NavAvoidance>(i);
                return true;
            }
    ctx.error(path, "expected \"none\", \"low\", \"medium\", \"good\" or \"high\", got " + j.dump());
    return false;
}

}  // namespace

/// Readers that need NavSurface's private flag.
struct NavSurfaceFields {
    static constexpr const char* both = "give either \"size\" (a box) or \"grid\", not both";

    // Works with grid() in either key order: each reader leaves a mark on the component when it
    // succeeds, and the one that runs second finds it and reports the conflict.
    static bool size(Component& c, const json& j, LoadContext& ctx, const std::string& path) {
        auto& s = static_cast<NavSurface&>(c);
        glm::vec3 v(0.0f);
        // A y of 0 is allowed and describes a flat sheet, for which append_triangles emits only
        // the top.
        if (!detail::read_floats(j, &v[0], 3) || !std::isfinite(v.x) || !std::isfinite(v.y) ||
            !std::isfinite(v.z) || !(v.x > 0.0f) || !(v.z > 0.0f) || v.y < 0.0f) {
            ctx.error(path, "expected [x, y, z] with x and z above 0 and y of 0 or more, got " + j.dump());
            return false;
        }
        if (s.shape == NavSurface::Shape::grid) {
            ctx.error(path, both);
            return false;
        }
        s.size = v;
        // The value of `size` alone cannot show whether the scene gave it, hence the separate flag
        // that grid() looks at.
        s.size_given_ = true;
        return true;
    }

    // Gathers its errors instead of stopping at the first, so one load reports them together. The
    // surface is written only at the end, so a bad grid leaves it untouched.
    static bool grid(Component& c, const json& j, LoadContext& ctx, const std::string& path) {
        auto& s = static_cast<NavSurface&>(c);
        if (!j.is_object()) {
            ctx.error(
                path,
                "expected {\"columns\": ..., \"rows\": ..., \"cellSize\": ..., \"heights\": [...]}, got " +
                    detail::json_type_name(j));
            return false;
        }
        if (s.size_given_) {
            ctx.error(path, both);
            return false;
        }
        bool ok = true;
        // Without this check a misspelt "cellsize" would pass unnoticed and the grid would use the
        // default cell.
        for (auto& [key, value] : j.items())
            if (key != "columns" && key != "rows" && key != "cellSize" && key != "heights") {
                ctx.error(path + "/" + key, "unknown key '" + key + "'");
                ok = false;
            }
        // Tests contains() first because operator[] on a const json requires the key to exist. A
        // missing key and a bad value give the same message.
        auto side = [&](const char* key, int& out) {
            if (j.contains(key) && detail::read_int(j[key], out) && out >= 1 && out <= 1024) return true;
            ctx.error(path + "/" + key, "expected a whole number from 1 to 1024");
            return false;
        };
        int columns = 0, rows = 0;
        // `&=` does not short-circuit, so a bad "columns" does not hide a bad "rows".
        ok &= side("columns", columns);
        ok &= side("rows", rows);
        // The one optional key: cells are 1 unit wide when it is left out.
        float cell = 1.0f;
        if (j.contains("cellSize") &&
            (!detail::read_float(j["cellSize"], cell) || !std::isfinite(cell) || !(cell > 0.0f))) {
            ctx.error(path + "/cellSize", "expected a number above 0");
            ok = false;
        }
        std::vector<float> heights;
        if (!j.contains("heights") || !j["heights"].is_array()) {
            ctx.error(path + "/heights", "expected an array of heights");
            ok = false;
        } else {
            const json& list = j["heights"];
            // Each bad entry is reported under its own index, such as "/heights/3".
            for (std::size_t i = 0; i < list.size(); ++i) {
                float h = 0.0f;
                if (!detail::read_float(list[i], h) || !std::isfinite(h)) {
                    ctx.error(path + "/heights/" + std::to_string(i), "expected a number");
                    ok = false;
                }
                heights.push_back(h);
            }
            // Heights belong to cell corners, one more than the cells each way: 2 columns by 3
            // rows need 3 * 4 = 12.
            const std::size_t want =
                (static_cast<std::size_t>(columns) + 1) * (static_cast<std::size_t>(rows) + 1);
            // Compared only while nothing else has failed, since a wrong side length or entry
            // would make the count message misleading.
            if (ok && heights.size() != want) {
                ctx.error(path + "/heights", "a " + std::to_string(columns) + " x " + std::to_string(rows) +
                                                 " grid needs " + std::to_string(want) + " heights, got " +
                                                 std::to_string(heights.size()));
                ok = false;
            }
        }
        if (!ok) return false;
        s.shape = NavSurface::Shape::grid;
        s.columns = columns;
        s.rows = rows;
        s.cell_size = cell;
        s.heights = std::move(heights);
        return true;
    }
};

// Plain fields go through the builder. Those with a range or a reader of their own are appended to
// the registry's list under the same type name, so the two strings must match.
void register_navigation_types() {
    TypeBuilder<NavAgent>("NavAgent")
        .field("baseOffset", &NavAgent::base_offset)
        .field("updatePosition", &NavAgent::update_position)
        .field("updateRotation", &NavAgent::update_rotation)
        .field("autoBraking", &NavAgent::auto_braking);
    auto& agent = FieldRegistry::get().fields("NavAgent");
    agent.push_back(ranged("speed", &NavAgent::speed, 0.0f, 1e4f));
    agent.push_back(ranged("acceleration", &NavAgent::acceleration, 0.0f, 1e6f));
    agent.push_back(ranged("angularSpeed", &NavAgent::angular_speed, 0.0f, 1e6f));
    agent.push_back(ranged("stoppingDistance", &NavAgent::stopping_distance, 0.0f, 1e6f));
    agent.push_back(ranged("radius", &NavAgent::radius, 0.0f, 50.0f, true));
    agent.push_back(ranged("height", &NavAgent::height, 0.0f, 1e4f, true));
    agent.push_back(make_field("avoidance", "an avoidance level", read_avoidance));

    TypeBuilder<NavObstacle>("NavObstacle");
    auto& obstacle = FieldRegistry::get().fields("NavObstacle");
    // Same limits as the agent's radius and height, since NavigationSystem puts an obstacle into
    // the crowd as an agent.
    obstacle.push_back(ranged("radius", &NavObstacle::radius, 0.0f, 50.0f, true));
    obstacle.push_back(ranged("height", &NavObstacle::height, 0.0f, 1e4f, true));

    TypeBuilder<NavSurface>("NavSurface").field("center", &NavSurface::center);
    auto& surface = FieldRegistry::get().fields("NavSurface");
    surface.push_back(make_field("size", "vec3", NavSurfaceFields::size));
    surface.push_back(make_field("grid", "a height grid", NavSurfaceFields::grid));
}

}  // namespace engine
