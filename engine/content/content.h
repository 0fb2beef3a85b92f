// Content: scene and template files (JSON) read into scene objects, and the field tables that
// let a file configure a registered component type. Every problem is reported with its file
// and JSON path, and a failed load creates nothing. Built on nlohmann-json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace engine {

/// One problem in a content file: where it is and what is wrong.
struct ContentError {
    std::string file;  ///< path relative to the content folder, e.g. "scenes/Demo.json"
    std::string path;  ///< JSON pointer inside the file, e.g. "/objects/2/components/0/uiText"
    std::string message;
    /// "scenes/Demo.json:/objects/2: unknown component type 'Foo'"
    std::string to_string() const;
};

// ---------------------------------------------------------------------------------------------
// Reading JSON from outside: every reader of the engine (scenes, templates, input scripts,
// controllers, sound recipes) goes through these, so bad bytes get one kind of answer.

/// Largest JSON file a loader reads, in bytes (16 MiB).
inline constexpr std::size_t max_json_file_bytes = std::size_t{16} << 20;

/// Parses JSON text. False, with `error` set ("malformed JSON at line 3, column 5: ...",
/// "number out of range: ..."), on any failure of the parser; it never throws.
bool parse_json(std::string_view text, nlohmann::json& out, std::string& error);
/// Reads and parses a JSON file (regular files only, at most max_json_file_bytes). False with
/// `error` set to what is wrong (without the path) when it cannot.
bool load_json_file(const std::string& path, nlohmann::json& out, std::string& error);

/// An integer in [lo, hi], range-checked before any conversion: 2^64-1 is not -1, and 1e300
/// is refused rather than converted. Floats with no fraction count as integers.
bool json_integer(const nlohmann::json& j, std::int64_t lo, std::int64_t hi, std::int64_t& out);
/// A finite number in [lo, hi] (integers too).
bool json_number(const nlohmann::json& j, double lo, double hi, double& out);

// ---------------------------------------------------------------------------------------------
// Named references, resolved and checked when a file loads

/// A template by name; `world.instantiate(ref.name)`.
struct TemplateRef {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
};

/// A named asset of one kind (sound clip, sprite, animation controller, ...).
template <class Kind>
struct AssetRef {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const AssetRef&) const = default;
};
struct ClipKind {
    static constexpr const char* kind = "clip";
};
struct SpriteKind {
    static constexpr const char* kind = "sprite";
};
struct ControllerKind {
    static constexpr const char* kind = "controller";
};
struct SceneKind {
    static constexpr const char* kind = "scene";
};
using ClipRef = AssetRef<ClipKind>;
using SpriteRef = AssetRef<SpriteKind>;
using ControllerRef = AssetRef<ControllerKind>;
using SceneRef = AssetRef<SceneKind>;

/// A control's action in a scene file: an operation by name on an object, with one optional
/// argument. `{"target": "Canvas/UIEvents", "operation": "PlayButtonEvent", "arg": 3}`
struct ControlBinding {
    Ref<Object> target;
    std::string operation;
    MessageArg arg;
    /// Sends the operation to the target; logs when the target is gone.
    void invoke() const;
};

// ---------------------------------------------------------------------------------------------
// Field tables

/// State of one file load: the file, the errors so far, references waiting for the hierarchy.
class LoadContext {
public:
    std::string file;
    std::vector<ContentError> errors;

    void error(const std::string& json_path, std::string message) {
        errors.push_back({file, json_path, std::move(message)});
    }
    /// Queues a path to resolve once every object of the file exists.
    void defer_object(std::string object_path, std::string json_path, std::function<void(Object*)> apply);
    /// Checks an asset name against the known names of its kind (if that kind is catalogued).
    void check_asset(const char* kind, const std::string& name, const std::string& json_path);

    // Used by the loader.
    struct Deferred {
        std::string object_path;
        std::string json_path;
        std::function<void(Object*)> apply;
    };
    std::vector<Deferred> deferred;
    const std::map<std::string, std::set<std::string>>* catalog = nullptr;
};

/// Reads one JSON value into a field. Returns false (after ctx.error) when it cannot.
using FieldReader =
    std::function<bool(Component&, const nlohmann::json&, LoadContext&, const std::string& json_path)>;

struct FieldInfo {
    std::string name;
    std::string type;  ///< for messages and documentation: "int", "float", "object", ...
    FieldReader read;
};

