/*
 * Runs the rich-text parser over a table of markup strings and compares the runs it returns, field
 * by field, with hand-built ones. Each expected run starts from the same base style that is handed
 * to the parser, and small edit functions then change just what the markup should change. The
 * table is rebuilt on each call, so a test's parameter is only an index into it. A separate test
 * feeds in deep, crossed and malformed input, where survival matters more than the exact runs.
 */
#include <gtest/gtest.h>

#include "engine/render/render.h"

namespace {

using engine::TextRun;

TextRun base() {
    TextRun b;
    // Alpha is 0.8 rather than 1, so a parser that replaced the base alpha with the tag's, instead
    // of multiplying the two, would fail the colour cases.
    b.colour = {1.0f, 1.0f, 1.0f, 0.8f};
    b.size = 24.0f;
    return b;
}

// Edits apply left to right over the base style, so the later one wins if two set the same field.
TextRun run(std::string text, auto&&... edits) {
    TextRun r = base();
    r.text = std::move(text);
    (edits(r), ...);
    return r;
}

auto bold = [](TextRun& r) { r.bold = true; };
auto italic = [](TextRun& r) { r.italic = true; };
auto size = [](float s) { return [s](TextRun& r) { r.size = s; }; };
// The tag's alpha scales the base alpha. For #0f08 the short digit 8 doubles to 0x88, which is
// 136, so the run expects 136 / 255 * 0.8, about 0.427.
auto colour = [](float r_, float g, float b, float a = 1.0f) {
    return [=](TextRun& r) { r.colour = {r_, g, b, a * 0.8f}; };
};

struct Case {
    const char* name;
    std::string text;
    std::vector<TextRun> expected;
};

// Markup that is refused comes back as literal text, joined with its neighbours into one run. A
// refused opening tag also leaves its closing tag with nothing to close, which is why the whole
// "<size=0>x</size>" survives.
std::vector<Case> cases() {
    return {
        {"plain", "plain text", {run("plain text")}},
        {"empty", "", {}},
        {"empty tags vanish", "<b></b>", {}},
        {"bold", "<b>bold</b> rest", {run("bold", bold), run(" rest")}},
        {"italic", "<i>it</i>", {run("it", italic)}},
        {"hex colour", "<color=#ff0000>red</color>", {run("red", colour(1, 0, 0))}},
        {"short hex with alpha", "<color=#0f08>x</color>", {run("x", colour(0, 1, 0, 136 / 255.0f))}},
        {"hex with alpha", "<color=#00ff0080>x</color>", {run("x", colour(0, 1, 0, 128 / 255.0f))}},
        {"named colour", "<color=yellow>x</color>", {run("x", colour(1, 1, 0))}},
        {"quoted value", "<color=\"#0000ff\">x</color>", {run("x", colour(0, 0, 1))}},
        {"size", "a<size=40>big</size>", {run("a"), run("big", size(40))}},
        {"nested colours",
         "<color=red>a<color=blue>b</color>c</color>",
         {run("a", colour(1, 0, 0)), run("b", colour(0, 0, 1)), run("c", colour(1, 0, 0))}},
        {"styles combine", "<b><size=30>x</size></b>", {run("x", bold, size(30))}},
        {"unknown tag kept", "<foo>x</foo>", {run("<foo>x</foo>")}},
        {"bad colour kept", "<color=#zzz>x</color>", {run("<color=#zzz>x</color>")}},
        {"bad size kept", "<size=0>x</size><size=big>y", {run("<size=0>x</size><size=big>y")}},
        {"value on bold kept", "<b=1>x", {run("<b=1>x")}},
        {"unclosed styles to the end", "<b>abc", {run("abc", bold)}},
        {"stray close kept", "abc</b>", {run("abc</b>")}},
        {"crossed tags", "<b><i>x</b>y</i>", {run("x", bold, italic), run("y", italic)}},
        {"comparison is not a tag", "a < b > c", {run("a < b > c")}},
        {"lone bracket before tag", "<<b>x</b>", {run("<"), run("x", bold)}},
        {"unterminated tag", "x <b", {run("x <b")}},
        {"log markup",
         "Setting up Mission <b>Valley</b> of ID 1",
         {run("Setting up Mission "), run("Valley", bold), run(" of ID 1")}},
        {"utf8 passes through", "<b>\xC3\x97</b>2", {run("\xC3\x97", bold), run("2")}},
    };
}

class RichTextTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RichTextTest, Parses) {
    // Copied, because the vector is a temporary and a reference to its element would dangle after
    // this statement.
    const Case c = cases()[GetParam()];
    const std::vector<TextRun> got = engine::parse_rich_text(c.text, base());
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].text, c.expected[i].text);
        EXPECT_EQ(got[i].bold, c.expected[i].bold);
        EXPECT_EQ(got[i].italic, c.expected[i].italic);
        EXPECT_FLOAT_EQ(got[i].size, c.expected[i].size);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[i].colour[k], c.expected[i].colour[k], 1e-5f) << "channel " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Markup, RichTextTest, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const auto& info) {
                             std::string n = cases()[info.param].name;
                             // Test names may hold only letters, digits and underscores, so "hex
                             // colour" becomes "hex_colour". Two case names must not become equal
                             // this way.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(RichText, SurvivesHostileInput) {
    std::string deep;
    // This opens 6000 tags and closes 9000, with b closed before color so that they cross. The
    // last 1000 rounds of closing tags match nothing.
    for (int i = 0; i < 2000; ++i) deep += "<b><color=#123456><size=12>";
    deep += "x";
    for (int i = 0; i < 3000; ++i) deep += "</size></b></color>";
    const auto runs = engine::parse_rich_text(deep, base());
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().text, "x");

    std::string junk;
    // Covers each byte value once, including NUL and high bytes that do not form valid UTF-8.
    for (int i = 0; i < 256; ++i) junk.push_back(static_cast<char>(i));
    junk += "<<<>>></></><=><color=><size=>";
    EXPECT_NO_THROW(engine::parse_rich_text(junk, base()));
}

}  // namespace
