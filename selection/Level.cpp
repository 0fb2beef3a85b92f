/*
 * Reads one level record from JSON, handing each known key to its field's codec and rejecting
 * unknown keys.
 */
#include "selection/Level.h"

#include <nlohmann/json.hpp>

bool engine::FieldCodec<Level>::read(const nlohmann::json& j, Level& out, LoadContext& ctx,
                                     const std::string& path) {
    if (!j.is_object()) {
        ctx.error(path, "expected a level record {\"levelContent\": ..., \"sceneName\": ...}");
        return false;
    }
    // Reading goes on after a bad field, since &= still evaluates its right side; later fields are
    // checked too, and one failure makes the result false.
    bool ok = true;
    for (auto& [key, value] : j.items()) {
        const std::string p = path + "/" + key;
        if (key == "showLevel")
            ok &= FieldCodec<bool>::read(value, out.showLevel, ctx, p);
        else if (key == "levelContent")
            ok &= FieldCodec<engine::TemplateRef>::read(value, out.levelContent, ctx, p);
        else if (key == "sceneName")
            ok &= FieldCodec<std::string>::read(value, out.sceneName, ctx, p);
        else {
            ctx.error(p, "unknown field '" + key + "' of a level record");
            ok = false;
        }
    }
    return ok;
}