/// A field entry from a hand-written reader (fields whose file form is not one codec).
inline FieldInfo make_field(std::string name, std::string type, FieldReader read) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = std::move(type);
    f.read = std::move(read);
    return f;
}

/// Field tables by component type name.
class FieldRegistry {
public:
    static FieldRegistry& get();
    std::vector<FieldInfo>& fields(const std::string& type_name) { return tables_[type_name]; }
    const FieldInfo* find(const std::string& type_name, const std::string& field) const;

private:
    std::map<std::string, std::vector<FieldInfo>> tables_;
};

/// Value codecs: one `read` per field type. Specialise for new field types.
template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
bool read_int(const nlohmann::json& j, int& out);
bool read_float(const nlohmann::json& j, float& out);
std::string json_type_name(const nlohmann::json& j);
/// json_type_name, but a number as written: "18446744073709551615" reads better than "an integer"
/// when the trouble is its size.
std::string json_value_text(const nlohmann::json& j);
bool is_string(const nlohmann::json& j);
bool is_null(const nlohmann::json& j);
bool is_array(const nlohmann::json& j);
std::size_t array_size(const nlohmann::json& j);
const nlohmann::json& array_at(const nlohmann::json& j, std::size_t i);
bool read_bool(const nlohmann::json& j, bool& out);
bool read_string(const nlohmann::json& j, std::string& out);
bool read_floats(const nlohmann::json& j, float* out, int n);
bool read_color(const nlohmann::json& j, glm::vec4& out);
bool read_message_arg(const nlohmann::json& j, MessageArg& out);
bool read_binding(const nlohmann::json& j, ControlBinding& out, LoadContext& ctx, const std::string& path);
}  // namespace detail

#define DEADEYE_SIMPLE_CODEC(Type, reader, type_text)                                                      \
    template <>                                                                                            \
    struct FieldCodec<Type> {                                                                              \
        static constexpr const char* name = type_text;                                                     \
        static bool read(const nlohmann::json& j, Type& out, LoadContext& ctx, const std::string& path) {  \
            if (detail::reader(j, out)) return true;                                                       \
            ctx.error(path, std::string("expected ") + type_text + ", got " + detail::json_value_text(j)); \
            return false;                                                                                  \
        }                                                                                                  \
    };
DEADEYE_SIMPLE_CODEC(int, read_int, "an integer")
DEADEYE_SIMPLE_CODEC(float, read_float, "a number")
DEADEYE_SIMPLE_CODEC(bool, read_bool, "true or false")
DEADEYE_SIMPLE_CODEC(std::string, read_string, "a string")
#undef DEADEYE_SIMPLE_CODEC

template <>
struct FieldCodec<double> {
    static constexpr const char* name = "a number";
    static bool read(const nlohmann::json& j, double& out, LoadContext& ctx, const std::string& p) {
        float f;
        if (!FieldCodec<float>::read(j, f, ctx, p)) return false;
        out = f;
        return true;
    }
};

template <int N>
struct VecCodec {
    template <class V>
    static bool read(const nlohmann::json& j, V& out, LoadContext& ctx, const std::string& path) {
        if (detail::read_floats(j, &out[0], N)) return true;
        ctx.error(path,
                  "expected an array of " + std::to_string(N) + " numbers, got " + detail::json_type_name(j));
        return false;
    }
};
template <>
struct FieldCodec<glm::vec2> : VecCodec<2> {
    static constexpr const char* name = "vec2";
};
template <>
struct FieldCodec<glm::vec3> : VecCodec<3> {
    static constexpr const char* name = "vec3";
};
/// vec4 also reads "#rrggbb" / "#rrggbbaa" colours.
template <>
struct FieldCodec<glm::vec4> {
    static constexpr const char* name = "vec4 or colour";
    static bool read(const nlohmann::json& j, glm::vec4& out, LoadContext& ctx, const std::string& path) {
        if (detail::read_color(j, out)) return true;
        ctx.error(path, "expected 4 numbers or \"#rrggbb[aa]\", got " + detail::json_type_name(j));
        return false;
    }
};

/// Enumerations are stored as 32-bit integers.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr const char* name = "an integer";
    static bool read(const nlohmann::json& j, E& out, LoadContext& ctx, const std::string& path) {
        int v;
        if (!FieldCodec<int>::read(j, v, ctx, path)) return false;
        out = static_cast<E>(v);
        return true;
    }
};

