// Scene-file registration of the animation components, and the controller catalogue.
//
// Fields whose values only make sense for this module (clip lists, skeleton names, parameter start
// values) are read by hand-written readers here, so that a bad name is a content error with its
// JSON path when the scene loads rather than a warning on the first frame.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/animation/animation.h"

namespace engine {

namespace {

using nlohmann::json;

// Null clears the name, and an empty string has the same result because it skips the lookup below.
// Any other value must name a skeleton that find_skeleton knows. On a failure the component keeps
// the name it had, since target is written only after both checks pass.
bool read_skeleton(Component& c, const json& j, LoadContext& ctx, const std::string& path) {
    auto& target = static_cast<AnimatorComponent&>(c).skeleton;
    if (j.is_null()) {
        target.clear();
        return true;
    }
    std::string name;
    if (!detail::read_string(j, name)) {
        ctx.error(path, "expected \"zombie\", \"archer\", \"ui\" or null, got " + detail::json_type_name(j));
        return false;
    }
    if (!name.empty() && !find_skeleton(name)) {
        ctx.error(path, "no skeleton named '" + name + "' (expected \"zombie\", \"archer\" or \"ui\")");
        return false;
    }
    target = name;
    return true;
}

// Stores each parameter as a float, whatever its JSON type: {"grounded": true, "speed": 2.5}
// becomes ("grounded", 1.0) and ("speed", 2.5). A bad value is reported under its own path and
// left out while the rest are still read, so one load shows every mistake; the result is then
// false although target holds the good entries.
bool read_parameters(Component& c, const json& j, LoadContext& ctx, const std::string& path) {
    auto& target = static_cast<AnimatorComponent&>(c).parameters;
    if (!j.is_object()) {
        ctx.error(path, "expected an object of parameter names to values, got " + detail::json_type_name(j));
        return false;
    }
    // Clearing comes after the type check, so a value that is not an object leaves the old list
    // alone, while an object replaces it completely.
    target.clear();
    bool ok = true;
    for (auto& [name, value] : j.items()) {
        float v = 0.0f;
        if (value.is_boolean()) {
            v = value.get<bool>() ? 1.0f : 0.0f;
        } else if (!detail::read_float(value, v)) {
            ctx.error(path + "/" + name,
                      "expected true, false or a number, got " + detail::json_type_name(value));
            ok = false;
            continue;
        }
        target.emplace_back(name, v);
    }
    return ok;
}

// Builds the clip list entry by entry and carries on after an error, so several bad entries are
// reported together. A false result can therefore leave a partly filled list behind.
bool read_clips(Component& c, const json& j, LoadContext& ctx, const std::string& path) {
    auto& target = static_cast<ClipPlayerComponent&>(c).clips;
    if (!j.is_array()) {
        ctx.error(path,
                  "expected an array of {\"name\": ..., \"clip\": ...}, got " + detail::json_type_name(j));
        return false;
    }
    target.clear();
    bool ok = true;
    // Null until an entry has resolved to a clip; from then on it holds the skeleton that later
    // entries must share.
    std::shared_ptr<const Skeleton> skeleton;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const json& e = j[i];
        const std::string at = path + "/" + std::to_string(i);
        if (!e.is_object()) {
            ctx.error(at, "expected {\"name\": ..., \"clip\": ...}, got " + detail::json_type_name(e));
            ok = false;
            continue;
        }
        // An unknown key makes the result false but does not skip the entry, so its clip is still
        // checked below.
        for (auto& [key, value] : e.items())
            if (key != "name" && key != "clip") {
                ctx.error(at + "/" + key, "unknown key '" + key + "'");
                ok = false;
            }
        NamedClip named;
        if (!e.contains("clip") || !detail::read_string(e["clip"], named.clip)) {
            ctx.error(at + "/clip", "expected the name of an animation clip");
            ok = false;
            continue;
        }
        if (e.contains("name") && !detail::read_string(e["name"], named.name)) {
            ctx.error(at + "/name", "expected a string");
            ok = false;
            continue;
        }
        // A missing or empty name falls back to the clip's: {"clip": "walk"} is stored as "walk".
        // This has to precede the duplicate check, which must compare final names.
        if (named.name.empty()) named.name = named.clip;
        auto clip = ClipLibrary::builtin().find(named.clip);
        if (!clip) {
            ctx.error(at + "/clip", "no animation clip named '" + named.clip + "'");
            ok = false;
            continue;
        }
        // Compares pointers, not names, so two separate Skeleton objects with equal names count as
        // different. An earlier entry that was rejected does not set the reference.
        if (skeleton && clip->skeleton != skeleton) {
            ctx.error(at + "/clip", "clip '" + named.clip + "' animates skeleton '" + clip->skeleton->name() +
                                        "', not '" + skeleton->name() + "' like the first");
            ok = false;
            continue;
        }
        skeleton = clip->skeleton;
        for (const NamedClip& other : target)
            if (other.name == named.name) {
                ctx.error(at + "/name", "the name '" + named.name + "' is used twice");
                ok = false;
            }
        target.push_back(std::move(named));
    }
    return ok;
}

// Passing the error code makes a folder that cannot be opened give an empty list instead of an
// exception.
std::vector<std::string> controller_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(controller_folder(), ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    // Directory iteration has no specified order; sorting makes the catalogue and the checker's
    // errors come out in a repeatable order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void register_animation_types() {
    TypeBuilder<AnimatorComponent>("AnimatorComponent")
        .field("controller", &AnimatorComponent::controller)
        .field("applyRootMotion", &AnimatorComponent::apply_root_motion)
        .field("speed", &AnimatorComponent::speed);
    // This refers to the field list itself, not to an element, so it stays valid when the first
    // push_back makes the list grow.
    auto& animator_fields = FieldRegistry::get().fields("AnimatorComponent");
    animator_fields.push_back(make_field("skeleton", "a skeleton name", read_skeleton));
    animator_fields.push_back(make_field("parameters", "parameter start values", read_parameters));

    TypeBuilder<ClipPlayerComponent>("ClipPlayerComponent")
        .field("playAutomatically", &ClipPlayerComponent::play_automatically)
        .field("speed", &ClipPlayerComponent::speed);
    FieldRegistry::get()
        .fields("ClipPlayerComponent")
        .push_back(make_field("clips", "named clips", read_clips));
}

// The folder is scanned once, here. The asset list and the checker share that result, so a
// controller file added later is unknown to both until this runs again.
void register_animation_assets(ContentLibrary& library) {
    const std::vector<std::string> names = controller_names();
    library.add_assets(ControllerKind::kind, names);
    // Names are captured by value because the local vector is gone once this function returns.
    library.add_checker([names] {
        std::vector<ContentError> errors;
        const std::string folder = controller_folder();
        for (const std::string& name : names) {
            // Loaded only for its errors; the result is dropped after each file.
            ControllerLoad load = load_controller_file(folder + "/" + name + ".json");
            for (const AssetError& e : load.errors)
                errors.push_back({"animation/" + name + ".json", e.path, e.message});
        }
        return errors;
    });
}

}  // namespace engine
