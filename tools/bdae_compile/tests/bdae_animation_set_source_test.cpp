// The readable forms of the clip library and of animation sets with their
// packages and parametric controllers: what the source says is what the
// engine builds back from the file, and malformed sets are refused with a
// fault that says where and why.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/animation/animation_event_track.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/parametric_controller.h"
#include "vertix/io/memory_read_file.h"
#include "written_scene.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

// Parses readable clip libraries, animation sets and timeline events, then checks both the parsed
// scene and what the engine's own classes read from the written file. The first test compiles this
// source and passes the scene through loadSet, which writes it, loads it and builds the set
// resource. The event test takes the same route but feeds the event block to a bare track. The
// last test stops at the parser: it wraps broken fragments in a root element and looks for the
// expected words in the fault.
const char* const kSetSource = R"(<bdae>
  <clip_library start="0" end="900">
    <clip name="walk" start="0" end="300"/>
    <clip name="run" start="300" end="600" reference="450"/>
    <clip name="idle" start="600" end="900"/>
  </clip_library>
  <animation_set id="hero" keep_all_tracks="true">
    <library name="main"/>
    <package name="moves">
      <clip name="slow" library="main" clip="walk"/>
      <clip name="fast" library="main" clip="run"/>
      <clip name="idle" library="main"/>
    </package>
    <package name="tired" base="moves">
      <clip name="fast" library="main" clip="walk"/>
    </package>
    <parametric_controller id="speed" type="axis">
      <frame>1 0 0</frame>
      <key clip="1" position="0"/>
      <key clip="2" position="1"/>
      <key clip="0" position="4"/>
    </parametric_controller>
  </animation_set>
</bdae>
)";

// What loadSet hands back. Both references are null when loading fails, so callers test `set`
// before using either. Members are destroyed in reverse order, so the set's reference goes before
// that of the file it was built from.
struct SetFile {
    Ref<CBinaryResourceFile> resource;
    Ref<CAnimationSetResource> set;
};

// Writes and loads `scene` under a fixed name, then builds the set from the first record of the
// root's animation set table. Every failure shows up as a null `set`, which the calling test must
// assert on.
SetFile loadSet(const kqtools::BdaeScene& scene) {
    SetFile out;
    out.resource = kqtools::test::loadWrittenScene(scene, "hero.bdae");
    // Without this return a null file would go on into the database below.
    if (!out.resource) {
        return out;
    }
    CColladaDatabase db(out.resource.get(), nullptr);
    const STable sets = db.getTable(kRootAnimationSets, kAnimationSetSize);
    EXPECT_EQ(sets.count, 1);
    // EXPECT_EQ does not leave the function, and ASSERT_EQ cannot be used here because the
    // function returns a value. This test is what keeps at(0) away from an empty table.
    if (sets.count == 1) {
        out.set = Ref<CAnimationSetResource>(new CAnimationSetResource(db, sets.at(0)));
    }
    return out;
}

