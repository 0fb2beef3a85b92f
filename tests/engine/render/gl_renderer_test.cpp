// Screenshot tests on a real GLES 3 context (SDL's offscreen driver on Mesa here). They check
// broad strokes of a frame built in the test, not exact pixels, so driver differences pass.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

namespace {

using namespace engine;

constexpr int width = 320;
constexpr int height = 180;

class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WindowDef def;
        def.width = width;
        def.height = height;
        def.offscreen = true;
        def.vsync = false;
        def.resizable = false;
        def.high_dpi = false;
        window_ = new Window();
        if (!window_->init(def)) return;
        renderer_ = GlRenderer::create(test_def(program_folder())).release();
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_->is_open())
            GTEST_SKIP() << "no GLES 3 context on SDL's offscreen driver here; GL tests skipped";
        ASSERT_NE(renderer_, nullptr) << "a GLES 3 context exists but GlRenderer::create failed";
        ASSERT_EQ(window_->drawable_size(), glm::ivec2(width, height));
    }

    // The suite keeps its linked programs in a folder of its own, never the player's data folder.
    static std::filesystem::path program_folder() {
        return std::filesystem::path(::testing::TempDir()) / "deadeye_gl_programs";
    }
    static RendererDef test_def(const std::filesystem::path& folder) {
        RendererDef def;
        def.program_cache_folder = folder;
        return def;
    }

    // Camera 8 m back and 3 m up, pitched down 12 degrees.
    static CameraView camera() {
        CameraView c;
        c.position = {0.0f, 3.0f, 8.0f};
        c.rotation = glm::angleAxis(glm::radians(-12.0f), glm::vec3(1, 0, 0));
        c.fov_y_degrees = 60.0f;
        return c;
    }
    // Where a world point lands on screen, by the documented camera convention.
    static glm::ivec2 project(glm::vec3 p) {
        const CameraView c = camera();
        const glm::mat4 view =
            glm::inverse(glm::translate(glm::mat4(1.0f), c.position) * glm::mat4_cast(c.rotation));
        const glm::mat4 proj =
            glm::perspective(glm::radians(c.fov_y_degrees), float(width) / height, c.near_plane, c.far_plane);
        const glm::vec4 clip = proj * view * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return glm::ivec2((ndc * 0.5f + 0.5f) * glm::vec2(width, height));
    }
    static MeshDraw draw(MeshId mesh, glm::mat4 world, glm::vec3 colour) {
        MeshDraw d;
        d.mesh = mesh;
        d.world = world;
        d.material.base_colour = colour;
        return d;
    }
    static int brightness(glm::u8vec4 c) { return int(c.r) + int(c.g) + int(c.b); }

    RenderFrame scene() {
        if (!ground_) {
            ground_ = renderer_->create_mesh(make_plane({60.0f, 60.0f}, 4));
            box_ = renderer_->create_mesh(make_box());
            // A 2 x 2 picture: magenta over cyan in its left column, so orientation shows.
            const std::uint8_t px[] = {255, 0, 255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 0, 0, 0, 255};
            picture_ = renderer_->create_texture(px, 2, 2, "test_picture");
        }
        RenderFrame f;
        f.target_size = {width, height};
        f.camera = camera();
        f.sky.top = {0.1f, 0.3f, 0.9f};
        f.sky.horizon = {0.7f, 0.8f, 0.95f};
        f.lights[0] = {{0.0f, -1.0f, -0.3f}, {1.0f, 1.0f, 1.0f}, 1.0f};
        f.lights[1] = {{-0.5f, -0.5f, 0.5f}, {0.6f, 0.6f, 0.7f}, 0.3f};
        f.ambient = glm::vec3(0.2f);
        f.meshes.push_back(draw(ground_, glm::mat4(1.0f), {0.3f, 0.7f, 0.25f}));
        f.meshes.push_back(
            draw(box_, glm::translate(glm::mat4(1.0f), {-2.0f, 0.5f, 0.0f}), {0.9f, 0.1f, 0.1f}));
        f.meshes.push_back(
            draw(box_, glm::translate(glm::mat4(1.0f), {2.0f, 0.5f, 0.0f}), {0.1f, 0.2f, 0.9f}));
        Line line;
        line.points = {{-1.5f, 2.0f, 2.0f}, {0.0f, 2.2f, 2.0f}, {1.5f, 2.0f, 2.0f}};
        line.colour = {1.0f, 1.0f, 0.0f, 1.0f};
        line.width = 6.0f;
        f.lines.push_back(line);
        label_.text = "<b>Deadeye</b> 42";
        label_.rich = true;
        label_.rect = {8, 172, 0, 0};  // top-left anchor
        label_.font_size = 20;
        label_.colour = {0, 0, 0, 1};
        f.ui.push_back(label_);
        UiQuad pic;
        pic.rect = {260, 10, 40, 40};
        pic.sprite = "test_picture";
        f.ui.push_back(pic);
        return f;
    }

    static inline Window* window_ = nullptr;
    static inline GlRenderer* renderer_ = nullptr;
    static inline MeshId ground_, box_;
    static inline TextureId picture_;
    UiText label_;
};

