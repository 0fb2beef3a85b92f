// The game executable: the window (the "Logo" scene unless --scene names another), offscreen
// screenshots, headless runs with a fixed frame time, content checks and the level inspector.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "ads/AdsManager.h"
#include "app/autoplay/Run.h"
#include "app/runtime/runtime.h"
#include "engine/content/content.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/serialize/serialize.h"
#include "engine/ui/ui.h"
#include "game_data/LevelInspector.h"
#include "game_data/PlayerSettings.h"
#include "level/StartLevel.h"

namespace {

constexpr float kFixedFrame = 1.0f / 60.0f;  // headless runs and screenshots repeat exactly
constexpr float kLongestFrame = 0.1f;        // a hitch in the window never runs more than this

/// What a playing run opens: a scene by name, or a level the way the menus open it; and an
/// optional input timeline replayed through the real input path.
struct Launch {
    std::string scene;
    int mission = 0;  ///< > 0: --start-level
    int level = 0;
    bool unlock_all = false;
    std::string input_script;
    std::string ads = "test";
    engine::ads::TestNetworkDef test_ads;
};

RuntimeDef runtime_options(const Launch& what) {
    RuntimeDef options;
    options.ads = what.ads;
    options.test_ads = what.test_ads;
    return options;
}

bool launch(GameRuntime& rt, const Launch& what) {
    if (!what.input_script.empty()) {
        std::string error;
        auto script = engine::ScriptedInput::load_file(what.input_script, &error);
        if (!script) {
            std::cerr << "deadeye: " << error << "\n";
            return false;
        }
        auto* input = engine::InputSystem::of(rt.world());
        if (!input) {
            std::cerr << "deadeye: this world has no input system for --input-script\n";
            return false;
        }
        input->play(std::move(*script));
    }
    if (what.mission > 0) {
        // The menus bring the ad service with them; a level opened directly needs its own.
        if (!AdsManager::instance) rt.world().instantiate("AdsManager");
        std::string error;
        if (!StartLevel(rt.world(), what.mission, what.level, what.unlock_all, error)) {
            std::cerr << "deadeye: " << error << "\n";
            return false;
        }
        return true;
    }
    return rt.load(what.scene);
}

std::unique_ptr<engine::Renderer> make_gl_renderer() {
    return engine::GlRenderer::create();
}

int run_headless(const Launch& what, int frames, glm::ivec2 size) {
    RuntimeDef options = runtime_options(what);
    options.screen_size = size;
    GameRuntime rt(options);
    if (!launch(rt, what)) return 1;
    const int ran = rt.run_frames(frames, kFixedFrame);  // fewer when the game quits
    engine::log_info("headless: ran " + std::to_string(ran) + " frames of '" +
                     rt.world().active_scene_name() + "'");
    return 0;
}

int run_screenshot(const Launch& what, const std::string& file, int frames, glm::ivec2 size, bool offscreen) {
    engine::WindowDef def;
    def.width = size.x;
    def.height = size.y;
    def.offscreen = offscreen || !engine::has_display();
    def.vsync = false;
    def.resizable = false;
    def.high_dpi = false;  // the picture has exactly the asked size
    engine::Window window;
    if (!window.init(def)) {
        std::cerr << "deadeye: no window or GLES 3 context could be made; no screenshot taken\n";
        return 1;
    }
    bool have_gl = false;
    RuntimeDef options = runtime_options(what);
    options.screen_size = window.drawable_size();
    options.make_renderer = [&have_gl] {
        auto r = make_gl_renderer();
        have_gl = r != nullptr;
        return std::unique_ptr<engine::Renderer>(std::move(r));
    };
    GameRuntime rt(options);
    if (!have_gl) {
        std::cerr << "deadeye: the GLES 3 renderer could not start; no screenshot taken\n";
        return 1;
    }
    if (!launch(rt, what)) return 1;
    frames = std::max(frames, 1);
    for (int i = 0; i < frames && !rt.world().quit_requested(); ++i) {
        for (const engine::WindowEvent& e : window.poll_events()) feed_window_event(rt.world(), e);
        rt.world().step_frame(kFixedFrame);
        if (i + 1 < frames) window.swap();  // the last frame is read before it is presented
    }
    if (!rt.render().save_frame_png(file)) return 1;
    const glm::ivec2 got = rt.render().target_size();
    std::cout << "deadeye: wrote " << file << " (" << got.x << "x" << got.y << ", " << frames
              << " frames of '" << rt.world().active_scene_name() << "')\n";
    return 0;
}

/// A game in a window: what a frame needs, kept together so the browser's frame callback can
/// own it past main() as well as the desktop's loop below.
struct WindowGame {
    engine::Window window;
    std::unique_ptr<GameRuntime> rt;  // after the window: its renderer goes while the context lives
    engine::FramePacer::Clock::time_point last;
    int display_rate = 0;  ///< Hz; 0 when the display does not say
    engine::FramePacer pacer{0};

