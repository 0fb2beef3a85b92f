// The web build's float text (web/compat.h) against the desktop's standard library: the same
// bytes out of to_chars, the same value, end and error out of from_chars.
#include "web/compat.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Formats a value with the standard library to give the expected text. The plain overload takes
// the shorter of fixed and scientific form, and fixed on a tie: 0.001f gives "0.001", since
// "1e-03" is no shorter, but 0.0001f gives "1e-04".
template <class F>
std::string desktop_text(F v) {
    // The longest shortest-form double, such as "-1.7976931348623157e+308", has 24 characters, so
    // 64 bytes always hold the result.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the string has to be cut at r.ptr.
    return std::string(buf, r.ptr);
}

template <class F>
std::string web_text(F v) {
    char buf[64];
    const auto r = web_compat::to_chars(buf, buf + sizeof buf, v);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // a string.
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

TEST(WebCompatToChars, GameTextsAndEdgesMatchTheDesktop) {
    // Both signs of zero, the limits of the type and whole numbers too long for a float are here.
    // 123456789.0f is stored as 123456792, and the text has to show that number.
    const float floats[] = {0.0f,
                            -0.0f,
                            1.0f,
                            10.0f,
                            2.5f,
                            17.6f,
                            0.1f,
                            0.3f,
                            1.0f / 3.0f,
                            100.0f,
                            1e6f,
                            1234567.0f,
                            12345678.0f,
                            123456789.0f,
                            1e10f,
                            1e-5f,
                            0.001f,
                            0.0001f,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -17.6f,
                            9.5367431640625e-07f,
                            0.5f,
                            8388608.0f,
                            16777216.0f,
                            3.4e38f,
                            1.17549435e-38f};
    for (float v : floats) EXPECT_EQ(web_text(v), desktop_text(v)) << "float " << desktop_text(v);
    const double doubles[] = {0.0,
                              10.0,
                              2.5,
                              0.1,
                              1.0 / 3.0,
                              1e21,
                              1e22,
                              123456789012345678.0,
                              1e-7,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              17.6,
                              1e100,
                              1e-100};
    for (double v : doubles) EXPECT_EQ(web_text(v), desktop_text(v)) << "double " << desktop_text(v);
    // The expected text is written out here because the random sweeps below skip NaN; this is the
    // one check of how NaN is printed.
    EXPECT_EQ(web_text(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(WebCompatToChars, EveryPowerOfTwoAndRandomFloatsMatchTheDesktop) {
    // Powers of two sit where the rounding interval is lopsided: the shortest text is then
    // sometimes above the value.
    for (int e = -149; e <= 127; ++e) {
        const float v = std::ldexp(1.0f, e);
        ASSERT_EQ(web_text(v), desktop_text(v)) << "2^" << e;
    }
    // The seed is fixed and the standard defines this generator's sequence, so a failing value
    // comes up again on the next run.
    std::mt19937 random(7);
    int checked = 0;
    for (int i = 0; i < 100000; ++i) {
        // The generator's result type may be wider than 32 bits, while bit_cast needs equal sizes,
        // hence the cast first.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isnan(v)) continue;
        ASSERT_EQ(web_text(v), desktop_text(v)) << "bits " << std::bit_cast<std::uint32_t>(v);
        ++checked;
    }
    // Game-sized values: distances and angles with few digits.
    for (int i = 0; i < 20000; ++i) {
        // Gives 0.00 to 999.99 in steps of a hundredth; a draw of 1760 becomes 17.6f.
        const float v = static_cast<float>(random() % 100000) / 100.0f;
        ASSERT_EQ(web_text(v), desktop_text(v));
    }
    for (int i = 0; i < 50000; ++i) {
        // A draw fills 32 bits, so a double takes two. The first is widened before the shift, as
        // shifting a 32-bit type by 32 is undefined.
        const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) | random();
        const double v = std::bit_cast<double>(bits);
        if (std::isnan(v)) continue;
        ASSERT_EQ(web_text(v), desktop_text(v)) << "bits " << bits;
    }
    // About 0.4% of all bit patterns are NaN, some 390 of the 100000, so a count under 95000 means
    // the loop skipped far more than it should.
    EXPECT_GT(checked, 95000);
}

TEST(WebCompatToChars, TooSmallABufferSaysSo) {
    char buf[3];
    // "17.625" needs six characters and the buffer has three. On failure the end pointer must be
    // the end of the buffer, not the place where writing stopped.
    const auto r = web_compat::to_chars(buf, buf + sizeof buf, 17.625f);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}

TEST(WebCompatFromChars, ValuesEndsAndErrorsMatchTheDesktop) {
    // Many of these stop early or fail: "1e+" is read as 1 and ends after one character, "0x10" as
    // 0 ending before the x, and "+1" and " 1" are refused outright.
    const char* texts[] = {"17.6",   "-17.6",    "0",     "-0",     "1e3",   "1E3",
                           "1e",     "1e+",      "1e-2x", ".5",     "5.",    ".",
                           "",       "-",        "+1",    " 1",     "0x10",  "inf",
                           "-inf",   "infinity", "INFx",  "in",     "nan",   "nan(abc_1)",
                           "nan(",   "1e40",     "-1e40", "1e-50",  "1e-40", "3.4028235e38",
                           "123abc", "1.5.5",    "00012", "1e0008", "--1",   "1.17549435e-38"};
    for (const char* t : texts) {
        const std::string s(t);
        // Both start from the same odd value because a failed read leaves its output alone; after
        // "" each must still hold 42.
        float a = 42.0f, b = 42.0f;
        const auto want = std::from_chars(s.data(), s.data() + s.size(), a);
        const auto got = web_compat::from_chars(s.data(), s.data() + s.size(), b);
        EXPECT_EQ(got.ec, want.ec) << "'" << s << "'";
        EXPECT_EQ(got.ptr - s.data(), want.ptr - s.data()) << "'" << s << "'";
        if (!std::isnan(a)) {
            // Compared as bits, since 0 and -0 are equal as floats and a lost sign would go
            // unnoticed.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(b), std::bit_cast<std::uint32_t>(a)) << "'" << s << "'";
        } else {
            EXPECT_TRUE(std::isnan(b)) << "'" << s << "'";
        }
        // The same text can take another path as a double: 1e40 and 1e-50 are out of range for a
        // float but ordinary here.
        double c = 42.0, d = 42.0;
        const auto want_d = std::from_chars(s.data(), s.data() + s.size(), c);
        const auto got_d = web_compat::from_chars(s.data(), s.data() + s.size(), d);
        EXPECT_EQ(got_d.ec, want_d.ec) << "double '" << s << "'";
        EXPECT_EQ(got_d.ptr - s.data(), want_d.ptr - s.data()) << "double '" << s << "'";
        if (!std::isnan(c)) {
            EXPECT_EQ(d, c) << "double '" << s << "'";
        }
    }
}

TEST(WebCompatFromChars, EveryPrintedFloatReadsBack) {
    std::mt19937 random(11);
    for (int i = 0; i < 50000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(v)) continue;
        // The text comes from the desktop library, so a failure points at the web reader alone.
        // Shortest text is defined to read back to the same value, which is why the bits can be
        // compared exactly.
        const std::string text = desktop_text(v);
        float back = 0.0f;
        const auto r = web_compat::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << text;
    }
}

}  // namespace
