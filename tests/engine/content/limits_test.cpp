// Runaway content stops with a clear error instead of filling memory: templates that make each
// other when created, a spawner that makes too many objects in one frame, numbers that do not fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/content/content.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Makes a clone of `other` as soon as it is created.
struct Breeder : Behaviour {
    TemplateRef other;
    void on_create() override {
        // The clone's own on_create runs inside this call, so two templates naming each other
        // recurse on the call stack: A, B, A and so on. An empty reference ends the chain.
        if (other) world().instantiate(other.name);
    }
};

// Makes `per_frame` clones of `what` every frame.
struct Flood : Behaviour {
    TemplateRef what;
    int per_frame = 0;
    void on_update() override {
        // Keeps calling after a refusal, so the limit has to hold in the world and not in the
        // caller.
        for (int i = 0; i < per_frame; ++i) world().instantiate(what.name);
    }
};

class ContentLimits : public ::testing::Test {
protected:
    void SetUp() override {
        set_log_console(false);
        TypeBuilder<Breeder>("Breeder").field("other", &Breeder::other);
        TypeBuilder<Flood>("Flood").field("what", &Flood::what).field("per_frame", &Flood::per_frame);
        // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
        // writable buffer, and each test gets a folder of its own.
        std::string pattern = (fs::temp_directory_path() / "content-limits-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Taken after mkdtemp has succeeded, when pattern holds the real name.
        root_ = pattern;
        fs::create_directories(root_ / "templates");
        fs::create_directories(root_ / "scenes");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
    // True if at least one captured entry contains part, wherever it stands in the log.
    bool logged(const LogCapture& log, const std::string& part) {
        for (const auto& e : log.entries())
            if (e.text.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path root_;
};

// Each level adds one object, so a limit of 16 leaves exactly 16: the A made here, then B, A and
// so on. The 17th call is refused, but the objects already made stay and the outermost call still
// returns its clone.
TEST_F(ContentLimits, TemplatesThatMakeEachOtherWhenCreatedStopAtTheNestingLimit) {
    write("templates/A.json", R"({"name": "A", "components": [{"type": "Breeder", "other": "B"}]})");
    write("templates/B.json", R"({"name": "B", "components": [{"type": "Breeder", "other": "A"}]})");
    ContentLibrary library(root_);
    World world;
    world.set_content(&library);
    LogCapture log;
    ASSERT_NE(world.instantiate("A"), nullptr);
    EXPECT_EQ(world.object_count(), static_cast<std::size_t>(World::max_instantiate_nesting));
    // Either name is accepted, since which template meets the limit depends on whether the limit
    // is odd or even.
    EXPECT_TRUE(logged(log, "instantiate: 'A' refused: templates instantiate each other more than 16 deep") ||
                logged(log, "instantiate: 'B' refused: templates instantiate each other more than 16 deep"));
}

// The spawner asks for 25000 balls in a frame that allows 20000, so the last calls are refused
// while the earlier balls stay.
TEST_F(ContentLimits, ObjectsMadeInOneFrameStopAtTheFrameLimitAndGoOnTheNextFrame) {
    write("templates/Ball.json", R"({"name": "Ball"})");
    write("templates/Spawner.json", R"({"name": "Spawner", "components": [
        {"type": "Flood", "what": "Ball", "per_frame": 25000}]})");
    ContentLibrary library(root_);
    World world;
    world.set_content(&library);
    ASSERT_NE(world.instantiate("Spawner"), nullptr);
    LogCapture log;
    world.step_frame(1.0f / 60);
    const std::size_t after_one = world.object_count();
    // The margin of one allows for the spawner, which object_count includes: the total is 20001 if
    // only the balls use up the frame's allowance, and 20000 if the spawner does too.
    EXPECT_LE(after_one, World::max_objects_per_frame + 1);
    EXPECT_GE(after_one, World::max_objects_per_frame - 1);
    EXPECT_TRUE(logged(
        log, "instantiate: 'Ball' refused: 20000 objects were created this frame, the limit is 20000"));
    // A new frame starts a new allowance, so the same spawner can add more balls.
    world.step_frame(1.0f / 60);
    EXPECT_GT(world.object_count(), after_one) << "the limit is per frame";
}

TEST_F(ContentLimits, TemplatesNestedPastTheLimitAreAnErrorNotAnExplosion) {
    // Each template includes the next one twice: 2^20 objects if nothing stopped it.
    for (int i = 0; i < 20; ++i) {
        const std::string next = "T" + std::to_string(i + 1);
        // For i = 0 this writes {"name": "T0", "children": [{"template": "T1"}, {"template":
        // "T1"}]}. The chain from T0 to T20 is 21 templates long, past the limit of 16.
        write("templates/T" + std::to_string(i) + ".json", "{\"name\": \"T" + std::to_string(i) +
                                                               "\", \"children\": [{\"template\": \"" + next +
                                                               "\"}, {\"template\": \"" + next + "\"}]}");
    }
    write("templates/T20.json", R"({"name": "T20"})");
    ContentLibrary library(root_);
    World world;
    world.set_content(&library);
    LogCapture log;
    // Unlike templates that breed in on_create, nesting inside the files fails the whole build, so
    // the caller gets null and no partial tree.
    EXPECT_EQ(world.instantiate("T0"), nullptr);
    EXPECT_EQ(world.object_count(), 0u) << "a failed build leaves nothing";
    EXPECT_TRUE(logged(log, "templates nested deeper than 16"));
}

TEST(JsonNumbers, RangeIsCheckedBeforeAnyConversion) {
    struct Case {
        const char* text;
        bool as_int;     // json_integer in int32 range
        bool as_number;  // json_number within float range
    };
    // 3.0 counts as an integer because it has no fraction, and 3.5 does not. 2147483648 is one
    // above the int32 maximum. 18446744073709551615 is the largest unsigned 64-bit value and would
    // turn into -1 if cast to a signed type before the check. 9.3e18 lies above the int64 maximum
    // of about 9.22e18, where converting a double is undefined. Text and booleans are refused by
    // both functions, even "7".
    const Case cases[] = {
        {"0", true, true},
        {"-2147483648", true, true},
        {"2147483647", true, true},
        {"2147483648", false, true},
        {"18446744073709551615", false, true},
        {"-9223372036854775808", false, true},
        {"3.0", true, true},
        {"3.5", false, true},
        {"1e300", false, false},
        {"-1e300", false, false},
        {"1e38", false, true},
        {"9.3e18", false, true},
        {"\"7\"", false, false},
        {"true", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const nlohmann::json j = nlohmann::json::parse(c.text);
        std::int64_t i = 0;
        double d = 0;
        EXPECT_EQ(json_integer(j, INT32_MIN, INT32_MAX, i), c.as_int);
        // These bounds lie just inside the float range, so 1e38 passes while 1e300, a valid
        // double, does not.
        EXPECT_EQ(json_number(j, -3.4e38, 3.4e38, d), c.as_number);
    }
    std::int64_t big = 0;
    // The largest int64 must come through exactly; a detour through double would round it up to
    // 2^63, which no longer fits.
    EXPECT_TRUE(json_integer(nlohmann::json::parse("9223372036854775807"), INT64_MIN, INT64_MAX, big));
    EXPECT_EQ(big, INT64_MAX);
    EXPECT_FALSE(json_integer(nlohmann::json::parse("9.3e18"), INT64_MIN, INT64_MAX, big));
}

// parse_json must turn each failure into false and an error text, with no exception reaching the
// caller. The texts include numbers too large for a double, an array left open and an escaped
// surrogate without its partner.
TEST(JsonNumbers, ParseRefusesWhatTheLibraryThrowsOn) {
    const char* texts[] = {"[1e400]", "{\"a\": -1e400}", "[1, 2", "\"\\ud800\"", ""};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        nlohmann::json out;
        std::string error;
        EXPECT_FALSE(parse_json(t, out, error));
        EXPECT_NE(error.find("malformed JSON"), std::string::npos) << error;
    }
    nlohmann::json out;
    std::string error;
    // 1e400 is well-formed JSON that a double cannot hold, so the message must also give the range
    // as the cause.
    EXPECT_FALSE(parse_json("[1e400]", out, error));
    EXPECT_NE(error.find("number out of range"), std::string::npos) << error;
}

}  // namespace
