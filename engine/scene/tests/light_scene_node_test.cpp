// Light scene nodes: the box and culling mode that follow the light's type
// and radius, the light bound to the node's absolute transformation (and kept
// valid when the light outlives the node), registration in the light pass,
// the light reaching the driver when that pass is drawn, attributes and
// clones.
#include "vertix/scene/light_scene_node.h"

#include <gtest/gtest.h>

#include <limits>

#include "stub_driver.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

class LightSceneNode : public testing::Test {
protected:
    Ref<video::test::CStubDriver> driver{new video::test::CStubDriver};
    Ref<CSceneManager> manager{new CSceneManager(driver.get(), nullptr, nullptr)};
};

TEST_F(LightSceneNode, BoxAndCullingFollowTypeAndRadius) {
    Ref<CLightSceneNode> node(new CLightSceneNode);
    EXPECT_EQ(node->getID(), -1);
    EXPECT_EQ(node->getType(), makeTypeCode('l', 'g', 'h', 't'));
    video::CLight* light = node->getLight();
    light->type = video::ELT_POINT;
    light->radius = 10.0f;
    node->updateLightBoundingBox();
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-50, -50, -50, 50, 50, 50));
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_BOX);
    EXPECT_EQ(node->getAutomaticCulling(3), EAC_BOX);
    EXPECT_EQ(node->getFlags() & ESNF_CULLING_MASK, 0u);

    // An infinite radius is never culled and keeps the previous box.
    light->radius = std::numeric_limits<float>::max();
    node->updateLightBoundingBox();
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-50, -50, -50, 50, 50, 50));
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_OFF);

    // A radius change alone is noticed only when the type changes; a type
    // change is noticed at the next box request.
    light->radius = 2.0f;
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-50, -50, -50, 50, 50, 50));
    light->type = video::ELT_DIRECTIONAL;
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_OFF);
    light->type = video::ELT_SPOT;
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-2, -2, -2, 2, 2, 2));
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_BOX);
    // Ambient lights leave box and culling alone.
    light->type = video::ELT_AMBIENT;
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-2, -2, -2, 2, 2, 2));
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_BOX);
}

TEST_F(LightSceneNode, TheLightMovesWithTheNode) {
    Ref<CLightSceneNode> node(new CLightSceneNode);
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_TRUE(node->getLight()->isBorrowed());
    EXPECT_EQ(node->getLight()->getTransformation(), &node->getAbsoluteMatrix());
    node->setPosition(core::vector3df(1, 2, 3));
    node->recomputeAbsoluteTransform(true, true);
    EXPECT_EQ(node->getLight()->getTransformation()->getTranslation(), core::vector3df(1, 2, 3));

    // A light that outlives its node keeps the node's last placement.
    Ref<video::CLight> kept(node->getLight());
    node->remove();
    node = nullptr;
    ASSERT_NE(kept->getTransformation(), nullptr);
    EXPECT_FALSE(kept->isBorrowed());
    EXPECT_EQ(kept->getTransformation()->getTranslation(), core::vector3df(1, 2, 3));
}

TEST_F(LightSceneNode, RegistersInTheLightPass) {
    Ref<CLightSceneNode> node(new CLightSceneNode);
    EXPECT_TRUE(node->registerItem(0));  // no scene manager: nothing
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_TRUE(node->registerItem(0));
    EXPECT_EQ(manager->getRenderListSize(ESNRP_LIGHT), 1u);
    EXPECT_EQ(manager->getRenderListSize(ESNRP_SOLID), 0u);
}

TEST_F(LightSceneNode, AttributesCarryTheLightInItsGroup) {
    Ref<CLightSceneNode> node(new CLightSceneNode);
    node->setName("lamp");
    node->getLight()->type = video::ELT_SPOT;
    node->getLight()->radius = 4.0f;
    node->getLight()->intensity = 0.25f;
    Ref<io::IAttributes> attributes = io::createAttributes();
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getString("Name"), "lamp");
    attributes->beginGroup("Light");
    EXPECT_EQ(attributes->getFloat("Intensity"), 0.25f);
    attributes->endGroup();

    Ref<CLightSceneNode> read(new CLightSceneNode);
    read->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(read->getName(), "lamp");
    EXPECT_EQ(read->getLight()->type, video::ELT_SPOT);
    EXPECT_EQ(read->getLight()->intensity, 0.25f);
    // The box follows the new type lazily.
    EXPECT_EQ(read->getBoundingBox(), core::aabbox3df(-8, -8, -8, 8, 8, 8));
}

TEST_F(LightSceneNode, CloneCopiesTheLightIntoItsOwnNode) {
    Ref<CLightSceneNode> node(new CLightSceneNode);
    node->getLight()->diffuse = video::SColorf(0.5f, 0.25f, 1.0f, 1.0f);
    node->getLight()->type = video::ELT_DIRECTIONAL;
    node->setPosition(core::vector3df(0, 5, 0));
    Ref<ISceneNode> copy = node->clone();
    auto* light = static_cast<CLightSceneNode*>(copy.get());
    EXPECT_NE(light->getLight(), node->getLight());
    EXPECT_EQ(light->getLight()->diffuse.g, 0.25f);
    EXPECT_EQ(light->getLight()->getTransformation(), &copy->getAbsoluteMatrix());
    // Cached type, box and culling are copied as they stand: the switch to
    // directional is noticed by the copy's first box request.
    EXPECT_EQ(light->getAutomaticCulling(0), EAC_BOX);
    EXPECT_EQ(copy->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(light->getAutomaticCulling(0), EAC_OFF);
    EXPECT_EQ(copy->getPosition(), core::vector3df(0, 5, 0));
    EXPECT_EQ(copy->getObjectOfType(core::registerTypeName("CLightSceneNode")), copy.get());
    EXPECT_EQ(copy->getObjectOfType(core::registerTypeName("ISceneNode")), copy.get());
    EXPECT_EQ(copy->getObjectOfType(core::registerTypeName("IMeshSceneNode")), nullptr);
}

}  // namespace
}  // namespace vertix::scene
