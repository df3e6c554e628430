// The demo hero's behaviour graph, compiled from content/demo/graphs, drives
// the object conditions and actions of two objects (the hero and the crate)
// over 200 frames: the hero measures its distance to the crate, turns to it,
// fires a web line at it (the line's class and model from the demo's
// content), cross-fades into its run clip with the blend time of the demo's
// settings, throws sparks and lets the line go. Every call the objects make
// of the game's services, and every change of the hero's state, clip,
// cross-fade weights, facing and web line, is compared frame by frame with
// the golden trace tests/data/demo_hero.trace.txt. scripts/update_graph_golden
// rewrites it after a deliberate change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "animated_scene_fixture.h"
#include "blend_animation_component.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "kqtools/objlib_source.h"
#include "main_character.h"
#include "mem_stream.h"
#include "object_doubles.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "state_graph.h"
#include "web_line.h"

namespace {

// A missing file gives an empty text, since reading from a stream that did not open adds nothing;
// the check reports it by its relative name. The path prefix is joined by the compiler, so the
// macro has to be a string literal.
std::string ReadContent(const std::string& relative) {
    std::ifstream in(std::string(KQ_SOURCE_DIR "/content/demo/") + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << relative;
    return text.str();
}

// The hero: hips and chest with the two hand nodes, its idle and run clips.
const char* const kHeroSource = R"(<bdae>
  <visual_scene id="s">
    <node id="hips" name="Bip001" position="0 0 100">
      <node id="chest" name="Bip001 Spine" position="0 0 60">
        <node id="handL" name="Bip001 L Hand" position="30 0 20"/>
        <node id="handR" name="Bip001 R Hand" position="-30 0 20"/>
      </node>
    </node>
  </visual_scene>
  <clip_library start="0" end="3600">
    <clip name="idle" start="0" end="2000"/>
    <clip name="run" start="3000" end="3600"/>
  </clip_library>
  <animation>
    <channel target="#hips" type="position">
      <key time="0" value="0 0 100"/>
      <key time="3000" value="0 0 100"/>
      <key time="3300" value="0 0 130"/>
      <key time="3600" value="0 0 100"/>
    </channel>
  </animation>
</bdae>
)";

// A single node 50 above the object's origin and no clips: the crate is only a target and is
// created without a graph or an animation.
const char* const kCrateSource = R"(<bdae>
  <visual_scene id="s">
    <node id="crate" name="crate" position="0 0 50"/>
  </visual_scene>
</bdae>
)";

// Two decimals keep tiny float differences out of the trace. The limit 0.005 is half of the last
// digit: -0.003 would print as "-0.00" and is written "0.00", while -0.01 keeps its sign. A value
// too long for the buffer is cut by snprintf, not written past it.
std::string Fixed(float value) {
    char text[32];
    // No "-0.00": a value that rounds to zero is written as zero.
    std::snprintf(text, sizeof text, "%.2f", std::fabs(value) < 0.005f ? 0.0 : double(value));
    return text;
}

std::string Point(const Vec3& v) {
    return "(" + Fixed(v.x) + " " + Fixed(v.y) + " " + Fixed(v.z) + ")";
}

