/*
 * Loads texture settings from XML held in memory and checks the answers a policy gives for
 * textures with chosen names. The factory reads the groups; for each query an enabled group whose
 * pattern matches the name is consulted, with DefaultPolicy supplying what it lacks. Instances
 * handed out by getPolicy also remember the nearest distance of use, which decides whether a
 * texture enters the shared memory budget. The distance threshold and the main thread handle
 * outlive a single factory, so the fixture sets or restores them around each test.
 */
#include "texture_policy.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "../../../../engine/video/tests/stub_driver.h"
#include "kqf/thread.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/texture_manager.h"

namespace {

using vertix::video::ITexture;
using TexturePtr = boost::intrusive_ptr<ITexture>;

class CPolicyTexture : public ITexture {
public:
    CPolicyTexture(const char* name, vertix::video::IVideoDriver* driver,
                   const vertix::video::STextureDescription& d)
        : ITexture(name, driver, d, d.pixelFormat, d.layout) {}
};

class TexturePolicyTest : public ::testing::Test {
protected:
    // Marks the thread that runs the test as the main one, which the streaming answers depend on.
    void SetUp() override { kqf::ThreadManager::GetInstance()->SetMainHandle(); }
    // The threshold is static, so a value such as 50 read by one test would otherwise remain for
    // the next, and the first test expects INT_MAX.
    void TearDown() override { CTexturePolicyFactory::SetDistanceThreshold(INT_MAX); }

    // Each call makes a new texture, even for a repeated name. A temporary passed as
    // Texture(...).get() lives until the end of the full statement, which covers the policy call
    // it is used in.
    TexturePtr Texture(const char* name, uint32_t width = 64, bool mipmaps = true) {
        vertix::video::STextureDescription d;
        d.pixelFormat = vertix::video::EPF_R8G8B8A8;
        d.width = width;
        d.height = 4;
        d.mipmaps = mipmaps ? 1 : 0;
        return TexturePtr(new CPolicyTexture(name, mDriver.get(), d));
    }
    // A factory over the policy text (null: no file at all).
    std::unique_ptr<CTexturePolicyFactory> Factory(const char* text) {
        if (text == nullptr) {
            return std::make_unique<CTexturePolicyFactory>(nullptr, nullptr);
        }
        // The reader gets a pointer into this member, so the text has to outlive the call's
        // arguments; a second call replaces it.
        mText = text;
        vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            mText.data(), static_cast<int64_t>(mText.size()), "TexturePolicy.xml", false));
        return std::make_unique<CTexturePolicyFactory>(file.get(), nullptr);
    }

    vertix::Ref<vertix::video::test::CStubDriver> mDriver{new vertix::video::test::CStubDriver};
    std::string mText;
};

TEST_F(TexturePolicyTest, WithoutAFileEveryQueryAnswersItsDefault) {
    auto factory = Factory(nullptr);
    // The policy belongs to the factory, so the reference is good only while factory lives.
    CTexturePolicy& policy = *factory->getPolicyObject();
    // The height is fixed at 4, so the width decides here: 4096 skips one level, 4095 none.
    EXPECT_EQ(policy.getMipmapCountToSkip(Texture("a", 4096).get()), 1);
    EXPECT_EQ(policy.getMipmapCountToSkip(Texture("a", 4095).get()), 0);
    TexturePtr t = Texture("a");
    EXPECT_TRUE(policy.isChainFixed(t.get()));
    EXPECT_TRUE(policy.isLoadingHeld(t.get()));
    EXPECT_FALSE(policy.wantsBackgroundLoading(t.get()));
    EXPECT_TRUE(policy.wantsProxy(t.get()));
    EXPECT_EQ(policy.getProxyLevelCount(t.get()), 2u);
    EXPECT_EQ(policy.getAnisotropy(t.get()), 0.0f);
    EXPECT_FALSE(policy.getSharedProxy(t.get()));
    // Sevens mark the fields as untouched: when getFilters answers false, it must leave the
    // description as it was.
    STextureSamplingDescription description{7, 7};
    EXPECT_FALSE(policy.getFilters(t.get(), description));
    EXPECT_EQ(description.minFilter, 7);
    EXPECT_EQ(policy.getBudget().getBudget(), 64u << 20);
    EXPECT_EQ(CTexturePolicyFactory::GetDistanceThreshold(), INT_MAX);
}

