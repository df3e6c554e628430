// The texture release rule under threads: holders of a registered texture
// that let go at the same moment leave it destroyed exactly once and the
// registry without it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace vertix::video {
namespace {

// Atomic because the destructor runs on whichever thread drops the last reference. The tests share
// it, so each one resets it first.
std::atomic<int> gRacedTextureDeaths{0};

class CRacedTexture : public ITexture {
public:
    explicit CRacedTexture(const char* name) : ITexture(name) {}

protected:
    // Protected, so code outside the class cannot delete a texture directly; it has to go through
    // the reference count.
    ~CRacedTexture() override { gRacedTextureDeaths.fetch_add(1); }
};

// Runs `body(i)` on `count` threads that start together.
template <typename Body>
void runTogether(int count, Body body) {
    // A start gate: each thread counts itself in and spins until the count reaches zero, so no
    // body runs before all threads exist. Yielding lets the remaining threads start when cores are
    // scarce.
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // The index is copied because the loop variable changes; the rest is captured by
        // reference, which holds because the threads are joined before this function returns.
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
        // Each thread resets its own pointer, so only the texture's shared count and the registry
        // are contended.
        runTogether(kHolders, [&](int i) { holders[i].reset(); });
        // The count runs on across rounds: a leak leaves it below round + 1 and a second
        // destruction pushes it above.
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
        // Either side may win; both orders must end with one destruction and an empty registry.
        runTogether(2, [&](int i) {
            if (i == 0) {
                holder.reset();
            } else {
                manager.removeAllTextures();
            }
        });
        // Checked while the manager is still alive, so its destructor cannot hide a texture left
        // behind.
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
    // Threads 0 and 1 write, 2 and 3 look up. Failures on either side are added to misses and
    // checked after the join.
    runTogether(4, [&](int i) {
        if (i < 2) {
            // Registering grows the index and the id table; the release that
            // follows takes each texture out again.
            for (int k = 0; k < kPerWriter; ++k) {
                // The writer's number keeps the names distinct, as in "t0-5" and "t1-5".
                const std::string name = "t" + std::to_string(i) + "-" + std::to_string(k);
                boost::intrusive_ptr<ITexture> texture(new CRacedTexture(name.c_str()));
                if (manager.registerTexture(texture.get(), name.c_str()) == kInvalidTextureId) {
                    misses.fetch_add(1);
                }
            }
            // The first writer to finish stops the readers, even if the other is still
            // registering.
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
    // 2 * 300 = 600 deaths; the stable texture is still held here, so it is not among them and
    // remains the one registered.
    EXPECT_EQ(gRacedTextureDeaths.load(), 2 * kPerWriter);
    EXPECT_EQ(manager.getTextureCount(), 1u);
}

}  // namespace
}  // namespace vertix::video
