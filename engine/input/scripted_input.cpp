/*
 * Turns a JSON array, or a chain of builder calls, into a list of input events sorted by time, and
 * hands them out as time passes. load_file reads the text and gives it to parse, which gathers
 * problems in a Problems list and returns a script only if that list stays empty. The builder
 * calls end in add, which keeps events_ in time order. Both feed_until overloads depend on that
 * order and share the cursor next_, so an event that has gone out is not sent again while the
 * cursor moves forward.
 */
#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/content/content.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/input/input.h"

// Design notes.
//
// A script is data written by hand, so the loader checks everything and reports every
// problem it finds (capped), each as "<file>: [index].field: what is wrong". Times must not
// go backwards: an out-of-order entry is far more often a typo than an intent. Events are fed
// through Input::push like device events, so a script exercises the same queue and per-frame
// rules as a real finger.

namespace engine {
namespace {

using nlohmann::json;

// Problems past this count are dropped without a note, but the list is then not empty, so parse
// still fails.
constexpr int max_reported_problems = 20;
// Times and positions far past any real script; also keeps the float conversions defined.
constexpr double max_time = 1e9;        // s
constexpr double max_coordinate = 1e6;  // pixels
// The shift is done in int and fits: 1 << 30 is 1073741824.
constexpr std::int64_t max_pointer_id = 1 << 30;

// Gathers messages for one script. With file "a.json", add("[2].t", "unknown field") stores
// "a.json: [2].t: unknown field". Code that pushes to lines directly must write the file prefix
// itself and bypasses the cap.
struct Problems {
    std::string file;
    std::vector<std::string> lines;
    void add(const std::string& where, const std::string& what) {
        if (static_cast<int>(lines.size()) < max_reported_problems)
            lines.push_back(file + ": " + where + ": " + what);
    }
};

std::string json_type(const json& j) {
    return j.type_name();
}

// A stream prints six significant digits by default, so 0.5 stays "0.5" while the limit 1e9 reads
// "1e+09". std::to_string would print 0.500000 instead.
std::string number_text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Joins the lines with newlines, logs them as one entry and copies them to error when the caller
// passed one. The result is always nullopt, so callers can return fail(...) directly.
std::optional<ScriptedInput> fail(const Problems& p, std::string* error) {
    std::string text;
    for (const std::string& line : p.lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    log_error("ScriptedInput: " + text);
    if (error) *error = text;
    return std::nullopt;
}

}  // namespace

// The path also serves as the label in messages, so read errors and parse errors start the same
// way. Both end in fail, and the caller sees one kind of failure.
std::optional<ScriptedInput> ScriptedInput::load_file(const std::string& path, std::string* error) {
    std::string why;
    std::optional<std::string> text = read_regular_file(path, max_json_file_bytes, &why);
    if (!text) {
        Problems p{path, {}};
        p.lines.push_back(path + ": " + why);
        return fail(p, error);
    }
    return parse(*text, path, error);
}

// Broken JSON or a root that is not an array ends the parse at once, since there are no entries to
// look at. Problems inside entries are collected instead, so one run can report several of them.
std::optional<ScriptedInput> ScriptedInput::parse(std::string_view json_text, std::string_view file_label,
                                                  std::string* error) {
    Problems p{std::string(file_label), {}};
    json root;
    std::string why;
    if (!parse_json(json_text, root, why)) {
        p.lines.push_back(p.file + ": not valid JSON: " + why);
        return fail(p, error);
    }
    if (!root.is_array()) {
        p.add("(root)", "expected an array of events, got " + json_type(root));
        return fail(p, error);
    }

    ScriptedInput script;
    // Moves forward only when an entry is accepted, so a rejected entry does not cause follow-up
    // errors. With times 1, 5 and 2, where the entry at 5 has a bad type, 2 is compared with 1 and
    // passes.
    double last_time = 0.0;
    for (std::size_t i = 0; i < root.size(); ++i) {
        const json& item = root[i];
        const std::string at = "[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            p.add(at, "expected an object, got " + json_type(item));
            continue;
        }
        // Most checks only clear this flag and carry on, so one entry can report several problems.
        // It must be cleared wherever a problem is added without a continue.
        bool ok = true;
        // A required number; reports and returns nothing when missing or not a number.
        auto number = [&](const char* field, double limit) -> std::optional<double> {
            auto it = item.find(field);
            if (it == item.end()) {
                p.add(at, std::string("missing \"") + field + "\"");
                return std::nullopt;
            }
            if (!it->is_number()) {
                p.add(at + "." + field, "expected a number, got " + json_type(*it));
                return std::nullopt;
            }
            double v;
            if (!json_number(*it, -limit, limit, v)) {
                p.add(at + "." + field, "must be between " + number_text(-limit) + " and " +
                                            number_text(limit) + ", got " + it->dump());
                return std::nullopt;
            }
            return v;
        };

        // Catches misspelled names for every event type. A known field that does not suit the
        // type, such as "key" on a move, passes here and is refused further down. "comment" is
        // accepted and not read again.
        for (auto it = item.begin(); it != item.end(); ++it) {
            static constexpr std::string_view known[] = {"t",  "type", "x",      "y",
                                                         "id", "key",  "object", "comment"};
            if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known)) {
                p.add(at + "." + it.key(), "unknown field");
                ok = false;
            }
        }