// Checks in two stages: first the scene as parsed, still in source order, then the objects built
// from the written file, whose clips are numbered in name order. An index from one stage must not
// be carried over to the other.
TEST(AnimationSetSource, SetsPackagesAndControllersReachTheEngine) {
    kqtools::BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kSetSource, "hero.xml", scene, &error)) << error;
    ASSERT_TRUE(scene.hasClipLibrary);
    // The size checks are ASSERTs because the elements are indexed further down; a short vector
    // must end the test first.
    ASSERT_EQ(scene.clips.size(), 3u);
    EXPECT_EQ(scene.timelineEnd, 900);
    ASSERT_EQ(scene.animationSets.size(), 1u);
    const kqtools::BdaeAnimationSet& source = scene.animationSets[0];
    EXPECT_EQ(source.keepAllTracks, 1);
    ASSERT_EQ(source.packages.size(), 2u);
    EXPECT_EQ(source.packages[0].clips[2].clip, "idle") << "the clip defaults to its name";
    ASSERT_EQ(source.controllers.size(), 1u);

    EXPECT_EQ(scene.clips[0].reference, 0) << "the reference time defaults to 0";
    EXPECT_EQ(scene.clips[1].reference, 450);

    SetFile file = loadSet(scene);
    // Null here means that the file did not load or that its set table did not hold exactly one
    // record.
    ASSERT_TRUE(file.set);
    EXPECT_STREQ(file.set->getName(), "hero");
    // The clip library is the file's sub-clip table: idle 0, run 1, walk 2.
    Ref<CClipTable> clips =
        CClipTable::readClipLibrary(CColladaDatabase(file.resource.get(), nullptr));
    ASSERT_TRUE(clips);
    ASSERT_EQ(clips->getCount(), 3);
    // "run" has index 1 in the source order (walk, run, idle) and in the sorted table alike;
    // "walk" and "idle" are the two that change places.
    EXPECT_STREQ(clips->getEntry(1).name, "run");
    EXPECT_EQ(clips->getEntry(1).reference, 450);
    ASSERT_EQ(file.set->getSet()->getLibraryCount(), 1);
    // Library 0 lasts as long as the clip library's timeline: 900 - 0 = 900.
    EXPECT_FLOAT_EQ(file.set->getSet()->getDuration(0), 900.f);
    ASSERT_EQ(file.set->getPackageCount(), 2);
    Ref<CAnimationPackage> moves = file.set->findPackage("moves");
    Ref<CAnimationPackage> tired = file.set->findPackage("tired");
    ASSERT_TRUE(moves);
    ASSERT_TRUE(tired);
    // Compares pointers: the base must be the very package object that the set lists, not an equal
    // one.
    EXPECT_EQ(tired->getBase(), moves.get());
    // Package names sort fast 0, idle 1, slow 2; the file's clips idle 0,
    // run 1, walk 2.
    ASSERT_EQ(moves->getClipCount(), 3);
    // Two lookups meet here: package index 0 is "fast", which the source maps to "run", and "run"
    // is entry 1 of the file's table.
    EXPECT_EQ(moves->getClipReferenceAt(0)->clip, 1);
    EXPECT_EQ(moves->getClipReferenceAt(1)->clip, 0);
    EXPECT_EQ(moves->getClipReferenceAt(2)->clip, 2);
    // For the same name "fast", "moves" gives 1 (run) while "tired" overrides it with walk, table
    // entry 2.
    EXPECT_EQ(tired->getClipReferenceAt(0)->clip, 2) << "tired runs at walking pace";

    ASSERT_EQ(file.set->getControllerCount(), 1);
    CParametricController* speed = file.set->findController("speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->getType(), uint32_t(kParametricAxis));
    SParametricPair pairs[2];
    // Along the frame axis 1 0 0 the input lies at 2.5, between the keys at 1 (clip 2) and 4 (clip
    // 0). The share of the upper key is (2.5 - 1) / (4 - 1) = 0.5, so both weigh one half. The key
    // at 0 takes no part.
    ASSERT_EQ(speed->computeWeights({2.5f, 0.f, 0.f}, pairs, nullptr), 2);
    EXPECT_EQ(pairs[0].clip, 2u);
    EXPECT_NEAR(pairs[0].weight, 0.5f, 1e-5f);
    EXPECT_EQ(pairs[1].clip, 0u);
    EXPECT_NEAR(pairs[1].weight, 0.5f, 1e-5f);
    // Controller clip numbers are the first package's: 2 is "slow" = walk.
    const auto* slow = dynamic_cast<const CClipAnimation*>(moves->getAnimation(pairs[0].clip));
    // The cast gives null for any other kind of animation, and the next line dereferences the
    // result.
    ASSERT_NE(slow, nullptr);
    // This 2 is an entry of the file's clip table (walk), whereas pairs[0].clip was an index into
    // the package (slow). The numbers agree, but they belong to different numberings.
    EXPECT_EQ(slow->getClipReference().clip, 2);
}

// The events are given out of time order, with two of them at 600, so the parser has to sort them
// as well as merge equal times.
TEST(AnimationSetSource, TimelineEventsGroupByTimeAndReachTheEventTrack) {
    const char* const source = R"(<bdae>
  <clip_library start="0" end="900">
    <clip name="walk" start="0" end="900"/>
  </clip_library>
  <animation_events>
    <event time="600" name="moveend"/>
    <event time="150" name="movestart"/>
    <event time="600" name="switch"/>
  </animation_events>
</bdae>
)";
    kqtools::BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(source, "hero.xml", scene, &error)) << error;
    // Three events make two keys: one at 150, and one at 600 that holds both names.
    ASSERT_EQ(scene.events.keys.size(), 2u);
    EXPECT_EQ(scene.events.keys[0].time, 150);
    // Names that share a key keep the order in which the source lists them.
    EXPECT_EQ(scene.events.keys[1].events, (std::vector<std::string>{"moveend", "switch"}));

    Ref<CBinaryResourceFile> file = kqtools::test::loadWrittenScene(scene, "hero.bdae");
    ASSERT_TRUE(file);
    CColladaDatabase db(file.get(), nullptr);
    // The event block is taken straight from the root record, so the track can be tested with no
    // scene and no player.
    const uint8_t* block = db.resolve(db.getRoot() + kRootAnimationRecord, 24);
    ASSERT_NE(block, nullptr);
    Ref<CAnimationEventTrack> track(new CAnimationEventTrack());
    // The track starts out empty, so the block has to be set before any lookup by name.
    ASSERT_TRUE(track->setEventBlock(db, block));
    EXPECT_EQ(track->findEventTime("movestart"), 150);
    // Both names of the shared key must be found, not just the first.
    EXPECT_EQ(track->findEventTime("switch"), 600);
    EXPECT_EQ(track->findEventTime("moveend"), 600);
}

