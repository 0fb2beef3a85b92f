// Controller assets: reading content/animation/<Name>.json.
//
// File format (every key not listed is an error, so typos do not pass silently):
//   {
//     "name": "NPC_ZombieController",          the file's own name, required
//     "skeleton": "zombie",                    skeleton of every clip used, required
//     "parameters": [                          optional
//       {"name": "move", "type": "bool" | "float" | "int" | "trigger", "default": false}
//     ],
//     "states": [                              at least one
//       {"name": "Idle", "clip": "zombie_idle"},
//       {"name": "Walk", "blend": {"parameter": "velx",
//                                  "clips": [{"clip": "zombie_walk_left", "threshold": -3}, ...]},
//        "speed": 1, "speed_parameter": "vely", "loop": true,
//        "events": [{"time": 1.0, "name": "OpenComplete"}], "hooks": ["RootMotionOff"]}
//     ],
//     "default_state": "Idle",                 required
//     "transitions": [                         optional
//       {"from": "Idle" | "any", "to": "Walk", "duration": 0.25, "exit_time": 0.9, "offset": 0,
//        "to_self": false,
//        "conditions": [{"parameter": "move", "mode": "true"},
//                       {"parameter": "vely", "mode": "greater", "value": 0.1}]}
//     ]
//   }
// Condition modes: "true" and "false" for bools ("true" only for triggers; both are the default
// when "mode" is left out), "greater" and "less" for floats and ints, "equals" and "not_equals"
// for ints. A transition needs a condition or an exit time, or it would fire every frame.
//
// The reader never throws and never stops at the first problem: it reports every error it can
// find with its JSON path, and hands out an asset only when there were none.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/animation/animation.h"
#include "engine/core/file.h"
#include "engine/core/log.h"

namespace engine {

// Turns controller JSON into a ControllerAsset in which state and parameter names have become
// indexes and clip names have become shared clips from a ClipLibrary. A load by name tries a
// process-wide cache first, then reads the file's text, parses it to a JSON tree and lets a Reader
// walk that tree. The Reader fills one asset as it goes, and each section looks up what earlier
// ones stored, so skeleton, parameters and states have to be read before the transitions. All
// reading methods append to one shared error list, passing down the JSON path of the value in
// hand.
const char* parameter_type_name(ParameterType t) {
    // The word asset files use for each type.
    switch (t) {
        case ParameterType::boolean:
            return "bool";
        case ParameterType::floating:
            return "float";
        case ParameterType::integer:
            return "int";
        case ParameterType::trigger:
            return "trigger";
    }
    // Reached only by a value outside the enumerators; the switch has no default case, so a
    // compiler can still warn when a new type is not handled.
    return "bool";
}

namespace {

using nlohmann::json;

// 4 shifted left by 20 is 4,194,304 bytes, or 4 MiB; load_controller_file passes it as the limit
// on how much text it will take in.
constexpr std::size_t kMaxFileBytes = 4u << 20;

// The article is part of the result so that callers can append it straight after "got ". The three
// numeric kinds the JSON library distinguishes read the same here, since the distinction means
// nothing to someone editing an asset.
std::string kind_of(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        default:
            return "an unsupported value";
    }
}

std::string quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Serves one document: it holds references to the clip library and the caller's error list, so
// both must outlive it. Its helpers report a problem where they find it and return an empty
// result, which leaves the calling method free to carry on with the next field.
class Reader {
public:
    Reader(std::string_view file, const ClipLibrary& clips, std::vector<AssetError>& errors)
        : file_(file), clips_(clips), errors_(errors) {}

    std::shared_ptr<ControllerAsset> read(const json& doc);

private:
    // An empty path stands for the document root, so a root key gets no leading dot: "" with
    // "states" gives "states", while "states[1]" with "blend" gives "states[1].blend".
    static std::string key_path(const std::string& path, std::string_view key) {
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    }
    static std::string index_path(const std::string& path, size_t i) {
        return path + "[" + std::to_string(i) + "]";
    }

    // Only records the problem; whether to skip the value, the element or the whole section is up
    // to the caller.
    void error(const std::string& path, std::string message) {
        errors_.push_back({file_, path, std::move(message)});
    }

    bool expect_object(const json& j, const std::string& path) {
        if (j.is_object()) return true;
        error(path, "expected an object, got " + kind_of(j));
        return false;
    }

