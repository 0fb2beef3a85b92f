/*
 * Steps a World frame by frame and compares the order of lifecycle calls with an expected journal.
 * Recorder components write each step as "object.step", and FakeContent supplies scenes and
 * templates from lambdas, so no files are read. Many tests clear the journal after their setup, so
 * that the comparison covers only the steps under test. Other tests check lookups, messages, scene
 * changes and systems through their return values. Destruction takes effect at the end of a frame,
 * which is why a step_frame follows each destroy before its result is checked.
 */
#include <gtest/gtest.h>

#include "fixture.h"

using namespace engine;
using engine::testing::FakeContent;
using engine::testing::Recorder;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Lifecycle : ::testing::Test {
    void SetUp() override {
        set_log_console(false);
        engine::testing::register_recorder();
        world.set_content(&content);
        Recorder::default_journal = &journal;
    }
    // Affects only recorders made later; existing ones keep the pointer they copied.
    void TearDown() override { Recorder::default_journal = nullptr; }
    // On an active object add_component runs create and enable before it returns, so those two
    // steps reach the journal through default_journal. The assignment below comes too late for
    // them.
    Recorder& recorder(Object& o) {
        auto& r = o.add_component<Recorder>();
        r.journal = &journal;
        return r;
    }
    // Members are destroyed in reverse order, so the world goes first, while the journal and the
    // content it points to still exist.
    std::vector<std::string> journal;
    FakeContent content;
    World world;
};

// Adding the component gives create and enable at once; start waits for the next frame and runs
// there just before the first update. The second frame adds only update and late.
TEST_F(Lifecycle, CreationRunsAtAddStartBeforeFirstUpdate) {
    Object& a = world.create_object("A");
    recorder(a);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.create", "A.enable"}));
    world.step_frame(kFrame);
    world.step_frame(kFrame);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.create", "A.enable", "A.start", "A.update", "A.late",
                                                 "A.update", "A.late"}));
}

TEST_F(Lifecycle, InstantiateRunsCreationInsideTheCallWithConfiguredState) {
    content.templates["Thing"] = [this](World& w, Object* parent) {
        // Deferred objects hold back their creation steps until the builder has returned, so the
        // labels set below are in place when on_create runs. Otherwise the journal would begin
        // with "Thing.create" and not "root.create".
        Object& o = w.create_object_deferred("Thing", parent);
        Object& child = w.create_object_deferred("Part", &o);
        recorder(o).label = "root";
        recorder(child).label = "part";
        return &o;
    };
    Recorder::shared_value = 41;
    Object* clone = world.instantiate("Thing");
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name(), "Thing(Clone)");
    EXPECT_EQ(Recorder::seen_shared, 41);  // creation ran before instantiate returned
    EXPECT_EQ(journal,
              (std::vector<std::string>{"root.create", "root.enable", "part.create", "part.enable"}));
    // FakeContent returns null for an unknown name, and instantiate passes that on.
    EXPECT_EQ(world.instantiate("Missing"), nullptr);
}

TEST_F(Lifecycle, DestroyIsDeferredToFrameEndAndHandlesEmpty) {
    Object& a = world.create_object("A");
    Object& child = world.create_object("Child", &a);
    Recorder& r = recorder(child);
    Ref<Object> ra = a.ref();
    Ref<Recorder> rr(&r);
    world.step_frame(kFrame);
    // Drops the create, enable and start entries, leaving only what the destroying frame adds.
    journal.clear();

    // Used without registration: add_component needs the C++ type alone, while names matter to
    // content and messages.
    struct Killer : Behaviour {
        Ref<Object> target;
        void on_update() override {
            // The reference turns empty once A is gone, so later frames do not destroy it again.
            if (target) world().destroy(*target);
        }
    };
    Object& k = world.create_object("K");
    auto& killer = k.add_component<Killer>();
    killer.target = ra;
    world.step_frame(kFrame);  // killer starts and destroys A at the end of this frame
    EXPECT_FALSE(ra);
    // Destroying A takes its child along, and a handle to a component of that child empties as
    // well.
    EXPECT_FALSE(rr);
    EXPECT_EQ(world.find("A"), nullptr);
    // The victim still took its update and late steps in the frame it was destroyed in.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"Child.update", "Child.late", "Child.disable", "Child.destroy"}));
    journal.clear();
    world.step_frame(kFrame);
    EXPECT_TRUE(journal.empty());  // nothing reaches a destroyed object
}