TEST(AnimationSetSource, MalformedSetsAreRefusedWithTheirPlace) {
    // `body` is placed inside the root element; `fault` is a fragment the message must contain, so
    // the path before it may differ.
    struct Case {
        const char* body;
        const char* fault;
    };
    // Several cases pin down order as well as content. Package "p" names "q" as its base, but "q"
    // is declared after it, so a base has to come first. Likewise a library that follows a package
    // is refused even though nothing refers to it.
    const Case cases[] = {
        {R"(<animation_set id="a"><library name="m"/><package name="p">
              <clip name="x" library="other"/></package></animation_set>)",
         "\"library\": \"other\" is not a library of the set"},
        {R"(<animation_set id="a"><library name="m"/>
              <package name="p" base="q"/><package name="q"/></animation_set>)",
         "\"base\": \"q\" is not an earlier package of the set"},
        {R"(<animation_set id="a"><package name="p"/><library name="m"/></animation_set>)",
         "libraries come before packages and controllers"},
        {R"(<animation_set id="a"><library name="m"/><library name="m"/></animation_set>)",
         "library \"m\" is named twice in the set"},
        {R"(<animation_set id="a"><library name="m"/><package name="p">
              <clip name="x" library="m"/><clip name="x" library="m"/></package>
            </animation_set>)",
         "clip \"x\" is named twice in the package"},
        {R"(<animation_set id="a"><parametric_controller id="c" type="axis"/>
              <parametric_controller id="c" type="direction"/></animation_set>)",
         "controller \"c\" is named twice in the set"},
        {R"(<animation_set id="a"><parametric_controller id="c" type="spiral"/>
            </animation_set>)",
         "<parametric_controller id=\"c\">: unknown type \"spiral\""},
        {R"(<animation_set id="a"><animator/></animation_set>)", "unknown element <animator>"},
        {R"(<animation_set id="a" loop="1"/>)", "\"loop\""},
        {R"(<animation_set/>)", "missing attribute \"id\""},
        {R"(<animation_set id="a"/><animation_set id="a"/>)",
         "a second animation set with the id \"a\""},
        {R"(<clip_library><clip name="w" start="10" end="5"/></clip_library>)",
         "a clip ends before it starts"},
        {R"(<clip_library><clip name="w" start="0" end="5"/><clip name="w" start="5" end="9"/>
            </clip_library>)",
         "clip \"w\" is named twice"},
        {R"(<clip_library start="9" end="1"/>)", "the timeline ends before it starts"},
        {R"(<clip_library/><clip_library/>)", "a second <clip_library>: a file has one"},
        {R"(<clip_library><clip name="w" start="0" end="x"/></clip_library>)", "\"end\""},
        {R"(<animation_events><event time="-1" name="a"/></animation_events>)",
         "an event before the timeline's start"},
        {R"(<animation_events><event time="5"/></animation_events>)", "missing attribute \"name\""},
        {R"(<animation_events><key time="5" name="a"/></animation_events>)", "unknown element <key>"},
        {R"(<animation_events><event time="1" name="a"/></animation_events>
            <animation_events><event time="2" name="b"/></animation_events>)",
         "a second <animation_events>: a file has one"},
    };
    for (const Case& c : cases) {
        // Names the failing body in the output. The checks below are EXPECTs, so one failing case
        // does not hide those after it.
        SCOPED_TRACE(c.body);
        // A new scene for each case, so that nothing left by a refused source can cause a
        // duplicate fault in the next.
        kqtools::BdaeScene scene;
        std::string error;
        // A document may have only one root element, so the wrapper is also what allows bodies
        // with two elements side by side, such as the repeated clip libraries.
        EXPECT_FALSE(kqtools::parseBdaeSource(std::string("<bdae>") + c.body + "</bdae>", "bad.xml",
                                              scene, &error));
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the source name.
        EXPECT_EQ(error.rfind("bad.xml: ", 0), 0u) << error;
    }
}

}  // namespace