// Puts the demo's graph, objects and settings into an in-memory file system, compiled here from
// their sources, so the trace follows the content and not an earlier build's output.
class DemoHeroTrace : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        // The base comes first, because the file system and addScene used below are its own.
        AnimatedSceneFileTest::SetUp();
        addScene("hero.bdae", kHeroSource);
        addScene("crate.bdae", kCrateSource);
        addScene("silk.bdae", ReadContent("silk.scene.xml"));

        kqtools::GraphSource graph;
        std::string error;
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs. It must therefore cope with a fixture that is only partly set up, such as
        // settings_ still being null.
        ASSERT_TRUE(
            kqtools::CompileGraphSource(ReadContent("graphs/demo_hero.graph"), graph, error))
            << error;
        fileSystem_->add("demo_hero.graphml", kqtools::WriteGraphFile(graph));
        kqtools::ObjlibSource library;
        ASSERT_TRUE(kqtools::ParseObjlibSource(ReadContent("objects.objlib"), library, error))
            << error;
        fileSystem_->add("gol.bin", kqtools::WriteClassLibrary(library));
        const std::string settings = ReadContent("settings/MCSettings.xml");
        fileSystem_->add("MCSettings.xml", std::vector<uint8_t>(settings.begin(), settings.end()));
        // The pointer is shared by all streams and is only borrowed. The files are added and the
        // pointer is set before the settings and the class library are loaded, and TearDown takes
        // it back.
        MemStream::SetFileSystem(fileSystem_.get());
        settings_ = std::make_unique<CSettingsManager>(fileSystem_.get());
        settings_->LoadTable("MCSettings", false);
        world_.manager->LoadClassLibrary();
    }
    // Runs in the reverse sense of the setup: the objects go first, while the scene root, graphs,
    // settings and file system they were made with still exist. The file system pointer is cleared
    // before the base's TearDown, so that it does not outlive what it points to.
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        world_.root->removeAll();
        ClearStateGraphCache();
        settings_.reset();
        MemStream::SetFileSystem(nullptr);
        AnimatedSceneFileTest::TearDown();
    }
    // Makes an object from records filled in here. With a null graph the object gets only a model
    // and a placement; with one it also gets a blend component that starts on the clip "idle".
    CGameObject* create(int32_t typeId, const char* model, const Vec3& where, const char* graph) {
        ObjectClassRecords records;
        records.model = ModelRecord{model, 0, {}, 0};
        PlacementRecord placement;
        placement.position = where;
        records.placement = placement;
        if (graph != nullptr) {
            records.graph = GraphRecord{{graph}, true};
            // The function captures the model name as a bare pointer, so the text has to live as
            // long as the function may be called. The callers pass string literals, which live for
            // the whole run.
            records.components = [model](CGameObject& owner) {
                std::vector<std::unique_ptr<CObjectComponent>> components;
                auto record = std::make_unique<AnimationRecord>();
                record->modelFile = model;
                record->clipName = "idle";
                record->kind = 1;
                auto animation = std::make_unique<CBlendAnimationComponent>(&owner);
                animation->AdoptRecord(std::move(record));
                components.push_back(std::move(animation));
                return components;
            };
        }
        return world_.manager->CreateObject(typeId, records);
    }

    std::unique_ptr<CSettingsManager> settings_;
    ObjectWorld world_;
};