TEST_F(Lifecycle, DelayedDestroyWaitsGameSeconds) {
    Object& a = world.create_object("A");
    Ref<Object> ra = a.ref();
    world.destroy(a, 0.5f);
    int frames = 0;
    // The cap of 100 frames ends the loop if the object is never destroyed. At 0.1 seconds a frame
    // the 0.5 second delay is used up in the fifth.
    while (ra && frames < 100) {
        world.step_frame(0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 5);
}

TEST_F(Lifecycle, InactiveObjectsAreSkippedAndCreatedOnFirstActivation) {
    Object& parent = world.create_object("P");
    // The parent is switched off before the child exists, so the child is inactive from the start
    // and its creation steps have to wait.
    parent.set_active(false);
    Object& child = world.create_object("C", &parent);
    Recorder& r = recorder(child);
    EXPECT_TRUE(journal.empty());
    // Lookup by name skips objects that are inactive through a parent, though the child itself was
    // not switched off.
    EXPECT_EQ(world.find("C"), nullptr);
    world.step_frame(kFrame);
    EXPECT_EQ(r.updates, 0);
    // Create and enable run inside this call, without waiting for a frame.
    parent.set_active(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"C.create", "C.enable"}));
    EXPECT_EQ(world.find("C"), &child);
    world.step_frame(kFrame);
    EXPECT_EQ(r.updates, 1);
    parent.set_active(false);
    EXPECT_EQ(journal.back(), "C.disable");
}

TEST_F(Lifecycle, DisabledBehaviourWaitsForItsStart) {
    Object& a = world.create_object("A");
    Recorder& r = recorder(a);
    // Switched off after creation but before its first frame, so disable is recorded while start
    // is still owed. Start then runs in the first frame that finds the behaviour enabled.
    r.set_enabled(false);
    world.step_frame(kFrame);
    EXPECT_EQ(r.updates, 0);
    r.set_enabled(true);
    world.step_frame(kFrame);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.create", "A.enable", "A.disable", "A.enable", "A.start",
                                                 "A.update", "A.late"}));
}

TEST_F(Lifecycle, MessagesReachDescendantsAndReportMissingReceivers) {
    Object& a = world.create_object("A");
    Object& b = world.create_object("B", &a);
    Object& c = world.create_object("C", &b);
    Object& off = world.create_object("Off", &a);
    recorder(a);
    recorder(b);
    recorder(c);
    recorder(off);
    // Off gets its recorder while active and is then switched off; the clear below removes its
    // disable entry together with the creation steps.
    off.set_active(false);
    journal.clear();

    EXPECT_TRUE(a.broadcast_message("Count", 3));
    // A broadcast visits the object itself first and then its descendants, parents before
    // children.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.Count3", "B.Count3", "C.Count3"}));
    journal.clear();
    // send_message stays on the object: C, a child of B, hears nothing.
    EXPECT_TRUE(b.send_message("Ping"));
    EXPECT_EQ(journal, (std::vector<std::string>{"B.Ping"}));

    LogCapture log;
    Object& bare = world.create_object("Bare");
    EXPECT_FALSE(bare.send_message("Ping"));
    EXPECT_EQ(log.entries().size(), 1u);
    // The option silences the log entry but not the result, which is still false.
    EXPECT_FALSE(bare.send_message("Ping", {}, SendOptions::dont_require_receiver));
    EXPECT_EQ(log.entries().size(), 1u);
    journal.clear();
    EXPECT_TRUE(world.send_message_to_all("Ping"));
    EXPECT_EQ(journal.size(), 3u);  // A, B, C; Off is inactive
}

