// Written-range lists, and GL buffers on a real context: host-buffer
// rotation, nested maps, usage rules and uploads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "kqf/task_manager.h"
#include "vertix/task_threads.h"

namespace vertix::video {
namespace {

// Walks the nodes from head to tail without sorting them, so the expected lists below check the
// order of the list as well as its ranges.
std::vector<std::pair<uint32_t, uint32_t>> listOf(const SDirtyRanges& r) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const SDirtyRanges::SNode* n = r.head; n != nullptr; n = n->next) {
        out.emplace_back(n->offset, n->size);
    }
    return out;
}

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(DirtyRanges, AddMergesWithinTheDistanceOnly) {
    SDirtyRanges near;
    // The gap between byte 10 and byte 20 is within the distance of 32, so one range 0 to 30
    // results and it also covers the ten unwritten bytes between.
    near.add(0, 10, 32);
    near.add(20, 10, 32);
    EXPECT_EQ(listOf(near), (Ranges{{0, 30}}));
    SDirtyRanges far;
    far.add(0, 10, 32);
    far.add(100, 10, 32);
    // Here the gap is 90 bytes, so both ranges stay, the newest at the head. The total counts the
    // written bytes only: 10 + 10.
    EXPECT_EQ(listOf(far), (Ranges{{100, 10}, {0, 10}}));
    EXPECT_EQ(far.total, 20u);
}

TEST(DirtyRanges, NormalizeSortsAndJoins) {
    SDirtyRanges r;
    r.add(0, 100, 0);
    r.add(200, 10, 0);
    r.add(10, 10, 0);
    // The range 10 to 20 lies inside 0 to 100, and joining it must leave the end at 100, not pull
    // it back to 20. The gap from 100 to 200 exceeds 32, so the second range stays apart.
    r.normalize(32);
    EXPECT_EQ(listOf(r), (Ranges{{0, 100}, {200, 10}}));
    SDirtyRanges::SRange* array = nullptr;
    // Taking hands the ranges over as an array and leaves the list empty. The array then belongs
    // to the caller, who releases it with freeArray.
    EXPECT_EQ(r.take(array), 2u);
    EXPECT_EQ(array[0].offset, 0u);
    EXPECT_EQ(array[1].offset, 200u);
    EXPECT_EQ(r.head, nullptr);
    SDirtyRanges::freeArray(array);
}

TEST(DirtyRanges, MergeWithJoinsRunsByTheirEnds) {
    SDirtyRanges a;
    a.add(0, 10, 0);
    SDirtyRanges b;
    b.add(5, 100, 0);
    a.mergeWith(b, 32);
    // The ranges overlap in bytes 5 to 9 but end at 10 and 105, which is 95 apart and more than
    // the distance of 32, so both are kept. The list merged from is left unchanged.
    EXPECT_EQ(listOf(a), (Ranges{{0, 10}, {5, 100}}));
    EXPECT_EQ(listOf(b), (Ranges{{5, 100}}));
}

TEST(DirtyRanges, MergeAllAcrossLists) {
    SDirtyRanges lists[2];
    lists[0].add(105, 10, 0);
    lists[0].add(0, 10, 0);
    lists[1].add(100, 10, 0);
    SDirtyRanges::SRange* array = nullptr;
    // Across two lists the result is sorted and joined: 100 to 110 and 105 to 115 become offset
    // 100 with size 15, while 0 to 10 is 90 bytes away and stays separate.
    ASSERT_EQ(SDirtyRanges::mergeAll(lists, 2, 32, array), 2u);
    EXPECT_EQ(array[0].offset, 0u);
    EXPECT_EQ(array[0].size, 10u);
    EXPECT_EQ(array[1].offset, 100u);
    EXPECT_EQ(array[1].size, 15u);
    // One list alone is copied as it is.
    SDirtyRanges one[1];
    one[0].add(105, 10, 0);
    one[0].add(0, 10, 0);
    one[0].add(100, 10, 0);
    // Three entries with offset 100 first show that a single list is neither sorted nor joined;
    // its newest range leads.
    ASSERT_EQ(SDirtyRanges::mergeAll(one, 1, 32, array), 3u);
    EXPECT_EQ(array[0].offset, 100u);
    SDirtyRanges::freeArray(array);
}

