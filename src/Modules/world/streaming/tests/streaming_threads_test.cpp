// A reader walks published versions while a worker builds new ones: the
// trie on its own, and the batch streamer's committed view while its update
// runs on another thread. Run under ThreadSanitizer by scripts/test --tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kqf/lock.h"
#include "streaming/block_pool.h"
#include "streaming/versioned_trie.h"
#include "streaming_fixture.h"

namespace {

using namespace streaming_test;

TEST(StreamingThreads, AReaderSeesOneWholeVersionWhileAWorkerEdits) {
    CBlockPool pool(sizeof(TrieNode), CBlockPool::SOptions{32, 0, false, true});
    VersionedTrie trie(&pool);
    // The lock guards the shared pointer and the taking of a reference through it. The nodes need
    // no lock, because an edit makes a new version and leaves published ones as they are.
    kqf::SpinLock publishLock;
    constexpr uint32_t kWidth = 10;
    constexpr uint32_t kSteps = 3000;

    // Version s holds the keys s to s + 9, every value s.
    TrieNode* shared = trie.NewEmpty();
    VersionedTrie::AddRef(shared);
    // A new version shares nodes with the one it came from, so it gets its reference before the
    // old one is released. The last version made here is version 0.
    for (uint32_t j = 0; j < kWidth; ++j) {
        TrieNode* next = trie.Insert(shared, j, reinterpret_cast<void*>(uintptr_t(0)));
        VersionedTrie::AddRef(next);
        trie.Release(shared);
        shared = next;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        publishLock.Lock();
        TrieNode* building = shared;
        VersionedTrie::AddRef(building);
        publishLock.Unlock();
        // Moves the worker's own reference on to the next version, new before old, so shared nodes
        // don't drop to zero in between.
        const auto step = [&](TrieNode* next) {
            VersionedTrie::AddRef(next);
            trie.Release(building);
            building = next;
        };
        // Step 1 removes key 0 and writes keys 1 to 10 with value 1. The eleven versions on the
        // way mix old and new values, and none of them is published.
        for (uint32_t s = 1; s <= kSteps; ++s) {
            step(trie.Remove(building, s - 1));
            for (uint32_t j = 0; j < kWidth; ++j) {
                step(trie.Insert(building, s + j, reinterpret_cast<void*>(uintptr_t(s))));
            }
            // The published pointer needs a reference of its own, since the worker goes on holding
            // one for the next step.
            VersionedTrie::AddRef(building);
            publishLock.Lock();
            TrieNode* old = shared;
            shared = building;
            publishLock.Unlock();
            // Released outside the lock to keep it short. A reader still walking the old version
            // has its own reference, which keeps those nodes alive.
            trie.Release(old);
        }
        trie.Release(building);
        done.store(true);
    });

    uint32_t versionsSeen = 0;
    while (!done.load()) {
        // Reading the pointer and adding the reference have to be one step; otherwise the worker
        // could swap and release the last reference between them.
        publishLock.Lock();
        TrieNode* root = shared;
        VersionedTrie::AddRef(root);
        publishLock.Unlock();
        VersionedTrie::Iterator it(root);
        uint32_t key = 0;
        void* value = nullptr;
        uint32_t count = 0;
        uint32_t stamp = 0;
        bool consistent = true;
        while (it.Next(key, value)) {
            // The first value sets the stamp the rest must match. In version 5 the keys run from 5
            // to 14 in rising order, each with value 5.
            if (count == 0) {
                stamp = uint32_t(reinterpret_cast<uintptr_t>(value));
            }
            consistent =
                consistent && key == stamp + count && reinterpret_cast<uintptr_t>(value) == stamp;
            ++count;
        }
        ASSERT_TRUE(consistent) << "version " << stamp;
        ASSERT_EQ(count, kWidth);
        trie.Release(root);
        ++versionsSeen;
    }
    worker.join();
    trie.Release(shared);
    // Every reference has been given back by now, so a block still live would be a leaked node.
    EXPECT_EQ(pool.GetLiveCount(), 0);
    EXPECT_GT(versionsSeen, 0u);
}

