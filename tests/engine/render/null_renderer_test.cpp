/*
 * Runs frames through NullRenderer and judges them by the statistics it reports, so batching,
 * sorting, culling, shadow casters, lines and interface quads are checked without looking at a
 * picture. The fixture supplies a renderer, a frame with a known camera and a helper for mesh
 * draws. A test fills the frame, calls render and reads stats, which describe the latest call and
 * not a running total. Handles, refused input and logging are covered as well, and a derived
 * fixture measures text.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/render/render.h"

namespace {

using namespace engine;

// The console is silenced around each test because many provoke errors on purpose; LogCapture
// still receives them. Each test gets its own renderer, so handles, named sprites and once-only
// warnings start afresh.
class NullRendererTest : public ::testing::Test {
protected:
    void SetUp() override { set_log_console(false); }
    void TearDown() override { set_log_console(true); }

    // Things with z below 10 are ahead of this camera and things above 10 behind it. The sky stays
    // enabled by default and adds one to the draw call counts below.
    RenderFrame frame() const {
        RenderFrame f;
        f.target_size = {320, 180};
        f.camera.position = {0.0f, 0.0f, 10.0f};  // looking down -z at the origin
        return f;
    }
    static MeshDraw draw(MeshId mesh, glm::vec3 at, glm::vec3 colour = glm::vec3(1.0f), float alpha = 1.0f) {
        MeshDraw d;
        d.mesh = mesh;
        d.world = glm::translate(glm::mat4(1.0f), at);
        d.material.base_colour = colour;
        d.material.alpha = alpha;
        return d;
    }

    NullRenderer r;
};

// A handle is an index with a generation. Destroying a mesh frees its slot, and the next mesh
// takes it under a new generation, so a shares b's index yet stays dead. By index alone, the
// second destroy of a would free b.
TEST_F(NullRendererTest, MeshHandlesAreGenerationChecked) {
    const MeshId a = r.create_mesh(make_box());
    ASSERT_TRUE(a);
    EXPECT_TRUE(r.is_alive(a));
    r.destroy_mesh(a);
    EXPECT_FALSE(r.is_alive(a));
    const MeshId b = r.create_mesh(make_box());  // reuses the slot
    EXPECT_EQ(b.index, a.index);
    EXPECT_NE(b.generation, a.generation);
    EXPECT_FALSE(r.is_alive(a));
    r.destroy_mesh(a);  // stale: must not free b
    EXPECT_TRUE(r.is_alive(b));
    EXPECT_FALSE(r.is_alive(MeshId{}));
    EXPECT_FALSE(r.is_alive(MeshId{1234, 1}));
}

// Each case breaks one thing in a valid box, so the refusal has a single cause. A box has 12
// triangles, so dropping one index leaves 35, which is no multiple of 3.
TEST_F(NullRendererTest, MalformedMeshesAreRefused) {
    struct Case {
        const char* name;
        MeshData data;
    };
    MeshData out_of_range = make_box();
    out_of_range.indices[5] = 1000;
    MeshData partial = make_box();
    partial.indices.pop_back();
    MeshData not_finite = make_box();
    not_finite.vertices[0].position.x = NAN;
    const Case cases[] = {{"empty", MeshData{}},
                          {"index out of range", out_of_range},
                          {"partial triangle", partial},
                          {"nan position", not_finite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(r.create_mesh(c.data));
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, LogLevel::error);
        EXPECT_NE(log.entries()[0].text.find("NullRenderer::create_mesh"), std::string::npos);
    }
}

// Boxes and balls alternate in the list yet end in two batches, so opaque draws are grouped by
// mesh and not by the order they were added. Ten different colours do not split a group.
TEST_F(NullRendererTest, SameMeshDrawsBatchWhateverTheirColour) {
    const MeshId box = r.create_mesh(make_box());
    const MeshId ball = r.create_mesh(make_sphere());
    RenderFrame f = frame();
    for (int i = 0; i < 10; ++i) {
        f.meshes.push_back(
            draw(i % 2 ? box : ball, {i - 5.0f, 0.0f, 0.0f}, glm::vec3(i / 10.0f, 0.5f, 0.2f)));
    }
    r.render(f);
    EXPECT_EQ(r.stats().mesh_draws, 10);
    EXPECT_EQ(r.stats().mesh_batches, 2);
    EXPECT_EQ(r.stats().triangles, 5 * 12 + 5 * static_cast<int>(make_sphere().indices.size() / 3));
    EXPECT_EQ(r.stats().draw_calls, 1 + 2);  // sky + batches
}

// Blending needs the far surfaces first, so draws can merge only where they are neighbours in
// depth. Seen from z = 10 the depths are box 16, box 15, ball 12, box 8: the first two merge, and
// the ball keeps the last box apart.
TEST_F(NullRendererTest, TransparentDrawsSortBackToFrontAndOnlyNeighboursMerge) {
    const MeshId box = r.create_mesh(make_box());
    const MeshId ball = r.create_mesh(make_sphere());
    RenderFrame f = frame();
    f.sky.enabled = false;
    // Depth order far to near: box, box, ball, box -> three batches.
    f.meshes.push_back(draw(box, {0, 0, -6}, glm::vec3(1), 0.5f));
    f.meshes.push_back(draw(ball, {0, 0, -2}, glm::vec3(1), 0.5f));
    f.meshes.push_back(draw(box, {1, 0, -5}, glm::vec3(1), 0.5f));
    f.meshes.push_back(draw(box, {0, 0, 2}, glm::vec3(1), 0.5f));
    f.meshes.push_back(draw(box, {0, 0, 0}, glm::vec3(1), 0.0f));  // invisible: skipped
    r.render(f);
    EXPECT_EQ(r.stats().mesh_draws, 4);
    EXPECT_EQ(r.stats().mesh_batches, 3);
}

TEST_F(NullRendererTest, DrawsOutsideTheViewAreCulled) {
    const MeshId box = r.create_mesh(make_box());
    RenderFrame f = frame();
    f.meshes.push_back(draw(box, {0, 0, 0}));
    f.meshes.push_back(draw(box, {0, 0, 20}));     // behind the camera
    f.meshes.push_back(draw(box, {500, 0, 0}));    // far off to the side
    f.meshes.push_back(draw(box, {0, 0, -2000}));  // past the far plane
    r.render(f);
    EXPECT_EQ(r.stats().mesh_draws, 1);
    EXPECT_EQ(r.stats().culled, 3);
}

// The destroyed handle and the default one make 2 invalid draws, still 2 after a second render
// since the statistics restart. The log spans both calls and holds one entry, so a stale handle
// cannot flood it frame after frame.
TEST_F(NullRendererTest, StaleMeshDrawsAreCountedAndLoggedOnce) {
    const MeshId box = r.create_mesh(make_box());
    r.destroy_mesh(box);
    RenderFrame f = frame();
    f.meshes.push_back(draw(box, {0, 0, 0}));
    f.meshes.push_back(draw(MeshId{}, {0, 0, 0}));
    LogCapture log;
    r.render(f);
    r.render(f);
    EXPECT_EQ(r.stats().invalid_meshes, 2);
    EXPECT_EQ(r.stats().mesh_draws, 0);
    EXPECT_EQ(log.entries().size(), 1u);
}

// Both meshes are in view, so the count of 1 comes from the flag and not from culling. The second
// render shows that the count is not carried over from the first.
TEST_F(NullRendererTest, ShadowPassDrawsCastersOnly) {
    const MeshId box = r.create_mesh(make_box());
    RenderFrame f = frame();
    f.shadows.quality = ShadowQuality::low;
    f.meshes.push_back(draw(box, {0, 0, 0}));
    MeshDraw no_cast = draw(r.create_mesh(make_sphere()), {1, 0, 0});
    no_cast.cast_shadows = false;
    f.meshes.push_back(no_cast);
    r.render(f);
    EXPECT_EQ(r.stats().shadow_draw_calls, 1);
    f.shadows.quality = ShadowQuality::off;
    r.render(f);
    EXPECT_EQ(r.stats().shadow_draw_calls, 0);
}

// The camera at z = 10 looks down -z; 320 x 180 at 60 degrees sees about 20 m to each side at
// 20 m. Every caster here is inside the shadow map's square; only those whose shadow can fall
// in the view are drawn into it.
TEST_F(NullRendererTest, CastersWhoseShadowMissesTheViewStayOutOfTheShadowMap) {
    struct Case {
        const char* what;
        glm::vec3 at;
        glm::vec3 light;  // the way it travels
        bool drawn;
    };
    // At z = -10 the view reaches 20 * tan(30) * 16 / 9 = 20.5 to each side, so a box centred at
    // -21 still touches it. The one at x = -40 drops 8 over 40 units of travel and passes into
    // view. The one behind and above the camera comes down to y = 5 at z = -1, also in view, while
    // straight down from z = 18 stays behind.
    const Case cases[] = {
        {"in view", {0, 0, 0}, {0, -1, 0}, true},
        {"above the view, shadow falling into it", {0, 25, 0}, {0, -1, 0}, true},
        {"behind the camera, sun overhead", {0, 0, 18}, {0, -1, 0}, false},
        {"behind and above the camera, sun behind it", {0, 20, 14}, {0, -1, -1}, true},
        {"off to the left, sun overhead", {-40, 0, -10}, {0, -1, 0}, false},
        {"off to the left, sun throwing it right", {-40, 8, -10}, {1, -0.2f, 0}, true},
        {"past the left edge by less than its size", {-21.0f, 0, -10}, {0, -1, 0}, true},
    };
    const MeshId box = r.create_mesh(make_box());
    for (const Case& c : cases) {
        RenderFrame f = frame();
        f.shadows.quality = ShadowQuality::low;
        // Shadows follow the first light, so this entry alone decides where they fall.
        f.lights[0].direction = c.light;
        f.meshes.push_back(draw(box, c.at));
        r.render(f);
        EXPECT_EQ(r.stats().shadow_draw_calls, c.drawn ? 1 : 0) << c.what;
    }
}

// Of the four lines, path and crossing count. The other two have both ends past the camera at z =
// 10, or no segment at all.
TEST_F(NullRendererTest, LinesNeedTwoPointsAndSomethingInFront) {
    RenderFrame f = frame();
    Line path;
    path.points = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    f.lines.push_back(path);
    Line behind;
    behind.points = {{0, 0, 20}, {1, 0, 30}};
    f.lines.push_back(behind);
    Line single;
    single.points = {{0, 0, 0}};
    f.lines.push_back(single);
    Line crossing;  // from behind the camera to in front: clipped, still drawn
    crossing.points = {{0, -1, 20}, {0, -1, -20}};
    crossing.depth_test = false;
    f.lines.push_back(crossing);
    r.render(f);
    EXPECT_EQ(r.stats().lines, 2);
    EXPECT_EQ(r.stats().draw_calls, 1 + 2);  // sky, depth-tested lines, overlay lines
}

TEST_F(NullRendererTest, UiBatchesAcrossSpritesAndTextUntilTheClipChanges) {
    RenderFrame f = frame();
    f.sky.enabled = false;
    UiQuad plain;
    plain.rect = {10, 10, 200, 100};
    UiQuad star = plain;
    star.sprite = "star";
    UiQuad panel = plain;
    panel.sprite = "rounded";
    panel.sliced = true;
    UiText label;
    label.text = "Ab c";
    label.rect = {10, 100, 0, 0};
    UiQuad thin_panel = panel;  // too thin for its corners: the middle row drops out
    thin_panel.rect.height = 40;
    f.ui = {plain, star, panel, thin_panel, label};
    r.render(f);
    // Plain and star are one quad each, the sliced panel is 3 x 3 = 9, the thin one loses its
    // middle row and keeps 6, and the label adds 3 because its space draws nothing.
    EXPECT_EQ(r.stats().ui_quads, 1 + 1 + 9 + 6 + 3);
    EXPECT_EQ(r.stats().glyphs, 3);
    EXPECT_EQ(r.stats().texts, 1);
    EXPECT_EQ(r.stats().ui_draw_calls, 1);

    // The list is drawn in order, so a clipped quad between unclipped ones cannot be moved to join
    // them: unclipped run, clipped quad, unclipped quad make 3 calls.
    UiQuad clipped = plain;
    clipped.clip = true;
    clipped.clip_rect = {0, 0, 50, 50};
    f.ui.push_back(clipped);
    f.ui.push_back(plain);
    r.render(f);
    EXPECT_EQ(r.stats().ui_draw_calls, 3);
}

TEST_F(NullRendererTest, UnknownSpritesDrawPlainAndWarnOnce) {
    RenderFrame f = frame();
    UiQuad r1;
    r1.rect = {0, 0, 10, 10};
    r1.sprite = "no_such_sprite";
    f.ui = {r1, r1};
    LogCapture log;
    r.render(f);
    r.render(f);
    EXPECT_EQ(r.stats().ui_quads, 2);
    EXPECT_EQ(log.count("Renderer::render: unknown sprite 'no_such_sprite'; drawing a plain rectangle"), 1);
}

// A texture created with a name is a sprite under it until it is destroyed. px holds 4 x 4 pixels
// of 4 bytes, so the call asking for a height of 100000 has to be refused before any pixel is
// read.
TEST_F(NullRendererTest, BuiltInAndNamedSprites) {
    for (std::string_view name : builtin_sprites) EXPECT_TRUE(r.has_sprite(name)) << name;
    EXPECT_FALSE(r.has_sprite("logo"));
    const std::vector<std::uint8_t> px(4 * 4 * 4, 255);
    const TextureId logo = r.create_texture(px.data(), 4, 4, "logo");
    ASSERT_TRUE(logo);
    EXPECT_TRUE(r.has_sprite("logo"));
    r.destroy_texture(logo);
    EXPECT_FALSE(r.has_sprite("logo"));
    EXPECT_FALSE(r.is_alive(logo));

    LogCapture log;
    EXPECT_FALSE(r.create_texture(nullptr, 4, 4));
    EXPECT_FALSE(r.create_texture(px.data(), 0, 4));
    EXPECT_FALSE(r.create_texture(px.data(), 4, 100000));
    EXPECT_EQ(log.entries().size(), 3u);
}

// The second render shows that a frame without a target leaves nothing behind that would stop the
// next one.
TEST_F(NullRendererTest, NothingIsDrawnWithoutATarget) {
    RenderFrame f = frame();
    f.target_size = {0, 0};
    f.meshes.push_back(draw(r.create_mesh(make_box()), {0, 0, 0}));
    r.render(f);
    EXPECT_EQ(r.stats().draw_calls, 0);
    EXPECT_TRUE(r.read_pixels().rgba.empty());
    f.target_size = {8, 4};
    r.render(f);
    const PixelImage img = r.read_pixels();
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.rgba.size(), 8u * 4u * 4u);
}

// Whether the box ends up in view is left open. The sum of 1 says that it was either drawn or
// culled, and so not lost to a comparison with NaN.
TEST_F(NullRendererTest, BadCameraValuesStillDraw) {
    RenderFrame f = frame();
    f.camera.fov_y_degrees = NAN;
    f.camera.near_plane = -1.0f;
    f.camera.far_plane = 0.0f;
    f.camera.rotation = glm::quat(0, 0, 0, 0);
    f.camera.viewport = {2.0f, -1.0f, NAN, 0.0f};
    f.canvas_scale = -3.0f;
    f.meshes.push_back(draw(r.create_mesh(make_box()), {0, 0, 0}));
    r.render(f);
    EXPECT_EQ(r.stats().mesh_draws + r.stats().culled, 1);
}

// Text metrics come from the font, not from what a renderer draws, so they are tested here.
class TextMeasureTest : public NullRendererTest {};

// Doubling the font size has to double both sides to within 2 percent. Empty text measures zero in
// height as well, not one line.
TEST_F(TextMeasureTest, GrowsWithTextAndSize) {
    const glm::vec2 a = r.measure_text("A", 24);
    const glm::vec2 ab = r.measure_text("AB", 24);
    EXPECT_GT(a.x, 5.0f);
    EXPECT_GT(ab.x, a.x);
    EXPECT_FLOAT_EQ(ab.y, a.y);
    EXPECT_GT(a.y, 24.0f);  // a line is taller than the em
    const glm::vec2 big = r.measure_text("AB", 48);
    EXPECT_NEAR(big.x, 2.0f * ab.x, 0.02f * ab.x);
    EXPECT_NEAR(big.y, 2.0f * ab.y, 0.02f * ab.y);
    EXPECT_EQ(r.measure_text("", 24), glm::vec2(0.0f));
}

TEST_F(TextMeasureTest, MarkupIsNotMeasuredButStylesAre) {
    EXPECT_EQ(r.measure_text("<color=red>abc</color>", 24, true), r.measure_text("abc", 24));
    EXPECT_GT(r.measure_text("<color=red>abc</color>", 24, false).x, r.measure_text("abc", 24).x);
    EXPECT_EQ(r.measure_text("<b>Wide</b>", 24, true), r.measure_text("Wide", 24, false, true));
    EXPECT_GT(r.measure_text("Wide", 24, false, true).x, r.measure_text("Wide", 24).x);
    EXPECT_GT(r.measure_text("a<size=60>b</size>", 24, true).y, r.measure_text("ab", 24).y * 2.0f);
}

// The block is as wide as its widest line, so "Level 1" and "Level 2" may differ by no more than
// the width of their last digits allows.
TEST_F(TextMeasureTest, LinesAndWrapping) {
    const glm::vec2 one = r.measure_text("Level 1", 24);
    const glm::vec2 two = r.measure_text("Level 1\nLevel 2", 24);
    EXPECT_NEAR(two.y, 2.0f * one.y, 0.01f);
    EXPECT_NEAR(two.x, one.x, 2.0f);

    UiText t;
    t.text = "Hold and drag to draw the bow and aim, release to shoot";
    t.font_size = 20;
    t.rect = {0, 0, 150, 0};
    const glm::vec2 unwrapped = r.measure_text(t);
    t.wrap = true;
    const glm::vec2 wrapped = r.measure_text(t);
    EXPECT_LE(wrapped.x, 150.0f);
    EXPECT_GE(wrapped.y, 3.0f * unwrapped.y);

    t.text = "Supercalifragilisticexpialidocious";  // one word longer than the line breaks anywhere
    t.rect.width = 60;
    EXPECT_LE(r.measure_text(t).x, 60.0f);
}

// The capture has to exist before the renderer, since the first two entries, one per font, come
// from its constructor. Drawing two texts afterwards adds a single third one.
TEST_F(TextMeasureTest, MissingFontMeasuresNothingAndDrawsNothing) {
    RendererDef def;
    def.font_regular = "/no/such/font.ttf";
    def.font_bold = "/no/such/bold.ttf";
    LogCapture log;
    NullRenderer bare(def);
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(bare.measure_text("text", 24), glm::vec2(0.0f));
    RenderFrame f = frame();
    UiText t;
    t.text = "text";
    f.ui = {t, t};
    bare.render(f);
    EXPECT_EQ(bare.stats().glyphs, 0);
    EXPECT_EQ(log.entries().size(), 3u);  // one warning at the first draw
}

// The bytes FF and FE occur nowhere in valid UTF-8. Text that cannot be shown still gets a width,
// so it does not vanish from a layout.
TEST_F(TextMeasureTest, UnknownCharactersStillTakeSpace) {
    EXPECT_GT(r.measure_text("\xE4\xB8\xAD", 24).x, 0.0f);  // a CJK character the atlases do not carry
    EXPECT_GT(r.measure_text("\xFF\xFE", 24).x, 0.0f);      // malformed UTF-8
}

}  // namespace
