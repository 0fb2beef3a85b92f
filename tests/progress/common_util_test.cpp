/*
 * Checks the CommonUtil helpers one group at a time: number conversions, tag search and ordering,
 * switching children on and off, and one-shot sounds. The conversions need no world; the other
 * tests build small object trees in the fixture's world through make(). The last test leaves
 * CommonUtil aside and checks that the shared settings store changes with the data folder and
 * keeps its values when it is closed and reopened.
 */
#include "engine/audio/audio.h"
#include "progress/CommonUtil.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

TEST(CommonUtilConversions, MatchTheStoredForms) {
    EXPECT_EQ(CommonUtil::TrueFalseBoolToZeroOne(true), 1);
    EXPECT_EQ(CommonUtil::TrueFalseBoolToZeroOne(false), 0);
    // Reading is lenient: only 1 counts as true, and a star number outside 1..3 becomes ZERO
    // instead of failing.
    const struct {
        int stored;
        bool flag;
        StarsNumber stars;
    } cases[] = {{1, true, StarsNumber::ONE},   {0, false, StarsNumber::ZERO},
                 {2, false, StarsNumber::TWO},  {3, false, StarsNumber::THREE},
                 {4, false, StarsNumber::ZERO}, {-1, false, StarsNumber::ZERO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(CommonUtil::ZeroOneToTrueFalseBool(c.stored), c.flag);
        EXPECT_EQ(CommonUtil::IntNumberToLevelStarsNumberEnum(c.stored), c.stars);
    }
    for (int s = 0; s <= 3; ++s)
        EXPECT_EQ(CommonUtil::LevelStarsNumberEnumToIntNumber(static_cast<StarsNumber>(s)), s);
    // Writing marks a value that is no star count as -1, which the table above reads back as ZERO,
    // so a bad value does not survive a round trip.
    EXPECT_EQ(CommonUtil::LevelStarsNumberEnumToIntNumber(static_cast<StarsNumber>(4)), -1);
    EXPECT_EQ(CommonUtil::LevelStarsNumberEnumToIntNumber(static_cast<StarsNumber>(-2)), -1);
}

// Padding is to two characters, so 7 becomes "07" while 123 and -4 already fill the width and stay
// as they are.
TEST(CommonUtilConversions, IntToStringPadsSingleDigits) {
    const std::pair<int, const char*> cases[] = {{0, "00"},  {7, "07"},    {9, "09"},
                                                 {10, "10"}, {123, "123"}, {-4, "-4"}};
    for (auto [value, text] : cases) EXPECT_EQ(CommonUtil::IntToString(value), text) << value;
}

struct SceneHelpers : ProgressFixture {
    engine::Object& make(const std::string& name, const std::string& tag, engine::Object* parent = nullptr) {
        engine::Object& o = world->create_object(name, parent);
        o.set_tag(tag);
        return o;
    }
};

// Names compare without regard to case first, and lower case wins a tie, hence a, A, b, B. The
// objects are made out of order, one of them under a parent, so neither creation order nor depth
// can explain the result. "Group-2" carries the tag's word only in its name and must not appear.
TEST_F(SceneHelpers, TagSearchIsInNameOrderAndSkipsInactive) {
    make("b", "Group");
    make("Mission-10", "Group");
    engine::Object& holder = make("Holder", "Untagged");
    make("A", "Group", &holder);
    make("a", "Group");
    make("Mission-09", "Group");
    make("B", "Group");
    make("Group-2", "Other");
    make("hidden", "Group").set_active(false);
    std::vector<std::string> names;
    for (engine::Object* o : CommonUtil::FindSceneObjectsOfTag("Group")) names.push_back(o->name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "A", "b", "B", "Mission-09", "Mission-10"}));
    EXPECT_TRUE(CommonUtil::FindSceneObjectsOfTag("Nothing").empty());

    engine::Object& x = make("Group-01", "G");
    engine::Object& y = make("Group-02", "G");
    EXPECT_LT(CommonUtil::CompareSceneObjects(&x, &y), 0);
    EXPECT_GT(CommonUtil::CompareSceneObjects(&y, &x), 0);
    EXPECT_EQ(CommonUtil::CompareSceneObjects(&x, &x), 0);
    // A null object sorts before a real one instead of being dereferenced.
    EXPECT_LT(CommonUtil::CompareSceneObjects(nullptr, &x), 0);
}

