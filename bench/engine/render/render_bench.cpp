// Frame cost of a showcase-like frame at 1280 x 720 on SDL's offscreen driver: a valley terrain
// of ~30k triangles in 12 tiles, 40 lit primitives (zombie-like part groups), two lights, fog, a predicted
// path, and a heads-up display of labels and sprites. glFinish() closes each frame so the time
// is the whole frame, not just the submission.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

namespace {

using namespace engine;

// Times the drawing of one fixed frame, both through OpenGL and through a NullRenderer that leaves
// only the CPU work. Showcase::create() uploads the meshes and keeps their ids, and frame() then
// builds a RenderFrame that refers to them, so create() must come first and with the renderer that
// will draw. The frame is built once and rendered again in each iteration. The OpenGL runs share
// one window, renderer and scene through gl(), and report() copies the renderer's statistics into
// the benchmark's counters.
struct Showcase {
    std::vector<MeshId> terrain;  // tiles, so the ones out of view are culled
    MeshId box, sphere, capsule, cylinder, cone;
    int terrain_triangles = 0;

    // Appends to terrain and adds to terrain_triangles, so a second call on the same Showcase
    // would double both.
    void create(Renderer& r) {
        HeightGrid g;
        g.columns = 161;
        g.rows = 121;
        g.cell_size = 1.0f;
        g.origin = {-80.0f, 0.0f, -100.0f};
        for (int row = 0; row < g.rows; ++row) {
            for (int c = 0; c < g.columns; ++c) {
                // Must agree with g.origin and the cell size of 1, since the height is worked out
                // from world coordinates.
                const float x = c - 80.0f, z = row - 100.0f;
                // A valley: flat floor, hills rising to the sides and the back.
                g.heights.push_back(0.002f * x * x + 2.0f * std::sin(x * 0.15f) * std::cos(z * 0.1f) +
                                    (z < -60.0f ? (-60.0f - z) * 0.3f : 0.0f));
            }
        }
        // 4 x 3 tiles of 40 x 40 cells; the far row at half resolution, skirted against cracks.
        for (int tr = 0; tr < 3; ++tr) {
            for (int tc = 0; tc < 4; ++tc) {
                TerrainTile t;
                t.column = tc * 40;
                t.row = tr * 40;
                // 41 samples span 40 cells, so neighbouring tiles share their border samples: the
                // first ends at column 40, where the second starts.
                t.columns = 41;
                t.rows = 41;
                // Row 0 is at z = -100, farthest from the camera. A step of 2 cuts a tile's
                // surface from 40 * 40 * 2 = 3200 triangles to 800.
                t.step = tr == 0 ? 2 : 1;
                t.skirt = tr == 0 ? 1.0f : 0.0f;
                const MeshData m = make_terrain(g, t);
                terrain_triangles += static_cast<int>(m.indices.size() / 3);
                terrain.push_back(r.create_mesh(m));
            }
        }
        box = r.create_mesh(make_box());
        sphere = r.create_mesh(make_sphere(0.5f, 16, 12));
        capsule = r.create_mesh(make_capsule(0.5f, 2.0f, 12, 4));
        cylinder = r.create_mesh(make_cylinder(0.5f, 1.0f, 16));
        cone = r.create_mesh(make_cone(0.5f, 1.0f, 16));
    }