    // Expects an object, because iterator keys exist only for objects; the callers run
    // expect_object first. Each stray key gets its own error and the known ones are still read
    // afterwards.
    void check_keys(const json& obj, const std::string& path,
                    std::initializer_list<std::string_view> allowed) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (std::string_view a : allowed) known = known || it.key() == a;
            if (!known) error(key_path(path, it.key()), "unknown key " + quote(it.key()));
        }
    }

    // Null means the key is absent. A key written with a JSON null is present, so it goes on to
    // fail the type check instead of counting as left out. The pointer refers into the document
    // and lasts only as long as that does.
    const json* member(const json& obj, std::string_view key) {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    // An empty result means absent, of the wrong type, or an empty string. All of these have been
    // reported by then except an absent key that was not required, so callers need not report
    // again.
    std::optional<std::string> string_at(const json& obj, const std::string& path, std::string_view key,
                                         bool required) {
        const json* v = member(obj, key);
        std::string p = key_path(path, key);
        if (!v) {
            if (required) error(p, "missing (a string is required)");
            return std::nullopt;
        }
        if (!v->is_string()) {
            error(p, "expected a string, got " + kind_of(*v));
            return std::nullopt;
        }
        std::string s = v->get<std::string>();
        if (s.empty()) {
            error(p, "must not be empty");
            return std::nullopt;
        }
        return s;
    }

    // Has no flag for required keys: an absent key gives an empty result silently, and callers
    // that need the number test member() themselves.
    std::optional<float> number_at(const json& obj, const std::string& path, std::string_view key) {
        const json* v = member(obj, key);
        if (!v) return std::nullopt;
        std::string p = key_path(path, key);
        if (!v->is_number()) {
            error(p, "expected a number, got " + kind_of(*v));
            return std::nullopt;
        }
        double d = v->get<double>();
        // The range is checked while the value is still a double, so something like 1e300 is
        // reported here and never reaches the narrowing to float.
        if (!std::isfinite(d) || std::fabs(d) > 1e9) {
            error(p, "number out of range");
            return std::nullopt;
        }
        return static_cast<float>(d);
    }

    // Only JSON true and false are accepted; 0, 1 and "true" are reported as type errors.
    std::optional<bool> bool_at(const json& obj, const std::string& path, std::string_view key) {
        const json* v = member(obj, key);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) {
            error(key_path(path, key), "expected true or false, got " + kind_of(*v));
            return std::nullopt;
        }
        return v->get<bool>();
    }

    // An empty array is returned like any other, so a caller that needs at least one element
    // checks for that itself.
    const json* array_at(const json& obj, const std::string& path, std::string_view key, bool required) {
        const json* v = member(obj, key);
        if (!v) {
            if (required) error(key_path(path, key), "missing (an array is required)");
            return nullptr;
        }
        if (!v->is_array()) {
            error(key_path(path, key), "expected an array, got " + kind_of(*v));
            return nullptr;
        }
        return v;
    }

    // The path is that of the value holding the name, already complete, so errors point at the
    // clip entry and not at its state.
    std::shared_ptr<const Clip> clip_named(const std::string& name, const std::string& path) {
        auto clip = clips_.find(name);
        if (!clip) {
            error(path, "no clip named " + quote(name));
            return nullptr;
        }
        // Skeletons are compared by pointer, so sharing a name is not enough. The test is skipped
        // when the asset's own skeleton could not be resolved; otherwise one bad skeleton name
        // would bring a further error for every clip.
        if (asset_->skeleton && clip->skeleton != asset_->skeleton) {
            error(path, "clip " + quote(name) + " animates skeleton " + quote(clip->skeleton->name()) +
                            ", not " + quote(asset_->skeleton->name()));
            return nullptr;
        }
        return clip;
    }

    /// Index of a parameter named at `key`, which must be of one of the types of `accepted`.
    int parameter_at(const json& obj, const std::string& path, std::string_view key, bool required,
                     std::initializer_list<ParameterType> accepted, const char* what) {
        auto name = string_at(obj, path, key, required);
        // string_at has already reported whatever was wrong, apart from an optional key that is
        // simply absent.
        if (!name) return -1;
        int index = asset_->find_parameter(*name);
        std::string p = key_path(path, key);
        if (index < 0) {
            error(p, "no parameter named " + quote(*name));
            return -1;
        }
        ParameterType t = asset_->parameters[index].type;
        bool ok = false;
        // The text in `what` finishes the message after the semicolon, for example: "move" is a
        // bool parameter; a blend needs a float.
        for (ParameterType a : accepted) ok = ok || a == t;
        if (!ok) {
            error(p, quote(*name) + " is a " + parameter_type_name(t) + " parameter; " + what);
            return -1;
        }
        return index;
    }

    void read_parameters(const json& doc);
    void read_states(const json& doc);
    void read_state(const json& j, const std::string& path, StateDef& state);
    void read_events(const json& j, const std::string& path, std::vector<ClipEvent>& out);
    void read_transitions(const json& doc);
    void read_condition(const json& j, const std::string& path, std::vector<ConditionDef>& out);

    // A copy, so each AssetError can carry the file name without depending on the caller's
    // string_view.
    std::string file_;
    const ClipLibrary& clips_;
    std::vector<AssetError>& errors_;
    // Grows while the document is read, and doubles as the symbol table that parameter_at,
    // clip_named and find_state search.
    std::shared_ptr<ControllerAsset> asset_;
};

