// The game executable: headless runs, content checks and the level inspector for now; the
// window joins when the renderer does.
#include "app/DemoBehaviours.h"
#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "game_data/LevelInspector.h"
#include "level/Timer.h"
#include "selection/SelectionKeeper.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

namespace {

void register_all_types() {
    engine::register_animation_types();
    engine::register_audio_types();
    engine::register_ui_types();
    register_game_data_types();
    register_selection_types();
    register_level_types();
    demo::register_demo_types();
}

int run_headless(const std::string& scene, int frames) {
    engine::ContentLibrary library(engine::ContentLibrary::default_root());
    engine::World world;
    world.set_content(&library);
    world.add_system<engine::AnimationSystem>();
    world.add_system<engine::AudioSystem>();  // the null output: headless runs make no sound
    install_selection_keeper(world);
    if (!world.load_scene(scene)) return 1;
    constexpr float kFixedFrame = 1.0f / 60.0f;  // headless runs repeat exactly
    for (int i = 0; i < frames && !world.quit_requested(); ++i) world.step_frame(kFixedFrame);
    engine::log_info("headless: ran " + std::to_string(frames) + " frames of '" + world.active_scene_name() + "'");
    return 0;
}

int check_content() {
    engine::ContentLibrary library(engine::ContentLibrary::default_root());
    engine::register_animation_assets(library);
    engine::register_audio_assets(library);
    auto errors = library.check_all();
    for (auto& e : errors) std::cerr << e.to_string() << "\n";
    if (errors.empty()) {
        std::cout << "content: " << library.scene_names().size() << " scenes and "
                  << library.template_names().size() << " templates are fine\n";
        return 0;
    }
    std::cerr << "content: " << errors.size() << " problem(s)\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Deadeye"};
    bool headless = false;
    bool check = false;
    std::string scene;
    int frames = 600;
    std::string log_file;
    std::vector<std::string> print_level;
    app.add_flag("--headless", headless, "Run with no window and a fixed frame time");
    app.add_option("--scene", scene, "Scene to open");
    app.add_option("--frames", frames, "Frames to run (headless)")->check(CLI::NonNegativeNumber);
    app.add_flag("--check-content", check, "Load every content file and list each problem");
    app.add_option("--log-file", log_file, "Also write the debug log to this file");
    app.add_option("--print-level", print_level, "Print the level table entry: MISSION LEVEL")->expected(2);
    CLI11_PARSE(app, argc, argv);

    if (!log_file.empty() && !engine::set_log_file(log_file)) return 2;
    register_all_types();

    if (!print_level.empty()) {
        auto result = InspectLevel(print_level[0], print_level[1]);
        (result.ok ? std::cout : std::cerr) << result.text;
        return result.ok ? 0 : 1;
    }
    if (check) return check_content();
    if (headless) return run_headless(scene.empty() ? "Demo" : scene, frames);
    std::cerr << "deadeye: the window is not built yet; try --headless --scene Demo\n";
    return 1;
}