// Adds and removes a sliding window of objects, as the cell streamer does
// when the camera moves.
class SlidingStreamer : public IWorldStreamer {
public:
    explicit SlidingStreamer(StreamerFixture& f) : f_(f) {}
    void SetObjectSink(IStreamObjectSink*) override {}
    // The objects use 400 indices in a ring, each dropped 60 steps after it was added. Step 100
    // adds 100 and drops 40, leaving 41 to 100. The first 60 steps drop indices that were never
    // added.
    void Update(uint8_t*, uint32_t) override {
        f_.streamer->ProcessQueues();
        const int32_t add = step_ % 400;
        const int32_t drop = (step_ + 400 - 60) % 400;
        const Geometry& g = geometry_[add % 8];
        // The add may be refused, so only accepted objects are counted.
        if (f_.streamer->AddObject(g.Describe(add, uint32_t(add % 4)), g.vertices.data(),
                                   g.IndexBytes(), 0)) {
            ++added;
        }
        f_.streamer->RemoveObject(drop, 0);
        f_.streamer->UnloadUnusedBatches();
        // The batches are asked for again right after the unused ones go, so unloading and loading
        // both keep happening during the test.
        for (uint32_t b = 0; b < 4; ++b) {
            f_.streamer->LoadBatch(b);
        }
        ++step_;
    }
    void RequestAbort() override {}
    uint32_t GetTypeTag() const override { return 0x54534554; }
    void Reset() override {}
    uint32_t GetObjectCount() const override { return 400; }
    void SetPaced(int32_t) override {}
    int32_t added = 0;

private:
    StreamerFixture& f_;
    int32_t step_ = 0;
    // At 16 bytes a vertex, 70 and 100 vertices need more than one 1024-byte block, so ranges of
    // several pieces occur beside small ones.
    std::vector<Geometry> geometry_ = {Geometry(0, 5),   Geometry(1, 9),  Geometry(2, 30),
                                       Geometry(3, 3),   Geometry(4, 70), Geometry(5, 12),
                                       Geometry(6, 100), Geometry(7, 4)};
};

TEST(StreamingThreads, CommitsAndDrawsWhileTheUpdateRunsOnAWorker) {
    StreamerFixture f;
    ASSERT_NE(f.streamer, nullptr) << f.error;
    SlidingStreamer streamer(f);
    f.streamer->RegisterStreamer(&streamer);
    for (uint32_t b = 0; b < 4; ++b) {
        f.streamer->LoadBatch(b);
    }
    std::atomic<bool> stop{false};
    std::atomic<int32_t> queued{0};
    std::thread worker([&] {
        while (!stop.load()) {
            // The exchange takes and clears the signal in one step, so one signal leads to one
            // run.
            if (queued.exchange(0) != 0) {
                f.streamer->RunStreamers();
            } else {
                std::this_thread::yield();
            }
        }
    });
    uint32_t drawnObjects = 0;
    // Frames until the worker has run 600 updates (bounded in count).
    int32_t updates = 0;
    for (int frame = 0; frame < 2000000 && updates < 600; ++frame) {
        // A new update starts only when the last has finished. The count is raised before the
        // signal is given, so the worker can't finish an update that isn't counted yet.
        if (f.streamer->PendingUpdates().load() == 0) {
            f.streamer->PendingUpdates().fetch_add(1);
            queued.store(1);
            ++updates;
        }
        // Commits happen on every frame, also while the worker is in the middle of an update.
        f.streamer->CommitUploads();
        // What the city node does: walk the committed batches and their
        // committed objects, reading each object's indices.
        VersionedTrie::Iterator batches(f.streamer->GetCommittedMap());
        uint32_t key;
        void* value;
        while (batches.Next(key, value)) {
            const SStreamBatch* batch = static_cast<const SStreamBatch*>(value);
            VersionedTrie::Iterator objects(batch->committedObjects);
            uint32_t index;
            void* record;
            uint32_t count = 0;
            while (objects.Next(index, record)) {
                const SStreamObject* object = static_cast<const SStreamObject*>(record);
                // The object has to be the same record through the table as through its batch, and
                // its index pieces must add up to its stated size.
                ASSERT_EQ(f.streamer->GetCommittedObject(int32_t(index)), object);
                ASSERT_EQ(object->batchKey, key);
                uint32_t bytes = 0;
                for (const RangePiece* p = object->indexRange; p != nullptr; p = p->next) {
                    bytes += p->DataBytes();
                }
                ASSERT_EQ(bytes, object->indexBytes[0]);
                ++count;
            }
            ASSERT_EQ(count, batch->committedObjectCount);
            // An object counts again on each frame it is seen, so this is a sum over frames.
            drawnObjects += count;
        }
    }
    stop.store(true);
    worker.join();
    // The worker may have stopped before it took the last signal, which leaves an update counted
    // as pending; this thread runs it after the join.
    while (f.streamer->PendingUpdates().load() != 0) {
        f.streamer->RunStreamers();
    }
    EXPECT_GT(streamer.added, 0);
    EXPECT_GT(drawnObjects, 0u);
}

}  // namespace