        // number accepts -1e9 to 1e9, so a negative time gets through it and needs its own test.
        // Equal times are fine: 2.0 after 2.0 is accepted, and the two keep their file order.
        std::optional<double> t = number("t", max_time);
        if (!t) {
            ok = false;
        } else if (*t < 0.0) {
            p.add(at + ".t", "must not be negative, got " + number_text(*t));
            ok = false;
        } else if (*t < last_time) {
            p.add(at + ".t",
                  number_text(*t) + " is earlier than the previous event's " + number_text(last_time));
            ok = false;
        }

        InputEvent event;
        // Which other fields are required or refused depends on the type, so a missing or unusable
        // type ends the checks for this entry.
        auto type_it = item.find("type");
        if (type_it == item.end()) {
            p.add(at, "missing \"type\"");
            continue;
        }
        if (!type_it->is_string()) {
            p.add(at + ".type", "expected a string, got " + json_type(*type_it));
            continue;
        }
        const std::string type = type_it->get<std::string>();
        // Stays true for a tap as well, so the branches below must test tap before pointer.
        bool pointer = true;
        bool tap = false;
        if (type == "tap") {
            tap = true;
        } else if (type == "down") {
            event.type = InputEventType::pointer_down;
        } else if (type == "move") {
            event.type = InputEventType::pointer_move;
        } else if (type == "up") {
            event.type = InputEventType::pointer_up;
        } else if (type == "key_down") {
            event.type = InputEventType::key_down;
            pointer = false;
        } else if (type == "key_up") {
            event.type = InputEventType::key_up;
            pointer = false;
        } else {
            p.add(at + ".type",
                  "expected \"down\", \"move\", \"up\", \"tap\", \"key_down\" or \"key_up\", got \"" + type +
                      "\"");
            continue;
        }

        std::string object;
        if (tap) {
            // An empty name is refused like a missing one, because an empty object is how both
            // feeding paths recognise a plain event.
            auto object_it = item.find("object");
            if (object_it == item.end()) {
                p.add(at, "missing \"object\" (the name of the control to tap)");
                ok = false;
            } else if (!object_it->is_string() || object_it->get<std::string>().empty()) {
                p.add(at + ".object", "expected a control's name, got " + json_type(*object_it));
                ok = false;
            } else {
                object = object_it->get<std::string>();
            }
            for (const char* field : {"x", "y", "key"}) {
                if (item.contains(field)) {
                    p.add(at + "." + field,
                          "a tap takes no " + std::string(field) + " (it finds its control)");
                    ok = false;
                }
            }
        } else if (item.contains("object")) {
            p.add(at + ".object", "only a tap names an object");
            ok = false;
        }

        if (tap) {
            auto id_it = item.find("id");
            if (id_it != item.end()) {
                std::int64_t id = 0;
                // The id is optional, and event.pointer_id keeps its default without it. The JSON
                // library treats 1.0 as a floating-point number, so it is refused here although
                // its value is whole.
                if (!id_it->is_number_integer()) {
                    p.add(at + ".id", "expected an integer, got " + json_type(*id_it));
                    ok = false;
                } else if (!json_integer(*id_it, 0, max_pointer_id, id)) {
                    p.add(at + ".id", "must be between 0 and " + std::to_string(max_pointer_id) + ", got " +
                                          id_it->dump());
                    ok = false;
                } else {
                    event.pointer_id = id;
                }
            }
        } else if (pointer) {
            // Both are read before either is tested, so an entry that lacks x and y reports both.
            std::optional<double> x = number("x", max_coordinate);
            std::optional<double> y = number("y", max_coordinate);
            if (x && y) {
                event.position = {static_cast<float>(*x), static_cast<float>(*y)};
            } else {
                ok = false;
            }
            auto id_it = item.find("id");
            if (id_it != item.end()) {
                std::int64_t id = 0;
                if (!id_it->is_number_integer()) {
                    p.add(at + ".id", "expected an integer, got " + json_type(*id_it));
                    ok = false;
                } else if (!json_integer(*id_it, 0, max_pointer_id, id)) {
                    p.add(at + ".id", "must be between 0 and " + std::to_string(max_pointer_id) + ", got " +
                                          id_it->dump());
                    ok = false;
                } else {
                    event.pointer_id = id;
                }
            }
            if (item.contains("key")) {
                p.add(at + ".key", "a pointer event takes no key");
                ok = false;
            }
        } else {
            auto key_it = item.find("key");
            if (key_it == item.end()) {
                p.add(at, "missing \"key\"");
                ok = false;
            } else if (!key_it->is_string()) {
                p.add(at + ".key", "expected a string, got " + json_type(*key_it));
                ok = false;
            } else if (auto key = key_from_name(key_it->get<std::string>())) {
                event.key = *key;
            } else {
                p.add(at + ".key", "unknown key \"" + key_it->get<std::string>() + "\"");
                ok = false;
            }
            for (const char* field : {"x", "y", "id"}) {
                if (item.contains(field)) {
                    p.add(at + "." + field, "a key event takes no " + std::string(field));
                    ok = false;
                }
            }
        }
        // ok also guarantees that t holds a value, since a missing time cleared it. Accepted times
        // never decrease, so push_back keeps events_ sorted without the search in add.
        if (ok) {
            script.events_.push_back({*t, event, std::move(object)});
            last_time = *t;
        }
    }
    // One bad entry rejects the whole script. An empty array has no problems and gives a script
    // with no events.
    if (!p.lines.empty()) return fail(p, error);
    return script;
}