TEST_F(GlRendererTest, DrawsTheSceneInBroadStrokes) {
    const RenderFrame f = scene();
    renderer_->render(f);
    const PixelImage img = renderer_->read_pixels();
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, height);
    const std::string png =
        (std::filesystem::path(::testing::TempDir()) / "deadeye_render_scene.png").string();
    EXPECT_TRUE(write_png(png, img));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    // Sky at the top: blue-dominant, brighter blue than at the horizon side of the sky.
    const glm::u8vec4 top = img.at(width / 2, height - 2);
    EXPECT_GT(top.b, 150);
    EXPECT_GT(top.b, top.r + 60);

    // Lit ground below, green-dominant, and brighter than ambient alone would make it.
    const glm::u8vec4 ground = img.at(width / 2, 10);
    EXPECT_GT(ground.g, ground.r + 30);
    EXPECT_GT(ground.g, ground.b + 30);
    RenderFrame dark = f;
    dark.lights[0].intensity = 0.0f;
    dark.lights[1].intensity = 0.0f;
    renderer_->render(dark);
    const PixelImage unlit = renderer_->read_pixels();
    EXPECT_GT(brightness(ground), brightness(unlit.at(width / 2, 10)) + 100);

    // The two boxes, at the screen positions their world positions project to.
    const glm::u8vec4 red = img.at(project({-2.0f, 0.5f, 0.5f}).x, project({-2.0f, 0.5f, 0.5f}).y);
    const glm::u8vec4 blue = img.at(project({2.0f, 0.5f, 0.5f}).x, project({2.0f, 0.5f, 0.5f}).y);
    EXPECT_GT(red.r, red.g + 80) << int(red.r) << "," << int(red.g) << "," << int(red.b);
    EXPECT_GT(blue.b, blue.r + 80) << int(blue.r) << "," << int(blue.g) << "," << int(blue.b);

    // The yellow path through its middle point.
    const glm::ivec2 mid = project({0.0f, 2.2f, 2.0f});
    const glm::u8vec4 line = img.at(mid.x, mid.y - 1);
    EXPECT_GT(line.r, 200);
    EXPECT_GT(line.g, 200);
    EXPECT_LT(line.b, 90);

    // Dark label pixels inside the measured label box over the sky, none just below it.
    const glm::vec2 size = renderer_->measure_text(label_);
    int inside = 0, below = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (brightness(img.at(x, y)) > 150) continue;
            const bool in_x = x >= 8 && x <= 8 + size.x;
            if (in_x && y <= 172 && y >= 172 - size.y) ++inside;
            if (in_x && y < 172 - size.y - 4 && y > 172 - size.y - 30) ++below;
        }
    }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(below, 0);

    // The picture the right way up: magenta top-left, cyan bottom-left, black bottom-right.
    const glm::u8vec4 tl = img.at(270, 40), bl = img.at(270, 20), br = img.at(290, 20);
    EXPECT_GT(tl.r, 200);
    EXPECT_LT(tl.g, 60);
    EXPECT_GT(tl.b, 200);
    EXPECT_LT(bl.r, 60);
    EXPECT_GT(bl.g, 200);
    EXPECT_LT(brightness(br), 60);

    std::set<std::uint32_t> colours;
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3) {
            const glm::u8vec4 c = img.at(x, y);
            colours.insert(c.r | c.g << 8 | c.b << 16);
        }
    EXPECT_GT(colours.size(), 50u);
}

