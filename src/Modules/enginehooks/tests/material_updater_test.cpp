#include "material_updater.h"

#include <gtest/gtest.h>

#include <vector>

#include "vertix/scene/empty_scene_node.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::video::CMaterial;
using vertix::video::CMaterialRenderer;

struct SCall {
    CMaterial* material;
    uint8_t defaultTechnique;
    void* userData;
};

void recordUpdate(const SMaterialUpdate& update) {
    auto* calls = static_cast<std::vector<SCall>*>(update.userData);
    calls->push_back({&update.material, update.defaultTechnique, update.userData});
    // What an object does for a draw: another technique.
    update.material.setTechnique(1);
}

Ref<CMaterial> makeMaterial(uint8_t technique) {
    Ref<CMaterialRenderer> renderer(new CMaterialRenderer(std::vector<vertix::video::STechnique>(2),
                                                          std::vector<uint8_t>{}, nullptr));
    return Ref<CMaterial>(new CMaterial(renderer, technique));
}

// A node that shows two materials, the second shared with its child.
class CTwoMaterialNode : public vertix::scene::CEmptySceneNode {
public:
    CTwoMaterialNode(Ref<CMaterial> a, Ref<CMaterial> b)
        : vertix::scene::CEmptySceneNode(0), mMaterials{a, b} {}
    Ref<CMaterial> getMaterial(uint32_t index) override {
        return index < 2 ? mMaterials[index] : nullptr;
    }
    uint32_t getMaterialCount() const override { return 2; }

private:
    Ref<CMaterial> mMaterials[2];
};

TEST(MaterialUpdater, RegisteredDrawRunsTheUpdaterOfItsMaterial) {
    std::vector<SCall> calls;
    Ref<CMaterial> plain = makeMaterial(0);
    Ref<CMaterial> shared = makeMaterial(0);
    Ref<vertix::scene::ISceneNode> root(new CTwoMaterialNode(plain, shared));
    Ref<vertix::scene::ISceneNode> child(new CTwoMaterialNode(shared, nullptr));
    root->addChild(child.get());

    // Three material slots, one of them null: the shared one twice.
    EXPECT_EQ(SetMaterialUpdaters(root.get(), recordUpdate, &calls), 3);
    ASSERT_NE(GetMaterialUpdater(shared.get()), nullptr);

    EXPECT_TRUE(RunMaterialUpdater(shared.get()));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].material, shared.get());
    EXPECT_EQ(calls[0].defaultTechnique, 0);
    EXPECT_EQ(shared->getTechnique(), 1);

    // Set again while switched: the technique the material was built with is
    // kept as its default.
    SetMaterialUpdaters(root.get(), recordUpdate, &calls);
    EXPECT_TRUE(RunMaterialUpdater(shared.get()));
    EXPECT_EQ(calls.back().defaultTechnique, 0);

    // Removed: a draw runs nothing.
    SetMaterialUpdaters(root.get(), nullptr, nullptr);
    EXPECT_EQ(GetMaterialUpdater(plain.get()), nullptr);
    EXPECT_FALSE(RunMaterialUpdater(plain.get()));
    EXPECT_FALSE(RunMaterialUpdater(nullptr));
    root->removeAll();
}

}  // namespace
