// Streamed animation segments: chunks loaded from the scene file on demand,
// shared and prefetched, the cache under its budget, and segment records of
// damaged files refused without reading past the file.
#include <atomic>
#include <cstring>
#include <thread>

#include "kqtools/bdae_animation_sets.h"
#include "track_test_support.h"
#include "vertix/animation/animation_streaming_manager.h"

namespace vertix::collada::test {
namespace {

using kqtools::BdaeAnimationSegment;
using kqtools::BdaeClip;

constexpr int32_t kSegmentCount = 3;

// Key data of segment s: key times (s*1000, s*1000+999) and two positions
// whose x is the segment number.
BdaeAnimationSegment segmentOf(int32_t s, bool compressed) {
    BdaeAnimationSegment segment;
    segment.start = s * 1000;
    segment.end = s * 1000 + 999;
    segment.compressed = compressed;
    segment.buffers.push_back(
        kqtools::bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, {s * 1000, s * 1000 + 999}));
    segment.buffers.push_back(bytesOf(std::vector<float>{float(s), 0, 0, float(s), 1, 0}));
    return segment;
}

class StreamingTest : public TrackFileTest {
protected:
    void TearDown() override {
        streaming_.reset();
        TrackFileTest::TearDown();
    }

    // A file with one position channel of node "hip" whose keys lie in three
    // streamed segments; clips s0, s1, s2 (one segment each) and "all".
    std::vector<uint8_t> streamedFile(bool compressed = false) {
        AnimationSource source;
        source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0, 999},
                       bytesOf(std::vector<float>(6)), 12);
        source.animation.channels[0].targets[0].name = "hip";
        source.animation.keyData.clear();
        kqtools::BdaeSceneWriter writer;
        std::string error;
        EXPECT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
        std::vector<BdaeAnimationSegment> segments;
        for (int32_t s = 0; s < kSegmentCount; ++s) {
            segments.push_back(segmentOf(s, compressed && s == 1));
        }
        kqtools::writeAnimationSegments(writer, segments);
        kqtools::writeClipLibrary(
            writer, {{"s0", 0, 999}, {"s1", 1000, 1999}, {"s2", 2000, 2999}, {"all", 0, 2999}}, 0,
            2999);
        return build(writer);
    }

    void open(std::vector<uint8_t> bytes, const std::string& name = "stream.bdae",
              uint32_t flags = kLoadDefault) {
        fileSystem_->add(name, std::move(bytes));
        file_ = manager_->load(name.c_str(), flags);
        ASSERT_TRUE(file_);
        db_ = CColladaDatabase(file_.get());
        ASSERT_EQ(db_.getAnimationBlockTable().count, kSegmentCount);
    }

    const uint8_t* clip(const char* name) const {
        for (int32_t i = 0; i < db_.getClipCount(); ++i) {
            if (CColladaDatabase::nameEquals(db_.getClip(i), name)) {
                return db_.getClip(i);
            }
        }
        ADD_FAILURE() << "no clip " << name;
        return nullptr;
    }

    SSegmentRequest request(const char* clipName, int32_t time) const {
        SSegmentRequest r;
        r.file = file_.get();
        r.clip = clipName != nullptr ? clip(clipName) : nullptr;
        r.time = time;
        return r;
    }

    SOnDemandBlock& segmentBlock(int32_t s) const {
        return *reinterpret_cast<SOnDemandBlock*>(db_.getAnimationBlockTable().at(s) +
                                                  kSegmentBlock);
    }
    bool loaded(int32_t s) const {
        return __atomic_load_n(&segmentBlock(s).data, __ATOMIC_ACQUIRE) != nullptr;
    }

    // The x of the first position of a chunk's key data: its segment number.
    static float firstX(const SAnimationChunk* chunk) {
        const SKeyBuffer values = getKeyBuffer(chunk->block, 1);
        float x;
        std::memcpy(&x, values.data, sizeof(x));
        return x;
    }

    std::unique_ptr<AnimationStreamingManager> streaming_ =
        std::make_unique<AnimationStreamingManager>();
};

