// A recording behaviour and a tiny in-code content source shared by the core tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/core.h"

namespace engine::testing {

/// Appends "<object>.<step>" to a shared journal for each lifecycle call.
class Recorder : public Behaviour {
public:
    // Each new Recorder copies this pointer when it is constructed, so it must be set before the
    // component is added. Recorders do not own the journal, which must outlive them.
    static inline std::vector<std::string>* default_journal = nullptr;
    std::vector<std::string>* journal = default_journal;
    // Replaces the object's name in the journal when set.
    std::string label;
    int updates = 0;
    static inline int seen_shared = -1;  // copied in on_create from shared_value
    static inline int shared_value = 0;

    void note(const char* step) {
        // Object A with no label gives "A.create". Without a journal the step is not recorded.
        if (journal) journal->push_back((label.empty() ? object().name() : label) + "." + step);
    }
    void on_create() override {
        seen_shared = shared_value;
        note("create");
    }
    void on_enable() override { note("enable"); }
    void on_disable() override { note("disable"); }
    void on_start() override { note("start"); }
    void on_update() override {
        ++updates;
        note("update");
    }
    void on_late_update() override { note("late"); }
    void on_destroy() override { note("destroy"); }
    void Ping() { note("Ping"); }
    // The temporary string lives until the statement ends, so the pointer stays valid throughout
    // note.
    void Count(int n) { note(("Count" + std::to_string(n)).c_str()); }
};

// Fills in a TypeInfo by hand. The casts in the message handlers rely on being called with a
// Recorder.
inline void register_recorder() {
    TypeInfo info;
    info.name = "Recorder";
    info.cpp_type = typeid(Recorder);
    info.create = [] { return std::make_unique<Recorder>(); };
    info.messages["Ping"] = [](Component& c, const MessageArg&) { static_cast<Recorder&>(c).Ping(); };
    info.messages["Count"] = [](Component& c, const MessageArg& a) {
        // An argument that is not an int is ignored without an error.
        if (auto* n = std::get_if<int>(&a)) static_cast<Recorder&>(c).Count(*n);
    };
    TypeRegistry::get().add(std::move(info));
}

/// Scenes and templates built by plain functions.
class FakeContent : public ContentSource {
public:
    using Builder = std::function<Object*(World&, Object* parent)>;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, Builder, std::less<>> templates;
    std::map<std::string, std::function<bool(World&, std::vector<Object*>&)>, std::less<>> scenes;

    Object* build_template(World& w, std::string_view name, Object* parent) override {
        auto it = templates.find(name);
        return it == templates.end() ? nullptr : it->second(w, parent);
    }
    // False means an unknown name or a builder that failed; in the second case roots may already
    // hold objects, which the world has to discard.
    bool build_scene(World& w, std::string_view name, std::vector<Object*>& roots) override {
        auto it = scenes.find(name);
        return it != scenes.end() && it->second(w, roots);
    }
    bool has_template(std::string_view name) const override { return templates.count(name) > 0; }
    bool has_scene(std::string_view name) const override { return scenes.count(name) > 0; }
};

}  // namespace engine::testing
