// The per-thread creation-context stack: what an empty stack reads as, copies
// on push, isolation between threads and references that survive pushes.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "creation_context.h"

namespace {

const FixedString128 kOptions("ShaderCompileOptions");

TEST(CreationContext, EmptyStackReadsAsAnEmptyBlock) {
    ASSERT_EQ(CParamBlockStack::Depth(), 0u);
    const CParamBlock& top = CParamBlockStack::Top();
    bool async = true;
    EXPECT_FALSE(top.GetBool(FixedString128("CreateNodeASync"), async));
    int32_t shadow = 7;
    EXPECT_FALSE(top.GetInt(FixedString128("CastShadow"), shadow));
    bool found = true;
    EXPECT_EQ(top.GetString(kOptions, &found), "");
    EXPECT_FALSE(found);
    // Popping an empty stack is harmless.
    CParamBlockStack::Pop();
    EXPECT_EQ(CParamBlockStack::Depth(), 0u);
}

TEST(CreationContext, PushCopiesAndPopRestores) {
    CParamBlock base;
    base.SetString(kOptions, "\n#define A 1\n");
    base.SetInt(FixedString128("CastShadow"), 1);
    CParamBlockStack::Push(base);
    // The caller's block changes after the push: the stack keeps the copy.
    base.SetString(kOptions, "changed");
    base.SetInt(FixedString128("Shadow"), 1);
    const CParamBlock& pushed = CParamBlockStack::Top();
    EXPECT_NE(&pushed, &base);
    EXPECT_EQ(pushed.GetString(kOptions), "\n#define A 1\n");
    int32_t value = 0;
    EXPECT_FALSE(pushed.GetInt(FixedString128("Shadow"), value));

    // Pushing the top again and popping it leaves equal values behind.
    CParamBlockStack::Push(CParamBlockStack::Top());
    EXPECT_EQ(CParamBlockStack::Depth(), 2u);
    CParamBlockStack::Pop();
    EXPECT_EQ(CParamBlockStack::Top().GetString(kOptions), "\n#define A 1\n");
    ASSERT_TRUE(CParamBlockStack::Top().GetInt(FixedString128("CastShadow"), value));
    EXPECT_EQ(value, 1);
    CParamBlockStack::Pop();
    EXPECT_EQ(CParamBlockStack::Depth(), 0u);
}

TEST(CreationContext, TopStaysValidWhileMoreBlocksArePushed) {
    CParamBlock first;
    first.SetString(kOptions, "first");
    CParamBlockScope scope(first);
    const CParamBlock& top = CParamBlockStack::Top();
    const std::string& text = top.GetString(kOptions);
    // Enough pushes to make any growing array move its elements.
    for (int i = 0; i < 64; ++i) {
        CParamBlockStack::Push(top);
    }
    EXPECT_EQ(text, "first");
    EXPECT_EQ(top.GetString(kOptions), "first");
    for (int i = 0; i < 64; ++i) {
        CParamBlockStack::Pop();
    }
    EXPECT_EQ(&CParamBlockStack::Top(), &top);
}

TEST(CreationContext, EachThreadSeesOnlyItsOwnStack) {
    CParamBlock mine;
    mine.SetString(kOptions, "frame");
    CParamBlockScope scope(mine);
    std::string seenByWorker = "unset";
    size_t workerDepth = 99;
    std::string workerOwn;
    std::thread([&] {
        seenByWorker = CParamBlockStack::Top().GetString(kOptions);
        CParamBlock theirs;
        theirs.SetString(kOptions, "worker");
        CParamBlockStack::Push(theirs);
        workerOwn = CParamBlockStack::Top().GetString(kOptions);
        workerDepth = CParamBlockStack::Depth();
        // The thread ends with its block still pushed: its storage goes with it.
    }).join();
    EXPECT_EQ(seenByWorker, "");
    EXPECT_EQ(workerOwn, "worker");
    EXPECT_EQ(workerDepth, 1u);
    EXPECT_EQ(CParamBlockStack::Top().GetString(kOptions), "frame");
    EXPECT_EQ(CParamBlockStack::Depth(), 1u);
}

}  // namespace
