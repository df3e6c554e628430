// The text node's own rules, without drawing: the 8-bit text, the type
// cast, registration and the fixed empty box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vertix/core/type_registry.h"
#include "vertix/scene/node_factory.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/text_scene_node.h"

namespace vertix::scene {
namespace {

// Two tests build a node directly through plainTextNode, while the last one asks a scene manager's
// first factory for "text" and so sees the defaults a created node carries. The recorder below
// stands in for a real visitor: acceptVisitor calls it back, and it stores the node and item of
// each call at the same position in two parallel vectors. No test needs a video driver or a font.
class CTextVisitRecorder : public ISceneNodeVisitor {
public:
    CTextVisitRecorder() : ISceneNodeVisitor(nullptr) {}
    void visit(ISceneNode* node, uint32_t item) override {
        nodes.push_back(node);
        items.push_back(item);
    }
    std::vector<ISceneNode*> nodes;
    std::vector<uint32_t> items;
};

Ref<CTextSceneNode> plainTextNode(const wchar_t* text) {
    return Ref<CTextSceneNode>(new CTextSceneNode(
        3, nullptr, nullptr, core::vector3df(1.0f, 2.0f, 3.0f), text, video::SColor(0xFF112233u)));
}

TEST(TextSceneNode, EightBitTextTakesEachByteAsASignedCharacter) {
    struct SCase {
        const char* text;
        std::vector<uint32_t> expected;
    };
    const SCase cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\x7F\x80\xFF", {0x7Fu, 0xFFFFFF80u, 0xFFFFFFFFu}},
        // UTF-8 is not decoded: two bytes, two characters.
        {"\xC3\xA9", {0xFFFFFFC3u, 0xFFFFFFA9u}},
        {"", {}},
        {nullptr, {}},
    };
    // One node serves all cases, so the empty and null rows also prove that earlier text is
    // cleared: each must erase what the row before it left.
    Ref<CTextSceneNode> node = plainTextNode(L"old");
    for (const SCase& c : cases) {
        node->setText(c.text);
        std::vector<uint32_t> got;
        for (wchar_t ch : node->getText()) {
            // The expected values need a 32-bit wchar_t. Byte 0x80 read as signed is -128, which
            // widens to 0xFFFFFF80, while 0x7F stays 0x7F.
            got.push_back(static_cast<uint32_t>(ch));
        }
        EXPECT_EQ(got, c.expected) << (c.text != nullptr ? c.text : "(null)");
    }
    node->setText(L"wide \u00E9");
    EXPECT_EQ(node->getText(), L"wide \u00E9");
    // The cast selects the wide overload; a bare nullptr would fit the 8-bit one equally well and
    // not compile.
    node->setText(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(node->getText(), L"");
}

TEST(TextSceneNode, ConstructionCastAndTheFixedParts) {
    Ref<CTextSceneNode> node = plainTextNode(nullptr);
    EXPECT_EQ(node->getText(), L"");
    EXPECT_EQ(node->getID(), 3);
    EXPECT_EQ(node->getPosition(), core::vector3df(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node->getScale(), core::vector3df(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(node->getTextColor().color, 0xFF112233u);
    node->setTextColor(video::SColor(0x64FFFFFFu));
    EXPECT_EQ(node->getTextColor().color, 0x64FFFFFFu);
    EXPECT_EQ(node->getType(), kTypeText);
    EXPECT_EQ(node->clone(), nullptr);

    // The empty box, whatever the node's position.
    const core::aabbox3df& box = node->getBoundingBox();
    // The largest finite float as minimum and its negative as maximum give an inverted box that
    // contains no point.
    EXPECT_EQ(box.minEdge, core::vector3df(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
    EXPECT_EQ(box.maxEdge, core::vector3df(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f));

    ITextSceneNode* asText = node.get();
    // The answer is an untyped pointer, so the exact base address matters: the class name yields
    // the ITextSceneNode part, the "ISceneNode" name below the ISceneNode part.
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("CTextSceneNode")),
              static_cast<void*>(asText));
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("ISceneNode")),
              static_cast<void*>(static_cast<ISceneNode*>(node.get())));
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("CSkyBoxSceneNode")), nullptr);
    // The text interface reaches the same node.
    asText->setText("hi");
    EXPECT_EQ(node->getText(), L"hi");
    EXPECT_EQ(asText->getType(), kTypeText);

    CTextVisitRecorder visitor;
    node->acceptVisitor(visitor);
    // Stops the test here if the count is wrong, since the next lines index the vectors.
    ASSERT_EQ(visitor.nodes.size(), 1u);
    EXPECT_EQ(visitor.nodes[0], node.get());
    EXPECT_EQ(visitor.items[0], 0u);
}

TEST(TextSceneNode, RegistersForTheTransparentPassWithoutAFont) {
    Ref<CSceneManager> manager(new CSceneManager(nullptr, nullptr, nullptr));
    ASSERT_FALSE(manager->getNodeFactories().empty());
    Ref<ISceneNode> made =
        manager->getNodeFactories()[0]->createNodeByName("text", manager->getRootSceneNode());
    ASSERT_NE(made, nullptr);
    // The void pointer holds the ITextSceneNode address, so it must go back to that type first;
    // only then can the downcast adjust it to the whole object.
    auto* node = static_cast<CTextSceneNode*>(static_cast<ITextSceneNode*>(
        made->getObjectOfType(core::registerTypeName("CTextSceneNode"))));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getText(), L"example");
    EXPECT_EQ(node->getTextColor().color, 0x64FFFFFFu);
    EXPECT_EQ(node->getFont(), nullptr);
    EXPECT_EQ(node->getScreenMapper(), manager->getCollisionQueries());

    // Starts from empty lists, so the sizes below count this one registration alone.
    manager->clearRenderLists();
    EXPECT_TRUE(node->registerItem(0));
    EXPECT_EQ(manager->getRenderListSize(ESNRP_TRANSPARENT), 1u);
    EXPECT_EQ(manager->getRenderListSize(ESNRP_SOLID), 0u);
    // Without a font nothing is drawn (and nothing is touched).
    node->render(0);
    manager->clearRenderLists();
}

}  // namespace
}  // namespace vertix::scene