TEST_F(StreamingTest, SegmentsAreReadOnDemandAndTimesAtTheEndBelongToTheirSegment) {
    open(streamedFile(true));
    for (int32_t s = 0; s < kSegmentCount; ++s) {
        EXPECT_FALSE(loaded(s)) << "segment " << s << " read before it was asked for";
    }
    const struct {
        int32_t time;
        int32_t segment;
    } rows[] = {{-50, 0}, {0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {2000, 2}, {2999, 2}};
    for (const auto& row : rows) {
        SAnimationChunk* chunk = streaming_->getChunk(request(nullptr, row.time));
        ASSERT_NE(chunk, nullptr) << row.time;
        EXPECT_EQ(chunk->getStart(), row.segment * 1000) << row.time;
        // Segment 1 is stored compressed: it inflates to the same layout.
        EXPECT_EQ(firstX(chunk), float(row.segment)) << row.time;
        // The handlers read the chunk's block like any key-data block.
        STrackView view{db_.getChannel(0), chunk->block, nullptr};
        float position[3] = {};
        bound(0)->sample(view, position, true, float(row.segment * 1000 + 500));
        EXPECT_FLOAT_EQ(position[0], float(row.segment)) << row.time;
    }
    // One chunk per segment, shared by every request of the same clip.
    EXPECT_EQ(streaming_->getChunkCount(), size_t(kSegmentCount));
    EXPECT_EQ(streaming_->getChunk(request(nullptr, 1500)),
              streaming_->getChunk(request(nullptr, 1000)));
}

TEST_F(StreamingTest, PrefetchFollowsTheClipAndWrapsToItsStart) {
    open(streamedFile());
    AnimationStreamingManager& m = *streaming_;

    // A clip inside one segment is its own successor: nothing prefetched.
    SAnimationChunk* holder = nullptr;
    m.setChunk(holder, m.getChunk(request("s1", 1500)));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->next, holder);
    EXPECT_FALSE(loaded(0));
    EXPECT_FALSE(loaded(2));
    m.setChunk(holder, nullptr);
    EXPECT_EQ(m.getChunkCount(), 0u);
    EXPECT_FALSE(loaded(1)) << "a block nobody uses is freed (no cache budget)";

    // The next segment of the clip is read when the chunk is acquired.
    m.setChunk(holder, m.getChunk(request("all", 100)));
    ASSERT_NE(holder->next, nullptr);
    EXPECT_EQ(holder->next->getStart(), 1000);
    EXPECT_EQ(holder->next->previous, holder);
    EXPECT_TRUE(loaded(1));
    EXPECT_FALSE(loaded(2));

    // At the clip's last segment the prefetch wraps to the clip's start.
    SAnimationChunk* last = nullptr;
    m.setChunk(last, m.getChunk(request("all", 2500)));
    ASSERT_NE(last->next, nullptr);
    EXPECT_EQ(last->next, holder) << "segment 0's chunk is shared";

    // Moving along the chain: the holder follows its prefetched successor.
    SAnimationChunk* before = holder;
    m.updateChunk(request("all", 1200), holder);
    EXPECT_EQ(holder->getStart(), 1000);
    EXPECT_EQ(before->next, holder);
    // Within the segment and outside the clip's range nothing changes.
    SAnimationChunk* same = holder;
    m.updateChunk(request("all", 1999), holder);
    EXPECT_EQ(holder, same);
    SAnimationChunk* s1 = nullptr;
    m.setChunk(s1, m.getChunk(request("s1", 1500)));
    SAnimationChunk* kept = s1;
    m.updateChunk(request("s1", 2500), s1);
    EXPECT_EQ(s1, kept);

    m.setChunk(s1, nullptr);
    m.setChunk(last, nullptr);
    m.setChunk(holder, nullptr);
    EXPECT_EQ(m.getChunkCount(), 0u);
    for (int32_t s = 0; s < kSegmentCount; ++s) {
        EXPECT_FALSE(loaded(s)) << s;
        EXPECT_EQ(segmentBlock(s).useCount, 0) << s;
    }
}