TEST_F(SceneHelpers, ChildActivationTouchesDirectChildrenOnly) {
    engine::Object& parent = make("Page", "Group");
    engine::Object& c1 = make("c1", "Untagged", &parent);
    engine::Object& c2 = make("c2", "Untagged", &parent);
    engine::Object& grandchild = make("g", "Untagged", &c1);
    CommonUtil::DisableChildern(&parent);
    EXPECT_FALSE(c1.active_self());
    EXPECT_FALSE(c2.active_self());
    // The grandchild keeps its own flag and is hidden only through c1, which is why enabling c1 is
    // enough to bring it back below.
    EXPECT_TRUE(grandchild.active_self());
    EXPECT_TRUE(parent.active_self());
    CommonUtil::EnableChildern(&parent);
    EXPECT_TRUE(c1.active_in_hierarchy() && c2.active_in_hierarchy() && grandchild.active_in_hierarchy());
    CommonUtil::EnableChildern(nullptr);
    CommonUtil::DisableChildern(nullptr);
}

TEST_F(SceneHelpers, OneShotSoundObjectLivesForTheClip) {
    auto& audio = world->add_system<engine::AudioSystem>();
    const double length = audio.clips().get("click")->length();
    const std::size_t before = world->object_count();

    // An empty clip reference must not leave an object behind, as there would be no clip length to
    // end its life.
    CommonUtil::PlayOneShotClipAt(engine::ClipRef{}, {0, 0, 0}, 1.0f);
    EXPECT_EQ(world->object_count(), before);

    CommonUtil::PlayOneShotClipAt(engine::ClipRef{"click"}, {1, 2, 3}, 0.4f);
    engine::Object* shot = world->find("one shot audio");
    ASSERT_NE(shot, nullptr);
    // The Ref turns false once the object is destroyed. The plain pointer dangles from then on, so
    // the checks after the frames use only the Ref.
    const engine::Ref<engine::Object> ref(shot);
    auto* source = shot->get_component<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clip.name, "click");
    EXPECT_FLOAT_EQ(source->volume, 0.4f);
    EXPECT_FALSE(source->loop);
    EXPECT_TRUE(source->spatial);
    EXPECT_EQ(shot->position(), glm::vec3(1, 2, 3));

    world->step_frame(0.01f);
    EXPECT_TRUE(ref);
    for (double t = 0; t < length + 0.1; t += 1.0 / 60) world->step_frame(1.0f / 60);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace progress_test

namespace progress_test {
namespace {

// The shared store follows the data folder, so each test (and --data-dir) gets its own file.
TEST_F(SceneHelpers, SharedSettingsFollowTheDataFolder) {
    engine::shared_settings().set_int("here", 1);
    ASSERT_TRUE(engine::shared_settings().flush());
    EXPECT_TRUE(fs::exists(settings_db()));

    // Each access asks shared_settings() again, because the folder current at that moment decides
    // which store answers.
    engine::set_data_folder(root / "other");
    EXPECT_FALSE(engine::shared_settings().has_key("here"));
    engine::shared_settings().set_int("there", 2);
    ASSERT_TRUE(engine::shared_settings().flush());

    engine::set_data_folder(data);
    EXPECT_EQ(engine::shared_settings().get_int("here"), 1);
    EXPECT_FALSE(engine::shared_settings().has_key("there"));
    engine::close_shared_settings();
    EXPECT_EQ(engine::shared_settings().get_int("here"), 1);  // reopened on the next use
}

}  // namespace
}  // namespace progress_test
