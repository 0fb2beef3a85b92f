#include "ads/AdPackage.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace {

// Reads the members of a JSON object through `field(key, value, path)`, which answers nullopt for
// a key it does not know.
template <class F>
bool read_members(const nlohmann::json& j, engine::LoadContext& ctx, const std::string& path,
                  const char* what, F&& field) {
    if (!j.is_object()) {
        ctx.error(path, std::string("expected ") + what + ", got " + engine::detail::json_type_name(j));
        return false;
    }
    bool ok = true;
    for (auto& [key, value] : j.items()) {
        const std::string p = path + "/" + key;
        const std::optional<bool> read = field(key, value, p);
        if (!read) ctx.error(p, "unknown field '" + key + "' of " + what);
        ok &= read.value_or(false);
    }
    return ok;
}

template <class E>
bool read_enum(const nlohmann::json& j, E& out, int count, engine::LoadContext& ctx,
               const std::string& path) {
    int v = 0;
    if (!engine::FieldCodec<int>::read(j, v, ctx, path)) return false;
    if (v < 0 || v >= count) {
        ctx.error(path, "expected 0 to " + std::to_string(count - 1) + ", got " + std::to_string(v));
        return false;
    }
    out = static_cast<E>(v);
    return true;
}

}  // namespace

bool engine::FieldCodec<AdPackage::AdEvent>::read(const nlohmann::json& j, AdPackage::AdEvent& out,
                                                  LoadContext& ctx, const std::string& path) {
    return read_members(
        j, ctx, path, "an ad event entry",
        [&](const std::string& key, const nlohmann::json& v, const std::string& p) -> std::optional<bool> {
            if (key == "evt") return read_enum(v, out.evt, AdPackage::AdEvent::kEventCount, ctx, p);
            if (key == "type") return read_enum(v, out.type, 3, ctx, p);
            if (key == "adPostion") return read_enum(v, out.adPostion, 7, ctx, p);
            if (key == "isEnabled") return FieldCodec<bool>::read(v, out.isEnabled, ctx, p);
            return std::nullopt;
        });
}

bool engine::FieldCodec<AdPackage>::read(const nlohmann::json& j, AdPackage& out, LoadContext& ctx,
                                         const std::string& path) {
    return read_members(
        j, ctx, path, "an ad package",
        [&](const std::string& key, const nlohmann::json& v, const std::string& p) -> std::optional<bool> {
            if (key == "isEnabled") return FieldCodec<bool>::read(v, out.isEnabled, ctx, p);
            if (key == "package") return read_enum(v, out.package, AdPackage::kPackageCount, ctx, p);
            if (key == "adEvents")
                return FieldCodec<std::vector<AdPackage::AdEvent>>::read(v, out.adEvents, ctx, p);
            return std::nullopt;
        });
}
