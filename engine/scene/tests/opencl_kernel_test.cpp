// The processor kernels' argument table and launches, and kernels created
// through the registry.
#include <gtest/gtest.h>

#include <cstring>

#include "vertix/opencl/kernel.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::opencl {
namespace {

// Interned argument names: the table compares their addresses.
const char* const kScaleName = "scale";
const char* const kOffsetName = "offset";
const char* const kInputName = "input";
const char* const kGlobalName = "globalBuffer";
const char* const kMatrixName = "matrix";

// A kernel that doubles the floats of its first buffer, four items a step,
// and records what the launch machinery did.
class CDoublingKernel : public IKernel {
public:
    // The slots point at this object's own members, so the pointers given to runOnBuffer,
    // runOnTwoBuffers and runOnStreams land in first_, second_ and base_, where the launch methods
    // and the tests read them.
    CDoublingKernel() {
        firstBufferSlot_ = &first_;
        secondBufferSlot_ = &second_;
        baseSlot_ = &base_;
        // A row's position is the index that findArgument answers and setArgument takes, so
        // reordering the rows breaks the literal indexes in the tests. The last member is where
        // the value is stored; the matrix row has none, as its type is accepted without a store.
        arguments_ = {{kScaleName, EKAT_FLOAT, 0, scaleLanes_},
                      {kOffsetName, EKAT_INT3, 2, offsetLanes_},
                      {kInputName, EKAT_BUFFER, 0, &input_},
                      {kGlobalName, EKAT_BUFFER, 1, &global_},
                      {kMatrixName, 57, 0, nullptr}};
    }

    // Every row added here shares streamData_ and streamStride_, so one kernel can observe only
    // one stream; the tests add one each.
    void addStream(uint16_t attribute, uint16_t type, uint32_t count) {
        streams_.push_back({attribute, type, &streamData_, &streamStride_, count});
    }

    void* first_ = nullptr;
    void* second_ = nullptr;
    void* base_ = nullptr;
    // Each component takes four lanes: one component gives 4 entries here, and the three of
    // offsetLanes_ give 12. The floats are kept as raw 32 bits.
    uint32_t scaleLanes_[4] = {};
    int32_t offsetLanes_[12] = {};
    uint64_t input_ = 0;
    uint64_t global_ = 0;
    void* streamData_ = nullptr;
    uint32_t streamStride_ = 0;
    int commits = 0;
    int launches = 0;
    // Starts at a count that no test launches with, so a hook that was not called shows up.
    uint32_t endedWith = 0xFFFF;
    uint32_t groupsAtLaunch = 0;
    float firstStreamValue = 0.0f;

protected:
    void commitArguments() override { ++commits; }
    // Works in whole groups of four, so it touches 4 * workGroupCount_ floats rather than the
    // exact item count. The caller's buffer must have room for the rounding: 10 items make 3
    // groups and 12 floats.
    void launchOnBuffer() override {
        ++launches;
        groupsAtLaunch = workGroupCount_;
        float* data = static_cast<float*>(first_);
        for (uint32_t g = 0; g < workGroupCount_; ++g) {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                data[4 * g + lane] *= 2.0f;
            }
        }
    }
    void launchOnTwoBuffers() override { ++launches; }
    // The value is copied during the launch because the stream's buffer is no longer mapped once
    // runOnStreams has returned.
    void launchOnStreams() override {
        groupsAtLaunch = workGroupCount_;
        ++launches;
        std::memcpy(&firstStreamValue, streamData_, 4);
    }
    // The answer becomes the result of the launch call, which is how a launch of 0 items comes to
    // report false.
    bool endOfUse(uint32_t itemCount) override {
        endedWith = itemCount;
        return itemCount != 0;
    }
};

TEST(Kernel, ArgumentsAreFoundByTheirInternedName) {
    Ref<CDoublingKernel> k(new CDoublingKernel);
    EXPECT_EQ(k->findArgument(kScaleName), 0);
    EXPECT_EQ(k->findArgument(kGlobalName), 3);
    // Equal text at another address is another name.
    char copy[] = "scale";
    EXPECT_EQ(k->findArgument(copy), IKernel::kNoArgument);
}