// A left-handed frame of the scene mirrored in z draws the same picture: +x stays on the right
// and the mirrored triangles still face the camera (their front faces are not culled).
TEST_F(GlRendererTest, LeftHandedFrameOfTheMirroredSceneLooksTheSame) {
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    RenderFrame right_handed = scene();
    right_handed.shadows.quality = ShadowQuality::low;
    RenderFrame left = right_handed;
    left.left_handed = true;
    left.camera.position.z = -left.camera.position.z;
    const glm::quat q = left.camera.rotation;
    left.camera.rotation = glm::quat(q.w, -q.x, -q.y, q.z);
    for (MeshDraw& d : left.meshes) d.world = mirror * d.world * mirror;
    for (DirectionalLight& l : left.lights) l.direction.z = -l.direction.z;
    for (Line& line : left.lines)
        for (glm::vec3& p : line.points) p.z = -p.z;

    renderer_->render(right_handed);
    const PixelImage a = renderer_->read_pixels();
    renderer_->render(left);
    const PixelImage b = renderer_->read_pixels();
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    long total = 0;
    int off = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])));
        total += d;
        off += d > 24 ? 1 : 0;
    }
    const double pixels = double(a.rgba.size() / 4);
    EXPECT_LT(total / pixels, 1.5);
    EXPECT_LT(off / pixels, 0.01);
    // The red box at the game's -x is on the left, lit on its front.
    const glm::u8vec4 red = b.at(project({-2.0f, 0.5f, 0.5f}).x, project({-2.0f, 0.5f, 0.5f}).y);
    EXPECT_GT(red.r, red.g + 80);
}

TEST_F(GlRendererTest, BoxCastsAShadowAwayFromTheLight) {
    RenderFrame f = scene();
    f.ui.clear();
    f.lines.clear();
    f.lights[0] = {{1.0f, -1.0f, 0.0f}, {1, 1, 1}, 1.0f};  // light travels towards +x and down
    f.lights[1].intensity = 0.0f;
    const glm::ivec2 shade = project({-2.0f + 1.2f, 0.0f, 0.0f});  // just right of the red box
    const glm::ivec2 open = project({-2.0f - 1.2f, 0.0f, 0.0f});   // just left of it
    renderer_->render(f);
    const PixelImage without = renderer_->read_pixels();
    f.shadows.quality = ShadowQuality::high;
    f.shadows.strength = 0.8f;
    renderer_->render(f);
    const PixelImage with = renderer_->read_pixels();
    EXPECT_GT(renderer_->stats().shadow_draw_calls, 0);
    EXPECT_LT(brightness(with.at(shade.x, shade.y)), brightness(without.at(shade.x, shade.y)) - 60);
    EXPECT_NEAR(brightness(with.at(open.x, open.y)), brightness(without.at(open.x, open.y)), 12);
}

// A blob shadow's disc darkens the ground most at its centre and fades out by its rim, where
// the ground shows as it was.
TEST_F(GlRendererTest, BlobShadowIsDarkestInTheMiddleAndFadesOut) {
    RenderFrame f = scene();
    f.ui.clear();
    f.lines.clear();
    f.meshes.resize(1);  // the ground only
    renderer_->render(f);
    const PixelImage bare = renderer_->read_pixels();
    const MeshId blob = renderer_->create_mesh(make_blob(24));
    MeshDraw d = draw(blob, glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, 0.02f, 0.0f}), {1.5f, 1, 1.5f}),
                      glm::vec3(0.0f));
    d.material.alpha = 0.5f;
    d.material.unlit = true;
    d.cast_shadows = false;
    f.meshes.push_back(d);
    renderer_->render(f);
    const PixelImage with = renderer_->read_pixels();
    const glm::ivec2 centre = project({0.0f, 0.0f, 0.0f}), half = project({1.0f, 0.0f, 0.0f}),
                     outside = project({1.7f, 0.0f, 0.0f});
    const int ground = brightness(bare.at(centre.x, centre.y));
    EXPECT_NEAR(brightness(with.at(centre.x, centre.y)), ground / 2, 12);  // alpha 0.5 of black
    EXPECT_GT(brightness(with.at(half.x, half.y)), brightness(with.at(centre.x, centre.y)) + 10);
    EXPECT_LT(brightness(with.at(half.x, half.y)), brightness(bare.at(half.x, half.y)) - 10);
    EXPECT_EQ(brightness(with.at(outside.x, outside.y)), brightness(bare.at(outside.x, outside.y)));
    renderer_->destroy_mesh(blob);
}