template <>
struct FieldCodec<TemplateRef> {
    static constexpr const char* name = "a template name";
    static bool read(const nlohmann::json& j, TemplateRef& out, LoadContext& ctx, const std::string& path) {
        if (!FieldCodec<std::string>::read(j, out.name, ctx, path)) return false;
        if (!out.name.empty()) ctx.check_asset("template", out.name, path);
        return true;
    }
};

template <class Kind>
struct FieldCodec<AssetRef<Kind>> {
    static constexpr const char* name = "an asset name";
    static bool read(const nlohmann::json& j, AssetRef<Kind>& out, LoadContext& ctx,
                     const std::string& path) {
        if (!FieldCodec<std::string>::read(j, out.name, ctx, path)) return false;
        if (!out.name.empty()) ctx.check_asset(Kind::kind, out.name, path);
        return true;
    }
};

/// An object by path from the file's top level; null in the file stays empty.
template <>
struct FieldCodec<Ref<Object>> {
    static constexpr const char* name = "an object path";
    static bool read(const nlohmann::json& j, Ref<Object>& out, LoadContext& ctx, const std::string& path) {
        std::string p;
        if (detail::is_null(j)) return true;
        if (!FieldCodec<std::string>::read(j, p, ctx, path)) return false;
        ctx.defer_object(p, path, [&out](Object* o) { out = Ref<Object>(o); });
        return true;
    }
};

/// A component by the path of its object; the object must carry one of that type.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static constexpr const char* name = "an object path";
    static bool read(const nlohmann::json& j, Ref<T>& out, LoadContext& ctx, const std::string& path) {
        std::string p;
        if (detail::is_null(j)) return true;
        if (!FieldCodec<std::string>::read(j, p, ctx, path)) return false;
        ctx.defer_object(p, path, [&out, &ctx, path, p](Object* o) {
            T* c = o->get_component<T>();
            if (!c) {
                const TypeInfo* info = TypeRegistry::get().find(std::type_index(typeid(T)));
                ctx.error(path, "object '" + p + "' has no " +
                                    (info ? info->name : std::string("component of the needed type")));
                return;
            }
            out = Ref<T>(c);
        });
        return true;
    }
};

template <>
struct FieldCodec<MessageArg> {
    static constexpr const char* name = "a message argument";
    static bool read(const nlohmann::json& j, MessageArg& out, LoadContext& ctx, const std::string& path) {
        if (detail::read_message_arg(j, out)) return true;
        ctx.error(path, "expected a number, string or boolean");
        return false;
    }
};

template <>
struct FieldCodec<ControlBinding> {
    static constexpr const char* name = "a control binding";
    static bool read(const nlohmann::json& j, ControlBinding& out, LoadContext& ctx,
                     const std::string& path) {
        return detail::read_binding(j, out, ctx, path);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static constexpr const char* name = "an array";
    static bool read(const nlohmann::json& j, std::vector<T>& out, LoadContext& ctx,
                     const std::string& path) {
        if (!detail::is_array(j)) {
            ctx.error(path, "expected an array, got " + detail::json_type_name(j));
            return false;
        }
        out.clear();
        out.resize(detail::array_size(j));  // deferred refs point into the final storage
        bool ok = true;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ok &= FieldCodec<T>::read(detail::array_at(j, i), out[i], ctx, path + "/" + std::to_string(i));
        }
        return ok;
    }
};

// ---------------------------------------------------------------------------------------------
// Type registration