TEST_F(StreamingTest, ReleasingAPlayersChunkDestroysItsUnusedSuccessor) {
    open(streamedFile());
    AnimationStreamingManager& m = *streaming_;
    SAnimationChunk* holder = nullptr;
    m.setChunk(holder, m.getChunk(request("all", 100)));
    ASSERT_EQ(m.getChunkCount(), 2u);
    m.setChunk(holder, nullptr);
    EXPECT_EQ(m.getChunkCount(), 0u);
    EXPECT_FALSE(loaded(0));
    EXPECT_FALSE(loaded(1));

    // A successor another player uses survives its predecessor.
    SAnimationChunk* first = nullptr;
    SAnimationChunk* second = nullptr;
    m.setChunk(first, m.getChunk(request("all", 100)));
    m.setChunk(second, m.getChunk(request("all", 1100)));
    ASSERT_EQ(first->next, second);
    m.setChunk(first, nullptr);
    EXPECT_TRUE(loaded(1));
    EXPECT_EQ(firstX(second), 1.0f);
    m.setChunk(second, nullptr);
    EXPECT_EQ(m.getChunkCount(), 0u);
}

TEST_F(StreamingTest, CacheKeepsUnusedBlocksUnderItsBudgetOldestEvictedFirst) {
    open(streamedFile());
    AnimationStreamingManager& m = *streaming_;
    const int32_t blockSize = int32_t(segmentBlock(0).unpackedSize);
    m.setMaximumCacheSize(2 * blockSize);

    SAnimationChunk* holder = nullptr;
    m.setChunk(holder, m.getChunk(request("s0", 10)));
    m.setChunk(holder, m.getChunk(request("s1", 1010)));
    EXPECT_TRUE(loaded(0)) << "cached after its last chunk went";
    EXPECT_EQ(m.getCachedBytes(), 2 * blockSize);
    // A third block: the oldest unused one (segment 0) goes; segment 1 is
    // in use and would be skipped anyway.
    m.setChunk(holder, m.getChunk(request("s2", 2010)));
    EXPECT_FALSE(loaded(0));
    EXPECT_TRUE(loaded(1));
    EXPECT_TRUE(loaded(2));
    EXPECT_EQ(m.getCachedBytes(), 2 * blockSize);
    EXPECT_TRUE(linesAt(ELL_WARNING).empty());

    // Reusing a cached block reads nothing from the file.
    const int opens = fileSystem_->opens.load();
    m.setChunk(holder, m.getChunk(request("s1", 1500)));
    EXPECT_EQ(fileSystem_->opens.load(), opens);
    m.setChunk(holder, nullptr);

    // Unloading the file's blocks empties the cache of that file.
    m.dropFileBlocks(file_.get());
    EXPECT_EQ(m.getCachedBytes(), 0);
    EXPECT_TRUE(m.getCachedBlocks().empty());
    for (int32_t s = 0; s < kSegmentCount; ++s) {
        EXPECT_FALSE(loaded(s)) << s;
    }

    // A budget below one block: the block is cached and the overrun logged.
    m.setMaximumCacheSize(blockSize / 2);
    m.setChunk(holder, m.getChunk(request("s0", 10)));
    EXPECT_EQ(linesAt(ELL_WARNING),
              std::vector<std::string>{
                  "AnimationStreamingManager : Memory usage exceed maximum cache size"});
    m.setChunk(holder, nullptr);
}

