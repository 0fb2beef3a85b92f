// Rectangle math, canvases, grid layouts and the draw list.
#include "ui_fixture.h"

using namespace engine;
using engine::testing::expect_box;
using engine::testing::UiFixture;

namespace {

// Checks where rectangles, canvases and grids land on screen and what the draw list then holds.
// Tests build objects in the fixture's world with rect, box and button, change a field or
// transform, and compare boxes in pixels, with y growing upwards on a screen that starts at 1920 x
// 1080. Two parameterised suites push rows of plain structs through one body; the other tests take
// one world through several states, so later steps depend on earlier ones. After changing canvas
// or grid fields a test calls refresh_ui_layout before reading boxes, or lets build_ui_draw_list
// pick the change up.
struct RectCase {
    const char* what;
    // The order matches the arguments of rect(). size_delta is added to the span between the
    // anchors and is the size itself only where the anchors coincide: {-20, -20} over full-screen
    // anchors leaves 1900 x 1060.
    glm::vec2 anchor_min, anchor_max, pivot, anchored, size_delta;
    glm::vec2 min, max;  // expected screen box
    // GoogleTest finds this by argument-dependent lookup and prints the label for a failing case;
    // without it the report would show the struct's raw bytes.
    friend void PrintTo(const RectCase& c, std::ostream* os) { *os << c.what; }
};

// TEST_P needs both bases: the fixture supplies the world and its helpers, WithParamInterface
// supplies GetParam.
class RectMath : public UiFixture, public ::testing::WithParamInterface<RectCase> {};

// The pivot lands at the anchor point plus the anchored offset, and the box spreads around it by
// its size. For "horizontal band" both y anchors are at 540, the offset of 100 puts the pivot at
// 640, and a height of 40 with pivot .5 gives 620 to 660.
TEST_P(RectMath, ScreenBoxAndTransformFollowAnchorsAndPivot) {
    const RectCase& c = GetParam();
    UiRect& r = rect("R", c.anchor_min, c.anchor_max, c.pivot, c.anchored, c.size_delta);
    expect_box(r.screen_rect(), c.min, c.max, c.what);
    // The object's world position is its pivot on screen.
    const glm::vec2 pivot_on_screen = c.min + (c.max - c.min) * c.pivot;
    // For "upper-right inset" the pivot is {1, 1}, so the position must be the box's upper corner,
    // (1915, 1075), and not its centre.
    EXPECT_NEAR(r.object().position().x, pivot_on_screen.x, 1e-3f) << c.what;
    EXPECT_NEAR(r.object().position().y, pivot_on_screen.y, 1e-3f) << c.what;
}

// GoogleTest requires test names that are unique within the suite and made of letters, digits and
// underscores, so the last argument derives each name from the label through case_name; two labels
// must not reduce to the same name. The negative-size row gives a width of -50, which collapses to
// zero at x = 10 instead of producing a box whose max lies left of its min, while its height of 30
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Ui, RectMath,
    ::testing::Values(
        RectCase{"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {910, 515}, {1010, 565}},
        RectCase{"lower-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20}, {110, 70}},
        RectCase{
            "stretched with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}, {10, 10}, {1910, 1070}},
        RectCase{
            "upper-right inset", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {100, 100}, {1815, 975}, {1915, 1075}},
        RectCase{"horizontal band", {0, .5f}, {1, .5f}, {.5f, .5f}, {0, 100}, {0, 40}, {0, 620}, {1920, 660}},
        RectCase{"negative size is empty", {0, 0}, {0, 0}, {0, 0}, {10, 10}, {-50, 30}, {10, 10}, {10, 40}}),
    [](const auto& info) { return engine::testing::case_name(info.param.what); });

TEST_F(UiFixture, NestedRectanglesAndLocalScale) {
    UiRect& parent = box("Parent", {100, 100}, {400, 200});
    // With a size delta of zero the child is exactly its anchor span: the right half of the
    // parent, so x runs from 100 + 0.5 * 400 = 300 to 500, and y over the parent's full height.
    UiRect& child = rect("Child", {.5f, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, &parent.object());
    expect_box(child.screen_rect(), {300, 100}, {500, 300});
    EXPECT_EQ(child.size(), glm::vec2(200, 200));

    // Scale about the parent's pivot (its lower-left corner) scales the child with it.
    parent.object().set_local_scale(glm::vec3(2));
    expect_box(parent.screen_rect(), {100, 100}, {900, 500});
    // The child's own scale is untouched. Its left edge was 200 from the parent's pivot and is now
    // 400 from it, hence 100 + 400 = 500.
    expect_box(child.screen_rect(), {500, 100}, {900, 500});
    // screen_scale includes what the parents contribute, so the child reports 2 although only the
    // parent was scaled.
    EXPECT_EQ(child.screen_scale(), glm::vec2(2, 2));

    // Resizing the parent keeps the child's anchoring.
    parent.object().set_local_scale(glm::vec3(1));
    // The scale goes back to 1 first, so that the numbers below come from the new width alone:
    // half of 600 moves the child's left edge to 100 + 300 = 400.
    parent.set_size_delta({600, 200});
    expect_box(child.screen_rect(), {400, 100}, {700, 300});
    // The transform has to follow a parent resize as well as the box: the pivot is the middle of
    // 400 to 700.
    EXPECT_NEAR(child.object().position().x, 550.0f, 1e-3f);
}

TEST_F(UiFixture, MovingTheTransformMovesTheRectangle) {
    UiRect& parent = box("Parent", {100, 100}, {400, 200});
    // Both anchors sit on the parent's upper-right corner, (500, 300). The offset of -50 puts the
    // centre at (450, 250), which gives the box checked next.
    UiRect& r = rect("R", {1, 1}, {1, 1}, {.5f, .5f}, {-50, -50}, {100, 100}, &parent.object());
    expect_box(r.screen_rect(), {400, 200}, {500, 300});
    r.object().set_position({250, 150, 0});  // screen pixels, as game code moves controls
    expect_box(r.screen_rect(), {200, 100}, {300, 200});
    // A position written from outside is turned back into an offset from the anchor point: (250,
    // 150) minus (500, 300). If only the transform changed, the next layout would pull the
    // rectangle back.
    EXPECT_EQ(r.anchored_position(), glm::vec2(-250, -150));
    // A parent resize afterwards keeps the new anchored position.
    parent.set_size_delta({500, 200});
    // The anchor corner moves to x = 600, and the kept offset of -250 puts the centre at 350.
    // Height did not change, so y stays.
    expect_box(r.screen_rect(), {300, 100}, {400, 200});
    // Offsets: both zero makes it sit on its anchors with no size.
    r.set_offsets({0, 0}, {0, 0});
    EXPECT_EQ(r.size_delta(), glm::vec2(0, 0));
    EXPECT_EQ(r.anchored_position(), glm::vec2(0, 0));
}

TEST_F(UiFixture, CanvasScaleModesAndScreenSize) {
    UiRect& r = box("R", {0, 0}, {100, 100});
    canvas->scale_factor = 2;
    refresh_ui_layout(world);
    // size() is in canvas units, the screen divided by the scale: 1920 / 2 by 1080 / 2. Boxes stay
    // in screen pixels, so a 100 unit rectangle covers 200.
    EXPECT_EQ(canvas->size(), glm::vec2(960, 540));
    expect_box(r.screen_rect(), {0, 0}, {200, 200});

    canvas->scale_mode = CanvasScaleMode::scale_with_screen_size;
    // scale_factor is still 2 from above and this resolution also gives 1920 / 960 = 2, so it is
    // the 1280 x 720 step further down that shows the scale now comes from the screen size.
    canvas->reference_resolution = {960, 540};
    ui->set_screen_size({1920, 1080});
    refresh_ui_layout(world);
    EXPECT_FLOAT_EQ(canvas->scale(), 2.0f);
    ui->set_screen_size({1280, 720});
    refresh_ui_layout(world);
    EXPECT_FLOAT_EQ(canvas->scale(), 1280.0f / 960.0f);
    // At 1 only the height counts: 1080 / 540 = 2, where the width alone would give 960 / 960 = 1.
    canvas->match_width_or_height = 1;
    ui->set_screen_size({960, 1080});  // portrait-ish: height decides
    refresh_ui_layout(world);
    EXPECT_FLOAT_EQ(canvas->scale(), 2.0f);

    // The capture starts before both bad settings, so the count at the end covers one entry for
    // the refused screen size and one for the scale factor. Laying out twice shows that the
    // warning is not repeated on each refresh.
    LogCapture log;
    ui->set_screen_size({0, 100});  // refused, kept
    EXPECT_EQ(ui->screen_size(), glm::vec2(960, 1080));
    canvas->scale_mode = CanvasScaleMode::constant_pixel_size;
    canvas->scale_factor = -1;  // unusable: falls back to 1 with one warning
    refresh_ui_layout(world);
    refresh_ui_layout(world);
    EXPECT_FLOAT_EQ(canvas->scale(), 1.0f);
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST_F(UiFixture, ScaleZeroHidesAndBlocksNothing) {
    Button& under = button("Under", {0, 0}, {400, 400});
    UiRect& panel = box("Panel", {0, 0}, {400, 400});
    // The image gives the panel something to draw and to catch touches with; without it the draw
    // list check at the end would pass whatever the scale.
    panel.object().add_component<Image>();
    button("Inner", {10, 10}, {100, 100}, &panel.object());

    tap({50, 50});
    EXPECT_EQ(journal, (std::vector<std::string>{"Inner.press", "Inner.release", "Inner.click"}));
    journal.clear();

    panel.object().set_local_scale(glm::vec3(0));  // the panel convention: hidden by scale 0
    // Zero scale collapses the box, and with it that of the child button. The same tap therefore
    // reaches Under, which both had covered.
    EXPECT_TRUE(panel.screen_rect().empty());
    tap({50, 50});
    EXPECT_EQ(journal, (std::vector<std::string>{"Under.press", "Under.release", "Under.click"}));
    for (const UiDrawItem& item : build_ui_draw_list(world)) EXPECT_NE(item.object_id, panel.object().id());
    (void)under;
}

// One grid setup and the box expected for one of its children. count has no effect on flexible
// grids, which pass 0. In padding, x is the left margin and z the top one, as the "padding" case
// shows: {7, 0, 3, 0} moves the first cell 7 right and 3 down.
struct GridCase {
    const char* what;
    GridConstraint constraint;
    int count;
    GridCorner corner;
    GridAxis axis;
    Alignment alignment;
    glm::vec4 padding;
    int children;
    int index;
    glm::vec2 min, max;  // expected box of child `index`, grid at (0, 0) sized 300 x 300
    // Gives failures a readable label, as in RectCase.
    friend void PrintTo(const GridCase& c, std::ostream* os) { *os << c.what; }
};

class GridPositions : public UiFixture, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridPositions, PlacesChildInItsCell) {
    const GridCase& c = GetParam();
    UiRect& grid = box("Grid", {0, 0}, {300, 300});
    auto& g = grid.object().add_component<GridLayout>();
    // With the spacing below, cells repeat every 50 + 10 = 60 across and 40 + 5 = 45 down. The
    // expected boxes of all cases rest on these two steps.
    g.cell_size = {50, 40};
    g.spacing = {10, 5};
    g.constraint = c.constraint;
    g.constraint_count = c.count;
    g.start_corner = c.corner;
    g.start_axis = c.axis;
    g.child_alignment = c.alignment;
    g.padding = c.padding;
    std::vector<UiRect*> kids;
    // The children get anchors, a pivot and a 1 x 1 size that do not fit any cell, so a correct
    // box can only come from the grid overriding them, whatever the child's pivot.
    for (int i = 0; i < c.children; ++i)
        kids.push_back(&rect("C" + std::to_string(i), {.5f, .5f}, {.5f, .5f}, {.3f, .7f}, {0, 0}, {1, 1},
                             &grid.object()));
    // The grid's fields were assigned directly and the children added afterwards, so a layout pass
    // has to run before their boxes mean anything.
    refresh_ui_layout(world);
    expect_box(kids[c.index]->screen_rect(), c.min, c.max, c.what);
}

constexpr glm::vec4 kNoPad{0};
// The corner picks where filling starts inside the block of cells; the alignment places that block
// in the grid. With 3 columns the block is 3 * 50 + 2 * 10 = 170 wide, so starting at the upper
// right puts child 0 at x = 120, not at the grid's edge. Seven children make 3 rows, 130 high and
// hung from the top, so the lower-left start is at y = 170. A flexible grid fits 5 columns (290 of
// 300; a sixth needs 350). The centred row starts at (300 - 170) / 2 = 65.
INSTANTIATE_TEST_SUITE_P(Ui, GridPositions,
                         ::testing::Values(GridCase{"3 columns, second row",
                                                    GridConstraint::fixed_column_count,
                                                    3,
                                                    GridCorner::upper_left,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    7,
                                                    4,
                                                    {60, 215},
                                                    {110, 255}},
                                           GridCase{"from the upper right",
                                                    GridConstraint::fixed_column_count,
                                                    3,
                                                    GridCorner::upper_right,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    7,
                                                    0,
                                                    {120, 260},
                                                    {170, 300}},
                                           GridCase{"from the lower left",
                                                    GridConstraint::fixed_column_count,
                                                    3,
                                                    GridCorner::lower_left,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    7,
                                                    0,
                                                    {0, 170},
                                                    {50, 210}},
                                           GridCase{"2 rows, filled down",
                                                    GridConstraint::fixed_row_count,
                                                    2,
                                                    GridCorner::upper_left,
                                                    GridAxis::vertical,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    5,
                                                    3,
                                                    {60, 215},
                                                    {110, 255}},
                                           GridCase{"flexible wraps at 5",
                                                    GridConstraint::flexible,
                                                    0,
                                                    GridCorner::upper_left,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    7,
                                                    5,
                                                    {0, 215},
                                                    {50, 255}},
                                           GridCase{"flexible last column",
                                                    GridConstraint::flexible,
                                                    0,
                                                    GridCorner::upper_left,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    7,
                                                    4,
                                                    {240, 260},
                                                    {290, 300}},
                                           GridCase{"padding",
                                                    GridConstraint::fixed_column_count,
                                                    3,
                                                    GridCorner::upper_left,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    glm::vec4(7, 0, 3, 0),
                                                    3,
                                                    0,
                                                    {7, 257},
                                                    {57, 297}},
                                           GridCase{"centred block",
                                                    GridConstraint::fixed_column_count,
                                                    3,
                                                    GridCorner::upper_left,
                                                    GridAxis::horizontal,
                                                    Alignment::middle_center,
                                                    kNoPad,
                                                    3,
                                                    0,
                                                    {65, 130},
                                                    {115, 170}},
                                           GridCase{"count below 1 reads 1",
                                                    GridConstraint::fixed_column_count,
                                                    -4,
                                                    GridCorner::upper_left,
                                                    GridAxis::horizontal,
                                                    Alignment::upper_left,
                                                    kNoPad,
                                                    3,
                                                    2,
                                                    {0, 170},
                                                    {50, 210}}),
                         [](const auto& info) { return engine::testing::case_name(info.param.what); });

TEST_F(UiFixture, GridTableSizesSkipInactiveChildrenAndFitContent) {
    UiRect& page = box("Page", {0, 0}, {300, 300});
    auto& g = page.object().add_component<GridLayout>();
    g.constraint = GridConstraint::fixed_column_count;
    g.constraint_count = 3;
    // table_size returns columns, then rows, for a given number of children; it takes the count as
    // an argument, so it can be asked before any child exists.
    EXPECT_EQ(g.table_size(12), glm::ivec2(3, 4));
    EXPECT_EQ(g.table_size(6), glm::ivec2(3, 2));  // a last page of 6: two full rows
    // Fewer children than the constraint narrow the table: 2 children use 2 columns, not 3.
    EXPECT_EQ(g.table_size(2), glm::ivec2(2, 1));
    EXPECT_EQ(g.table_size(0), glm::ivec2(0, 0));
    g.start_axis = GridAxis::vertical;
    // Filling downwards keeps the column limit: 7 children in 3 columns need 3 rows.
    EXPECT_EQ(g.table_size(7), glm::ivec2(3, 3));
    g.start_axis = GridAxis::horizontal;

    for (int i = 0; i < 4; ++i) box("B" + std::to_string(i), {0, 0}, {1, 1}, &page.object());
    // Children are indexed in order of creation, so this turns off B1 and leaves B0, B2 and B3 to
    // be placed.
    page.object().child(1)->set_active(false);
    // Makes the grid resize its own rectangle to its cells: 3 * 50 + 2 * 10 = 170 by 40, down from
    // 300 x 300.
    g.fit_content = true;
    g.cell_size = {50, 40};
    g.spacing = {10, 10};
    refresh_ui_layout(world);
    // Three active children fill one row; the inactive one is left where it was.
    EXPECT_EQ(page.size(), glm::vec2(170, 40));
    // B3 takes the third cell, at x = 2 * 60 = 120, since the inactive child leaves no gap. Its y
    // starts at 0 because the page has shrunk to one row.
    expect_box(page.object().child(3)->get_component<UiRect>()->screen_rect(), {120, 0}, {170, 40});
    EXPECT_EQ(page.object().child(1)->get_component<UiRect>()->size(), glm::vec2(1, 1));
}

// Builds seven graphics, of which five must come out: the canvases go by sort order, and within a
// canvas a parent comes before its children and siblings follow in order of creation.
TEST_F(UiFixture, DrawListOrderTintFillAndText) {
    Object& back_canvas = world.create_object("Back");
    auto& back = back_canvas.add_component<Canvas>();
    back.sort_order = -1;  // drawn under the main canvas though created later
    box("Sky", {0, 0}, {1920, 1080}, &back_canvas).object().add_component<Image>().sprite.name = "sky";

    UiRect& panel = box("Panel", {100, 100}, {400, 300});
    panel.object().add_component<Image>().colour = {0, 0, 1, 1};
    Button& ok = button("Ok", {10, 10}, {200, 50}, &panel.object());
    ok.interactable = false;
    ok.object().get_component<Image>()->colour = {1, 1, 1, 0.8f};
    UiRect& label = rect("Label", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, &ok.object());
    auto& t = label.object().add_component<Text>();
    t.text = "<b>Go</b>";
    t.rich_text = true;
    t.font_size = 20;
    t.alignment = Alignment::middle_center;
    UiRect& bar = box("Bar", {0, 500}, {200, 20});
    auto& fill = bar.object().add_component<Image>();
    fill.fill_method = FillMethod::horizontal;
    // A quarter fill has to cut both the box and the texture range, or the image would be squeezed
    // instead of cropped. The bar is 400 pixels wide at scale 2, so 100 remain and uv ends at
    // 0.25.
    fill.fill_amount = 0.25f;
    box("Ghost", {0, 0}, {50, 50}).object().add_component<Image>().colour.a = 0;  // transparent
    box("Off", {0, 0}, {50, 50}).object().add_component<Image>().set_enabled(false);
    // Set after everything is built and without a refresh, so build_ui_draw_list itself has to
    // bring the layout up to date.
    canvas->scale_factor = 2;  // text size and boxes follow

    std::vector<UiDrawItem> items = build_ui_draw_list(world);
    // ASSERT stops the test here, because the checks below index up to items[4].
    ASSERT_EQ(items.size(), 5u);
    std::vector<std::string> names;
    // Items carry ids instead of pointers, so the names are looked up; the objects must still be
    // alive at this point.
    for (auto& i : items) names.push_back(static_cast<Object*>(detail::lookup_entity(i.object_id))->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Sky", "Panel", "Ok", "Label", "Bar"}));
    EXPECT_EQ(items[0].sprite, "sky");
    // Position and size both double: (100, 100) becomes (200, 200), and 400 x 300 becomes 800 x
    // 600.
    expect_box(items[1].rect, {200, 200}, {1000, 800});
    // A button that is not interactable shows its image tinted by the disabled colour.
    EXPECT_NEAR(items[2].colour.a, 0.8f * 0.5f, 1e-5f);
    EXPECT_NEAR(items[2].colour.r, 0.78f, 1e-5f);
    EXPECT_EQ(items[3].kind, UiDrawKind::text);
    EXPECT_EQ(items[3].text, "<b>Go</b>");  // markup kept for the renderer
    EXPECT_TRUE(items[3].rich);
    EXPECT_FLOAT_EQ(items[3].font_size, 40.0f);
    EXPECT_EQ(items[3].alignment, Alignment::middle_center);
    expect_box(items[4].rect, {0, 1000}, {100, 1040});
    EXPECT_EQ(items[4].uv, glm::vec4(0, 0, 0.25f, 1));
}

// A spinner turns its object; its image turns with it (and with a turned parent), while the
// box it is laid out in stays put.
TEST_F(UiFixture, AnImageTurnsWithItsObjectButKeepsItsBox) {
    UiRect& holder = box("Holder", {100, 100}, {200, 200});
    UiRect& ring = rect("Ring", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50}, &holder.object());
    ring.object().add_component<Image>();
    const std::vector<UiDrawItem> before = build_ui_draw_list(world);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_FLOAT_EQ(before[0].rotation_degrees, 0.0f);

    ring.object().rotate({0.0f, 0.0f, 30.0f});
    // The holder has no image, so the list still has one item, whose angle is the sum 30 + 15. The
    // holder's pivot is its lower-left corner, so a box that followed the turn would swing away
    // from the place checked at the end.
    holder.object().rotate({0.0f, 0.0f, 15.0f});
    const std::vector<UiDrawItem> after = build_ui_draw_list(world);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0].rotation_degrees, 45.0f, 1e-3f);
    expect_box(after[0].rect, before[0].rect.min, before[0].rect.max);
}

}  // namespace
