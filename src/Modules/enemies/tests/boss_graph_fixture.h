// The demo's boss graphs compiled by graph_compile's reader and writer into
// a test's memory file system, as the build compiles them for the game; a
// boss model's clips played with their events; the fights' golden logs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "animation_component.h"
#include "enemy_table_fixture.h"
#include "game_object.h"
#include "kqtools/bdae_source.h"
#include "kqtools/graph_source.h"

inline void AddDemoGraph(vertix::collada::test::CMemoryFileSystem& files, const char* name) {
    kqtools::GraphSource graph;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(
        ReadEnemySource(std::string("content/demo/graphs/") + name + ".graph"), graph, error))
        << name << ": " << error;
    files.add(std::string(name) + ".graphml", kqtools::WriteGraphFile(graph));
}

// A boss model's clips and their events (times within the clip), read from
// the model's readable source (a path below the source folder) as the build
// compiles it.
struct ModelClip {
    int32_t length = 0;
    std::vector<std::pair<std::string, int32_t>> events;
};
using ModelClips = std::map<std::string, ModelClip>;

inline ModelClips ReadModelClips(const std::string& path) {
    kqtools::BdaeScene scene;
    std::string error;
    EXPECT_TRUE(kqtools::parseBdaeSource(ReadEnemySource(path), path, scene, &error)) << error;
    ModelClips clips;
    for (const kqtools::BdaeClip& clip : scene.clips) {
        ModelClip& entry = clips[clip.name];
        entry.length = clip.end - clip.start;
        for (const kqtools::BdaeEventKey& key : scene.events.keys) {
            if (key.time >= clip.start && key.time < clip.end) {
                for (const std::string& event : key.events) {
                    entry.events.emplace_back(event, key.time - clip.start);
                }
            }
        }
    }
    return clips;
}

// Clips of the boss model that end on their own unless looping, sending
// their events to the owner as the animation passes them; a clip the model
// lacks lasts 300 ms without events.
class EventClips : public CAnimationComponent {
public:
    EventClips(CGameObject* owner, const ModelClips& clips)
        : CAnimationComponent(owner), owner_(owner), clips_(clips) {}
    // A clip that starts tells its owner, as the engine's clip player does.
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        const bool starts = clip != current || restart;
        if (starts) {
            elapsed = 0;
        }
        current = clip;
        looping = loop;
        played.push_back(clip);
        CAnimationComponent::Play(clip, loop, restart, value);
        if (starts) {
            owner_->OnHurtAnimation(clip);
        }
    }
    void Update(int32_t ms) override {
        const int32_t before = elapsed;
        elapsed += ms;
        const std::string playing = current;
        for (const auto& [name, at] : Current().events) {
            // An event may start another clip: the rest belong to the old one.
            if (before < at && elapsed >= at && current == playing) {
                owner_->OnAnimationEvent(name);
            }
        }
    }
    bool IsAnimationDone() override { return !looping && elapsed >= Current().length; }
    std::string GetCurrentAnimationName() const override { return current; }
    int32_t GetClipDuration() const override { return Current().length; }
    int32_t GetTimeInClip() const override { return elapsed; }
    int32_t GetEventTime(const std::string& name) override {
        for (const auto& [event, at] : Current().events) {
            if (event == name) {
                return at;
            }
        }
        return -1;
    }
    const ModelClip& Current() const {
        static const ModelClip kMissing{300, {}};
        const auto found = clips_.find(current);
        return found != clips_.end() ? found->second : kMissing;
    }

    CGameObject* owner_;
    const ModelClips& clips_;
    std::string current;
    bool looping = false;
    int32_t elapsed = 0;
    std::vector<std::string> played;
};

// A fight's log against the golden text tests/data/NAME; KQ_WRITE_GOLDEN
// rewrites it, and a difference leaves this run's log in the test folder.
inline void CompareWithGolden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(KQ_SOURCE_DIR) + "/src/Modules/enemies/tests/data/" + name;
    if (std::getenv("KQ_WRITE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (actual != golden.str()) {
        const std::string out = ::testing::TempDir() + name + ".actual";
        std::ofstream(out, std::ios::binary) << actual;
        ADD_FAILURE() << "The fight differs from tests/data/" << name << "; this run's log is "
                      << out;
    }
}