/// Registers component type T under `name`: its factory, the fields a file may set, and the
/// operations callable by name (messages, delayed calls, control bindings).
///
///     TypeBuilder<Timer>("Timer")
///         .field("uiText", &Timer::uiText)
///         .message("BeginCount", &Timer::BeginCount);
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(std::string name) : name_(std::move(name)) {
        TypeInfo info;
        info.name = name_;
        info.cpp_type = typeid(T);
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.create = [] { return std::make_unique<T>(); };
        info_ = &TypeRegistry::get().add(std::move(info));
        FieldRegistry::get().fields(name_).clear();
    }

    /// Copies the fields and messages already registered for a base type.
    TypeBuilder& inherit(const std::string& base_name) {
        const TypeInfo* base = TypeRegistry::get().find(base_name);
        if (base)
            for (auto& [k, v] : base->messages) info_->messages.emplace(k, v);
        auto& mine = FieldRegistry::get().fields(name_);
        for (auto& f : FieldRegistry::get().fields(base_name)) mine.push_back(f);
        return *this;
    }

    template <class M, class Owner>
    TypeBuilder& field(std::string field_name, M Owner::*member) {
        static_assert(std::is_base_of_v<Owner, T>);
        FieldInfo f;
        f.name = std::move(field_name);
        f.type = FieldCodec<M>::name;
        f.read = [member](Component& c, const nlohmann::json& j, LoadContext& ctx, const std::string& path) {
            return FieldCodec<M>::read(j, static_cast<T&>(c).*member, ctx, path);
        };
        FieldRegistry::get().fields(name_).push_back(std::move(f));
        return *this;
    }

    /// A field whose value must also pass `valid`; a file value that does not is an error
    /// "must be <what>".  `.field("interval", &Spawner::interval, [](float v) { return v > 0; },
    /// "more than 0 s")`
    template <class M, class Owner, class Check>
    TypeBuilder& field(std::string field_name, M Owner::*member, Check valid, std::string what) {
        field(std::move(field_name), member);
        FieldInfo& f = FieldRegistry::get().fields(name_).back();
        f.read = [read = f.read, member, valid, what](Component& c, const nlohmann::json& j, LoadContext& ctx,
                                                      const std::string& path) {
            if (!read(c, j, ctx, path)) return false;
            if (valid(static_cast<T&>(c).*member)) return true;
            ctx.error(path, "must be " + what);
            return false;
        };
        return *this;
    }

    template <class Owner>
    TypeBuilder& message(std::string op, void (Owner::*fn)()) {
        info_->messages[std::move(op)] = [fn](Component& c, const MessageArg&) {
            (static_cast<T&>(c).*fn)();
        };
        return *this;
    }

    template <class Owner, class A>
    TypeBuilder& message(std::string op, void (Owner::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        std::string label = op;
        info_->messages[std::move(op)] = [fn, label](Component& c, const MessageArg& arg) {
            if (const Arg* v = std::get_if<Arg>(&arg)) {
                (static_cast<T&>(c).*fn)(*v);
            } else if constexpr (std::is_same_v<Arg, float>) {
                if (const int* i = std::get_if<int>(&arg)) return (static_cast<T&>(c).*fn)(float(*i));
                log_error("message '" + label + "': expected a number argument");
            } else if constexpr (std::is_default_constructible_v<Arg>) {
                if (std::holds_alternative<std::monostate>(arg)) return (static_cast<T&>(c).*fn)(Arg{});
                log_error("message '" + label + "': wrong argument type");
            }
        };
        return *this;
    }

private:
    std::string name_;
    TypeInfo* info_;
};

// ---------------------------------------------------------------------------------------------
// The content library

/// Scene and template files under one content folder (`content/scenes/<Name>.json`,
/// `content/templates/<Name>.json`), parsed once and built on demand.
class ContentLibrary final : public ContentSource {
public:
    /// Indexes the folder. Files are read lazily; a missing folder is an empty library.
    explicit ContentLibrary(std::filesystem::path root);
    ~ContentLibrary() override;

    /// The folder given by DEADEYE_CONTENT, else "content" beside the executable's parents (the
    /// build tree), else the installed "../share/deadeye/content" next to the executable, else
    /// "./content".
    static std::filesystem::path default_root();

    const std::filesystem::path& root() const { return root_; }

    Object* build_template(World& world, std::string_view name, Object* parent) override;
    bool build_scene(World& world, std::string_view name, std::vector<Object*>& roots) override;
    bool has_template(std::string_view name) const override;
    bool has_scene(std::string_view name) const override;
    std::vector<std::string> scene_names() const;
    std::vector<std::string> template_names() const;

    /// Makes names of an asset kind known, so references to other names are errors.
    void add_assets(const std::string& kind, const std::vector<std::string>& names);
    /// Adds a checker for other content kinds (sound recipes, controllers) to check_all().
    void add_checker(std::function<std::vector<ContentError>()> checker);

    /// Loads every scene and template into a scratch world (no lifecycle runs) and runs the
    /// other checkers. Returns every problem found.
    std::vector<ContentError> check_all();
    /// Checks one scene or template file given by its path relative to the root.
    std::vector<ContentError> check_file(const std::string& relative_path);

    /// Builds objects from JSON text (tests and tools). Errors are appended to `errors`;
    /// on any error nothing is left in the world. Lifecycle is not started.
    std::vector<Object*> build_from_text(World& world, const std::string& text, const std::string& file_label,
                                         bool is_template, std::vector<ContentError>& errors,
                                         Object* parent = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::filesystem::path root_;
};

}  // namespace engine