    /// Paces at the player's cap (the options may change it any frame).
    void follow_frame_cap() {
        const int rate = PlayerSettings::current().FrameRateFor(display_rate);
        if (rate == pacer.rate() && started) return;
        started = true;
        pacer.set_rate(rate);
#ifdef __EMSCRIPTEN__
        // The browser paces by animation frames: every second one for half the display's rate.
        const int display = display_rate > 0 ? display_rate : engine::FramePacer::fallback_rate;
        emscripten_set_main_loop_timing(EM_TIMING_RAF, std::max(1, display / std::max(1, rate)));
#endif
    }

    /// Runs one frame; false once the game is to end.
    bool frame() {
        const auto frame_start = engine::FramePacer::Clock::now();
        engine::World& world = rt->world();
        if (world.quit_requested()) return false;
        bool quit = false;
        for (const engine::WindowEvent& e : window.poll_events()) {
            if (e.type == engine::WindowEventType::quit) quit = true;
            // The back key quits unless the scene gives it a meaning of its own.
            if (e.type == engine::WindowEventType::key_down && e.key == engine::WindowKey::escape &&
                !e.repeat && !scene_handles_back_key(world))
                quit = true;
            feed_window_event(world, e);
        }
        if (quit) return false;
        const auto now = engine::FramePacer::Clock::now();
        const float dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, kLongestFrame);
        last = now;
        world.step_frame(dt);
        window.swap();
        follow_frame_cap();
#ifndef __EMSCRIPTEN__
        pacer.wait(frame_start);
#endif
        return true;
    }

private:
    bool started = false;
};

#ifdef __EMSCRIPTEN__
WindowGame* page_game = nullptr;  // the game the page runs, for its hooks below

/// The page's hook for touches aimed at a control (the web test taps "PlayButton" this way):
/// "X Y", the centre of the named control in CSS pixels from the top left, or "" when none shows.
extern "C" EMSCRIPTEN_KEEPALIVE const char* deadeye_control_centre(const char* name) {
    static std::string answer;
    answer.clear();
    if (!page_game || !name) return answer.c_str();
    const glm::vec2 pixels(page_game->window.drawable_size()), points(page_game->window.window_size());
    std::string why;
    if (const auto at = engine::locate_control(page_game->rt->world(), name, pixels, why)) {
        const glm::vec2 css = glm::vec2(at->x, pixels.y - at->y) * points / pixels;
        answer = std::to_string(css.x) + " " + std::to_string(css.y);
    }
    return answer.c_str();
}
#endif

int run_window(const Launch& what, glm::ivec2 size) {
    if (!engine::has_display()) {
        std::cerr << "deadeye: no display here (DISPLAY and WAYLAND_DISPLAY are unset); try --screenshot "
                     "FILE.png [--scene NAME] to render offscreen, or --headless\n";
        return 1;
    }
    engine::WindowDef def;
    def.width = size.x;
    def.height = size.y;
    auto game = std::make_unique<WindowGame>();
    if (!game->window.init(def)) {
        std::cerr << "deadeye: the window could not open; try --screenshot FILE.png to render offscreen\n";
        return 1;
    }
    RuntimeDef options = runtime_options(what);
    options.screen_size = game->window.drawable_size();
    options.make_renderer = make_gl_renderer;
    options.audio_device = true;
    game->rt = std::make_unique<GameRuntime>(options);
    if (!launch(*game->rt, what)) return 1;
    // Without vsync the loop would spin as fast as it can; the pacer keeps it at the player's cap
    // (30 or 60), never above the display's rate, which is also the rate when uncapped.
    game->display_rate = game->window.refresh_rate();
    game->last = engine::FramePacer::Clock::now();
#ifdef __EMSCRIPTEN__
    // The browser owns the loop: one frame per animation frame, the game living on after main().
    page_game = game.get();
    emscripten_set_main_loop_arg(
        [](void* g) {
            if (!static_cast<WindowGame*>(g)->frame()) emscripten_cancel_main_loop();
        },
        game.release(), 0, false);
    page_game->follow_frame_cap();
#else
    game->follow_frame_cap();
    while (game->frame()) {
    }
#endif
    return 0;
}