TEST_F(StreamingTest, UnloadingAFileDropsOnlyItsCacheEntries) {
    streaming_->setMaximumCacheSize(1 << 20);
    open(streamedFile(), "first.bdae");
    Ref<CBinaryResourceFile> first = file_;
    SAnimationChunk* holder = nullptr;
    streaming_->setChunk(holder, streaming_->getChunk(request("s0", 10)));
    open(streamedFile(), "second.bdae");
    streaming_->setChunk(holder, streaming_->getChunk(request("s0", 10)));
    streaming_->setChunk(holder, nullptr);
    ASSERT_EQ(streaming_->getCachedBlocks().size(), 2u);

    // The manager's release of the first file drops its entry (and frees
    // its block) through the release hook.
    first.reset();
    EXPECT_EQ(manager_->unload("first.bdae", false), CBinaryResourceFileManager::kUnloaded);
    const std::vector<uint8_t*> left = streaming_->getCachedBlocks();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], reinterpret_cast<uint8_t*>(&segmentBlock(0)));
    EXPECT_TRUE(loaded(0));
}

TEST_F(StreamingTest, PlayersOnSeveralThreadsShareChunks) {
    open(streamedFile(true));
    streaming_->setMaximumCacheSize(int32_t(segmentBlock(0).unpackedSize));
    std::vector<std::thread> players;
    std::atomic<int> wrong{0};
    for (int p = 0; p < 4; ++p) {
        players.emplace_back([&, p] {
            SAnimationChunk* holder = nullptr;
            for (int i = 0; i < 600; ++i) {
                const int32_t time = (i * 37 + p * 500) % 3000;
                streaming_->updateChunk(request("all", time), holder);
                if (holder == nullptr || firstX(holder) != float(time / 1000)) {
                    wrong.fetch_add(1);
                }
            }
            streaming_->setChunk(holder, nullptr);
        });
    }
    for (std::thread& player : players) {
        player.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(streaming_->getChunkCount(), 0u);
}

TEST_F(StreamingTest, ZeroBudgetCachesNothing) {
    open(streamedFile());
    SAnimationChunk* holder = nullptr;
    streaming_->setChunk(holder, streaming_->getChunk(request("s0", 10)));
    streaming_->setChunk(holder, nullptr);
    EXPECT_TRUE(streaming_->getCachedBlocks().empty());
    EXPECT_FALSE(loaded(0));
}

// Finds the segment record (start, end) in the file's bytes.
size_t findSegment(const std::vector<uint8_t>& bytes, int32_t start, int32_t end) {
    for (size_t at = 0; at + 8 <= bytes.size(); at += 4) {
        int32_t s, e;
        std::memcpy(&s, &bytes[at], 4);
        std::memcpy(&e, &bytes[at + 4], 4);
        if (s == start && e == end) {
            return at;
        }
    }
    return 0;
}

TEST_F(StreamingTest, DamagedSegmentRecordsAreRefusedWithoutReadingPastTheFile) {
    struct Row {
        const char* what;
        uint32_t field;  // offset in the segment record
        uint32_t value;
    };
    const Row rows[] = {
        {"file offset past the end", 16, 0x7FFFFF00u},
        {"block size past the end", 24, 0x40000000u},
        {"compressed size past the end", 28, 0x10000000u},
        {"relocation count beyond the block", 12, 0x00007FFFu},
        {"block too small for the channel's keys", 24, 24u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes = streamedFile();
        const size_t at = findSegment(bytes, 1000, 1999);
        ASSERT_NE(at, 0u);
        if (row.field == 12) {
            const uint16_t count = uint16_t(row.value);
            std::memcpy(&bytes[at + row.field], &count, 2);
        } else {
            std::memcpy(&bytes[at + row.field], &row.value, 4);
        }
        const std::string name = std::string("damaged") + std::to_string(&row - rows) + ".bdae";
        open(bytes, name);
        EXPECT_EQ(streaming_->getChunk(request(nullptr, 1500)), nullptr);
        EXPECT_FALSE(loaded(1));
        EXPECT_EQ(segmentBlock(1).useCount, 0);
        // The other segments still play.
        SAnimationChunk* chunk = streaming_->getChunk(request(nullptr, 2500));
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(firstX(chunk), 2.0f);
    }
}

TEST_F(StreamingTest, BlocksReadAheadAtLoadAreCheckedToo) {
    std::vector<uint8_t> bytes = streamedFile();
    const size_t at = findSegment(bytes, 1000, 1999);
    ASSERT_NE(at, 0u);
    const uint32_t tooSmall = 24;
    std::memcpy(&bytes[at + 24], &tooSmall, 4);
    open(bytes, "ahead.bdae", kLoadDefault | kLoadAnimationData);
    EXPECT_TRUE(loaded(1)) << "read ahead when the file was loaded";
    EXPECT_EQ(streaming_->getChunk(request(nullptr, 1500)), nullptr);
    EXPECT_FALSE(loaded(1)) << "refused and freed";
    EXPECT_EQ(segmentBlock(1).useCount, 0);
    ASSERT_NE(streaming_->getChunk(request(nullptr, 500)), nullptr);
}

TEST_F(StreamingTest, AFileWithoutSegmentsOrChannelsGivesNoChunk) {
    AnimationSource source;
    source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>(3)), 12);
    load(source.animation, "inimage.bdae");
    // Key data in the image: chunks point at it and never free it.
    SSegmentRequest r;
    r.file = file_.get();
    SAnimationChunk* holder = nullptr;
    streaming_->setChunk(holder, streaming_->getChunk(r));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->block, keyData());
    streaming_->setChunk(holder, nullptr);
    EXPECT_NE(keyData(), nullptr) << "image data is never freed";

    kqtools::BdaeSceneWriter empty;
    kqtools::writeClipLibrary(empty, {}, 0, 100);
    fileSystem_->add("empty.bdae", build(empty));
    Ref<CBinaryResourceFile> file = manager_->load("empty.bdae", kLoadDefault);
    ASSERT_TRUE(file);
    r.file = file.get();
    EXPECT_EQ(streaming_->getChunk(r), nullptr);
}

