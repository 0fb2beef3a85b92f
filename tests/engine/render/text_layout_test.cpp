// Glyph placement from the font's metrics: where each glyph of a line starts.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/render_internal.h"

namespace {

using namespace engine;
using namespace engine::render_detail;

class TextLayoutTest : public ::testing::Test {
protected:
    FontCache fonts{RendererDef{}};

    std::vector<PlacedGlyph> place(const std::string& text, float width = 0.0f, bool wrap = false) const {
        UiText t;
        t.text = text;
        t.font_size = 40.0f;
        t.rect = {0, 0, width, 0};
        t.wrap = wrap;
        return layout_text(fonts, t).glyphs;
    }
    float adv(char c) const { return fonts.advance(static_cast<std::uint32_t>(c), false, 40.0f); }
    float kern(char a, char b) const {
        return fonts.kern(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), false, 40.0f);
    }
};

// A kerning pair moves its second glyph: "T" then "e" sits closer, and what follows the pair is
// not moved by it a second time ("Test" once drew its "s" over the "e").
TEST_F(TextLayoutTest, KerningMovesTheSecondGlyphOfItsPair) {
    ASSERT_TRUE(fonts.ok(false));
    ASSERT_LT(kern('T', 'e'), -0.5f) << "the shipped font kerns T and e";
    const std::vector<PlacedGlyph> g = place("Test");
    ASSERT_EQ(g.size(), 4u);
    const float x0 = g[0].pen.x;
    EXPECT_NEAR(g[1].pen.x - x0, adv('T') + kern('T', 'e'), 1e-3f);
    EXPECT_NEAR(g[2].pen.x - g[1].pen.x, adv('e') + kern('e', 's'), 1e-3f);
    EXPECT_NEAR(g[3].pen.x - g[2].pen.x, adv('s') + kern('s', 't'), 1e-3f);
}

// A wrapped line starts at its own left edge, kerned within the line only.
TEST_F(TextLayoutTest, AWrappedLineStartsAtTheLeftEdge) {
    const std::vector<PlacedGlyph> g = place("AV Te", adv('A') + adv('V') + adv(' ') + 1.0f, true);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_NEAR(g[1].pen.x - g[0].pen.x, adv('A') + kern('A', 'V'), 1e-3f);
    EXPECT_LT(g[2].pen.y, g[0].pen.y);  // next line, below
    EXPECT_NEAR(g[2].pen.x, g[0].pen.x, 1e-3f);
    EXPECT_NEAR(g[3].pen.x - g[2].pen.x, adv('T') + kern('T', 'e'), 1e-3f);
}

}  // namespace
