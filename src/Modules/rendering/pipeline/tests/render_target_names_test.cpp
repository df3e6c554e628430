// The arithmetic and naming of render targets, without a GL context.
#include <gtest/gtest.h>

#include <vector>

#include "render_target_manager.h"
#include "render_utils.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_node_attachment.h"

// The first draw of the process: nothing else in this program draws names.
TEST(RenderTargetNames, RandomStringStartsTheProcessSequence) {
    EXPECT_EQ(RandomAlphanumericString(0), "");
    EXPECT_EQ(RandomAlphanumericString(-3), "");
    // The state starts at 1: 1 x 214013 + 2531011 = 2745024, mod 62 = 36, "a".
    EXPECT_EQ(RandomAlphanumericString(1), "a");
    const std::string next = RandomAlphanumericString(9);
    ASSERT_EQ(next.size(), 9u);
    for (char c : next) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }
}

TEST(RenderTargetNames, TemporaryKeyJoinsKindsAndFormatsWithoutSeparators) {
    const int32_t fifty[2] = {50, 50};
    EXPECT_EQ(TemporaryRenderTargetKey(1, fifty, 1, 15, 3, 0), "TMP_RTO_1_50x50_11530");
    const int32_t odd[2] = {-4, 1136};
    EXPECT_EQ(TemporaryRenderTargetKey(0, odd, 0, 63, 1, 72), "TMP_RTO_0_-4x1136_063172");
}

TEST(RenderTargetNames, PercentOfScreenTruncatesInSinglePrecision) {
    const struct {
        int32_t screen, percent, pixels;
    } cases[] = {
        {960, 100, 959},
        {640, 100, 639},
        {1136, 50, 568},
        {640, 50, 319},
        {32, 100, 32},
        {32, 50, 16},
        {0, 100, 0},
        {960, 0, 0},
        {960, -50, -479},
        // Out of the int range reads as nothing rather than overflowing.
        {2147483647, 2147483647, 0},
        {-2147483647, 2147483647, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentOfScreen(c.screen, c.percent), c.pixels) << c.screen << " " << c.percent;
    }
}

TEST(RenderUtils, CullingModeReachesTheWholeSubtree) {
    using vertix::Ref;
    using vertix::scene::CEmptySceneNode;
    Ref<CEmptySceneNode> root(new CEmptySceneNode(0));
    Ref<CEmptySceneNode> child(new CEmptySceneNode(1));
    Ref<CEmptySceneNode> grandchild(new CEmptySceneNode(2));
    Ref<CEmptySceneNode> outside(new CEmptySceneNode(3));
    root->addChild(child.get());
    child->addChild(grandchild.get());
    outside->setAutomaticCulling(0, 1);
    SetCullingRecursive(child.get(), 0);
    EXPECT_EQ(child->getAutomaticCulling(0), 0u);
    EXPECT_EQ(grandchild->getAutomaticCulling(0), 0u);
    SetCullingRecursive(root.get(), 2);
    for (CEmptySceneNode* node : {root.get(), child.get(), grandchild.get()}) {
        EXPECT_EQ(node->getAutomaticCulling(0), 2u);
    }
    EXPECT_EQ(outside->getAutomaticCulling(0), 1u);
    SetCullingRecursive(nullptr, 2);
}

TEST(RenderUtils, PackedHsvBecomesRgbBytesKeepingAlpha) {
    // Hue, saturation, value, alpha bytes in; red, green, blue, alpha out.
    const struct {
        uint32_t packed, rgba;
    } cases[] = {
        {0x80FFFF00u, 0x800000FFu},  // hue 0: red
        {0x80FFFFFFu, 0x800000FFu},  // hue byte 255 is hue 0 again
        {0x01FFFF55u, 0x0100FF00u},  // hue 85 = 120 degrees: green
        {0xFFFFFFAAu, 0xFFFF0000u},  // hue 170 = 240 degrees: blue
        {0x00FF0012u, 0x00FFFFFFu},  // no saturation, full value: white
        {0x7F640000u, 0x7F646464u},  // no saturation: the value's grey
        {0x40000000u, 0x40000000u},  // no value: black
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HsvToRgb(c.packed), c.rgba) << std::hex << c.packed;
    }
}

namespace {
// Records what it took in; counts its deaths.
struct SMergingAttachment : vertix::scene::ISceneNodeAttachment {
    explicit SMergingAttachment(int* gone) : gone_(gone) {}
    ~SMergingAttachment() override { ++*gone_; }
    void merge(vertix::IRefCounted* shared) override { merged.push_back(shared); }
    std::vector<vertix::IRefCounted*> merged;
    int* gone_;
};
}  // namespace

TEST(RenderUtils, AttachmentIsSharedDownOrMergedIn) {
    using vertix::Ref;
    using vertix::scene::CEmptySceneNode;
    int gone = 0;
    {
        Ref<CEmptySceneNode> root(new CEmptySceneNode(0));
        Ref<CEmptySceneNode> plain(new CEmptySceneNode(1));
        Ref<CEmptySceneNode> below(new CEmptySceneNode(2));
        Ref<CEmptySceneNode> owner(new CEmptySceneNode(3));
        Ref<CEmptySceneNode> underOwner(new CEmptySceneNode(4));
        root->addChild(plain.get());
        plain->addChild(below.get());
        root->addChild(owner.get());
        owner->addChild(underOwner.get());

        // Without an object at the top nothing moves.
        ShareAttachmentRecursive(root.get());
        EXPECT_EQ(plain->getAttachedObject(), nullptr);
        ShareAttachmentRecursive(nullptr);

        Ref<SMergingAttachment> shared(new SMergingAttachment(&gone));
        Ref<SMergingAttachment> own(new SMergingAttachment(&gone));
        root->setAttachedObject(shared.get());
        owner->setAttachedObject(own.get());
        ShareAttachmentRecursive(root.get());

        // Nodes without one hold a counted reference to the shared object.
        EXPECT_EQ(plain->getAttachedObject(), shared.get());
        EXPECT_EQ(below->getAttachedObject(), shared.get());
        EXPECT_EQ(shared->getReferenceCount(), 4);  // test, root, plain, below
        // A node with its own keeps it and takes the shared one in once; its
        // subtree then shares the node's own object.
        EXPECT_EQ(owner->getAttachedObject(), own.get());
        EXPECT_EQ(own->merged, (std::vector<vertix::IRefCounted*>{shared.get()}));
        EXPECT_EQ(underOwner->getAttachedObject(), own.get());
        EXPECT_TRUE(shared->merged.empty());

        // A second walk merges the shared object into the owner's again,
        // but never an object into itself where the first walk shared it.
        ShareAttachmentRecursive(root.get());
        EXPECT_EQ(own->merged, (std::vector<vertix::IRefCounted*>{shared.get(), shared.get()}));
        EXPECT_TRUE(shared->merged.empty());

        // An object that cannot merge is simply kept.
        Ref<CEmptySceneNode> leaf(new CEmptySceneNode(5));
        struct SPlain : vertix::IRefCounted {};
        Ref<SPlain> plainObject(new SPlain);
        leaf->setAttachedObject(plainObject.get());
        below->addChild(leaf.get());
        ShareAttachmentRecursive(root.get());
        EXPECT_EQ(leaf->getAttachedObject(), plainObject.get());
        EXPECT_EQ(shared->getReferenceCount(), 4);
    }
    // Every reference the walk handed out was released with its nodes.
    EXPECT_EQ(gone, 2);
}
