// Animation event tracks over event blocks written into a scene file: which
// keys fire for a played stretch (loops included), in which order and with
// which offsets, and event blocks of damaged files refused.
#include <cmath>
#include <cstring>

#include "kqtools/bdae_animation_sets.h"
#include "scene_file_fixture.h"
#include "vertix/animation/animation_event_track.h"
#include "vertix/collada/collada_database.h"

namespace vertix::collada::test {
namespace {

struct Fired {
    std::string name;
    float offset;
    // Frame keys lie at multiples of 33.333332 ms: offsets match to 1/1000 ms.
    bool operator==(const Fired& o) const {
        return name == o.name && std::fabs(offset - o.offset) < 1e-3f;
    }
};

void record(const SAnimationEvent* event, void* user, float offset) {
    EXPECT_EQ(event->timeOffset, offset);
    static_cast<std::vector<Fired>*>(user)->push_back({event->name, offset});
}

class EventTrackTest : public SceneFileTest {
protected:
    void TearDown() override {
        track_.reset();
        db_ = CColladaDatabase();
        file_.reset();
        SceneFileTest::TearDown();
    }

    // Writes the block into a file and answers its address in the image;
    // `damage` may change the file's bytes at the block first.
    const uint8_t* load(const kqtools::BdaeEventBlock& block,
                        void (*damage)(std::vector<uint8_t>&, size_t) = nullptr) {
        kqtools::BdaeSceneWriter writer;
        const uint32_t at = kqtools::writeAnimationEvents(writer, block);
        std::vector<uint8_t> bytes = build(writer);
        // The root field of the header names the root directory's file
        // offset (before relocation).
        uint64_t rootAt;
        std::memcpy(&rootAt, &bytes[kBinaryRootField], 8);
        if (damage != nullptr) {
            damage(bytes, size_t(rootAt) + kqtools::kBdaeRecordsFromRoot + at);
        }
        const std::string name = "events" + std::to_string(files_++) + ".bdae";
        fileSystem_->add(name, bytes);
        file_ = manager_->load(name.c_str(), kLoadDefault);
        EXPECT_TRUE(file_);
        db_ = CColladaDatabase(file_.get());
        return db_.getRoot() + kqtools::kBdaeRecordsFromRoot + at;
    }

    void track(const kqtools::BdaeEventBlock& block) {
        track_ = Ref<CAnimationEventTrack>(new CAnimationEventTrack());
        ASSERT_TRUE(track_->setEventBlock(db_, load(block)));
        track_->setCallback(&record, &fired_);
    }

    std::vector<Fired> take() { return std::exchange(fired_, {}); }

    Ref<CBinaryResourceFile> file_;
    CColladaDatabase db_;
    Ref<CAnimationEventTrack> track_;
    std::vector<Fired> fired_;
    int files_ = 0;
};

// u8 frames 0, 15 and 30 (0, 500 and 1000 ms).
kqtools::BdaeEventBlock framesBlock() {
    kqtools::BdaeEventBlock block;
    block.encoding = 1;
    block.keys = {{0, {"start"}}, {15, {"hit", "sound"}}, {30, {"end"}}};
    return block;
}

TEST_F(EventTrackTest, FiresTheKeysOfThePlayedStretch) {
    track(framesBlock());
    // 100 to 600 fires frame 15 only: frame 30 lies at 1000 ms. Two events
    // of one key fire in list order with the same offset.
    track_->fireBetween(100, 600, 0, 1000);
    EXPECT_EQ(take(), (std::vector<Fired>{{"hit", 100.0f}, {"sound", 100.0f}}));
    EXPECT_EQ(track_->getLastFired(), 1);
    // Starting exactly at the key just fired does not fire it again.
    track_->fireBetween(600, 700, 0, 1000);
    track_->fireBetween(500, 700, 0, 1000);
    EXPECT_TRUE(take().empty());
    // A wrap from 900 to 100 over the loop 0..1000: frame 30 at time 1100,
    // then frame 0 at time 100.
    track_->fireBetween(900, 100, 0, 1000);
    EXPECT_EQ(take(), (std::vector<Fired>{{"end", 100.0f}, {"start", 100.0f}}));
    // Equal times fire nothing; fireAt fires the keys exactly at its frame.
    track_->fireBetween(300, 300, 0, 1000);
    EXPECT_TRUE(take().empty());
    track_->fireAt(1000.0f);
    EXPECT_EQ(take(), (std::vector<Fired>{{"end", 0.0f}}));
    track_->fireAt(990.0f);
    EXPECT_TRUE(take().empty());
}

TEST_F(EventTrackTest, MillisecondKeysAndEventTimes) {
    kqtools::BdaeEventBlock block;
    block.encoding = 4;
    block.keys = {{100, {"step"}}, {250, {"jump"}}, {400, {"step"}}};
    track(block);
    track_->fireBetween(0, 260, 0, 500);
    EXPECT_EQ(take(), (std::vector<Fired>{{"step", -100.0f + 260.0f}, {"jump", 10.0f}}));
    EXPECT_EQ(track_->findEventTime("step"), 400);
    EXPECT_EQ(track_->findEventTime("jump"), 250);
    EXPECT_EQ(track_->findEventTime("none"), -1);
    // Reaching the loop's end with nothing left to fire forgets the last key.
    track_->fireBetween(450, 500, 0, 500);
    EXPECT_EQ(track_->getLastFired(), -1);

    track(framesBlock());
    EXPECT_EQ(track_->findEventTime("hit"), int32_t(15 * 33.333332f));
    block.encoding = 7;
    track(block);
    EXPECT_EQ(track_->findEventTime("step"), 0);
    track_->fireBetween(0, 500, 0, 500);
    EXPECT_TRUE(take().empty());
}

TEST_F(EventTrackTest, TheCallbackMayDropTheLastOtherReference) {
    track(framesBlock());
    struct Owner {
        Ref<CAnimationEventTrack> track;
        int calls = 0;
    } owner{track_};
    track_.reset();
    owner.track->setCallback(
        [](const SAnimationEvent*, void* user, float) {
            auto* o = static_cast<Owner*>(user);
            ++o->calls;
            o->track.reset();
        },
        &owner);
    CAnimationEventTrack* raw = owner.track.get();
    raw->fireBetween(100, 600, 0, 1000);
    EXPECT_EQ(owner.calls, 2);
    EXPECT_FALSE(owner.track);
}

TEST_F(EventTrackTest, DamagedBlocksAreRefused) {
    struct Row {
        const char* what;
        uint32_t field;
        int32_t value;
    };
    const Row rows[] = {
        {"key count beyond the file", 8, 0x10000000},
        {"negative key count", 8, -1},
        {"event-list count differs", 16, 2},
        {"key times outside the file", 12, 0x40000000},
        {"event lists outside the file", 20, -0x4000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        static const Row* current;
        current = &row;
        const uint8_t* block = load(framesBlock(), [](std::vector<uint8_t>& bytes, size_t at) {
            std::memcpy(&bytes[at + current->field], &current->value, 4);
        });
        Ref<CAnimationEventTrack> damaged(new CAnimationEventTrack());
        EXPECT_FALSE(damaged->setEventBlock(db_, block));
        damaged->setCallback(&record, &fired_);
        damaged->fireBetween(0, 1000, 0, 1000);
        EXPECT_TRUE(take().empty());
        EXPECT_EQ(damaged->findEventTime("hit"), 0);
    }
    EXPECT_EQ(linesAt(ELL_ERROR).size(), std::size(rows));
}

}  // namespace
}  // namespace vertix::collada::test