// Returns null only when the root is not an object. In other cases the asset comes back even if
// errors were recorded, possibly with parts left out, so the caller has to look at the error list
// before using it.
std::shared_ptr<ControllerAsset> Reader::read(const json& doc) {
    asset_ = std::make_shared<ControllerAsset>();
    if (!expect_object(doc, "")) return nullptr;
    check_keys(doc, "", {"name", "skeleton", "parameters", "states", "default_state", "transitions"});

    if (auto name = string_at(doc, "", "name", true)) {
        asset_->name = *name;
        // The name is compared only when the file label ends in .json, so text parsed under some
        // other label may carry any name. For "content/animation/Door.json" the name has to be
        // "Door", with matching case.
        std::filesystem::path f(file_);
        if (f.extension() == ".json" && f.stem().string() != *name)
            error("name", quote(*name) + " does not match the file name " + quote(f.stem().string()));
    }
    // Has to come before the states, because clip_named checks each clip against this skeleton.
    if (auto skeleton = string_at(doc, "", "skeleton", true)) {
        asset_->skeleton = clips_.find_skeleton(*skeleton);
        if (!asset_->skeleton) error("skeleton", "no skeleton named " + quote(*skeleton));
    }
    // States refer to parameters by index, and the default state and the transitions refer to
    // states by index, so this order cannot be changed without breaking the lookups.
    read_parameters(doc);
    read_states(doc);
    if (auto def = string_at(doc, "", "default_state", true)) {
        asset_->default_state = asset_->find_state(*def);
        if (asset_->default_state < 0) error("default_state", "no state named " + quote(*def));
    }
    read_transitions(doc);
    return asset_;
}

// Fills the table that blends, speed parameters and conditions index into. An entry that is not an
// object is skipped after its error, and reading goes on with the next.
void Reader::read_parameters(const json& doc) {
    const json* list = array_at(doc, "", "parameters", false);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& j = (*list)[i];
        std::string path = index_path("parameters", i);
        if (!expect_object(j, path)) continue;
        check_keys(j, path, {"name", "type", "default"});
        ParameterDef def;
        auto name = string_at(j, path, "name", true);
        auto type = string_at(j, path, "type", true);
        if (name) {
            def.name = *name;
            if (asset_->find_parameter(*name) >= 0)
                error(key_path(path, "name"), "repeats parameter " + quote(*name));
        }
        if (type) {
            if (*type == "bool")
                def.type = ParameterType::boolean;
            else if (*type == "float")
                def.type = ParameterType::floating;
            else if (*type == "int")
                def.type = ParameterType::integer;
            else if (*type == "trigger")
                def.type = ParameterType::trigger;
            else
                error(key_path(path, "type"),
                      "unknown type " + quote(*type) + "; expected bool, float, int or trigger");
        }
        // Defaults of every type share one float field, with a bool stored as 1 or 0, so the check
        // here depends on the type read just above.
        if (const json* d = member(j, "default")) {
            std::string dp = key_path(path, "default");
            switch (def.type) {
                case ParameterType::boolean:
                    if (d->is_boolean())
                        def.default_value = d->get<bool>() ? 1.0f : 0.0f;
                    else
                        error(dp, "expected true or false, got " + kind_of(*d));
                    break;
                case ParameterType::floating:
                    if (auto v = number_at(j, path, "default")) def.default_value = *v;
                    break;
                case ParameterType::integer:
                    // The bounds are plus and minus 2^24 = 16777216, the range in which a float
                    // holds every whole number exactly; 16777217 would already be rounded. A value
                    // written with a fraction, such as 2.0, is not an integer to the JSON library
                    // and is refused too.
                    if (std::int64_t v; d->is_number_integer() && json_integer(*d, -(1 << 24), 1 << 24, v))
                        def.default_value = static_cast<float>(v);
                    else
                        error(dp, "expected a whole number up to 16777216 in size, got " + kind_of(*d));
                    break;
                case ParameterType::trigger:
                    error(dp, "a trigger has no default; it always starts clear");
                    break;
            }
        }
        // A parameter with a bad type or default is still added, so that later references to it do
        // not raise a misleading "no parameter named" error. With a repeated name the first entry
        // stays.
        if (name && !name->empty() && asset_->find_parameter(*name) < 0) asset_->parameters.push_back(def);
    }
}