// Blocks in the image end where the next one starts, the last at the end of
// the timeline: a player's chunk covers every time of its block, so a
// holder is kept while its time moves and follows the next block's key.
TEST_F(StreamingTest, AHolderKeepsItsInImageBlockWhileTheTimeMoves) {
    AnimationSource source;
    source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0, 3000},
                   bytesOf(std::vector<float>(6)), 12);
    source.animation.keyData.push_back(source.animation.keyData[0]);
    source.animation.keyData[1].key = 1000;
    load(source.animation, "twoblocks.bdae");
    const STable blocks = db_.getAnimationBlockTable();
    ASSERT_EQ(blocks.count, 2);
    const int32_t ends[] = {999, INT32_MAX};
    for (int32_t i = 0; i < 2; ++i) {
        int32_t end;
        std::memcpy(&end, blocks.at(i) + kSegmentEnd, sizeof(end));
        EXPECT_EQ(end, ends[i]) << "block " << i;
    }

    SSegmentRequest r;
    r.file = file_.get();
    SAnimationChunk* holder = nullptr;
    streaming_->updateChunk(r, holder);
    ASSERT_NE(holder, nullptr);
    SAnimationChunk* first = holder;
    for (int32_t time : {16, 500, 999}) {
        r.time = time;
        streaming_->updateChunk(r, holder);
        EXPECT_EQ(holder, first) << time;
    }
    r.time = 1000;
    streaming_->updateChunk(r, holder);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getStart(), 1000);
    SAnimationChunk* second = holder;
    for (int32_t time : {2000, 1000000}) {
        r.time = time;
        streaming_->updateChunk(r, holder);
        EXPECT_EQ(holder, second) << time;
    }
    streaming_->setChunk(holder, nullptr);
    EXPECT_EQ(streaming_->getChunkCount(), 0u);
}

}  // namespace
}  // namespace vertix::collada::test
