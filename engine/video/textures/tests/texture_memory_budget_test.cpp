// The texture memory budget: what a texture counts, which textures are
// evicted to make room, and the default policy that forwards to the budget.
#include <gtest/gtest.h>

#include <memory>

#include "../../tests/stub_driver.h"
#include "vertix/timer.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/texture_memory_budget.h"

namespace vertix::video {
namespace {

class CBudgetedTexture : public ITexture {
public:
    CBudgetedTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("budgeted", driver, d, d.pixelFormat, d.layout) {}
};

class TextureMemoryBudgetTest : public ::testing::Test {
protected:
    // A w × h RGBA8 texture without mipmaps: 4 × w × h bytes.
    boost::intrusive_ptr<ITexture> texture(uint32_t w, uint32_t h, uint32_t type = ETT_2D) {
        STextureDescription d;
        d.type = type;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = w;
        d.height = h;
        return boost::intrusive_ptr<ITexture>(new CBudgetedTexture(driver_.get(), d));
    }
    static void advanceFrames(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            CTimer::tick();
        }
    }

    Ref<test::CStubDriver> driver_{new test::CStubDriver};
};

TEST_F(TextureMemoryBudgetTest, CountsWholeChainsAndCubeFacesOnce) {
    EXPECT_EQ(CTextureMemoryBudget::getCountedSize(texture(64, 64, ETT_CUBE_MAP).get()),
              6u * 16384u);
    CTextureMemoryBudget budget(100000, nullptr);
    auto a = texture(16, 16);
    EXPECT_TRUE(budget.addTexture(a.get()));
    EXPECT_FALSE(budget.addTexture(a.get()));
    EXPECT_EQ(budget.getUsed(), 1024);
    EXPECT_EQ(budget.getTrackedCount(), 1u);
    // A texture that does not fit into what is left is not tracked.
    EXPECT_FALSE(budget.addTexture(texture(256, 256).get()));
    EXPECT_TRUE(budget.removeTexture(a.get()));
    EXPECT_FALSE(budget.removeTexture(a.get()));
    EXPECT_EQ(budget.getUsed(), 0);
}

TEST_F(TextureMemoryBudgetTest, EvictsTheLeastRecentlyUsedButNeverRecentOnes) {
    CTextureMemoryBudget budget(3 * 1024, nullptr);
    auto a = texture(16, 16);
    auto b = texture(16, 16);
    auto c = texture(16, 16);
    ASSERT_TRUE(budget.addTexture(a.get()));
    ASSERT_TRUE(budget.addTexture(b.get()));
    ASSERT_TRUE(budget.addTexture(c.get()));
    // Room that is there already needs no eviction.
    EXPECT_TRUE(budget.freeMemory(0));
    // Everything was used in this frame: nothing may go.
    EXPECT_FALSE(budget.freeMemory(1024));
    EXPECT_EQ(budget.getTrackedCount(), 3u);
    advanceFrames(2);
    EXPECT_FALSE(budget.freeMemory(1024));
    advanceFrames(1);
    budget.touch(a.get());
    // b and c are three frames old; b came first among equal stamps.
    EXPECT_TRUE(budget.freeMemory(1024));
    EXPECT_EQ(budget.getTrackedCount(), 2u);
    EXPECT_FALSE(budget.removeTexture(b.get()));
    EXPECT_TRUE(budget.removeTexture(c.get()));
    EXPECT_TRUE(budget.removeTexture(a.get()));
}

TEST_F(TextureMemoryBudgetTest, TheManagersDefaultPolicyAnswersAndForwards) {
    CTextureManager manager(nullptr);
    ITextureMemoryPolicy* policy = manager.getMemoryPolicy();
    ASSERT_NE(policy, nullptr);
    auto a = texture(8, 8);
    EXPECT_EQ(policy->getLevelsToSkip(a.get()), 0u);
    EXPECT_FALSE(policy->isChainFixed(a.get()));
    EXPECT_FALSE(policy->isLoadingHeld(a.get()));
    EXPECT_FALSE(policy->wantsBackgroundLoading(a.get()));
    EXPECT_TRUE(policy->wantsProxy(a.get()));
    EXPECT_EQ(policy->getProxyLevelCount(a.get()), 2u);
    EXPECT_FALSE(policy->getSharedProxy(a.get()));
    auto* budgeted = static_cast<CTextureMemoryBudgetPolicy*>(policy);
    EXPECT_EQ(budgeted->getBudget()->getBudget(), 0x10000000u);
    EXPECT_TRUE(policy->addTexture(a.get()));
    EXPECT_EQ(budgeted->getBudget()->getUsed(), 256);
    EXPECT_TRUE(policy->freeMemory(1024));
    EXPECT_TRUE(policy->removeTexture(a.get()));
    EXPECT_EQ(budgeted->getBudget()->getTrackedCount(), 0u);
}

}  // namespace
}  // namespace vertix::video