TEST_F(GlRendererTest, FogAndUnlitAndViewport) {
    RenderFrame f = scene();
    f.ui.clear();
    f.lines.clear();
    f.fog = {true, {1.0f, 0.0f, 1.0f}, 0.0f, 5.0f};  // everything past 5 m is magenta
    renderer_->render(f);
    const glm::u8vec4 fogged = renderer_->read_pixels().at(width / 2, 60);
    EXPECT_GT(fogged.r, 220);
    EXPECT_LT(fogged.g, 40);
    EXPECT_GT(fogged.b, 220);

    f = scene();
    f.ui.clear();
    f.meshes[0].material.unlit = true;
    f.meshes[0].material.base_colour = {0.0f, 0.5f, 0.0f};
    f.camera.viewport = {0.0f, 0.0f, 0.5f, 1.0f};  // left half only
    f.sky.enabled = false;
    f.clear_colour = {1.0f, 1.0f, 1.0f};
    renderer_->render(f);
    const PixelImage img = renderer_->read_pixels();
    const glm::u8vec4 g = img.at(40, 5);
    EXPECT_NEAR(g.g, 128, 3);
    EXPECT_LT(g.r, 3);
    EXPECT_EQ(brightness(img.at(300, 5)), 3 * 255);  // right half: clear colour
}

// The interface is drawn over the whole scene, even a box right in front of the lens: the
// hit report over a target board the arrow camera flies up to must stay readable.
TEST_F(GlRendererTest, InterfaceIsDrawnOverAMeshRightInFrontOfTheCamera) {
    RenderFrame f = scene();
    f.ui.clear();
    f.lines.clear();
    const CameraView c = camera();
    const glm::vec3 forward = c.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    // Its near face 0.4 m away is nearer than the interface's depth would be, were it tested.
    MeshDraw board = draw(box_,
                          glm::translate(glm::mat4(1.0f), c.position + 0.7f * forward) *
                              glm::mat4_cast(c.rotation) * glm::scale(glm::mat4(1.0f), glm::vec3(0.6f)),
                          {1.0f, 0.0f, 0.0f});
    board.material.unlit = true;
    f.meshes.push_back(board);
    UiQuad badge;
    badge.rect = {140, 70, 40, 40};
    badge.colour = {0.0f, 1.0f, 0.0f, 1.0f};
    f.ui.push_back(badge);
    UiText report;
    report.text = "Great !!! 35.4m";
    report.rect = {70, 160, 0, 0};  // top-left anchor
    report.font_size = 20;
    report.colour = {1, 1, 1, 1};
    f.ui.push_back(report);
    renderer_->render(f);
    const PixelImage img = renderer_->read_pixels();

    const glm::u8vec4 beside = img.at(80, 40);  // the board itself where nothing covers it
    EXPECT_GT(beside.r, 250);
    EXPECT_LT(beside.g, 10);
    const glm::u8vec4 over = img.at(160, 90);
    EXPECT_LT(over.r, 10);
    EXPECT_GT(over.g, 250);
    const glm::vec2 size = renderer_->measure_text(report);
    int white = 0;
    for (int y = 160 - static_cast<int>(size.y); y <= 160; ++y)
        for (int x = 70; x <= 70 + static_cast<int>(size.x); ++x)
            if (brightness(img.at(x, y)) > 600) ++white;
    EXPECT_GT(white, 40);
}

TEST_F(GlRendererTest, UiClipsAndTintsAndSlices) {
    RenderFrame f;
    f.target_size = {width, height};
    f.sky.enabled = false;
    f.clear_colour = glm::vec3(0.0f);
    UiQuad panel;
    panel.rect = {20, 20, 200, 100};
    panel.sprite = "rounded";
    panel.sliced = true;
    panel.border_scale = 0.5f;  // 16 px corners
    panel.colour = {0.0f, 1.0f, 0.0f, 1.0f};
    UiQuad clipped;
    clipped.rect = {100, 0, 200, 180};
    clipped.colour = {1.0f, 0.0f, 0.0f, 1.0f};
    clipped.clip = true;
    clipped.clip_rect = {250, 0, 100, 180};
    f.ui = {panel, clipped};
    f.canvas_scale = 1.0f;
    renderer_->render(f);
    const PixelImage img = renderer_->read_pixels();
    EXPECT_GT(img.at(120, 70).g, 250);           // panel middle, tinted green
    EXPECT_GT(img.at(25, 70).g, 250);            // straight edge stays filled
    EXPECT_LT(img.at(21, 21).g, 30);             // rounded corner cut away
    EXPECT_EQ(brightness(img.at(200, 150)), 0);  // red rect clipped away here
    EXPECT_GT(img.at(280, 150).r, 250);          // but drawn inside the clip
    EXPECT_EQ(renderer_->stats().ui_draw_calls, 2);
}