// Builds the list that default_state and the transitions index into. Indexes count accepted
// states, not array positions, but the two differ only when a state was dropped, and a drop comes
// with an error that keeps the asset from being handed out.
void Reader::read_states(const json& doc) {
    const json* list = array_at(doc, "", "states", true);
    if (!list) return;
    if (list->empty()) error("states", "needs at least one state");
    for (size_t i = 0; i < list->size(); ++i) {
        std::string path = index_path("states", i);
        StateDef state;
        read_state((*list)[i], path, state);
        // read_state leaves the name empty when it is missing, invalid or reserved. Such a state
        // cannot be referred to, so it is dropped once the errors in its other fields have been
        // collected.
        if (state.name.empty()) continue;
        if (asset_->find_state(state.name) >= 0) {
            error(key_path(path, "name"), "repeats state " + quote(state.name));
            continue;
        }
        asset_->states.push_back(std::move(state));
    }
}

// Fills `state` as far as the input allows and signals failure only through the error list and an
// empty name.
void Reader::read_state(const json& j, const std::string& path, StateDef& state) {
    if (!expect_object(j, path)) return;
    check_keys(j, path, {"name", "clip", "blend", "speed", "speed_parameter", "loop", "events", "hooks"});
    if (auto name = string_at(j, path, "name", true)) {
        // read_transitions takes "any" as a source to mean every state, so a state with that name
        // could never be picked out as one.
        if (*name == "any")
            error(key_path(path, "name"), "\"any\" is reserved for transitions from any state");
        else
            state.name = *name;
    }
    // Presence is tested on the raw members, before any type check, so a clip of the wrong type
    // gives a type error and not also a complaint that the state needs a clip. With both keys
    // given, neither is read.
    const json* clip = member(j, "clip");
    const json* blend = member(j, "blend");
    if (clip && blend) error(path, "has both \"clip\" and \"blend\"; give one");
    if (!clip && !blend) error(path, "needs a \"clip\" or a \"blend\"");
    if (clip && !blend) {
        // A plain clip is stored as a blend with a single point, so both kinds of state share the
        // `motion` list; the threshold of 0 is just a filler.
        if (auto name = string_at(j, path, "clip", true))
            if (auto c = clip_named(*name, key_path(path, "clip"))) state.motion.push_back({c, 0.0f});
    }
    if (blend && !clip) {
        std::string bp = key_path(path, "blend");
        if (expect_object(*blend, bp)) {
            check_keys(*blend, bp, {"parameter", "clips"});
            state.blend_parameter = parameter_at(*blend, bp, "parameter", true, {ParameterType::floating},
                                                 "a blend needs a float");
            if (const json* points = array_at(*blend, bp, "clips", true)) {
                if (points->empty()) error(key_path(bp, "clips"), "needs at least one clip");
                for (size_t k = 0; k < points->size(); ++k) {
                    std::string pp = index_path(key_path(bp, "clips"), k);
                    const json& point = (*points)[k];
                    if (!expect_object(point, pp)) continue;
                    check_keys(point, pp, {"clip", "threshold"});
                    auto name = string_at(point, pp, "clip", true);
                    auto threshold = number_at(point, pp, "threshold");
                    // number_at gives an empty result for a wrong type as well, but has reported
                    // that already; asking member() again limits this message to a key that is
                    // really absent.
                    if (!threshold && !member(point, "threshold"))
                        error(key_path(pp, "threshold"), "missing (a number is required)");
                    // Compared with the last accepted point, and equal values are refused too: -3,
                    // 0, 0 fails at the third. A point whose clip or threshold could not be read
                    // is not stored, so the next one is measured against the point before it.
                    if (!state.motion.empty() && threshold && *threshold <= state.motion.back().threshold)
                        error(key_path(pp, "threshold"), "thresholds must increase along the blend");
                    std::shared_ptr<const Clip> c = name ? clip_named(*name, key_path(pp, "clip")) : nullptr;
                    if (c && threshold) state.motion.push_back({c, *threshold});
                }
            }
        }
    }
    if (auto speed = number_at(j, path, "speed")) state.speed = *speed;
    // The call is made only when the key is there, so an absent key leaves the field as StateDef
    // initialises it instead of storing the -1 that parameter_at returns for nothing found.
    if (member(j, "speed_parameter"))
        state.speed_parameter = parameter_at(j, path, "speed_parameter", true, {ParameterType::floating},
                                             "a speed parameter needs a float");
    // Must follow the reading of the motion, since the first clip supplies the default; without a
    // usable clip it is true. An explicit "loop" key then overrides it in either direction.
    state.loop = state.motion.empty() ? true : state.motion.front().clip->loop;
    if (auto loop = bool_at(j, path, "loop")) state.loop = *loop;
    read_events(j, path, state.events);
    if (const json* hooks = array_at(j, path, "hooks", false)) {
        // Hooks are only checked to be non-empty strings. The names are not matched against any
        // list here, so a misspelt hook loads without an error.
        for (size_t k = 0; k < hooks->size(); ++k) {
            const json& h = (*hooks)[k];
            if (h.is_string() && !h.get<std::string>().empty())
                state.hooks.push_back(h.get<std::string>());
            else
                error(index_path(key_path(path, "hooks"), k),
                      "expected a non-empty string, got " + kind_of(h));
        }
    }
}

