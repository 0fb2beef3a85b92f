// The in-level scene as the game plays it, headless: every system, the level started through
// the menu path, and the archer's input.
#pragma once

#include <unistd.h>

#include <filesystem>

#include "aim_solver.h"
#include "app/runtime/runtime.h"
#include "archer/Joystick.h"
#include "archer/LoadSoundEffect.h"
#include "archer/ShowTime.h"
#include "archer/ThirdPersonCharacter.h"
#include "archer/ThirdPersonUserControl.h"
#include "archer/TrajectoryPredictor.h"
#include "archer_world.h"
#include "level/StartLevel.h"
#include "progress/DataManager.h"
#include "selection/LevelsTable.h"
#include "selection/TableLevel.h"
#include "services/AudioSources.h"
#include "services/BlackArea.h"
#include "ui/WinDialog.h"
#include "zombies/npcIndividual.h"

namespace archer_test {

// The process id in the name keeps test programs running side by side from sharing saved progress.
// The path is worked out once, on the first call.
inline std::filesystem::path level_data_dir() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("deadeye_archer_" + std::to_string(::getpid()));
    return dir;
}

// Built on the first call and never deleted, so every world in the process shares one library and
// it outlives them all. Worlds are given only its address.
inline engine::ContentLibrary& shared_library() {
    static engine::ContentLibrary* library = [] {
        auto* l = new engine::ContentLibrary(engine::ContentLibrary::default_root());
        engine::register_animation_assets(*l);
        engine::register_audio_assets(*l);
        return l;
    }();
    return *library;
}

// Clears the class-level state that outlasts a world. It forwards to ArcherWorld so that both
// kinds of test world reset the same things.
inline void reset_level_state() {
    ArcherWorld::reset_class_state();
}

// Keep only one alive at a time: the data folder and class-level pointers such as
// GameManager::instance are shared by the whole process.
struct InLevelWorld {
    // The only owner; world, input_ptr and ui point into it and dangle once it is reset. A test
    // that ends the world early must not use them afterwards.
    std::unique_ptr<engine::World> world_ptr;
    engine::World* world = nullptr;
    engine::Input* input_ptr = nullptr;
    engine::UiSystem* ui = nullptr;

    // The order matters: the data folder is set, old saves removed and class state reset before
    // the world and its systems exist, so nothing can start from an earlier test's leftovers. Pass
    // keep_progress to let a second world find what the first one saved.
    explicit InLevelWorld(bool keep_progress = false) {
        engine::set_log_console(false);
        register_types_once();
        std::filesystem::create_directories(level_data_dir());
        engine::set_data_folder(level_data_dir());
        if (!keep_progress) {
            std::error_code ec;
            // The error code keeps a missing file, as on the first run, from throwing.
            for (const char* f : {"ui_kit.bin", "ui_kit.xml"})
                std::filesystem::remove(level_data_dir() / f, ec);
        }
        reset_level_state();
        world_ptr = std::make_unique<engine::World>();
        world = world_ptr.get();
        world->set_content(&shared_library());
        RuntimeDef options;
        options.audio = false;
        install_systems(*world, options);
        input_ptr = &engine::InputSystem::of(*world)->input();
        ui = world->get_system<engine::UiSystem>();
        // The interface and the input get the same size, because play() sends the same pixel
        // positions to both.
        ui->set_screen_size({1920, 1080});
        input_ptr->set_screen_size(1920, 1080);
        // A null render system is accepted, so the fixture also works without one.
        if (auto* render = engine::RenderSystem::of(*world)) render->set_target_size({1920, 1080});
    }
    ~InLevelWorld() {
        // The world goes first, so components being torn down still find their class state; only
        // then is it cleared. Resetting is harmless if a test has already released the world.
        world_ptr.reset();
        reset_level_state();
        engine::set_log_console(true);
    }