// A pill whose straight middle is squeezed to a few pixels (a 100-unit button at two thirds
// scale) is as solid there as anywhere: the middle band once sampled a far-off mip level and
// showed a thin dark seam at both ends.
TEST_F(GlRendererTest, ASlicedPillHasNoSeamWhereItsMiddleIsSqueezed) {
    for (float middle : {0.4f, 1.3f, 2.7f, 6.0f}) {
        SCOPED_TRACE(middle);
        RenderFrame f;
        f.target_size = {width, height};
        f.sky.enabled = false;
        f.clear_colour = glm::vec3(0.0f);
        UiQuad pill;
        pill.rect = {40.3f, 50.6f, 220.0f, 64.0f + middle};  // 32 px corners, top and bottom
        pill.sprite = "rounded";
        pill.sliced = true;
        pill.colour = {1.0f, 1.0f, 1.0f, 1.0f};
        f.ui = {pill};
        f.canvas_scale = 1.0f;
        renderer_->render(f);
        const PixelImage img = renderer_->read_pixels();
        // Columns a few pixels in from each end and one in the middle, down the rows around the
        // band (inside the end's round at those columns).
        const int mid = static_cast<int>(pill.rect.y + pill.rect.height * 0.5f);
        for (int x : {44, 150, 256})
            for (int y = mid - 6; y <= mid + 6; ++y)
                EXPECT_GE(brightness(img.at(x, y)), 3 * 250) << x << ", " << y;
    }
}

TEST_F(GlRendererTest, StaleHandlesAreHarmless) {
    const MeshId m = renderer_->create_mesh(make_sphere());
    renderer_->destroy_mesh(m);
    renderer_->destroy_mesh(m);
    const std::uint8_t px[4] = {1, 2, 3, 4};
    const TextureId t = renderer_->create_texture(px, 1, 1);
    renderer_->destroy_texture(t);
    renderer_->destroy_texture(t);
    RenderFrame f = scene();
    f.meshes.push_back(draw(m, glm::mat4(1.0f), glm::vec3(1.0f)));
    f.meshes.back().material.texture = t;
    UiQuad r;
    r.rect = {0, 0, 10, 10};
    r.texture = t;
    f.ui.push_back(r);
    set_log_console(false);
    renderer_->render(f);
    set_log_console(true);
    EXPECT_EQ(renderer_->stats().invalid_meshes, 1);
    EXPECT_EQ(renderer_->read_pixels().width, width);
}

// At half scale the 3D view is drawn at 160 x 90 and stretched over the whole picture; the
// interface stays sharp at full size, and the picture matches the full-size one in broad strokes.
TEST_F(GlRendererTest, HalfResolutionScaleDrawsTheSameSceneSmallerAndScalesItUp) {
    RenderFrame f = scene();
    renderer_->render(f);
    const PixelImage full = renderer_->read_pixels();
    EXPECT_EQ(renderer_->stats().scene_size, glm::ivec2(width, height));
    f.resolution_scale = 0.5f;
    renderer_->render(f);
    const PixelImage half = renderer_->read_pixels();
    EXPECT_EQ(renderer_->stats().scene_size, glm::ivec2(width / 2, height / 2));
    ASSERT_EQ(half.width, width);
    ASSERT_EQ(half.height, height);

    // The boxes and the sky where they were.
    const glm::ivec2 red_at = project({-2.0f, 0.5f, 0.5f}), blue_at = project({2.0f, 0.5f, 0.5f});
    const glm::u8vec4 red = half.at(red_at.x, red_at.y), blue = half.at(blue_at.x, blue_at.y);
    EXPECT_GT(red.r, red.g + 80);
    EXPECT_GT(blue.b, blue.r + 80);
    EXPECT_GT(half.at(width / 2, height - 2).b, 150);
    // The path keeps its width once scaled up: yellow at its middle point.
    const glm::ivec2 mid = project({0.0f, 2.2f, 2.0f});
    const glm::u8vec4 line = half.at(mid.x, mid.y - 1);
    EXPECT_GT(line.r, 180);
    EXPECT_GT(line.g, 180);
    // Mostly the same picture, softer at the edges.
    long total = 0;
    for (std::size_t i = 0; i < full.rgba.size(); i += 4)
        for (int k = 0; k < 3; ++k) total += std::abs(int(full.rgba[i + k]) - int(half.rgba[i + k]));
    EXPECT_LT(double(total) / double(full.rgba.size() / 4 * 3), 12.0);
    // The interface is not scaled: the 2 x 2 picture's quarters stay crisp at full size.
    const glm::u8vec4 tl = half.at(270, 40), bl = half.at(270, 20);
    EXPECT_GT(tl.r, 200);
    EXPECT_LT(tl.g, 60);
    EXPECT_LT(bl.r, 60);
    EXPECT_GT(bl.g, 200);

    // Back at full scale the frame is drawn straight again, as before.
    f.resolution_scale = 1.0f;
    renderer_->render(f);
    EXPECT_EQ(renderer_->read_pixels().rgba, full.rgba);
}