TEST_F(Lifecycle, SceneLoadKeepsSurvivorsAndReplacesTheRest) {
    content.scenes["One"] = [](World& w, std::vector<Object*>& roots) {
        roots.push_back(&w.create_object_deferred("OneRoot"));
        return true;
    };
    content.scenes["Two"] = [](World& w, std::vector<Object*>& roots) {
        roots.push_back(&w.create_object_deferred("TwoRoot"));
        return true;
    };
    // Adds a root before failing, so the test can check that a half-built scene is cleaned up.
    content.scenes["Broken"] = [](World& w, std::vector<Object*>& roots) {
        roots.push_back(&w.create_object_deferred("Half"));
        return false;
    };
    ASSERT_TRUE(world.load_scene("One"));
    Object& keeper = world.create_object("Keeper");
    keeper.set_survive_loads(true);
    Ref<Object> one = world.find("OneRoot");
    ASSERT_TRUE(one);

    world.load_scene_async("Two");
    // The asynchronous load only queues the change; One stays active until the next frame carries
    // it out.
    EXPECT_EQ(world.active_scene_name(), "One");
    world.step_frame(kFrame);
    EXPECT_EQ(world.active_scene_name(), "Two");
    // OneRoot went with its scene, which empties the handle, while Keeper stayed because it was
    // marked to survive loads.
    EXPECT_FALSE(one);
    EXPECT_NE(world.find("Keeper"), nullptr);
    EXPECT_NE(world.find("TwoRoot"), nullptr);

    set_log_console(false);
    LogCapture log;
    EXPECT_FALSE(world.load_scene("Broken"));  // a broken scene keeps the current one
    EXPECT_EQ(world.active_scene_name(), "Two");
    EXPECT_NE(world.find("TwoRoot"), nullptr);
    EXPECT_EQ(world.find("Half"), nullptr);
    EXPECT_FALSE(world.load_scene("Nowhere"));
    // One entry for each failed load, Broken and Nowhere.
    EXPECT_EQ(log.entries().size(), 2u);
}

// A behaviour without steps leaves the frame loop after its first frame (its cost is measured in
// bench/engine/core); a neighbour on the same object keeps every one of its steps.
TEST_F(Lifecycle, UnusedStepsAreDroppedAfterTheFirstCall) {
    struct Quiet : Behaviour {};
    Object& a = world.create_object("A");
    // Added ahead of the recorder, so taking it out of the frame loop must not make the loop skip
    // the component behind it.
    a.add_component<Quiet>();
    recorder(a);
    for (int i = 0; i < 3; ++i) world.step_frame(kFrame);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.create", "A.enable", "A.start", "A.update", "A.late",
                                                 "A.update", "A.late", "A.update", "A.late"}));
}

TEST_F(Lifecycle, FindByTagAndChildren) {
    Object& a = world.create_object("A");
    a.set_tag("Mission");
    Object& b = world.create_object("B");
    b.set_tag("Mission");
    Object& hidden = world.create_object("H");
    hidden.set_tag("Mission");
    hidden.set_active(false);
    Object& kid = world.create_object("Kid", &a);
    world.create_object("Grand", &kid);
    // The hidden object has the tag too but is left out because it is inactive.
    EXPECT_EQ(world.find_all_with_tag("Mission"), (std::vector<Object*>{&a, &b}));
    // The path given to find_child starts below the object, while the one given to World::find
    // starts with the root's own name.
    EXPECT_EQ(a.find_child("Kid/Grand")->name(), "Grand");
    EXPECT_EQ(world.find("A/Kid/Grand")->name(), "Grand");
    EXPECT_EQ(a.child(0), &kid);
    // An index past the last child gives null.
    EXPECT_EQ(a.child(1), nullptr);
    EXPECT_EQ(a.find_child("Nope"), nullptr);
}

}  // namespace

namespace {

struct Looker : Behaviour {
    static inline bool found = false;
    void on_create() override { found = world().find_with_tag("Mission") != nullptr; }
};

TEST_F(Lifecycle, SceneObjectsSeeEachOtherInTheirCreationSteps) {
    // The looking component sits on the first root and the tagged object comes second. If creation
    // steps ran as each root was built, Looker would find nothing.
    content.scenes["Pair"] = [](World& w, std::vector<Object*>& roots) {
        Object& first = w.create_object_deferred("Screen");
        first.add_component<Looker>();
        Object& second = w.create_object_deferred("Mission-01");
        second.set_tag("Mission");
        roots = {&first, &second};
        return true;
    };
    ASSERT_TRUE(world.load_scene("Pair"));
    EXPECT_TRUE(Looker::found);  // the later root was already findable
}

}  // namespace