    // A failed start is recorded but does not stop the test, so callers should assert the returned
    // value before touching the level.
    bool start(int mission, int level, bool unlock_all = true) {
        std::string error;
        if (!StartLevel(*world, mission, level, unlock_all, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        frames(1);
        return true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step_frame(kFrame);
    }
    // Seconds are game time, not frames: at quarter speed the same run takes four times as many
    // frames. The small tolerance stops rounding from adding an extra frame at the end.
    void run(float seconds) {
        const double until = world->time().time + seconds;
        while (world->time().time + 1e-6 < until) world->step_frame(kFrame);
    }
    /// Plays a script into the Input and the interface router at its times.
    void play(const engine::ScriptedInput& script, float seconds) {
        // Script times count from this call, not from the start of the level.
        const double start = world->time().time;
        std::size_t fed = 0;
        const auto& events = script.events();
        while (world->time().time + 1e-6 < start + seconds) {
            const double t = world->time().time - start;
            // Everything due is fed before the frame is stepped, so that frame already sees it.
            // Events must be in time order, since the index only moves forward, and those later
            // than the given seconds are not sent.
            while (fed < events.size() && events[fed].time <= t + 1e-9) {
                const engine::InputEvent& e = events[fed].event;
                input_ptr->push(e);
                // Move is only a starting value; events that are not pointer events reach the
                // input but are not passed to the interface.
                engine::PointerPhase phase = engine::PointerPhase::move;
                if (e.type == engine::InputEventType::pointer_down) phase = engine::PointerPhase::down;
                if (e.type == engine::InputEventType::pointer_up) phase = engine::PointerPhase::up;
                if (e.type == engine::InputEventType::pointer_down ||
                    e.type == engine::InputEventType::pointer_move ||
                    e.type == engine::InputEventType::pointer_up)
                    ui->push({phase, e.pointer_id, e.position});
                ++fed;
            }
            world->step_frame(kFrame);
        }
    }

    // Throws with the name when the object is missing, so the test fails readably instead of on a
    // null pointer.
    engine::Object& find(const char* name) {
        engine::Object* o = world->find(name);
        if (!o) throw std::runtime_error(std::string("no object ") + name);
        return *o;
    }
    // Unlike find, a missing object or label gives a marker string, which then shows up in the
    // failed comparison.
    std::string text(const char* name) {
        engine::Object* o = world->find(name);
        auto* t = o ? o->get_component<engine::Text>() : nullptr;
        return t ? t->text : std::string("<no label ") + name + ">";
    }
    // Dereferences the instance unchecked, so call it only after start() has succeeded.
    GameManager& gm() { return *GameManager::instance; }
    ArcherActions& actions() { return *find("sd_Archer").get_component<ArcherActions>(); }

    /// Stops a zombie where it stands: walker and agent off, idle animation.
    static void Hold(engine::Object& zombie) {
        if (auto* walker = zombie.get_component<npcIndividual>()) walker->set_enabled(false);
        if (auto* agent = zombie.get_component<engine::NavAgent>()) agent->set_enabled(false);
        if (auto* anim = zombie.get_component<engine::AnimatorComponent>()) {
            anim->set_bool("move", false);
            anim->set_float("vely", 0.0f);
            anim->set_float("velx", 0.0f);
        }
    }
    /// World centre of a bone's collider.
    static glm::vec3 BoneCentre(engine::Object& zombie, const char* bone) {
        engine::Object* b = nullptr;
        // Walks the hierarchy with an explicit stack and takes the first match, so the bone's name
        // should be unique within the zombie.
        std::vector<engine::Object*> stack{&zombie};
        while (!stack.empty() && !b) {
            engine::Object* o = stack.back();
            stack.pop_back();
            if (o->name() == bone) b = o;
            for (engine::Object* c : o->children()) stack.push_back(c);
        }
        if (!b) throw std::runtime_error(std::string("no bone ") + bone);
        // The collider's centre is in the bone's own space and has to be transformed; a bone
        // without a collider falls back to its origin.
        if (auto* c = b->get_component<engine::Collider>()) return b->transform_point(c->center());
        return b->position();
    }
    /// Where the anchor stands in the archer's frame once the aiming pose has settled (the
    /// anchor may sit on the bow, which the pose raises): measured by holding the pose a while.
    glm::vec3 anchor_local{0.0f, 1.4f, 0.4f};
    // Call after start() and before Setup(), which uses the stored result. Storing it in the
    // archer's own frame keeps it valid after the archer turns or moves. It takes about 1.3 s of
    // game time, including lowering the pose again.
    void MeasureAnchor() {
        engine::Object& archer = find("sd_Archer");
        auto* anim = archer.get_component<engine::AnimatorComponent>();
        anim->set_bool("isAimed", true);
        run(0.7f);
        anchor_local = archer.inverse_transform_point(find("ArrowHere").position());
        anim->set_bool("isAimed", false);
        run(0.6f);
    }
    // A snapshot of the archer as it stands now, so take it at the heading from which the turn
    // will begin.
    ShotSetup Setup() {
        engine::Object& archer = find("sd_Archer");
        ShotSetup s;
        s.archer = archer.position();
        s.base = archer.rotation();
        s.anchor_local = anchor_local;
        // Power divided by mass is an acceleration; 0.02 s of it gives the launch speed, as for a
        // force applied during a single step of that length.
        s.speed = GlobalData::myArcherPower / ArcherActions::kArrowMass * 0.02f;
        // World gravity points down, so its y is negated to give the solver a positive strength.
        s.gravity = -world->get_system<engine::PhysicsSystem>()->physics().gravity().y;
        return s;
    }
    /// The finger's play for one shot at `target`: press, hold a frame, drag the turn in ten
    /// steps, hold while track balls leave along the final aim, release.
    engine::ScriptedInput ShotScript(glm::vec3 target, AimTurn* solved = nullptr) {
        const AimTurn turn = SolveAim(Setup(), target);
        if (solved) *solved = turn;
        const glm::vec2 drag = DragFor(turn);
        // Centres the drag on the 1920 by 1080 screen: a drag of 400 pixels across runs from x =
        // 760 to x = 1160.
        const glm::vec2 from{960.0f - drag.x * 0.5f, 540.0f - drag.y * 0.5f};
        engine::ScriptedInput s;
        s.down(0.0, from);
        // The steps run from 0.07 s to 0.25 s, and the last lands exactly on the end point. The
        // finger then rests for 0.35 s and lifts at that same point, so the release adds no
        // further turn. Play the script for longer than 0.6 s or the release is never sent.
        for (int i = 1; i <= 10; ++i) s.move(0.05 + 0.02 * i, from + drag * (static_cast<float>(i) / 10.0f));
        s.up(0.6, from + drag);
        return s;
    }
};

}  // namespace archer_test