TEST(Kernel, ValuesAreStoredFourLanesWide) {
    Ref<CDoublingKernel> k(new CDoublingKernel);
    const float scale = 1.5f;
    ASSERT_TRUE(k->setArgument(0, &scale, EKAT_FLOAT));
    for (uint32_t lane : k->scaleLanes_) {
        float f;
        // Copies the bits instead of casting the pointer, which would break the aliasing rules.
        std::memcpy(&f, &lane, 4);
        EXPECT_EQ(f, 1.5f);
    }
    const int32_t offset[3] = {7, -8, 9};
    ASSERT_TRUE(k->setArgument(1, offset, EKAT_INT3));
    // Lanes are grouped by component: x fills entries 0-3, y 4-7 and z 8-11.
    const int32_t expected[12] = {7, 7, 7, 7, -8, -8, -8, -8, 9, 9, 9, 9};
    EXPECT_EQ(std::memcmp(k->offsetLanes_, expected, sizeof(expected)), 0);
    // Values written straight to their lanes need no commit; buffer arguments do raise the flag.
    EXPECT_EQ(k->getFlags(), 0u);
}

TEST(Kernel, WrongIndexesAndTypesAreRefused) {
    Ref<CDoublingKernel> k(new CDoublingKernel);
    // Sixteen elements, so that the same array is also large enough for the 4x4 matrix argument.
    const int32_t value[16] = {1};
    EXPECT_FALSE(k->setArgument(0, value, EKAT_INT));    // declared as a float
    EXPECT_FALSE(k->setArgument(5, value, EKAT_FLOAT));  // no such argument
    // Index and type are right here, so the null value alone causes the refusal.
    EXPECT_FALSE(k->setArgument(1, nullptr, EKAT_INT3));
    // A 4x4 matrix is accepted without being stored.
    EXPECT_TRUE(k->setArgument(4, value, 57));
}

TEST(Kernel, BufferArgumentsAskForACommitBeforeTheNextLaunch) {
    Ref<CDoublingKernel> k(new CDoublingKernel);
    // All eight bytes differ, so a truncated or reordered copy of the handle would not compare
    // equal.
    const uint64_t handle = 0x1122334455667788ull;
    ASSERT_TRUE(k->setArgument(2, &handle, EKAT_BUFFER));
    EXPECT_EQ(k->input_, handle);
    EXPECT_EQ(k->getFlags(), uint32_t(IKernel::EKF_COMMIT_ARGUMENTS));
    // A global (not kernel-held) argument is copied as it is.
    ASSERT_TRUE(k->setArgument(3, &handle, EKAT_BUFFER));
    EXPECT_EQ(k->global_, handle);

    // Two floats more than the ten items launched, because the third group covers elements 8 to
    // 11.
    float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(k->runOnBuffer(data, 10));
    // The pending flag caused one commit, and the launch cleared it.
    EXPECT_EQ(k->commits, 1);
    EXPECT_EQ(k->getFlags(), 0u);
    EXPECT_EQ(k->groupsAtLaunch, 3u);  // (10 + 3) / 4
    EXPECT_EQ(data[0], 2.0f);
    // Element 11 lies past the ten items but inside the last group, so it is doubled too, from 12
    // to 24.
    EXPECT_EQ(data[11], 24.0f);
    // Nothing changed since: no second commit.
    EXPECT_TRUE(k->runOnBuffer(data, 1));
    EXPECT_EQ(k->commits, 1);
    EXPECT_EQ(k->groupsAtLaunch, 1u);
}