TEST_F(DemoHeroTrace, TwoHundredFramesMatchTheGoldenTrace) {
    auto* hero = dynamic_cast<CMainCharacter*>(
        create(object_type::kPlayer, "hero.bdae", Vec3(0, 0, 0), "demo_hero.graphml"));
    ASSERT_NE(hero, nullptr);
    // The crate stands 500 from the hero, since 400 and 300 are the short sides of a 3-4-5
    // triangle. The direction to it is (0.8, 0.6, 0).
    CGameObject* crate = create(30002, "crate.bdae", Vec3(400, 300, 0), nullptr);
    ASSERT_NE(crate, nullptr);
    // Ids have to repeat from run to run for traces to be comparable. If the numbering or the
    // order of creation changes, this check says so before the trace does.
    ASSERT_EQ(crate->id, 10000001);
    hero->handNodes[0] = SceneNodeRef(FindChildNodeNoCase(hero->sceneNode.get(), "Bip001 L Hand"));
    hero->handNodes[1] = SceneNodeRef(FindChildNodeNoCase(hero->sceneNode.get(), "Bip001 R Hand"));
    auto* blend = dynamic_cast<CBlendAnimationComponent*>(hero->animation.get());
    ASSERT_NE(blend, nullptr);

    // The five strings after the trace hold what was last written for each value. They start empty
    // and the observed texts are never empty, so the first call writes all five as a starting
    // point.
    std::vector<std::string> trace;
    std::string state;
    std::string clip;
    std::string weights;
    std::string facing;
    std::string line;
    // Writes the service calls first and then the changed values, each with the time in front. The
    // order is part of the golden trace, so swapping steps here changes the file.
    auto observe = [&](const std::string& when) {
        for (const std::string& call : world_.log) {
            trace.push_back(when + " " + call);
        }
        // Emptied after copying, or each later frame would repeat the calls of the earlier ones.
        world_.log.clear();
        CGraphState* current = hero->graph != nullptr ? hero->graph->CurrentState() : nullptr;
        const std::string nowState =
            current != nullptr && current->node != nullptr ? current->node->label : "none";
        const std::string nowClip =
            hero->GetCurrentAnimationName() + " blend " + std::to_string(blend->GetBlendTime());
        const std::string nowWeights = Fixed(blend->GetAnimatorSet()->getWeight(0)) + "/" +
                                       Fixed(blend->GetAnimatorSet()->getWeight(1));
        const std::string nowFacing = Point(hero->forward);
        std::string nowLine = "none";
        // Only the left hand's line is followed. While there is none the text is "none", so
        // attaching a line and letting it go both appear as changes.
        if (CWebLine* a = hero->leftHandLine) {
            nowLine = "phase " + std::to_string(a->phase) + " at " + Point(a->position) +
                      " scale z " + Fixed(a->scale.z) + " clip " + a->GetCurrentAnimationName();
        }
        const std::pair<std::string*, const std::string*> changes[] = {{&state, &nowState},
                                                                       {&clip, &nowClip},
                                                                       {&weights, &nowWeights},
                                                                       {&facing, &nowFacing},
                                                                       {&line, &nowLine}};
        // Goes by position with the pairs above; a value added to one list needs its name at the
        // same place in the other.
        const char* names[] = {"state", "clip", "weights", "facing", "line"};
        for (size_t i = 0; i < std::size(changes); ++i) {
            // A frame in which a value's text stays the same adds no line for it. The comparison
            // is on the rounded text, so a move from 0.501 to 0.502 is not a change.
            if (*changes[i].first != *changes[i].second) {
                *changes[i].first = *changes[i].second;
                trace.push_back(when + " " + names[i] + " " + *changes[i].second);
            }
        }
    };
    observe("created");
    // A fixed step, independent of the real clock: 200 frames of 50 ms end at t=10000.
    constexpr int32_t kFrameMs = 50;
    for (int32_t frame = 1; frame <= 200; ++frame) {
        // The objects update first, then their nodes animate, and only then is the frame observed.
        // Each stamp thus shows the state after both passes.
        world_.manager->BeginFrame();
        world_.manager->UpdateObjects(kFrameMs);
        world_.manager->EndFrame();
        // The scene's animate pass over the objects' nodes.
        for (vertix::scene::ISceneNode* node : world_.root->getChildren()) {
            node->advanceAnimation(float(kFrameMs));
        }
        observe("t=" + std::to_string(frame * kFrameMs));
    }

    std::string actual;
    for (const std::string& text : trace) {
        actual += text + "\n";
    }
    // The variable holds the path to write to. The temporary stream closes at the end of its
    // statement, so if the path is the golden file itself, the comparison below already reads the
    // new text.
    if (const char* out = std::getenv("KQ_WRITE_GOLDEN")) {
        std::ofstream(out, std::ios::binary) << actual;
    }
    // Opened as binary so that line ends are compared as they are. If the golden file is missing,
    // the text stays empty and the run counts as different.
    std::ifstream in(KQ_OBJECTLIB_TEST_DATA "/demo_hero.trace.txt", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (actual != golden.str()) {
        // The run's trace is kept in the temporary directory, so the two files can be compared
        // with a diff tool; the failure message gives only the path.
        const std::string path = ::testing::TempDir() + "demo_hero.trace.txt.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The run differs from tests/data/demo_hero.trace.txt; the run's trace is "
                      << path;
    }
}

}  // namespace