int check_content() {
    engine::ContentLibrary library(engine::ContentLibrary::default_root());
    register_content_assets(library);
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

/// "1280x720" -> (1280, 720); nothing for anything else.
std::optional<glm::ivec2> parse_size(const std::string& text) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return {};
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return {};
    return glm::ivec2(w, h);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Deadeye"};
    app.footer(
        "In the game:\n"
        "  Hold the left mouse button (or a finger) on the aim area to draw the bow,\n"
        "  drag to aim (the path and the body part under it are shown), release to shoot.\n"
        "  Arrow keys or the on-screen joystick walk; Shift walks slowly.\n"
        "  A far kill slows down for its last moments; a tap skips that.\n"
        "  V (or Replay on the hit report) replays the last shot from the side.\n"
        "  Escape (the back key) goes one screen back in the menus and pauses a level.");
    app.set_version_flag("--version", "deadeye " DEADEYE_VERSION);
    bool headless = false;
    bool check = false;
    bool offscreen = false;
    std::string scene;
    int frames = 600;
    std::string log_file;
    std::string screenshot;
    std::string size_text = "1280x720";
    std::string data_dir;
    std::vector<std::string> print_level;
    std::vector<int> start_level;
    bool unlock_all = false;
    std::string input_script;
    bool autoplay = false;
    std::vector<int> from, to;
    std::string report;
    std::uint64_t seed = 1;
    float soak = 0.0f;
    std::string ads = "test";
    std::string ad_fill = "always";
    app.add_option("--scene", scene, "Scene to open (default: Logo)");
    app.add_option("--screenshot", screenshot,
                   "Render --frames frames and write the last one to this PNG file");
    app.add_option("--frames", frames, "Frames to run (headless: 600; screenshot: 2)")
        ->check(CLI::Validator(
            [](std::string& text) {
                // CLI11's own range check prints its 64-bit bounds; say what the option needs.
                long long n = 0;
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
                if (ec != std::errc() || end != text.data() + text.size())
                    return std::string("must be a whole number");
                return n >= 1 ? std::string() : std::string("must be at least 1");
            },
            "N >= 1"));
    app.add_option("--size", size_text, "Window or picture size in pixels, WxH");
    app.add_flag("--offscreen", offscreen, "Screenshots: never open a visible window");
    app.add_flag("--headless", headless, "Run with no window and a fixed frame time");
    app.add_option("--data-dir", data_dir, "Keep settings and progress in this folder");
    app.add_flag("--check-content", check, "Load every content file and list each problem");
    app.add_option("--log-file", log_file, "Also write the debug log to this file");
    app.add_option("--print-level", print_level, "Print the level table entry: MISSION LEVEL")->expected(2);
    app.add_option("--start-level", start_level,
                   "Open level L of mission M the way the menus do: MISSION LEVEL")
        ->expected(2);
    app.add_flag("--unlock-all", unlock_all, "With --start-level: open a locked level too");
    app.add_option("--input-script", input_script,
                   "Replay a JSON timeline of pointer and key events, and taps on controls by name, through "
                   "the input path");
    app.add_flag("--autoplay", autoplay,
                 "Let the bot play, headless at fixed 1/60 s frames, through the real controls");
    app.add_option("--from", from, "With --autoplay: the first level, MISSION LEVEL (default 1 1)")
        ->expected(2);
    app.add_option("--to", to, "With --autoplay: the last level, MISSION LEVEL (default 4 50)")->expected(2);
    app.add_option("--report", report, "With --autoplay: write the CSV report to this file");
    app.add_option("--seed", seed, "With --autoplay: seed of the run's random numbers (default 1)");
    app.add_option("--soak", soak,
                   "With --autoplay: keep playing the --from level this many simulated seconds, "
                   "moving to the next level and back")
        ->check(CLI::PositiveNumber);
    app.add_option("--ads", ads, "Ad network: test (offline test ads over the game) or none")
        ->check(CLI::IsMember({"test", "none"}));
    app.add_option("--ad-fill", ad_fill, "How the test network fills loads: always, never, alternate, slow")
        ->check(CLI::IsMember({"always", "never", "alternate", "slow"}));
    CLI11_PARSE(app, argc, argv);

    const std::optional<glm::ivec2> size = parse_size(size_text);
    if (!size) {
        std::cerr << "deadeye: --size takes WIDTHxHEIGHT in pixels, 1 to 16384 each (like 1280x720); got '"
                  << size_text << "'\n";
        return 2;
    }
    if (!log_file.empty() && !engine::set_log_file(log_file)) return 2;
    register_all_types();

    if (!print_level.empty()) {
        auto result = InspectLevel(print_level[0], print_level[1]);
        (result.ok ? std::cout : std::cerr) << result.text;
        return result.ok ? 0 : 1;
    }
    if (check) return check_content();

    // Everything below plays: settings and progress go to the data folder, and to no other.
    if (!data_dir.empty()) {
        if (const std::string why = engine::prepare_data_folder(data_dir); !why.empty()) {
            std::cerr << "deadeye: --data-dir '" << data_dir << "' cannot be used: " << why << "\n";
            return 2;
        }
        engine::set_system_data_folder(data_dir);
    }
    const std::string folder = engine::system_data_folder();
    if (folder.empty()) {
        std::cerr << "deadeye: there is no folder for settings and progress; name one with --data-dir\n";
        return 1;
    }
    engine::set_data_folder(folder);
    if (const int removed = engine::remove_stale_temporaries(folder); removed > 0)
        engine::log_info("removed " + std::to_string(removed) + " temporary file(s) of an interrupted save");

    if (autoplay) {
        autoplay::Command command;
        auto level_of = [](const std::vector<int>& v, autoplay::LevelId fallback, const char* option,
                           autoplay::LevelId& out) {
            out = fallback;
            if (v.empty()) return true;
            if (v[0] < 1 || v[0] > 4 || v[1] < 1 || v[1] > 50) {
                std::cerr << "deadeye: " << option
                          << " takes MISSION LEVEL, mission 1 to 4 and level 1 to 50\n";
                return false;
            }
            out = {v[0], v[1]};
            return true;
        };
        if (!level_of(from, {1, 1}, "--from", command.options.from) ||
            !level_of(to, {4, 50}, "--to", command.options.to))
            return 2;
        command.options.soak_seconds = soak;
        command.report_file = report;
        command.seed = seed;
        command.screen = *size;
        // A bot's wins must not unlock a player's game: without --data-dir it plays in a fresh
        // folder of its own, removed afterwards.
        std::filesystem::path scratch;
        if (data_dir.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "deadeye-autoplay-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) {
                std::cerr << "deadeye: --autoplay: no scratch folder for its progress\n";
                return 2;
            }
            scratch = pattern;
            engine::set_data_folder(scratch);
        }
        const int status = autoplay::run(command);
        if (!scratch.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(scratch, ec);
        }
        return status;
    }

    Launch what;
    what.scene = scene.empty() ? "Logo" : scene;
    what.unlock_all = unlock_all;
    what.input_script = input_script;
    what.ads = ads;
    what.test_ads.fill = *engine::ads::parse_test_fill(ad_fill);
    if (!start_level.empty()) {
        what.mission = start_level[0];
        what.level = start_level[1];
        if (what.mission < 1) {
            std::cerr << "deadeye: --start-level takes MISSION LEVEL, from 1\n";
            return 2;
        }
    }
    if (headless) return run_headless(what, frames, *size);
    if (!screenshot.empty())
        return run_screenshot(what, screenshot, app.count("--frames") ? frames : 2, *size, offscreen);
    return run_window(what, *size);
}