TEST(Kernel, TwoBufferLaunchesAnswerTheEndOfUseHook) {
    Ref<CDoublingKernel> k(new CDoublingKernel);
    int a = 0;
    int b = 0;
    EXPECT_TRUE(k->runOnTwoBuffers(&a, &b, 5));
    EXPECT_EQ(k->first_, &a);
    EXPECT_EQ(k->second_, &b);
    EXPECT_EQ(k->endedWith, 5u);
    // Rounded up to whole groups: (5 + 3) / 4 = 2.
    EXPECT_EQ(k->getWorkGroupCount(), 2u);
    EXPECT_FALSE(k->runOnTwoBuffers(&a, &b, 0));
}

TEST(Kernel, StreamLaunchesNeedMatchingStreams) {
    const float positions[6] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
    buffer->streams = video::CVertexStreams::allocate(0, 0);
    video::SVertexStream& s = buffer->streams->getStream(0);
    video::IBuffer::SDescription d;
    d.size = sizeof(positions);
    // The description takes a non-const pointer; the launch in this test only reads the data. With
    // ownsData false the array stays the test's own, so it has to outlive the buffer.
    d.clientData = const_cast<float*>(positions);
    d.ownsData = false;
    s.buffer = Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d));
    s.attribute = video::EVA_POSITION;
    s.type = video::EVVT_FLOAT;
    s.count = 3;
    s.stride = 12;
    // Launches look streams up by attribute, so this checks the hand-filled entry before the
    // kernel depends on it.
    ASSERT_EQ(buffer->streams->findStream(video::EVA_POSITION), 0);

    Ref<CDoublingKernel> k(new CDoublingKernel);
    k->addStream(video::EVA_POSITION, s.type, s.count);
    int base = 0;
    // The second argument is an offset in bytes: 4 skips one float, so the launch starts reading
    // at 5.0f.
    ASSERT_TRUE(k->runOnStreams(buffer.get(), 4, &base, 2));
    EXPECT_EQ(k->firstStreamValue, 5.0f);  // 4 bytes in
    EXPECT_EQ(k->streamStride_, s.stride);
    EXPECT_EQ(k->base_, &base);
    EXPECT_EQ(k->getItemCount(), 2u);
    // The mapping made for the launch must be gone when the call returns.
    EXPECT_FALSE(s.buffer->isMapped());

    // Attribute and type match, but the kernel wants 2 components where the stream has 3.
    Ref<CDoublingKernel> wrongCount(new CDoublingKernel);
    wrongCount->addStream(video::EVA_POSITION, s.type, 2);
    EXPECT_FALSE(wrongCount->runOnStreams(buffer.get(), 0, &base, 2));
    Ref<CDoublingKernel> missing(new CDoublingKernel);
    missing->addStream(video::EVA_NORMAL, s.type, 3);
    EXPECT_FALSE(missing->runOnStreams(buffer.get(), 0, &base, 2));
    // The refusal comes before the launch method is reached, not after it.
    EXPECT_EQ(missing->launches, 0);
    EXPECT_FALSE(s.buffer->isMapped());
}

// Creators answer a kernel that already holds one reference.
IKernel* makeDoublingKernel() {
    IKernel* k = new CDoublingKernel;
    // This is the reference the caller receives. The registry test takes it over with adopt, which
    // adds no second one.
    k->grab();
    return k;
}
// Answers null so that the test's null check fails if the later registration ever replaces the
// first.
IKernel* makeNothing() {
    return nullptr;
}
// Objects at namespace scope are initialised in the order they are written within a file, so this
// registration comes before the one below. Swapping the two lines would change the winner.
SKernelRegistration gDoublingRegistration("test.double", makeDoublingKernel);
SKernelRegistration gLaterDoublingRegistration("test.double", makeNothing);

TEST(KernelRegistry, CreatesRegisteredKernelsByExactName) {
    CKernelRegistry& r = CKernelRegistry::getInstance();
    r.initialise(10240, 100);
    // The first registration of a name wins; the kernel comes with one reference.
    Ref<IKernel> k = adopt(r.createKernel("test.double"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->findArgument(kScaleName), 0);
    // A prefix of a registered name is not a match.
    EXPECT_EQ(r.createKernel("test.doubl"), nullptr);
    r.shutdown();
}

}  // namespace
}  // namespace vertix::opencl