// upper_bound finds the place after events of the same time, so equal times keep their call order.
// Adding time 2 to 1, 2, 2, 3 inserts at index 3.
ScriptedInput& ScriptedInput::add(ScriptedEvent event) {
    auto it = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](double t, const ScriptedEvent& e) { return t < e.time; });
    // Taken before the insert, which may move the vector's storage and invalidate the iterator.
    std::size_t index = static_cast<std::size_t>(it - events_.begin());
    events_.insert(it, std::move(event));
    // With next_ at 2, an insert at index 1 moves next_ to 3, still on the same waiting event. An
    // insert at index 2 leaves it alone, and the new event is the next to go out.
    if (index < next_) ++next_;  // an event inserted before the feed point counts as fed
    return *this;
}

ScriptedInput& ScriptedInput::add(double time, const InputEvent& event) {
    return add(ScriptedEvent{time, event, {}});
}

ScriptedInput& ScriptedInput::down(double time, glm::vec2 at, std::int64_t id) {
    return add(time, InputEvent::down(at, id));
}
ScriptedInput& ScriptedInput::move(double time, glm::vec2 at, std::int64_t id) {
    return add(time, InputEvent::move(at, id));
}
ScriptedInput& ScriptedInput::up(double time, glm::vec2 at, std::int64_t id) {
    return add(time, InputEvent::up(at, id));
}
ScriptedInput& ScriptedInput::key_down(double time, Key key) {
    return add(time, InputEvent::key_down(key));
}
ScriptedInput& ScriptedInput::key_up(double time, Key key) {
    return add(time, InputEvent::key_up(key));
}

// From t0 = 1 to t1 = 2 with 4 steps, this adds a down at 1, moves at 1.25, 1.5, 1.75 and 2, and
// an up at 2. The last move already reaches the end point, and the up follows it because add keeps
// call order for equal times.
ScriptedInput& ScriptedInput::drag(double t0, double t1, glm::vec2 from, glm::vec2 to, int steps,
                                   std::int64_t id) {
    // Zero or negative steps become one, which avoids a division by zero and still gives a move to
    // the end point.
    steps = std::max(steps, 1);
    down(t0, from, id);
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        move(t0 + (t1 - t0) * f, from + (to - from) * static_cast<float>(f), id);
    }
    return up(t1, to, id);
}

// If t0 equals t1 the press still comes before the release, as add keeps call order.
ScriptedInput& ScriptedInput::tap_key(double t0, double t1, Key key) {
    key_down(t0, key);
    return key_up(t1, key);
}

// The down event only carries the pointer id. InputSystem::tap looks up the position when the tap
// is due and sends a down and an up there. object must not be empty, or the entry counts as a
// plain event.
ScriptedInput& ScriptedInput::tap(double time, std::string object, std::int64_t id) {
    return add(ScriptedEvent{time, InputEvent::down({0.0f, 0.0f}, id), std::move(object)});
}

// Sends events due at or before t: with times 0.5, 1 and 1.5, t = 1 sends two. A tap cannot be
// placed here, so it is logged, but it is still passed and counted, which keeps it from blocking
// later events.
int ScriptedInput::feed_until(Input& input, double t) {
    int fed = 0;
    while (next_ < events_.size() && events_[next_].time <= t) {
        if (!events_[next_].object.empty())
            log_error("input script: tap \"" + events_[next_].object + "\": nothing here finds controls");
        else
            input.push(events_[next_].event);
        ++next_;
        ++fed;
    }
    return fed;
}

// sink gets a reference into events_, and next_ moves only after it returns, so sink must not add
// events to this script.
int ScriptedInput::feed_until(double t, const std::function<void(const ScriptedEvent&)>& sink) {
    int fed = 0;
    while (next_ < events_.size() && events_[next_].time <= t) {
        sink(events_[next_]);
        ++next_;
        ++fed;
    }
    return fed;
}

}  // namespace engine
