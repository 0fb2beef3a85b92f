// Design notes
// - A file is parsed once and cached. Building walks the JSON into deferred objects (no
//   lifecycle), queues every object path, and resolves the queue when the whole file exists:
//   paths name objects of the same file, so a reference can point forwards.
// - Any error discards everything the file built, so a broken file never leaves half a
//   hierarchy in the world. Errors carry a JSON pointer so the author finds the spot.
// - Nested templates ("template": "Zombie01" inside a scene object) are built by the same
//   code; a template that includes itself is an error, not a stack overflow.
#include "engine/content/content.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/file.h"

namespace engine {

using nlohmann::json;

// An empty path means the whole document and prints as "/", so a file that fails to parse reads
// "scenes/Demo.json:/: malformed JSON ...".
std::string ContentError::to_string() const {
    return file + ":" + (path.empty() ? "/" : path) + ": " + message;
}

// The target is fetched through its Ref on each call and tested, because the object can be
// destroyed between the load that bound it and the moment the control fires.
void ControlBinding::invoke() const {
    Object* o = target.get();
    if (!o) {
        log_warning("ControlBinding::invoke: the target of '" + operation + "' is gone");
        return;
    }
    o->send_message(operation, arg, SendOptions::require_receiver);
}

void LoadContext::defer_object(std::string object_path, std::string json_path,
                               std::function<void(Object*)> apply) {
    // Entries go at the back, and build_document runs them in that order. `apply` usually captures
    // a reference to the field it fills, so that field must stay at the same address until the
    // queue has run.
    deferred.push_back({std::move(object_path), std::move(json_path), std::move(apply)});
}

void LoadContext::check_asset(const char* kind, const std::string& name, const std::string& json_path) {
    if (!catalog) return;
    // A kind is catalogued as soon as its entry exists, even if its set is empty. "template" and
    // "scene" get theirs when the library is indexed, so references to those are checked in every
    // library load.
    auto it = catalog->find(kind);
    if (it == catalog->end()) return;  // this kind is not catalogued (yet): accept any name
    if (!it->second.count(name)) error(json_path, std::string("unknown ") + kind + " '" + name + "'");
}

FieldRegistry& FieldRegistry::get() {
    // Built on first use, so types can register themselves during static initialisation of other
    // source files, whatever order those run in.
    static FieldRegistry registry;
    return registry;
}

const FieldInfo* FieldRegistry::find(const std::string& type_name, const std::string& field) const {
    auto it = tables_.find(type_name);
    if (it == tables_.end()) return nullptr;
    // Takes the first entry of that name, so when a table holds a name twice the earlier one wins.
    // The pointer leads into the table's vector: adding fields to the same type can invalidate it,
    // so use it at once and don't keep it.
    for (auto& f : it->second)
        if (f.name == field) return &f;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading JSON from outside

namespace {

// "line 3, column 5" for a byte offset, which is hard to find in an editor.
std::string line_and_column(std::string_view text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

// `out` is assigned only after a complete parse, so it keeps its old value on failure. The
// specific handlers must stand before json::exception, their base class, or it would take their
// errors first; bad_alloc is outside that family and needs its own.
bool parse_json(std::string_view text, json& out, std::string& error) {
    // The library's texts start "[json.exception.parse_error.101] "; the rest says it all.
    const auto plain = [](const json::exception& e) {
        std::string what = e.what();
        const std::size_t cut = what.find("] ");
        return cut == std::string::npos ? what : what.substr(cut + 2);
    };
    try {
        out = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::parse_error& e) {
        error = "malformed JSON at " + line_and_column(text, e.byte) + ": " + plain(e);
    } catch (const json::out_of_range& e) {
        error = "malformed JSON: number out of range: " + plain(e);
    } catch (const json::exception& e) {
        error = "malformed JSON: " + plain(e);
    } catch (const std::bad_alloc&) {
        error = "JSON too large to read";
    }
    return false;
}

bool load_json_file(const std::string& path, json& out, std::string& error) {
    std::optional<std::string> text = read_regular_file(path, max_json_file_bytes, &error);
    if (!text) return false;
    return parse_json(*text, out, error);
}

// The library stores a number as unsigned, signed or floating, and each form gets its own range
// test before the cast. `out` has meaning only when this returns true, since the unsigned branch
// can write it and still refuse the value.
bool json_integer(const json& j, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    if (j.is_number_unsigned()) {
        const std::uint64_t u = j.get<std::uint64_t>();
        // A negative `hi` has to be ruled out first: cast to unsigned it would become a huge limit
        // and let every value through.
        if (hi < 0 || u > static_cast<std::uint64_t>(hi)) return false;
        out = static_cast<std::int64_t>(u);
        return out >= lo;
    }
    if (j.is_number_integer()) {
        const std::int64_t v = j.get<std::int64_t>();
        if (v < lo || v > hi) return false;
        out = v;
        return true;
    }
    if (j.is_number_float()) {
        // Compare as doubles first: converting an out-of-range double is undefined.
        const double d = j.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) return false;
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return false;
        // INT64_MAX has no exact double and rounds up to 2^63, so with that `hi` the value 2^63
        // passes the comparison above. This line stops it before the cast, where it would not fit.
        if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
        out = static_cast<std::int64_t>(d);
        // Compares again as integers, because `lo` and `hi` may have been rounded when they were
        // turned into doubles.
        return out >= lo && out <= hi;
    }
    return false;
}

// Integers are converted to double before the range test, so those beyond 2^53 may be rounded.
// `out` is written only on success.
bool json_number(const json& j, double lo, double hi, double& out) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) return false;
    out = d;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Codecs

namespace detail {

std::string json_type_name(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

// Used where the size of a number may be the problem: for an int field, 3000000000 is reported as
// itself, while a string is reported just as "a string".
std::string json_value_text(const json& j) {
    return j.is_number() ? j.dump() : json_type_name(j);
}

// This and the small helpers after it exist for the codec templates in the header, which sees only
// the forward declaration of json and so can't call its members there.
bool is_string(const json& j) {
    return j.is_string();
}
bool is_null(const json& j) {
    return j.is_null();
}
bool is_array(const json& j) {
    return j.is_array();
}
std::size_t array_size(const json& j) {
    return j.size();
}
const json& array_at(const json& j, std::size_t i) {
    // A const json array does not check the index, so the caller must keep `i` below array_size().
    return j[i];
}

bool read_int(const json& j, int& out) {
    std::int64_t v;
    // The limits are those of a 32-bit int, so the cast below cannot lose anything. 5.0 is
    // accepted as 5, while 5.5 and 2147483648 are refused.
    if (!json_integer(j, INT32_MIN, INT32_MAX, v)) return false;
    out = static_cast<int>(v);
    return true;
}

bool read_float(const json& j, float& out) {
    double d;
    // The range is tested as double, because narrowing a value beyond the float range is
    // undefined. Ordinary values are still rounded to the nearest float.
    if (!json_number(j, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), d))
        return false;
    out = static_cast<float>(d);
    return true;
}

bool read_bool(const json& j, bool& out) {
    if (!j.is_boolean()) return false;
    out = j.get<bool>();
    return true;
}

bool read_string(const json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}

// The length must match `n` exactly. Elements are written as they are read, so when a later one
// fails the earlier ones have already changed `out`.
bool read_floats(const json& j, float* out, int n) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
    for (int i = 0; i < n; ++i)
        if (!read_float(j[static_cast<std::size_t>(i)], out[i])) return false;
    return true;
}

bool read_color(const json& j, glm::vec4& out) {
    // Three numbers are an opaque colour. Numbers in an array are taken as they stand, while the
    // hex form below is divided by 255.
    if (j.is_array() && j.size() == 3 && read_floats(j, &out[0], 3)) {
        out.a = 1;
        return true;
    }
    if (read_floats(j, &out[0], 4)) return true;
    if (!j.is_string()) return false;
    std::string s = j.get<std::string>();
    if (s.empty() || s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
    // Alpha starts at 255 for the short form. "#ff8000" has 7 characters, so the loop runs for i =
    // 0, 1, 2 and gives 255, 128, 0, 255, or about (1, 0.502, 0, 1). With 9 characters a fourth
    // round replaces the alpha.
    unsigned v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        std::string byte = s.substr(1 + i * 2, 2);
        // std::stoul would accept a sign or a leading space, as in "+f", and throws when it finds
        // no digits. Testing both characters first rules out all of these.
        if (byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        v[i] = static_cast<unsigned>(std::stoul(byte, nullptr, 16));
    }
    out = glm::vec4(v[0], v[1], v[2], v[3]) / 255.0f;
    return true;
}

bool read_message_arg(const json& j, MessageArg& out) {
    if (j.is_null()) {
        out = std::monostate{};
    } else if (j.is_boolean()) {
        out = j.get<bool>();
    } else if (j.is_number_integer() || j.is_number_unsigned()) {
        int v;
        if (!read_int(j, v)) return false;
        out = v;
    } else if (j.is_number_float()) {
        float f;
        if (!read_float(j, f)) return false;
        out = f;
    } else if (j.is_string()) {
        out = j.get<std::string>();
    } else {
        return false;
    }
    return true;
}

// Reads what the JSON alone can tell and leaves the target for the queue. An unknown key or bad
// argument is noted and reading goes on, so the author sees more than one problem per load; a
// missing target or operation ends it, as there is nothing to bind.
bool read_binding(const json& j, ControlBinding& out, LoadContext& ctx, const std::string& path) {
    if (!j.is_object()) {
        ctx.error(path, "expected {\"target\": path, \"operation\": name}, got " + json_type_name(j));
        return false;
    }
    bool ok = true;
    for (auto& [key, value] : j.items())
        if (key != "target" && key != "operation" && key != "arg") {
            ctx.error(path + "/" + key, "unknown key '" + key + "' in a control binding");
            ok = false;
        }
    if (!j.contains("target") || !j["target"].is_string()) {
        ctx.error(path + "/target", "a control binding needs a target object path");
        return false;
    }
    if (!j.contains("operation") || !j["operation"].is_string()) {
        ctx.error(path + "/operation", "a control binding needs an operation name");
        return false;
    }
    out.operation = j["operation"].get<std::string>();
    if (j.contains("arg") && !read_message_arg(j["arg"], out.arg)) {
        ctx.error(path + "/arg", "expected a number, string or boolean");
        ok = false;
    }
    std::string target = j["target"].get<std::string>();
    std::string op = out.operation;
    // `out` and `ctx` are captured by reference, so both must outlive the queue and `out` must not
    // move; the vector codec sizes its array before reading elements for this reason. The strings
    // are captured by value because the locals are gone by then.
    ctx.defer_object(target, path + "/target", [&out, &ctx, target, op, path](Object* o) {
        out.target = Ref<Object>(o);
        // One component that registers the operation is enough. Looking it up at load time turns a
        // misspelt operation into an error with a path, long before anybody uses the control.
        for (auto& c : o->components())
            if (const TypeInfo* info = c->type_info(); info && info->messages.count(op)) return;
        ctx.error(path + "/operation", "object '" + target + "' has no operation '" + op + "'");
    });
    return ok;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// The library

namespace {

// Limits the recursion of build_object inside one document. Top-level objects have depth 0, so
// depth 64 still builds and 65 is refused. An included template starts again at 0, which is why
// template nesting has a limit of its own.
constexpr int kMaxDepth = 64;
// Runaway content is refused with an error instead of filling memory: a file (with the
// templates it includes) builds at most this many objects, and templates nest this deep.
constexpr std::size_t kMaxObjectsPerLoad = 100000;
constexpr std::size_t kMaxTemplateNesting = 16;

// Escapes a key for use in a JSON pointer, where "/" separates steps and "~" starts an escape:
// "a/b~c" becomes "a~1b~0c". Working character by character keeps the "~" of an inserted "~1" from
// being escaped again.
std::string pointer_escape(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

}  // namespace

// State behind the library: the name index, the parsed documents, the known asset names and the
// bookkeeping of the load in progress. template_stack and objects_this_load are shared by all
// nested builds of a load, whereas each document gets a LoadContext of its own.
struct ContentLibrary::Impl {
    std::filesystem::path root;
    // std::less<> allows lookups by string_view without building a std::string first.
    std::map<std::string, std::string, std::less<>> scenes;     // name -> relative path
    std::map<std::string, std::string, std::less<>> templates;  // name -> relative path
    // Entries are not dropped or refreshed, so a file edited on disk after its first successful
    // read keeps its old content for the life of this library.
    std::map<std::string, std::shared_ptr<json>> parsed;        // relative path -> document
    std::map<std::string, std::set<std::string>> catalog;
    std::vector<std::function<std::vector<ContentError>()>> checkers;
    // Names of the templates being built right now, outermost first; build_template uses it to
    // catch cycles and limit nesting. Each push needs its matching pop.
    std::vector<std::string> template_stack;
    std::size_t objects_this_load = 0;  // reset by each outermost load
    ContentLibrary* self = nullptr;

    // Maps file stems to relative paths, so scenes/Demo.json is found as "Demo". Only files
    // directly in the two folders count, not those in subfolders, and files added later stay
    // unknown by name. The catalog entries are created even when a folder is missing.
    void index() {
        auto scan = [&](const char* sub, auto& into) {
            std::error_code ec;
            std::filesystem::path dir = root / sub;
            if (!std::filesystem::is_directory(dir, ec)) return;
            for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
                if (entry.path().extension() != ".json") continue;
                into[entry.path().stem().string()] =
                    std::string(sub) + "/" + entry.path().filename().string();
            }
        };
        scan("scenes", scenes);
        scan("templates", templates);
        auto& t = catalog["template"];
        for (auto& [name, file] : templates) t.insert(name);
        auto& s = catalog["scene"];
        for (auto& [name, file] : scenes) s.insert(name);
    }

    // Parses (once) the file at `rel`; errors go to `errors`.
    std::shared_ptr<json> document(const std::string& rel, std::vector<ContentError>& errors) {
        auto it = parsed.find(rel);
        // Only successful parses are cached, so a file that failed is read again, and reported
        // again, at the next request.
        if (it != parsed.end()) return it->second;
        auto doc = std::make_shared<json>();
        std::string why;
        if (!load_json_file((root / rel).string(), *doc, why)) {
            errors.push_back({rel, "", why});
            return nullptr;
        }
        parsed[rel] = doc;
        return doc;
    }

    // Parses text without touching the cache: `label` only names the text in errors and need not
    // be a file.
    static std::shared_ptr<json> parse(const std::string& text, const std::string& label,
                                       std::vector<ContentError>& errors) {
        auto doc = std::make_shared<json>();
        std::string why;
        if (!parse_json(text, *doc, why)) {
            errors.push_back({label, "", why});
            return nullptr;
        }
        return doc;
    }

    // Creates the object first, then applies its settings, components and children in that order,
    // recursing for the children. Most problems are only recorded in `ctx` and the walk continues,
    // so one load reports many of them; build_document discards the result afterwards. Null means
    // that this entry produced no object.
    Object* build_object(World& w, const json& j, Object* parent, LoadContext& ctx, const std::string& path,
                         int depth, std::vector<ContentError>& errors) {
        if (depth > kMaxDepth) {
            ctx.error(path, "objects nested deeper than " + std::to_string(kMaxDepth));
            return nullptr;
        }
        if (!j.is_object()) {
            ctx.error(path, "expected an object, got " + detail::json_type_name(j));
            return nullptr;
        }
        // An entry that includes a template is counted here and the template's root is counted
        // again in its own call. The error is written only at the first object over the limit, at
        // 100001; later ones return silently, since that one error already fails the load.
        if (++objects_this_load > kMaxObjectsPerLoad) {
            if (objects_this_load == kMaxObjectsPerLoad + 1)
                ctx.error(path, "more than " + std::to_string(kMaxObjectsPerLoad) +
                                    " objects in one load (with the templates it includes)");
            return nullptr;
        }
        static const std::set<std::string> keys = {"name",  "tag",        "active",   "position", "rotation",
                                                   "scale", "components", "children", "template"};
        // A misspelt key such as "postion" is an error and not silently ignored.
        for (auto& [key, value] : j.items())
            if (!keys.count(key)) ctx.error(path + "/" + pointer_escape(key), "unknown key '" + key + "'");

        Object* o = nullptr;
        std::string name;
        if (j.contains("name") && !detail::read_string(j["name"], name))
            ctx.error(path + "/name", "expected a string, got " + detail::json_type_name(j["name"]));
        if (j.contains("template")) {
            std::string t;
            if (!detail::read_string(j["template"], t)) {
                ctx.error(path + "/template", "expected a template name");
                return nullptr;
            }
            // The template comes back complete, with its own references resolved. The keys handled
            // below then apply on top of its root: settings replace the template's, while
            // components and children are added to those it has.
            o = build_template(w, t, parent, errors, &ctx, path + "/template");
            if (!o) return nullptr;
            // Renaming has to wait until the template is built, because paths inside it may use
            // the root's original name. Paths in the including file are resolved later and must
            // use the new name.
            if (!name.empty()) o->set_name(name);
        } else {
            if (!j.contains("name")) ctx.error(path, "an object needs a name");
            o = &w.create_object_deferred(name, parent);
        }

        if (j.contains("tag")) {
            std::string tag;
            if (detail::read_string(j["tag"], tag))
                o->set_tag(tag);
            else
                ctx.error(path + "/tag", "expected a string");
        }
        if (j.contains("position")) {
            glm::vec3 p;
            if (FieldCodec<glm::vec3>::read(j["position"], p, ctx, path + "/position"))
                o->set_local_position(p);
        }
        if (j.contains("rotation")) {
            glm::vec3 e;
            glm::vec4 q;
            if (detail::read_floats(j["rotation"], &e[0], 3))
                o->set_local_euler_angles(e);
            else if (detail::read_floats(j["rotation"], &q[0], 4))
                o->set_local_rotation(glm::quat(q.w, q.x, q.y, q.z));
            else
                ctx.error(path + "/rotation",
                          "expected euler degrees [x, y, z] or a quaternion [x, y, z, w]");
        }
        if (j.contains("scale")) {
            float s;
            glm::vec3 v;
            // A single number scales all axes, so 2 means (2, 2, 2). read_float reports nothing on
            // failure, which leaves the codec in the next branch to try an array and write the one
            // error.
            if (detail::read_float(j["scale"], s))
                o->set_local_scale(glm::vec3(s));
            else if (FieldCodec<glm::vec3>::read(j["scale"], v, ctx, path + "/scale"))
                o->set_local_scale(v);
        }
        if (j.contains("active")) {
            bool a;
            if (detail::read_bool(j["active"], a))
                o->set_active(a);
            else
                ctx.error(path + "/active", "expected true or false");
        }
        if (j.contains("components")) {
            const json& list = j["components"];
            if (!list.is_array()) {
                ctx.error(path + "/components", "expected an array");
            } else {
                for (std::size_t i = 0; i < list.size(); ++i)
                    build_component(*o, list[i], ctx, path + "/components/" + std::to_string(i));
            }
        }
        if (j.contains("children")) {
            const json& list = j["children"];
            if (!list.is_array()) {
                ctx.error(path + "/children", "expected an array");
            } else {
                for (std::size_t i = 0; i < list.size(); ++i)
                    build_object(w, list[i], o, ctx, path + "/children/" + std::to_string(i), depth + 1,
                                 errors);
            }
        }
        return o;
    }

    // The type is settled first because it selects the field table; the other keys are then
    // matched against that table. A bad field is reported and skipped, and the remaining fields
    // are still read.
    void build_component(Object& o, const json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_object()) {
            ctx.error(path, "expected a component object, got " + detail::json_type_name(j));
            return;
        }
        if (!j.contains("type") || !j["type"].is_string()) {
            ctx.error(path, "a component needs a \"type\"");
            return;
        }
        std::string type = j["type"].get<std::string>();
        const TypeInfo* info = TypeRegistry::get().find(type);
        // A registered type has no factory when it is abstract or can't be default-constructed.
        // Such a type can serve as a base for inherit() but not be named in a file.
        if (!info || !info->create) {
            ctx.error(path + "/type", "unknown component type '" + type + "'");
            return;
        }
        Component* c = o.add_component(type);
        if (!c) return;
        // json keeps its keys sorted, so fields are set in alphabetical order and not as written
        // in the file. A reader must not count on another field having been set before it.
        for (auto& [key, value] : j.items()) {
            if (key == "type") continue;
            std::string fpath = path + "/" + pointer_escape(key);
            // Handled here for each component type, so a registered field called "enabled" would
            // never be reached.
            if (key == "enabled") {
                bool e;
                if (detail::read_bool(value, e))
                    c->set_enabled(e);
                else
                    ctx.error(fpath, "expected true or false");
                continue;
            }
            const FieldInfo* f = FieldRegistry::get().find(type, key);
            if (!f) {
                ctx.error(fpath, "unknown field '" + key + "' of " + type);
                continue;
            }
            // The result can be ignored: a reader that returns false has already put its error in
            // `ctx`, and that fails the load.
            f->read(*c, value, ctx, fpath);
        }
    }

    // Turns a path from the file into an object of that same file. In a scene the first step names
    // a top-level object; in a template the path starts at the root, with or without the root's
    // name.
    Object* resolve_path(const std::vector<Object*>& tops, bool is_template, const std::string& p) {
        if (tops.empty()) return nullptr;
        if (is_template) {
            Object* root = tops.front();
            if (p == "." || p.empty()) return root;
            // Children are tried before the root's own name. With root "Zombie" and child "Arm",
            // both "Arm" and "Zombie/Arm" find the arm, and a child that is also called "Zombie"
            // wins over the root for the path "Zombie".
            if (Object* o = root->find_child(p)) return o;
            std::size_t slash = p.find('/');
            if (p.substr(0, slash) == root->name())
                return slash == std::string::npos ? root : root->find_child(p.substr(slash + 1));
            return nullptr;
        }
        std::size_t slash = p.find('/');
        std::string first = p.substr(0, slash);
        // Top-level objects may share a name. The path "Enemy" gives the first of them, but
        // "Enemy/Gun" goes on to the next "Enemy" when the first has no such child.
        for (Object* r : tops)
            if (r->name() == first) {
                if (slash == std::string::npos) return r;
                if (Object* o = r->find_child(p.substr(slash + 1))) return o;
            }
        return nullptr;
    }

    // Builds a whole document; on error discards it and returns nothing.
    std::vector<Object*> build_document(World& w, const json& doc, const std::string& label, bool is_template,
                                        std::vector<ContentError>& errors, Object* parent) {
        // A context per document keeps paths local: a nested template resolves its queue against
        // its own root before the including file continues, and neither can name objects of the
        // other through it.
        LoadContext ctx;
        ctx.file = label;
        ctx.catalog = &catalog;
        std::vector<Object*> tops;
        // A template file is itself one object and is built under `parent`. A scene file wraps a
        // list, and its objects are created without a parent.
        if (is_template) {
            if (Object* o = build_object(w, doc, parent, ctx, "", 0, errors)) tops.push_back(o);
        } else if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
            ctx.error("", "a scene file is {\"objects\": [...]}");
        } else {
            for (auto& [key, value] : doc.items())
                if (key != "objects") ctx.error("/" + pointer_escape(key), "unknown key '" + key + "'");
            const json& list = doc["objects"];
            for (std::size_t i = 0; i < list.size(); ++i)
                if (Object* o =
                        build_object(w, list[i], nullptr, ctx, "/objects/" + std::to_string(i), 0, errors))
                    tops.push_back(o);
        }
        // Resolution may queue more (a component ref checks its component): loop by index.
        for (std::size_t i = 0; i < ctx.deferred.size(); ++i) {
            // Copied on purpose: if `apply` queues another entry the vector may reallocate, which
            // would destroy the function while it runs.
            auto d = ctx.deferred[i];
            Object* target = resolve_path(tops, is_template, d.object_path);
            if (!target) {
                ctx.error(d.json_path, "no object at path '" + d.object_path + "'");
                continue;
            }
            d.apply(target);
        }
        errors.insert(errors.end(), ctx.errors.begin(), ctx.errors.end());
        // Tests the errors of this document and not `errors`, which may already hold problems from
        // elsewhere in the same load. A failed nested template counts too, because build_template
        // reports it to this context.
        if (!ctx.errors.empty()) {
            for (Object* o : tops) w.discard_construction(*o);
            tops.clear();
        }
        return tops;
    }

    // Serves both a direct request, with `outer` null, and a "template" key inside another file,
    // with `outer` being that file's context. In the second case problems are also noted at the
    // place of inclusion, so that the including document fails as well.
    Object* build_template(World& w, std::string_view name, Object* parent, std::vector<ContentError>& errors,
                           LoadContext* outer, const std::string& outer_path) {
        auto it = templates.find(name);
        if (it == templates.end()) {
            if (outer)
                outer->error(outer_path, "unknown template '" + std::string(name) + "'");
            else
                errors.push_back({"templates/" + std::string(name) + ".json", "", "no such template"});
            return nullptr;
        }
        // Catches indirect cycles too: while A builds B and B asks for A, the stack is [A, B] and
        // A is refused. Using the same template twice side by side is fine, as its name is popped
        // after each build.
        if (std::find(template_stack.begin(), template_stack.end(), name) != template_stack.end()) {
            if (outer) outer->error(outer_path, "template '" + std::string(name) + "' includes itself");
            return nullptr;
        }
        if (template_stack.size() >= kMaxTemplateNesting) {
            if (outer)
                outer->error(outer_path,
                             "templates nested deeper than " + std::to_string(kMaxTemplateNesting));
            return nullptr;
        }
        // Collected separately so that the test below sees only the problems of this template and
        // what it includes.
        std::vector<ContentError> own;
        auto doc = document(it->second, own);
        std::vector<Object*> tops;
        if (doc) {
            template_stack.emplace_back(name);
            tops = build_document(w, *doc, it->second, true, own, parent);
            template_stack.pop_back();
        }
        errors.insert(errors.end(), own.begin(), own.end());
        if (!own.empty() && outer)
            outer->error(outer_path, "template '" + std::string(name) + "' has errors");
        return tops.empty() ? nullptr : tops.front();
    }
};

ContentLibrary::ContentLibrary(std::filesystem::path root) : impl_(std::make_unique<Impl>()), root_(root) {
    // The initialiser list has already copied the parameter into root_, so it can be moved from
    // here.
    impl_->root = std::move(root);
    impl_->self = this;
    impl_->index();
}

// Defined here and not in the header because unique_ptr needs the complete Impl to destroy it.
ContentLibrary::~ContentLibrary() = default;

std::filesystem::path ContentLibrary::default_root() {
    // A value that is set and not empty is taken as it stands, without testing that the folder
    // exists.
    if (const char* env = std::getenv("DEADEYE_CONTENT"); env && *env) return env;
    std::error_code ec;
    // This link to the running executable exists on Linux. Where it can't be read, both searches
    // below are skipped and the relative "content" is returned, which depends on the working
    // directory. For /src/build/bin/app the first search tries /src/build/bin, /src/build and then
    // /src.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Build tree: the executable sits somewhere below the source folder's content/.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
            if (std::filesystem::is_directory(dir / "content" / "scenes", ec)) return dir / "content";
        // Installed: <prefix>/bin/deadeye beside <prefix>/share/deadeye/content.
        const auto installed = (exe.parent_path() / DEADEYE_CONTENT_FROM_BINDIR).lexically_normal();
        if (std::filesystem::is_directory(installed / "scenes", ec)) return installed;
    }
    return "content";
}

Object* ContentLibrary::build_template(World& world, std::string_view name, Object* parent) {
    std::vector<ContentError> errors;
    // The object limit applies per outermost request, so the count restarts here and not in the
    // nested Impl::build_template.
    impl_->objects_this_load = 0;
    Object* o = impl_->build_template(world, name, parent, errors, nullptr, "");
    for (auto& e : errors) log_error(e.to_string());
    if (!o) log_error("instantiate: template '" + std::string(name) + "' could not be built");
    return o;
}

bool ContentLibrary::build_scene(World& world, std::string_view name, std::vector<Object*>& roots) {
    auto it = impl_->scenes.find(name);
    // An unknown name returns false without a log entry, unlike a scene that fails to build, whose
    // errors are all logged.
    if (it == impl_->scenes.end()) return false;
    std::vector<ContentError> errors;
    impl_->objects_this_load = 0;
    auto doc = impl_->document(it->second, errors);
    // Replaces whatever `roots` held, with an empty list if the build fails. If the file can't be
    // parsed, `roots` is left as it was.
    if (doc) roots = impl_->build_document(world, *doc, it->second, false, errors, nullptr);
    for (auto& e : errors) log_error(e.to_string());
    return errors.empty();
}

bool ContentLibrary::has_template(std::string_view name) const {
    return impl_->templates.count(name) > 0;
}
bool ContentLibrary::has_scene(std::string_view name) const {
    return impl_->scenes.count(name) > 0;
}

std::vector<std::string> ContentLibrary::scene_names() const {
    std::vector<std::string> out;
    for (auto& [n, f] : impl_->scenes) out.push_back(n);
    return out;
}

std::vector<std::string> ContentLibrary::template_names() const {
    std::vector<std::string> out;
    for (auto& [n, f] : impl_->templates) out.push_back(n);
    return out;
}

void ContentLibrary::add_assets(const std::string& kind, const std::vector<std::string>& names) {
    // Creates the entry for a new kind, which switches checking on for it: after a call with no
    // names, every reference of that kind is an error. Register the assets before loading files
    // that refer to them.
    auto& set = impl_->catalog[kind];
    set.insert(names.begin(), names.end());
}

void ContentLibrary::add_checker(std::function<std::vector<ContentError>()> checker) {
    impl_->checkers.push_back(std::move(checker));
}

std::vector<ContentError> ContentLibrary::check_file(const std::string& rel) {
    std::vector<ContentError> errors;
    // True only when the path begins with "templates/", so the root-relative form with forward
    // slashes is required. Anything else is checked as a scene.
    bool is_template = rel.rfind("templates/", 0) == 0;
    auto doc = impl_->document(rel, errors);
    if (!doc) return errors;
    World scratch;
    scratch.set_content(this);
    std::string stem = std::filesystem::path(rel).stem().string();
    // build_document is called directly here, bypassing build_template, so the name must be pushed
    // by hand for a template that includes itself to be caught at the first inclusion.
    if (is_template) impl_->template_stack.push_back(stem);
    impl_->objects_this_load = 0;
    auto tops = impl_->build_document(scratch, *doc, rel, is_template, errors, nullptr);
    if (is_template) impl_->template_stack.pop_back();
    for (Object* o : tops) scratch.discard_construction(*o);
    return errors;
}

// Each file is checked by itself, so the errors of a broken template appear again for every scene
// or template that includes it.
std::vector<ContentError> ContentLibrary::check_all() {
    std::vector<ContentError> errors;
    for (auto& [n, f] : impl_->scenes) {
        auto e = check_file(f);
        errors.insert(errors.end(), e.begin(), e.end());
    }
    for (auto& [n, f] : impl_->templates) {
        auto e = check_file(f);
        errors.insert(errors.end(), e.begin(), e.end());
    }
    for (auto& checker : impl_->checkers) {
        auto e = checker();
        errors.insert(errors.end(), e.begin(), e.end());
    }
    return errors;
}

std::vector<Object*> ContentLibrary::build_from_text(World& world, const std::string& text,
                                                     const std::string& label, bool is_template,
                                                     std::vector<ContentError>& errors, Object* parent) {
    auto doc = Impl::parse(text, label, errors);
    if (!doc) return {};
    impl_->objects_this_load = 0;
    // `parent` matters only for a template, since scene objects are created at the top level.
    // Templates named in the text are still taken from the library's own files.
    return impl_->build_document(world, *doc, label, is_template, errors, parent);
}

}  // namespace engine
