// A scripted run: the player, a crate, a ball and the demo character are
// made through the object manager from their records, each driven by its
// behaviour graph (the character by the demo's own graph); their clips carry
// animation events that spawn effects, play sounds and shake the camera.
// Every call the objects make of the sound manager, the visual-effect
// manager and the camera, frame by frame until the objects are deleted, is
// compared with the golden log tests/data/scripted_run.log.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "kqtools/graph_source.h"
#include "object_doubles.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

std::string ReadRunText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> CompileRunGraph(const std::string& path) {
    kqtools::GraphSource graph;
    std::string error;
    EXPECT_TRUE(kqtools::CompileGraphSource(ReadRunText(path), graph, error))
        << path << ": " << error;
    return kqtools::WriteGraphFile(graph);
}

struct ClipEvent {
    int32_t atMs;
    const char* name;
};

// The clips' lengths and their events, as the animation files would carry
// them.
struct ClipScript {
    int32_t lengthMs;
    std::vector<ClipEvent> events;
};

const std::map<std::string, ClipScript>& Clips() {
    static const std::map<std::string, ClipScript> clips = {
        {"rest", {1000, {}}},
        {"hit",
         {500,
          {{100, "E_spark-dust_puff"}, {150, "S_audio-p-crate_hit"}, {200, "C_shake-500-800-10"}}}},
        {"roll", {1000, {{0, "S_audio-pb-ball_roll"}}}},
        {"bounce",
         {1000,
          {{300, "S_audio-p-ball_bounce"},
           {300, "E_l-f-ball-spark-bounce_ring"},
           {900, "E_d-spark-bounce_ring"}}}},
        {"idle", {2000, {{0, "S_audio-pb-breath"}, {500, "C_blur-60-50-50-300"}}}},
        {"walk", {1000, {{250, "S_audio-p-step"}, {750, "S_audio-p-step"}}}},
    };
    return clips;
}

// A clip player that runs the clips above: it delivers each event to its
// owner when the clip's time passes it, and loops or holds at the end.
class ClipScriptPlayer : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;

    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        if (clip == mCurrentClip && !restart) {
            return;
        }
        CAnimationComponent::Play(clip, loop, restart, value);
        mTimeMs = 0;
        mFirst = true;
    }
    void Update(int32_t dt) override {
        auto found = Clips().find(mCurrentClip);
        if (found == Clips().end()) {
            return;
        }
        const ClipScript& script = found->second;
        const int32_t from = mTimeMs;
        const int32_t to = mTimeMs + dt;
        for (const ClipEvent& event : script.events) {
            // An event at 0 fires on the clip's first update.
            if ((event.atMs > from || (mFirst && event.atMs == from)) && event.atMs <= to) {
                owner->OnAnimationEvent(event.name);
            }
        }
        mFirst = false;
        mTimeMs = to;
        if (mTimeMs >= script.lengthMs && mLoop) {
            mTimeMs -= script.lengthMs;
            mFirst = true;
        }
    }
    bool IsAnimationDone() override {
        auto found = Clips().find(mCurrentClip);
        return found == Clips().end() || (!mLoop && mTimeMs >= found->second.lengthMs);
    }

private:
    int32_t mTimeMs = 0;
    bool mFirst = true;
};

class ScriptedRun : public ::testing::Test {
protected:
    ScriptedRun() {
        files.Add("scripted_crate.graphml",
                  CompileRunGraph(KQ_OBJECTS_TEST_DATA "/scripted_crate.graph"));
        files.Add("scripted_ball.graphml",
                  CompileRunGraph(KQ_OBJECTS_TEST_DATA "/scripted_ball.graph"));
        files.Add("demo_character.graphml", CompileRunGraph(KQ_DEMO_GRAPH_SOURCE));
    }
    ~ScriptedRun() override { ClearStateGraphCache(); }

    CGameObject* Create(int32_t typeId, const char* name, const char* graph, const Vec3& where,
                        EffectRecord effect = {}) {
        ObjectClassRecords records;
        records.name = NameRecord{{name, "", "", ""}, -1};
        if (graph != nullptr) {
            records.graph = GraphRecord{{graph}, true};
        }
        records.effect = effect;
        PlacementRecord placement;
        placement.position = where;
        records.placement = placement;
        records.components = [](CGameObject& owner) {
            std::vector<std::unique_ptr<CObjectComponent>> components;
            components.push_back(std::make_unique<ClipScriptPlayer>(&owner));
            return components;
        };
        CGameObject* object = world.manager->CreateObject(typeId, records);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    GraphFiles files;
    ObjectWorld world;
};

TEST_F(ScriptedRun, SoundAndEffectCallsMatchTheGoldenLog) {
    ASSERT_NE(Create(object_type::kPlayer, "player", nullptr, Vec3(0, -600, 0)), nullptr);
    TestLog run;
    auto take = [&](const std::string& when) {
        for (const std::string& line : world.log) {
            if (line.rfind("sound.", 0) == 0 || line.rfind("effects.", 0) == 0 ||
                line.rfind("camera.", 0) == 0) {
                run.push_back(when + " " + line);
            }
        }
        world.log.clear();
    };
    CGameObject* crate = Create(30002, "crate", "scripted_crate.graphml", Vec3(-400, 0, 0),
                                EffectRecord{"dust_idle_loop", "", 1});
    CGameObject* ball = Create(30003, "ball", "scripted_ball.graphml", Vec3(400, 0, 0));
    CGameObject* character = Create(30004, "character", "demo_character.graphml", Vec3(0, 0, 0));
    ASSERT_TRUE(crate && ball && character);
    // The ball's model: a root with a node "ball" that effects follow.
    SceneNodeRef ballRoot = MakeNode("ball_root");
    SceneNodeRef ballNode = MakeNode("ball");
    ballRoot->addChild(ballNode.get());
    ball->SetSceneNode(ballRoot);
    take("created");

    constexpr int32_t kFrameMs = 50;
    for (int32_t frame = 0; frame < 100; ++frame) {
        world.manager->BeginFrame();
        world.manager->UpdateObjects(kFrameMs);
        world.manager->EndFrame();
        take("t=" + std::to_string((frame + 1) * kFrameMs));
    }
    world.manager->DestroyAllObjects();
    take("deleted");

    std::string actual;
    for (const std::string& line : run) {
        actual += line + "\n";
    }
    // The golden file changes only by hand: on a difference the run's log is
    // written beside the test's temporary files for comparison.
    const std::string golden = ReadRunText(KQ_OBJECTS_TEST_DATA "/scripted_run.log");
    if (actual != golden) {
        const std::string path = ::testing::TempDir() + "scripted_run.log.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The run's calls differ from tests/data/scripted_run.log; the run's log "
                         "is in "
                      << path;
    }
}

}  // namespace