class GLBuffer : public test::GLContextFixture {
protected:
    void SetUp() override {
        GLContextFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before a driver is created without a context.
        if (HasFatalFailure()) {
            return;
        }
        driver = Ref<test::CTestGLDriver>(new test::CTestGLDriver());
        ASSERT_TRUE(driver->genericDriverInit(test::kSize, test::kSize));
    }
    void TearDown() override {
        // The driver is released before the base fixture is torn down, because it was created on
        // top of what that fixture set up.
        driver = nullptr;
        GLContextFixture::TearDown();
    }
    Ref<IBuffer> make(uint32_t size, uint32_t usage, uint8_t hostBuffers, bool clientData = true) {
        IBuffer::SDescription d;
        d.size = size;
        d.usage = usage;
        d.hostBufferCount = hostBuffers;
        if (clientData) {
            // The trailing parentheses zero the block, and the rotation test relies on that when
            // it expects 0 in bytes nobody wrote. The buffer takes over the block through
            // ownsData.
            d.clientData = new uint8_t[size]();
            d.ownsData = true;
        }
        return driver->createBuffer(d);
    }
    // The contents of one GL buffer object, read back by mapping it.
    std::vector<uint8_t> contents(IBuffer* b, uint32_t hostBuffer) {
        auto* buffer = static_cast<CBuffer*>(b);
        std::vector<uint8_t> out(b->getSize());
        // Binds through the GL table directly, so the driver does not see it. The calling thread
        // needs the current context.
        gl().glBindBuffer(GL_ARRAY_BUFFER, buffer->getGLName(hostBuffer));
        void* p = gl().glMapBufferRange(GL_ARRAY_BUFFER, 0, b->getSize(), GL_MAP_READ_BIT);
        if (p != nullptr) {
            std::memcpy(out.data(), p, out.size());
            gl().glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Brings the driver's record of the vertex binding in line with the 0 just bound behind
        // its back; a stale record could make it treat a later bind as already done.
        driver->setBoundBuffer(EBT_VERTEX, 0);
        return out;
    }

    Ref<test::CTestGLDriver> driver;
};

TEST_F(GLBuffer, HostBufferCountIsClamped) {
    // The count is held between 1 and 3: a request for 0 gives 1, and 5 gives 3.
    EXPECT_EQ(make(16, EBU_STATIC_DRAW, 0)->getHostBufferCount(), 1u);
    EXPECT_EQ(make(16, EBU_STATIC_DRAW, 5)->getHostBufferCount(), 3u);
    EXPECT_EQ(make(16, EBU_STATIC_DRAW, 2)->getHostBufferCount(), 2u);
}

TEST_F(GLBuffer, NestedMapsShareTheOuterMapping) {
    Ref<IBuffer> b = make(256, EBU_DYNAMIC_DRAW, 1);
    uint8_t* outer = static_cast<uint8_t*>(b->map(EBMA_WRITE, 100, 50, 0));
    ASSERT_NE(outer, nullptr);
    // The inner range 120 to 130 lies inside the outer 100 to 150, so its pointer is the outer one
    // advanced by 120 - 100 = 20.
    EXPECT_EQ(b->map(EBMA_READ, 120, 10, 0), outer + 20);
    // Maps are counted: this ends the inner one only, and the buffer stays mapped until the second
    // unmap.
    b->unmap();
    EXPECT_TRUE(b->isMapped());
    b->unmap();
    EXPECT_FALSE(b->isMapped());
}

TEST_F(GLBuffer, NoneUsageNeverGetsGLObjects) {
    Ref<IBuffer> b = make(64, EBU_NONE, 1);
    // Installed after the buffer is made, so the empty log speaks for the bind alone.
    test::CGLCallRecorder recorder;
    b->bind(0, 0);
    EXPECT_FALSE(b->isBound());
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(GLBuffer, ResetKeepsOrReleasesTheObjects) {
    Ref<IBuffer> b = make(64, EBU_STATIC_DRAW, 1);
    b->bind(0, 0);
    ASSERT_TRUE(b->isBound());
    // The result tells whether the GL objects were released. An equal size keeps them; a new size
    // drops them, and the buffer needs another bind.
    EXPECT_FALSE(b->reset(64, new uint8_t[64](), true));
    EXPECT_TRUE(b->isBound());
    EXPECT_TRUE(b->reset(128, new uint8_t[128](), true));
    EXPECT_FALSE(b->isBound());
    b->bind(0, 0);
    EXPECT_TRUE(b->isBound());
    // The count is 128 and not 192, so the 64 bytes of the released object were taken off again.
    EXPECT_EQ(driver->getMemory(0), 128u);
}

TEST_F(GLBuffer, RotationWritesEveryRangeToEachHostBuffer) {
    Ref<IBuffer> b = make(64, EBU_DYNAMIC_DRAW, 3);
    auto* buffer = static_cast<CBuffer*>(b.get());
    b->bind(0, 0);
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[4] = {5, 6, 7, 8};
    // Each draw bind followed by a write moves on to the next host buffer, here from 0 to 1 and
    // then to 2, so a write does not touch the buffer last bound for drawing.
    buffer->bindForDrawing();
    b->setSubData(0, 4, first, EBMF_UPLOAD_NOW, 0);
    EXPECT_EQ(buffer->getCurrentHostBuffer(), 1u);
    buffer->bindForDrawing();
    b->setSubData(40, 4, second, EBMF_UPLOAD_NOW, 0);
    EXPECT_EQ(buffer->getCurrentHostBuffer(), 2u);

    const std::vector<uint8_t> one = contents(b.get(), 1);
    EXPECT_EQ(one[0], 1);
    // Host buffer 1 was current for the first write only, so byte 40 still has its initial zero.
    EXPECT_EQ(one[40], 0);
    const std::vector<uint8_t> two = contents(b.get(), 2);
    // Host buffer 2 was not current during the first write; that range is carried over to it along
    // with the second, so both must be present.
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[40], 5);
}

TEST_F(GLBuffer, NullDataKeepsWhatTheUsageNeeds) {
    // Read mappings need EDF_BUFFER_MAP_READ; pretend the driver lacks it.
    Ref<IBuffer> b = make(32, EBU_STATIC_DRAW | EBU_ACCESS_READ, 1);
    void* before = b->getClientData();
    driver->getFeaturesForTest().set(EDF_BUFFER_MAP_READ, false);
    b->setData(nullptr, true);
    // Without read mapping in GL, the host copy is the only source for a buffer with read access,
    // so null data must not discard it. Once the feature is back, the same call drops it.
    EXPECT_EQ(b->getClientData(), before);
    driver->getFeaturesForTest().set(EDF_BUFFER_MAP_READ, true);
    b->setData(nullptr, true);
    EXPECT_EQ(b->getClientData(), nullptr);
}

// Runs the frame thread's engine queue until `done`.
void drainEngineQueue(const std::atomic<bool>& done) {
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    while (!done.load()) {
        if (!queue->RunOne()) {
            std::this_thread::yield();
        }
    }
    // The flag can be set while a task is still queued, and a caller may pass one that is already
    // set; this loop runs whatever is left.
    while (queue->RunOne()) {
    }
}

TEST_F(GLBuffer, BindWithoutAContextWaitsForTheFrameThread) {
    Ref<IBuffer> b = make(64, EBU_STATIC_DRAW, 1);
    std::atomic<bool> done{false};
    bool boundWhenReturned = false;
    std::thread loader([&] {
        // Bind flag 0x2 waits; 0x1 reaches the task and drops the host copy.
        b->bind(0x3, 0);
        boundWhenReturned = b->isBound();
        done = true;
    });
    // The queue must be drained before the join: the loader waits inside bind for a task that only
    // this thread runs, so joining first would block both.
    drainEngineQueue(done);
    loader.join();
    EXPECT_TRUE(boundWhenReturned);
    EXPECT_EQ(b->getClientData(), nullptr);
}

TEST_F(GLBuffer, UploadWithoutAContextCopiesWhenAskedNotToWait) {
    Ref<IBuffer> b = make(16, EBU_DYNAMIC_DRAW, 1, false);
    b->bind(0, 0);
    ASSERT_TRUE(b->isBound());
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        uint8_t* data = new uint8_t[4]{9, 8, 7, 6};
        b->setSubData(4, 4, data, EBMF_UPLOAD_NOW | EBMF_NO_WAIT | EBMF_COPY_DATA, 0);
        // The caller's block may go at once: the task works on a copy.
        delete[] data;
        posted = true;
    });
    // The join can come first here because the worker does not wait for its upload. The task
    // therefore runs after the worker has deleted its block, and correct bytes prove that a copy
    // was made.
    worker.join();
    drainEngineQueue(posted);
    const std::vector<uint8_t> bytes = contents(b.get(), 0);
    EXPECT_EQ(bytes[4], 9);
    EXPECT_EQ(bytes[7], 6);
}

TEST_F(GLBuffer, UsageNamesListTheAccessFlags) {
    EXPECT_EQ(getBufferUsageName(EBU_STATIC_DRAW | EBU_ACCESS_READ), "static_draw (R)");
    // 0x70 sets all three access bits, which are listed in a fixed order after the base name.
    EXPECT_EQ(getBufferUsageName(EBU_STREAM_COPY | 0x70), "stream_copy (R,W,W+)");
    EXPECT_EQ(getBufferUsageName(EBU_NONE | EBU_ACCESS_WRITE_SYNCED), "none (W+)");
    EXPECT_EQ(getBufferUsageName(255), "unknown");
}

}  // namespace
}  // namespace vertix::video