    RenderFrame frame(ShadowQuality shadows) const {
        RenderFrame f;
        f.target_size = {1280, 720};
        f.camera.position = {0.0f, 4.0f, 12.0f};
        f.camera.rotation = glm::angleAxis(glm::radians(-8.0f), glm::vec3(1, 0, 0));
        f.camera.far_plane = 400.0f;
        f.lights[0] = {{0.3f, -1.0f, -0.4f}, {1.0f, 0.97f, 0.9f}, 1.0f};
        f.lights[1] = {{-0.5f, -0.4f, 0.6f}, {0.6f, 0.7f, 0.9f}, 1.2f};
        f.fog = {true, {0.75f, 0.82f, 0.9f}, 30.0f, 180.0f};
        f.shadows.quality = shadows;
        for (MeshId tile : terrain) {
            MeshDraw ground;
            ground.mesh = tile;
            ground.material.base_colour = {0.35f, 0.55f, 0.25f};
            f.meshes.push_back(ground);
        }
        // Eight figures of five parts each: head, body, two arms, a weapon.
        for (int z = 0; z < 8; ++z) {
            // Here z is the figure's number, not a coordinate. Figures stand 4 apart in x and
            // cycle through three depths: number 5 is at x = 6, z = -22.
            const glm::vec3 at(-14.0f + z * 4.0f, 0.0f, -10.0f - (z % 3) * 6.0f);
            auto part = [&](MeshId m, glm::vec3 offset, glm::vec3 scale, glm::vec3 colour) {
                MeshDraw d;
                d.mesh = m;
                // The scale applies to the mesh before the translation, so offsets stay in world
                // units whatever the part's size.
                d.world = glm::scale(glm::translate(glm::mat4(1.0f), at + offset), scale);
                d.material.base_colour = colour;
                f.meshes.push_back(d);
            };
            part(sphere, {0, 1.8f, 0}, glm::vec3(0.45f), {0.55f, 0.7f, 0.5f});
            part(capsule, {0, 1.0f, 0}, {0.5f, 0.5f, 0.35f}, {0.35f, 0.3f, 0.5f});
            part(box, {-0.4f, 1.1f, 0}, {0.15f, 0.7f, 0.15f}, {0.55f, 0.7f, 0.5f});
            part(box, {0.4f, 1.1f, 0}, {0.15f, 0.7f, 0.15f}, {0.55f, 0.7f, 0.5f});
            part(z % 2 ? cylinder : cone, {0.6f, 1.4f, 0.2f}, {0.1f, 0.8f, 0.1f}, {0.5f, 0.4f, 0.3f});
        }
        Line path;
        for (int i = 0; i < 30; ++i) {
            const float t = i * 0.1f;
            // An arc from just in front of the camera, peaking at about y = 5.3 near t = 1 and
            // ending below the floor at t = 2.9.
            path.points.push_back({0.3f, 2.2f + 6.0f * t - 4.9f * t * t * 0.6f, 9.0f - 8.0f * t});
        }
        path.colour = {1.0f, 0.9f, 0.2f, 0.9f};
        f.lines.push_back(path);
        f.canvas_scale = 1.6f;  // 800 x 450 canvas
        // Each label goes through here with rich text on, so the colour, bold and size tags are
        // handled as markup and their parsing is part of the measured cost.
        auto text = [&](std::string s, Rect r, float size, TextAlign a = TextAlign::left) {
            UiText t;
            t.text = std::move(s);
            t.rect = r;
            t.font_size = size;
            t.align = a;
            t.rich = true;
            f.ui.push_back(t);
        };
        text("Mission 1 / Level 1", {10, 440, 0, 0}, 22);
        text("Target Left : <color=#ffcc00>0/5</color>", {10, 410, 0, 0}, 20);
        text("Arrow Left : <b>15/15</b>", {10, 385, 0, 0}, 20);
        text("00:42", {400, 440, 0, 0}, 26, TextAlign::center);
        text("<size=30>HEAD</size> 12.5m", {400, 260, 0, 0}, 20, TextAlign::center);
        for (int i = 0; i < 3; ++i) {
            UiQuad star;
            star.rect = {680.0f + i * 36.0f, 405, 32, 32};
            star.sprite = i < 2 ? "star" : "star_empty";
            star.colour = {1.0f, 0.85f, 0.2f, 1.0f};
            f.ui.push_back(star);
        }
        UiQuad base;
        base.rect = {30, 30, 140, 140};
        base.sprite = "joystick_base";
        base.colour = {1, 1, 1, 0.6f};
        f.ui.push_back(base);
        // Copied from base to keep its 0.6 opacity. Both rectangles are centred on (100, 100), and
        // the knob is added after the base.
        UiQuad knob = base;
        knob.rect = {75, 75, 50, 50};
        knob.sprite = "joystick_knob";
        f.ui.push_back(knob);
        UiQuad pause;
        pause.rect = {740, 20, 50, 50};
        pause.sprite = "rounded";
        pause.sliced = true;
        pause.border_scale = 0.4f;
        pause.colour = {0, 0, 0, 0.5f};
        f.ui.push_back(pause);
        return f;
    }
};

// Members are destroyed in reverse order, so the renderer goes before the window it draws to; keep
// window declared first.
struct GlContext {
    Window window;
    std::unique_ptr<GlRenderer> renderer;
    Showcase scene;
    bool ok = false;
    GlContext() {
        set_log_console(false);
        WindowDef def;
        def.width = 1280;
        def.height = 720;
        def.offscreen = true;
        // Waiting for the display's refresh would otherwise set a floor under the frame time.
        def.vsync = false;
        def.high_dpi = false;
        // An early return leaves ok false, which tells the benchmark to skip instead of touching a
        // null renderer.
        if (!window.init(def)) return;
        renderer = GlRenderer::create();
        if (!renderer) return;
        scene.create(*renderer);
        ok = true;
    }
};

GlContext& gl() {
    // Created on the first call and reused by the later shadow settings. A failed setup is kept
    // too and not tried again.
    static GlContext c;
    return c;
}

void report(benchmark::State& state, const Renderer& r, int terrain_triangles) {
    const RenderStats& s = r.stats();
    state.counters["draw_calls"] = s.draw_calls;
    state.counters["triangles"] = s.triangles;
    // The total made by create(), skirts included, whichever tiles a frame ends up drawing.
    state.counters["terrain_tris"] = terrain_triangles;
    state.counters["mesh_draws"] = s.mesh_draws;
    state.counters["glyphs"] = s.glyphs;
}

void BM_ShowcaseFrame(benchmark::State& state) {
    GlContext& c = gl();
    if (!c.ok) {
        state.SkipWithError("no GLES 3 context on SDL's offscreen driver");
        return;
    }
    // The argument is cast straight to the enum, so the values 0 to 2 registered below must match
    // ShadowQuality's enumerators.
    const RenderFrame f = c.scene.frame(static_cast<ShadowQuality>(state.range(0)));
    c.renderer->render(f);  // bakes the atlases outside the timing
    glFinish();
    for (auto _ : state) {
        c.renderer->render(f);
        glFinish();
    }
    report(state, *c.renderer, c.scene.terrain_triangles);
}
// Wall time is used because CPU time can miss the part of a frame spent waiting in glFinish().
BENCHMARK(BM_ShowcaseFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("shadows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The CPU side alone: planning, batching, text layout (what every headless frame pays).
void BM_ShowcasePlanOnly(benchmark::State& state) {
    set_log_console(false);
    NullRenderer r;
    Showcase scene;
    // Mesh ids belong to the renderer that issued them, so this scene is created anew and not
    // borrowed from gl().
    scene.create(r);
    const RenderFrame f = scene.frame(ShadowQuality::off);
    // One untimed render keeps first-use work out of the loop, as in BM_ShowcaseFrame.
    r.render(f);
    for (auto _ : state) r.render(f);
    report(state, r, scene.terrain_triangles);
}
BENCHMARK(BM_ShowcasePlanOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
