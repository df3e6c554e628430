// The texture release rule under threads: holders of a registered texture
// that let go at the same moment leave it destroyed exactly once and the
// registry without it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/stub_driver.h"
#include "kqf/task_manager.h"
#include "vertix/task_threads.h"
#include "vertix/timer.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/texture_memory_budget.h"

namespace vertix::video {
namespace {

std::atomic<int> gRacedTextureDeaths{0};

class CRacedTexture : public ITexture {
public:
    explicit CRacedTexture(const char* name) : ITexture(name) {}

protected:
    ~CRacedTexture() override { gRacedTextureDeaths.fetch_add(1); }
};

// Runs `body(i)` on `count` threads that start together.
template <typename Body>
void runTogether(int count, Body body) {
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            body(i);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(TextureReleaseRace, HoldersOfARegisteredTextureReleaseAtOnce) {
    CTextureManager manager(nullptr);
    constexpr int kRounds = 200;
    constexpr int kHolders = 4;
    gRacedTextureDeaths = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<boost::intrusive_ptr<ITexture>> holders(kHolders);
        holders[0] = new CRacedTexture("raced");
        ASSERT_NE(manager.registerTexture(holders[0].get(), "raced.png"), kInvalidTextureId);
        for (int i = 1; i < kHolders; ++i) {
            holders[i] = holders[0];
        }
        runTogether(kHolders, [&](int i) { holders[i].reset(); });
        ASSERT_EQ(gRacedTextureDeaths.load(), round + 1);
        ASSERT_EQ(manager.getTextureCount(), 0u);
    }
}

TEST(TextureReleaseRace, TheLastHolderAndTheManagerClearingAtOnce) {
    // The window is a few instructions wide: many rounds make it show.
    constexpr int kRounds = 1000;
    gRacedTextureDeaths = 0;
    for (int round = 0; round < kRounds; ++round) {
        CTextureManager manager(nullptr);
        boost::intrusive_ptr<ITexture> holder(new CRacedTexture("cleared"));
        ASSERT_NE(manager.registerTexture(holder.get(), "cleared.png"), kInvalidTextureId);
        runTogether(2, [&](int i) {
            if (i == 0) {
                holder.reset();
            } else {
                manager.removeAllTextures();
            }
        });
        ASSERT_EQ(gRacedTextureDeaths.load(), round + 1);
        ASSERT_EQ(manager.getTextureCount(), 0u);
    }
}

TEST(TextureReleaseRace, LookupsRunWhileOtherTexturesComeAndGo) {
    CTextureManager manager(nullptr);
    boost::intrusive_ptr<ITexture> stable(new CRacedTexture("stable"));
    const uint16_t stableId = manager.registerTexture(stable.get(), "stable.png");
    ASSERT_NE(stableId, kInvalidTextureId);
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    gRacedTextureDeaths = 0;
    constexpr int kPerWriter = 300;
    runTogether(4, [&](int i) {
        if (i < 2) {
            // Registering grows the index and the id table; the release that
            // follows takes each texture out again.
            for (int k = 0; k < kPerWriter; ++k) {
                const std::string name = "t" + std::to_string(i) + "-" + std::to_string(k);
                boost::intrusive_ptr<ITexture> texture(new CRacedTexture(name.c_str()));
                if (manager.registerTexture(texture.get(), name.c_str()) == kInvalidTextureId) {
                    misses.fetch_add(1);
                }
            }
            done = true;
            return;
        }
        while (!done) {
            if (manager.getTexture("stable", "stable") != stable ||
                manager.getTextureById(stableId) != stable ||
                manager.getRegisteredName(stableId) == nullptr) {
                misses.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(gRacedTextureDeaths.load(), 2 * kPerWriter);
    EXPECT_EQ(manager.getTextureCount(), 1u);
}

// ---- The memory budget evicting while a texture is released ----

std::atomic<int> gBudgetedTextureDeaths{0};

// A bound 16 x 16 RGBA8 texture (1,024 bytes) counted by a budget; `onDying`
// runs first in its destruction, before the budget forgets it.
class CBudgetedRaceTexture : public ITexture {
public:
    CBudgetedRaceTexture(IVideoDriver* driver, const STextureDescription& d,
                         std::function<void()> onDying)
        : ITexture("budgeted", driver, d, d.pixelFormat, d.layout), onDying_(std::move(onDying)) {
        getState().stateFlags |= ETXS_BOUND;
    }

protected:
    ~CBudgetedRaceTexture() override {
        if (onDying_) {
            onDying_();
        }
        gBudgetedTextureDeaths.fetch_add(1);
    }

private:
    std::function<void()> onDying_;
};

class TextureBudgetRace : public ::testing::Test {
protected:
    TextureBudgetRace()
        : policy_(new CTextureMemoryBudgetPolicy(
              std::make_unique<CTextureMemoryBudget>(1024, nullptr))) {
        gBudgetedTextureDeaths = 0;
    }
    ~TextureBudgetRace() override { runEngineTasks(); }

    // A texture counted by the budget, old enough to be evicted.
    boost::intrusive_ptr<ITexture> budgeted(std::function<void()> onDying = {}) {
        STextureDescription d;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = 16;
        d.height = 16;
        boost::intrusive_ptr<ITexture> texture(
            new CBudgetedRaceTexture(driver_.get(), d, std::move(onDying)));
        getTextureResidency(texture.get())->policy = policy_;
        EXPECT_TRUE(policy_->addTexture(texture.get()));
        for (int i = 0; i < 3; ++i) {
            CTimer::tick();
        }
        return texture;
    }
    // The GPU releases that evictions posted to the frame thread.
    static void runEngineTasks() {
        while (kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->RunOne()) {
        }
    }
    CTextureMemoryBudget* budget() { return policy_->getBudget(); }

    Ref<test::CStubDriver> driver_{new test::CStubDriver};
    Ref<CTextureMemoryBudgetPolicy> policy_;
};

TEST_F(TextureBudgetRace, AnEvictionNeverPicksATextureBeingDestroyed) {
    // The last holder lets go on one thread; while the texture's destruction
    // has begun (its count is zero, the budget still counts it), another
    // thread asks the budget for room.
    std::atomic<int> phase{0};
    const auto waitFor = [&phase](int wanted) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (phase.load() < wanted && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
    };
    boost::intrusive_ptr<ITexture> holder = budgeted([&] {
        phase = 1;
        waitFor(2);
    });
    ASSERT_EQ(budget()->getUsed(), 1024);
    bool freed = true;
    runTogether(2, [&](int i) {
        if (i == 0) {
            holder.reset();
        } else {
            waitFor(1);
            freed = policy_->freeMemory(1);
            phase = 2;
        }
    });
    runEngineTasks();
    // The dying texture was not taken: no room could be made, and the
    // texture went once, forgetting itself.
    EXPECT_FALSE(freed);
    EXPECT_EQ(gBudgetedTextureDeaths.load(), 1);
    EXPECT_EQ(budget()->getUsed(), 0);
    EXPECT_EQ(budget()->getTrackedCount(), 0u);
}

TEST_F(TextureBudgetRace, ReleasesAndEvictionsAtOnceDestroyEachTextureOnce) {
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        boost::intrusive_ptr<ITexture> holder = budgeted();
        runTogether(2, [&](int i) {
            if (i == 0) {
                holder.reset();
            } else {
                policy_->freeMemory(1);
            }
        });
        runEngineTasks();
        ASSERT_EQ(gBudgetedTextureDeaths.load(), round + 1);
        ASSERT_EQ(budget()->getUsed(), 0);
        ASSERT_EQ(budget()->getTrackedCount(), 0u);
    }
}

}  // namespace
}  // namespace vertix::video
