// Blocks on different threads sharing the values of one table: each
// thread's creation contexts are copies of the same block, so the counts of
// what the values share change on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "param_block.h"
#include "regex.h"
#include "vertix/video/texture.h"

namespace {

TEST(ParamValuesThreads, CopiesOfOneBlockOnManyThreadsKeepTheCounts) {
    auto matcher = std::make_shared<CRegexValue>("fx/");
    boost::intrusive_ptr<vertix::video::ITexture> texture(new vertix::video::ITexture("ramp"));
    CParamBlock table;
    table.SetRegexValue(FixedString128("pattern"), matcher);
    table.SetTextureValue(FixedString128("ramp"), texture.get());
    table.SetString(FixedString128("name"), "a text longer than any inline buffer of a string");

    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                // A context block as the per-thread stack pushes it, then a
                // second one copied from it, both let go again.
                CParamBlock context;
                context.Merge(table);
                CParamBlock nested;
                nested.Merge(context);
                context.Merge(nested);
                if (nested.PeekRegex(FixedString128("pattern")) != matcher.get()) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(matcher.use_count(), 2);
    EXPECT_EQ(texture->getReferenceCount(), 2);
    table.ReleaseValues();
    EXPECT_EQ(matcher.use_count(), 1);
    EXPECT_EQ(texture->getReferenceCount(), 1);
}

}  // namespace