// The A_ groups come before B_all both by name and in the text, except A_broken, which is first of
// all by name but last in the text. B_all's pattern, a single dot, matches any name that has at
// least one character.
constexpr char kPatterns[] = R"xml(<attributes>
  <group name="DefaultPolicy">
    <int name="MemoryPoolSize" value="32"/>
    <bool name="UseOnlyOneMipmap" value="false"/>
    <int name="MipmapCountForSubstitute" value="3"/>
    <float name="Anisotropy" value="2"/>
  </group>
  <group name="A_ui">
    <bool name="Enable" value="true"/>
    <string name="Pat" value="REGEX(ui/)"/>
    <int name="MipmapCountForSubstitute" value="5"/>
    <int name="MemoryPoolSize" value="1"/>
    <string name="MinFilter" value="Linear"/>
    <string name="MipFilter" value="NEAREST"/>
  </group>
  <group name="A_off"><bool name="Enable" value="false"/><string name="Pat" value="REGEX(off/)"/>
    <int name="MipmapCountForSubstitute" value="9"/></group>
  <group name="A_noenable"><string name="Pat" value="REGEX(noenable/)"/>
    <int name="MipmapCountForSubstitute" value="9"/></group>
  <group name="A_far"><bool name="Enable" value="true"/><string name="Pat" value="REGEX(far)"/>
    <string name="MinFilter" value="bilinear"/><string name="MagFilter" value="nearest"/></group>
  <group name="B_all"><bool name="Enable" value="true"/><string name="Pat" value="REGEX(.)"/>
    <bool name="UseOnlyOneMipmap" value="true"/><float name="Anisotropy" value="8"/>
    <string name="MinFilter" value="nearest"/><string name="MipFilter" value="linear"/></group>
  <group name="A_broken"><bool name="Enable" value="true"/><string name="Pat" value="REGEX([x)"/>
    <float name="Anisotropy" value="16"/></group>
</attributes>)xml";

TEST_F(TexturePolicyTest, TheFirstEnabledMatchingGroupByNameDecides) {
    auto factory = Factory(kPatterns);
    CTexturePolicy& policy = *factory->getPolicyObject();
    // The name is lower-cased before the search.
    EXPECT_EQ(policy.getProxyLevelCount(Texture("Textures/UI/Button.PVR").get()), 5u);
    // Disabled and unflagged groups are skipped: the next match is B_all,
    // which lacks the key.
    EXPECT_EQ(policy.getProxyLevelCount(Texture("off/x").get()), 3u);
    // 3 is the default group's figure; a 9 would mean that a group without an Enable key had been
    // used.
    EXPECT_EQ(policy.getProxyLevelCount(Texture("noenable/x").get()), 3u);
    // A_far matches first and lacks the key: the default answers, never B_all.
    EXPECT_FALSE(policy.isChainFixed(Texture("city_far.pvr").get()));
    EXPECT_EQ(policy.getAnisotropy(Texture("city_far.pvr").get()), 2.0f);
    EXPECT_TRUE(policy.isChainFixed(Texture("rock.pvr").get()));
    // The pattern of A_broken has an unclosed bracket and is no valid expression, so the group
    // matches nothing: B_all's 8 is the answer, not 16.
    EXPECT_EQ(policy.getAnisotropy(Texture("rock.pvr").get()), 8.0f);
    // Only "DefaultPolicy" sizes the budget.
    EXPECT_EQ(policy.getBudget().getBudget(), 33554432u);
}