// Events sit at a normalised time, with both 0 and 1 allowed. One is stored only if its name and
// time are both good, but each of the two is checked even when the other fails.
void Reader::read_events(const json& j, const std::string& path, std::vector<ClipEvent>& out) {
    const json* list = array_at(j, path, "events", false);
    if (!list) return;
    for (size_t k = 0; k < list->size(); ++k) {
        std::string ep = index_path(key_path(path, "events"), k);
        const json& e = (*list)[k];
        if (!expect_object(e, ep)) continue;
        check_keys(e, ep, {"time", "name"});
        auto name = string_at(e, ep, "name", true);
        auto time = number_at(e, ep, "time");
        if (!member(e, "time")) error(key_path(ep, "time"), "missing (a normalised time 0..1 is required)");
        if (time && (*time < 0.0f || *time > 1.0f)) {
            error(key_path(ep, "time"), "must lie between 0 and 1");
            // Emptying the value makes the final test drop the event: a time of 1.5 is reported
            // once and never stored.
            time.reset();
        }
        if (name && time) out.push_back({*time, *name});
    }
}

void Reader::read_transitions(const json& doc) {
    const json* list = array_at(doc, "", "transitions", false);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        std::string path = index_path("transitions", i);
        const json& j = (*list)[i];
        if (!expect_object(j, path)) continue;
        check_keys(j, path, {"from", "to", "conditions", "duration", "exit_time", "offset", "to_self"});
        // Remembered so that the check at the end of the loop can tell whether this particular
        // transition has already produced an error.
        size_t errors_before = errors_.size();
        TransitionDef t;
        // -1 is the stored form of "any". find_state also returns -1 for an unknown name, but then
        // an error is recorded, so no asset handed out confuses the two.
        if (auto from = string_at(j, path, "from", true)) {
            if (*from == "any")
                t.from = -1;
            else if ((t.from = asset_->find_state(*from)) < 0)
                error(key_path(path, "from"), "no state named " + quote(*from));
        }
        if (auto to = string_at(j, path, "to", true)) {
            if ((t.to = asset_->find_state(*to)) < 0)
                error(key_path(path, "to"), "no state named " + quote(*to));
        }
        if (auto d = number_at(j, path, "duration")) {
            if (*d < 0.0f) error(key_path(path, "duration"), "must not be negative");
            t.duration = *d;
        }
        // Only negative values are refused. Unlike the offset below, an exit time has no upper
        // limit of 1.
        if (auto e = number_at(j, path, "exit_time")) {
            if (*e < 0.0f) error(key_path(path, "exit_time"), "must not be negative");
            t.exit_time = *e;
        }
        if (auto o = number_at(j, path, "offset")) {
            if (*o < 0.0f || *o > 1.0f) error(key_path(path, "offset"), "must lie between 0 and 1");
            t.offset = *o;
        }
        if (auto self = bool_at(j, path, "to_self")) {
            // Relies on `from` having been resolved above, so the two keys have to be read in this
            // order.
            if (*self && t.from != -1)
                error(key_path(path, "to_self"), "applies only to transitions from \"any\"");
            t.to_self = *self;
        }
        if (const json* conditions = array_at(j, path, "conditions", false)) {
            for (size_t k = 0; k < conditions->size(); ++k)
                read_condition((*conditions)[k], index_path(key_path(path, "conditions"), k), t.conditions);
        }
        // Reported only if nothing else was wrong with this transition. A single condition naming
        // an unknown parameter, for instance, leaves the list empty, and a second message about a
        // missing condition would mislead.
        if (errors_.size() == errors_before && t.conditions.empty() && !t.exit_time)
            error(path, "needs a condition or an exit_time, or it would fire every frame");
        asset_->transitions.push_back(std::move(t));
    }
}

