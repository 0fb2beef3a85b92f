// Frame cost of the Showcase scene at 1280 x 720 through the RenderSystem: the whole world frame
// (systems, building the RenderFrame from the scene, drawing on SDL's offscreen driver), closed
// by glFinish() so the time is the finished frame. The headless variant is the same frame on the
// NullRenderer: what walking the scene and building the frame costs the CPU alone.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "app/runtime/runtime.h"
#include "engine/core/log.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;

void BM_ShowcaseFrameGl(benchmark::State& state) {
    engine::set_log_console(false);
    engine::WindowDef def;
    def.width = 1280;
    def.height = 720;
    def.offscreen = true;
    def.vsync = false;
    def.resizable = false;
    def.high_dpi = false;
    engine::Window window;
    if (!window.init(def)) {
        state.SkipWithError("no GLES 3 context on SDL's offscreen driver");
        return;
    }
    RuntimeDef options;
    options.screen_size = window.drawable_size();
    options.navigation_cache = false;
    options.make_renderer = [] { return std::unique_ptr<engine::Renderer>(engine::GlRenderer::create()); };
    {
        GameRuntime rt(options);
        if (!rt.load("Showcase")) {
            state.SkipWithError("the Showcase scene did not load");
            return;
        }
        rt.run_frames(3);  // meshes made, glyphs baked
        glFinish();
        for (auto _ : state) {
            rt.world().step_frame(frame_time);
            glFinish();
        }
        const engine::RenderStats& s = rt.render().renderer().stats();
        state.counters["triangles"] = s.triangles;
        state.counters["draw_calls"] = s.draw_calls;
        state.counters["meshes"] = s.mesh_draws;
    }
    window.shutdown();
}
BENCHMARK(BM_ShowcaseFrameGl)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ShowcaseFrameHeadless(benchmark::State& state) {
    engine::set_log_console(false);
    RuntimeDef options;
    options.screen_size = {1280, 720};
    options.navigation_cache = false;
    GameRuntime rt(options);
    if (!rt.load("Showcase")) {
        state.SkipWithError("the Showcase scene did not load");
        return;
    }
    rt.run_frames(3);
    for (auto _ : state) rt.world().step_frame(frame_time);
}
BENCHMARK(BM_ShowcaseFrameHeadless)->Unit(benchmark::kMicrosecond);

}  // namespace