TEST_F(TexturePolicyTest, FilterCodesAreDerivedPerGroup) {
    auto factory = Factory(kPatterns);
    CTexturePolicy& policy = *factory->getPolicyObject();
    struct Case {
        const char* name;
        bool mipmaps;
        int32_t minFilter;
        int32_t magFilter;
    };
    // Min codes combine two settings: 3 is linear with nearest mip, 4 nearest with linear mip, 5
    // linear for both. Without mipmaps only the first part is left, so 3 becomes 1 and 4 becomes
    // 0. A missing MipFilter or MagFilter counts as linear, which gives a_far its 4 and the ui
    // group its mag code of 1.
    const Case cases[] = {
        {"ui/a", true, 3, 1},          // Linear + NEAREST mip
        {"ui/a", false, 1, 1},         // one level: 3 becomes linear
        {"a_far", true, 4, 0},         // bilinear counts as nearest
        {"b", true, 4, 1},             // B_all: nearest + linear mip
        {"b", false, 0, 1},            // one level: 4 becomes nearest
        {"default_only", true, 4, 1},  // matched by B_all as well
    };
    for (const Case& c : cases) {
        STextureSamplingDescription description;
        ASSERT_TRUE(policy.getFilters(Texture(c.name, 64, c.mipmaps).get(), description));
        EXPECT_EQ(description.minFilter, c.minFilter) << c.name;
        EXPECT_EQ(description.magFilter, c.magFilter) << c.name;
    }
    // A null texture finds only the default group's codes (linear, from no keys).
    STextureSamplingDescription description;
    ASSERT_TRUE(policy.getFilters(nullptr, description));
    EXPECT_EQ(description.minFilter, 5);
}

TEST_F(TexturePolicyTest, FilterKeysOfAnotherKindAreRewrittenSafely) {
    // The file already holds the two Internal names, with a text and a bool as values. The derived
    // codes must still come out: nearest with the default linear mip is 4, and the absent
    // MagFilter gives 1.
    auto factory = Factory(R"xml(<attributes><group name="DefaultPolicy">
      <string name="MinFilterInternal" value="a text where an int goes"/>
      <bool name="MagFilterInternal" value="true"/>
      <string name="MinFilter" value="nearest"/></group></attributes>)xml");
    STextureSamplingDescription description;
    ASSERT_TRUE(factory->getPolicyObject()->getFilters(Texture("x").get(), description));
    EXPECT_EQ(description.minFilter, 4);
    EXPECT_EQ(description.magFilter, 1);
}

TEST_F(TexturePolicyTest, MemoryPoolSizeStaysWithinTheBudgetsRange) {
    struct Case {
        const char* value;
        uint32_t bytes;
    };
    // The settings table holds the figure to 384 MiB as the file is read.
    const Case cases[] = {{"32", 32u << 20},
                          {"2048", 384u << 20},
                          {"5000", 384u << 20},
                          {"0", 64u << 20},
                          {"-3", 64u << 20}};
    for (const Case& c : cases) {
        const std::string text = std::string("<attributes><group name=\"DefaultPolicy\">") +
                                 "<int name=\"MemoryPoolSize\" value=\"" + c.value +
                                 "\"/></group></attributes>";
        auto factory = Factory(text.c_str());
        EXPECT_EQ(factory->getPolicyObject()->getBudget().getBudget(), c.bytes) << c.value;
    }
}

TEST_F(TexturePolicyTest, TexturesUsedNoNearerThanTheThresholdStayOutOfTheBudget) {
    auto factory = Factory(R"xml(<attributes><group name="DefaultPolicy">
      <int name="TextureDistanceThreshold" value="50"/></group></attributes>)xml");
    // Building the factory is what sets the static threshold from the file.
    EXPECT_EQ(CTexturePolicyFactory::GetDistanceThreshold(), 50);
    vertix::Ref<vertix::video::ITextureResidencyPolicy> a = factory->getPolicy(nullptr);
    vertix::Ref<vertix::video::ITextureResidencyPolicy> b = factory->getPolicy(nullptr);
    // Each getPolicy call gives a separate instance, so distances noted for one do not affect the
    // other, while both share the factory's one budget.
    EXPECT_NE(a, b);
    auto* far = static_cast<CTexturePolicyInstance*>(a.get());
    auto* near = static_cast<CTexturePolicyInstance*>(b.get());
    TexturePtr t1 = Texture("t1");
    TexturePtr t2 = Texture("t2");
    TexturePtr t3 = Texture("t3");
    // The middle value is the smallest, so the instance has to keep a minimum and neither the
    // first nor the last distance.
    far->noteUseDistance(60);
    far->noteUseDistance(50);
    far->noteUseDistance(70);
    EXPECT_EQ(far->getNearestUseDistance(), 50);
    // The nearest use is exactly 50, which is not below the threshold, so the texture is refused;
    // 49 on the other instance is enough to be accepted.
    EXPECT_FALSE(far->addTexture(t1.get()));
    near->noteUseDistance(49);
    EXPECT_TRUE(near->addTexture(t2.get()));
    vertix::Ref<vertix::video::ITextureResidencyPolicy> unseen = factory->getPolicy(nullptr);
    // An instance for which no distance was ever noted accepts its texture.
    EXPECT_TRUE(unseen->addTexture(t3.get()));
    // Counts t2 and t3; t1 was refused and never entered the budget.
    EXPECT_EQ(factory->getPolicyObject()->getBudget().getTrackedCount(), 2u);
    // Takes the textures out again while they are still alive, so the budget tracks neither when
    // they are released.
    near->removeTexture(t2.get());
    unseen->removeTexture(t3.get());
}