// Start order must survive gaps: B is destroyed, C is switched off and D starts in the meantime.
// When C returns it takes its old place before D and does not go to the end. All update steps run
// before the first late step.
TEST_F(Lifecycle, StepsKeepStartOrderThroughDestroyDisableAndLateStarts) {
    Object& a = world.create_object("A");
    Object& b = world.create_object("B");
    Object& c = world.create_object("C");
    for (Object* o : {&a, &b, &c}) recorder(*o);
    world.step_frame(kFrame);
    world.destroy(b);
    c.set_active(false);
    world.step_frame(kFrame);  // B goes at the end of it; the next frame closes its gap
    Object& d = world.create_object("D");
    recorder(d);
    world.step_frame(kFrame);  // D starts
    c.set_active(true);
    // Clears the enable entry that switching C back on has just added.
    journal.clear();
    world.step_frame(kFrame);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"A.update", "C.update", "D.update", "A.late", "C.late", "D.late"}));
}

namespace {
struct FirstSystem : System {};
struct SecondSystem : System {};
struct DerivedSystem : FirstSystem {};
}  // namespace

// Lookups are remembered; a system added after a lookup that found none is found from then on,
// and the first system of a kind wins, derived ones included.
TEST_F(Lifecycle, SystemLookupsSeeSystemsAddedLater) {
    // Both lookups are made before a system exists, so that a remembered miss would show up below
    // as a wrong null.
    EXPECT_EQ(world.get_system<SecondSystem>(), nullptr);
    EXPECT_EQ(world.get_system<FirstSystem>(), nullptr);
    DerivedSystem& derived = world.add_system<DerivedSystem>();
    EXPECT_EQ(world.get_system<FirstSystem>(), &derived);
    // Adding one kind of system must not change the answer for another.
    EXPECT_EQ(world.get_system<SecondSystem>(), nullptr);
    SecondSystem& second = world.add_system<SecondSystem>();
    // An exact FirstSystem added later does not displace the derived one, which was there first.
    world.add_system<FirstSystem>();
    EXPECT_EQ(world.get_system<SecondSystem>(), &second);
    EXPECT_EQ(world.get_system<FirstSystem>(), &derived);
    EXPECT_EQ(world.get_system<DerivedSystem>(), &derived);
}

namespace {
struct Plain : Component {};
struct Sealed final : Plain {};
struct Other final : Component {};
// Records what a lookup finds while its object is being destroyed.
struct Watcher final : Component {
    // Points at the caller's variable and must be set before the object is destroyed, since
    // on_destroy writes through it.
    Component** seen = nullptr;
    void on_destroy() override { *seen = object().get_component<Sealed>(); }
};
}  // namespace

// A final type is matched by its exact type and a base by a cast; both skip a component that is
// going, and a final type never matches its base or a sibling type.
TEST_F(Lifecycle, ComponentLookupsMatchFinalTypesExactlyAndBasesByCast) {
    Object& o = world.create_object("O");
    Plain& plain = o.add_component<Plain>();
    Sealed& sealed = o.add_component<Sealed>();
    Other& other = o.add_component<Other>();
    EXPECT_EQ(o.get_component<Sealed>(), &sealed);
    // Sealed derives from Plain and would match too, but plain was added first. Added in the other
    // order, the single lookup could not tell the two apart by kind.
    EXPECT_EQ(o.get_component<Plain>(), &plain);
    EXPECT_EQ(o.get_component<Other>(), &other);
    EXPECT_EQ(o.get_components<Plain>(), (std::vector<Plain*>{&plain, &sealed}));
    EXPECT_EQ(o.get_components<Sealed>(), (std::vector<Sealed*>{&sealed}));
    EXPECT_EQ(o.get_component<Watcher>(), nullptr);
    EXPECT_EQ(world.create_object("Empty").get_component<Sealed>(), nullptr);

    // Destroying an object marks its components first: a later one no longer finds an earlier.
    Object& going = world.create_object("Going");
    going.add_component<Sealed>();
    // Starts at a non-null address, so the null checked below proves that on_destroy ran and found
    // no Sealed.
    Component* seen = &other;
    going.add_component<Watcher>().seen = &seen;
    world.destroy(going);
    world.step_frame(kFrame);
    EXPECT_EQ(seen, nullptr);

    // Destroys one component and leaves its object alive. Like a whole object, it goes at the end
    // of the frame.
    world.destroy(sealed);
    world.step_frame(kFrame);
    EXPECT_EQ(o.get_component<Sealed>(), nullptr);
    EXPECT_EQ(o.get_components<Plain>(), (std::vector<Plain*>{&plain}));
}