// Where the driver hands programs back, a second renderer loads every program its first one
// built; a damaged file, or one from another driver, is said once, rebuilt and written again.
TEST_F(GlRendererTest, ProgramsAreBuiltOnceAndABadCacheIsRebuilt) {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) GTEST_SKIP() << "this driver hands back no program binaries";
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "deadeye_program_cache";
    std::filesystem::remove_all(folder);
    const RenderFrame f = scene();
    renderer_->render(f);
    const PixelImage expected = renderer_->read_pixels();

    // Draws with a fresh renderer of `folder`, checks the frame and returns the log's summary.
    auto create_and_draw = [&](LogCapture& log) {
        auto r = GlRenderer::create(test_def(folder));
        EXPECT_NE(r, nullptr);
        if (!r) return std::string();
        RenderFrame g = scene();
        g.meshes.clear();  // meshes belong to the suite's renderer
        g.lines.clear();
        g.ui.clear();
        r->render(g);
        EXPECT_EQ(r->stats().draw_calls, 1);  // the sky
        const std::string prefix = "GlRenderer: ";
        for (const LogEntry& e : log.entries())
            if (e.text.rfind(prefix, 0) == 0 && e.text.find(" programs from the cache") != std::string::npos)
                return e.text.substr(prefix.size(), e.text.find(" in ") - prefix.size()) +
                       e.text.substr(e.text.rfind(','));
        return std::string();
    };
    {
        LogCapture log;
        EXPECT_EQ(create_and_draw(log), "0 programs from the cache, 10 built");
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 10u);  // one a program, nothing left aside
    {
        LogCapture log;
        EXPECT_EQ(create_and_draw(log), "10 programs from the cache, 0 built");
    }

    // One file with a flipped payload byte, one cut short, one stamped by another driver.
    auto edit = [](const std::filesystem::path& path, auto change) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        change(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    edit(files[0], [](std::string& b) { b[b.size() - 3] ^= 0x5a; });
    edit(files[1], [](std::string& b) { b.resize(10); });
    edit(files[2], [](std::string& b) { b[8] ^= 1; });  // the driver's hash follows magic and version
    {
        LogCapture log;
        EXPECT_EQ(create_and_draw(log), "7 programs from the cache, 3 built");
        int said = 0;
        for (const LogEntry& e : log.entries())
            said += e.level == LogLevel::warning &&
                    e.text.find("is damaged or from another driver; rebuilding the") != std::string::npos;
        EXPECT_EQ(said, 3);
    }
    {
        LogCapture log;
        EXPECT_EQ(create_and_draw(log), "10 programs from the cache, 0 built");
    }
    // The suite's own renderer still draws as it did.
    renderer_->render(f);
    EXPECT_EQ(renderer_->read_pixels().rgba, expected.rgba);

    // Turned off, nothing is read or written.
    std::filesystem::remove_all(folder);
    RendererDef off = test_def(folder);
    off.cache_programs = false;
    EXPECT_NE(GlRenderer::create(off), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(GlRendererWithoutContext, CreateFailsCleanly) {
    LogCapture log;
    set_log_console(false);
    EXPECT_EQ(GlRenderer::create(), nullptr);
    set_log_console(true);
    EXPECT_TRUE(
        log.contains(LogLevel::error, "GlRenderer::create: no GL context is current; open a window first"));
}

}  // namespace