TEST_F(TexturePolicyTest, UseDistancesFromSeveralThreadsKeepTheNearest) {
    auto factory = Factory(R"xml(<attributes><group name="DefaultPolicy">
      <int name="TextureDistanceThreshold" value="100"/></group></attributes>)xml");
    vertix::Ref<vertix::video::ITextureResidencyPolicy> policy = factory->getPolicy(nullptr);
    auto* instance = static_cast<CTexturePolicyInstance*>(policy.get());
    TexturePtr texture = Texture("t");
    std::vector<std::thread> threads;
    std::atomic<int> offered{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int d = 1000; d >= 0; --d) {
                // The four threads walk down through interleaved distances, from at most 4003 to
                // at least 0, so they keep competing to store a new minimum.
                instance->noteUseDistance(d * 4 + t);
                // Can succeed once the shared minimum is below 100. That is certain from d = 24
                // on, where the threads note 96 to 99.
                if (instance->addTexture(texture.get())) {
                    offered.fetch_add(1);
                    instance->removeTexture(texture.get());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Only thread 0 at d = 0 notes the distance 0, so a lost update of the minimum would show
    // here.
    EXPECT_EQ(instance->getNearestUseDistance(), 0);
    // How often the texture was accepted depends on how the threads interleave, so no exact number
    // is expected.
    EXPECT_GT(offered.load(), 0);
}

TEST_F(TexturePolicyTest, OnlyTheMainThreadStreams) {
    auto factory = Factory(R"xml(<attributes><group name="DefaultPolicy">
      <bool name="UseTextureStreaming" value="true"/></group></attributes>)xml");
    CTexturePolicy* policy = factory->getPolicyObject();
    TexturePtr t = Texture("t");
    EXPECT_TRUE(policy->wantsProxy(t.get()));
    // Starts as true, so the false checked below must have been written by the worker; join()
    // makes that write visible here.
    bool answer = true;
    std::thread([&] { answer = policy->wantsProxy(t.get()); }).join();
    EXPECT_FALSE(answer);
}

TEST_F(TexturePolicyTest, TheManagerOwnsTheInstalledFactory) {
    vertix::video::CTextureManager* manager = mDriver->getTextureManager();
    ASSERT_NE(manager, nullptr);
    // No file system and no device profile: the built-in defaults.
    CTexturePolicyFactory* factory = InstallTexturePolicy(manager);
    ASSERT_NE(factory, nullptr);
    // The manager holds the factory, and this raw pointer is only borrowed: it must not be used
    // once setPolicyProvider(nullptr) has run.
    EXPECT_EQ(manager->getPolicyProvider(), factory);
    EXPECT_EQ(manager->getLoader()->getDefaultPolicy(), manager->getMemoryPolicy());
    vertix::Ref<vertix::video::ITextureResidencyPolicy> policy = factory->getPolicy(nullptr);
    // A null texture has no name to match, so the default answers.
    EXPECT_TRUE(policy->isChainFixed(nullptr));
    manager->setPolicyProvider(nullptr);
    EXPECT_EQ(manager->getPolicyProvider(), nullptr);
    // The instance keeps its policy alive after the factory went.
    EXPECT_TRUE(policy->isLoadingHeld(nullptr));
}

}  // namespace