// Appends a condition only when parameter, mode and value fit together; each early return drops it
// after an error has been recorded.
void Reader::read_condition(const json& j, const std::string& path, std::vector<ConditionDef>& out) {
    if (!expect_object(j, path)) return;
    check_keys(j, path, {"parameter", "mode", "value"});
    ConditionDef c;
    // All four types are accepted, so the type mismatch message cannot occur and its closing text
    // stays empty. Whether the type suits the mode is decided further down.
    c.parameter = parameter_at(
        j, path, "parameter", true,
        {ParameterType::boolean, ParameterType::floating, ParameterType::integer, ParameterType::trigger},
        "");
    // Mode and value are read before the parameter is tested, so mistakes in their types are
    // reported even when the parameter is unknown.
    auto mode = string_at(j, path, "mode", false);
    auto value = number_at(j, path, "value");
    if (c.parameter < 0) return;
    ParameterType type = asset_->parameters[c.parameter].type;
    const std::string& pname = asset_->parameters[c.parameter].name;
    std::string mp = key_path(path, "mode");
    // Bools and triggers are tested for being set, while floats and ints are compared with a
    // number; the rest of the method splits along this line.
    bool flag = type == ParameterType::boolean || type == ParameterType::trigger;
    if (!mode) {
        // An omitted mode has an obvious meaning only for flags. For a numeric parameter the inner
        // test avoids a second error when the key was there but was not a usable string.
        if (!flag) {
            if (!member(j, "mode"))
                error(mp, "missing (" + quote(pname) + " is a " + parameter_type_name(type) + " parameter)");
            return;
        }
        c.mode = ConditionMode::is_true;
    } else if (*mode == "true" || *mode == "false") {
        c.mode = *mode == "true" ? ConditionMode::is_true : ConditionMode::is_false;
        // A trigger can be tested only for being set, so "false" is refused for it as well as for
        // numeric parameters.
        if (!flag || (type == ParameterType::trigger && c.mode == ConditionMode::is_false)) {
            error(mp, quote(*mode) + " does not apply to " + quote(pname) + ", a " +
                          parameter_type_name(type) + " parameter");
            return;
        }
    } else if (*mode == "greater" || *mode == "less" || *mode == "equals" || *mode == "not_equals") {
        bool ordering = *mode == "greater" || *mode == "less";
        c.mode = *mode == "greater"  ? ConditionMode::greater
                 : *mode == "less"   ? ConditionMode::less
                 : *mode == "equals" ? ConditionMode::equals
                                     : ConditionMode::not_equals;
        // Ints take all four comparisons and floats only "greater" and "less", so exact equality
        // is never asked of a float.
        bool fits = type == ParameterType::integer || (ordering && type == ParameterType::floating);
        if (!fits) {
            error(mp, quote(*mode) + " does not apply to " + quote(pname) + ", a " +
                          parameter_type_name(type) + " parameter");
            return;
        }
        if (!value) {
            // A value of the wrong type was reported by number_at, so only a missing key is
            // reported here.
            if (!member(j, "value"))
                error(key_path(path, "value"), "missing (a number is required for " + quote(*mode) + ")");
            return;
        }
        c.value = *value;
    } else {
        error(mp,
              "unknown mode " + quote(*mode) + "; expected true, false, greater, less, equals or not_equals");
        return;
    }
    out.push_back(c);
}

}  // namespace

// Exact, case-sensitive search in list order, giving -1 when nothing matches. Conditions, blends
// and speed parameters store the index, so reordering or removing entries after loading would make
// them point at the wrong parameter.
int ControllerAsset::find_parameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

// Works like find_parameter; its results are kept in default_state and in both ends of each
// transition, so the order of the states has to stay fixed after loading.
int ControllerAsset::find_state(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

std::string AssetError::text() const {
    // An empty path marks a problem with the file as a whole, such as text that is not JSON.
    // Otherwise a line reads like: Door.json: states[1].clip: no clip named "x".
    if (path.empty()) return file + ": " + message;
    return file + ": " + path + ": " + message;
}

// Either the result has an asset and no errors, or it has errors and a null asset. `file` is used
// to label errors and to check the asset's name; nothing is opened here.
ControllerLoad parse_controller(std::string_view json_text, std::string_view file, const ClipLibrary& clips) {
    ControllerLoad result;
    json doc;
    std::string why;
    if (!parse_json(json_text, doc, why)) {
        result.errors.push_back({std::string(file), "", why});
        return result;
    }
    try {
        // The Reader writes straight into result.errors, so problems found before an exception are
        // kept and the exception's own text is added after them.
        Reader reader(file, clips, result.errors);
        auto asset = reader.read(doc);
        if (result.errors.empty() && asset) result.asset = std::move(asset);
    } catch (const std::exception& e) {
        result.errors.push_back({std::string(file), "", std::string("could not be read: ") + e.what()});
    }
    return result;
}

// Failing to get the text is reported the same way as a content error, with an empty path, so
// callers have a single error list to deal with.
ControllerLoad load_controller_file(const std::string& path, const ClipLibrary& clips) {
    ControllerLoad result;
    std::string why;
    std::optional<std::string> text = read_regular_file(path, kMaxFileBytes, &why);
    if (!text) {
        result.errors.push_back({path, "", why});
        return result;
    }
    return parse_controller(*text, path, clips);
}

std::string controller_folder() {
    // The same content folder the scene files come from, wherever the game was started.
    return (ContentLibrary::default_root() / "animation").string();
}

namespace {
// The map is a function-local static, created on first use, so a call made during another file's
// static initialisation still finds it ready. std::less<> allows lookup by string_view without
// building a string. A null entry stands for a file that was found but had errors.
std::map<std::string, std::shared_ptr<const ControllerAsset>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<const ControllerAsset>, std::less<>> c;
    return c;
}

// Accepts letters, digits, '_', '-' and '.', but no leading dot. Path separators are thereby
// excluded, so "NPC_ZombieController" passes while "../x" and "a/b" do not, and the path built
// from a name stays directly inside the controller folder.
bool plain_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.'))
            return false;
    return true;
}
}  // namespace

// Repeated loads of a name return the same object, which AnimatorComponent::set_controller relies
// on: it compares pointers and does nothing when the controller is already installed. Null covers
// a bad name, a missing file and a file with errors; only the last is remembered.
std::shared_ptr<const ControllerAsset> load_controller(std::string_view name) {
    auto& c = cache();
    if (auto it = c.find(name); it != c.end()) return it->second;
    if (!plain_name(name)) {
        log_warning("load_controller: " + quote(name) + " is not a plain asset name");
        return nullptr;
    }
    std::string path = controller_folder() + "/" + std::string(name) + ".json";
    // Passing an error_code selects the overload that does not throw, so a path that cannot be
    // examined counts as missing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;  // not cached: it may appear later
    ControllerLoad load = load_controller_file(path);
    for (const AssetError& e : load.errors) log_error(e.text());
    c.emplace(std::string(name), load.asset);  // a broken file stays broken until cleared: log once
    return load.asset;
}

// Drops the remembered failures too, so a corrected file is read on the next request. Assets in
// use live on through their shared pointers, but loading the same name again gives a new object,
// which set_controller treats as a different controller.
void clear_controller_cache() {
    cache().clear();
}

}  // namespace engine
