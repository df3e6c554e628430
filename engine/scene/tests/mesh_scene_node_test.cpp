// Mesh scene nodes: one registration per mesh buffer (twice with the
// render-target flag), what render sends to the driver (world transform,
// material, plain or instanced draw), clones over a cloned mesh, the type
// casts, and the driver-listener registration of registrable mesh nodes.
#include "vertix/scene/mesh_scene_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "stub_driver.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/null_objects.h"

namespace vertix::scene {
namespace {

// Records the draws and the world transforms that reach the implementation.
class CRecordingDriver : public video::test::CStubDriver {
public:
    // One entry per list drawn. The stream pointer is not owned and serves only for comparing
    // identity, so a test that checks it keeps the mesh alive until then.
    struct Draw {
        uint32_t instances;
        uint32_t indexCount;
        uint32_t endVertex;
        video::CVertexStreams* streams;
    };

    // Only EDF_INSTANCED_DRAW is switched here, and it stays fixed for the driver's lifetime. A
    // test that wants the other setting builds a new driver through makeManager.
    explicit CRecordingDriver(bool instancing) {
        features.set(video::EDF_INSTANCED_DRAW, instancing);
    }
    void drawVertexPrimitiveList(video::CVertexStreams* streams, const video::CPrimitiveStream& p,
                                 uint32_t instances) override {
        draws.push_back({instances, p.getIndexCount(), p.getEndVertex(), streams});
    }
    bool setTransformImpl(video::E_TRANSFORMATION_STATE state, const core::matrix4& m,
                          const core::aabbox3df& box, uint32_t) override {
        // Other transformation states are accepted but not recorded, so the size of `worlds`
        // counts world transforms alone and `boxes` stays in step with it.
        if (state == video::ETS_WORLD) {
            worlds.push_back(m);
            boxes.push_back(box);
        }
        return true;
    }

    std::vector<Draw> draws;
    std::vector<core::matrix4> worlds;
    std::vector<core::aabbox3df> boxes;
};

Ref<video::IBuffer> hostBuffer(uint32_t size) {
    video::IBuffer::SDescription d;
    d.size = size;
    // The trailing parentheses zero the array. With ownsData set it is handed over to the buffer,
    // so nothing is deleted here.
    d.clientData = new uint8_t[size]();
    d.ownsData = true;
    return Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d));
}

// A mesh of `buffers` indexed triangles over three positions.
Ref<CMesh> triangleMesh(uint32_t buffers) {
    Ref<CMesh> mesh(new CMesh);
    for (uint32_t i = 0; i < buffers; ++i) {
        Ref<CMeshBuffer> b(new CMeshBuffer);
        b->streams = video::CVertexStreams::allocate(0, 0);
        // 36 bytes are three vertices of three 4-byte floats, and the 6 bytes of the index buffer
        // are three 16-bit indices.
        b->streams->setBuffer(hostBuffer(36), 1, false, false);
        b->indexBuffer = hostBuffer(6);
        b->indexCount = 3;
        b->vertexCount = 3;
        mesh->addMeshBuffer(b, nullptr, nullptr);
    }
    // The positions are all zero, so a box computed from them would be a single point. This fixed
    // one has a size that can be followed through the world transform.
    mesh->setBoundingBox(core::aabbox3df(-1, -1, -1, 1, 1, 1));
    return mesh;
}

class MeshSceneNode : public testing::Test {
protected:
    void SetUp() override { makeManager(false); }
    void makeManager(bool instancing) {
        // The old manager is let go before the driver it was built with is replaced. Assigning the
        // driver first would drop the fixture's reference to a driver the old manager was still
        // set up with.
        manager = nullptr;
        driver = Ref<CRecordingDriver>(new CRecordingDriver(instancing));
        manager = Ref<CSceneManager>(new CSceneManager(driver.get(), nullptr, nullptr));
    }
    Ref<CMeshSceneNode> addNode(IMesh* mesh) {
        Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh, 7, core::vector3df(2, 0, 0)));
        manager->getRootSceneNode()->addChild(node.get());
        // The absolute transform has to be brought up to date by hand because the tests call
        // registerItem and render directly, without a scene pass that would do it. It carries the
        // position (2, 0, 0) into the world matrix.
        node->recomputeAbsoluteTransform(true, true);
        return node;
    }

    // Members are destroyed in reverse order, so declaring the driver first makes the manager go
    // before it.
    Ref<CRecordingDriver> driver;
    Ref<CSceneManager> manager;
};

TEST_F(MeshSceneNode, RegistersOneItemPerBufferAndAgainForTargets) {
    Ref<CMeshSceneNode> node = addNode(triangleMesh(3).get());
    EXPECT_EQ(node->getAutomaticCulling(0), EAC_FRUSTUM_BOX);
    EXPECT_EQ(node->getAutomaticCulling(9), EAC_FRUSTUM_BOX);
    // Box culling is the mode whose flag bits are all zero, which is why a new node has it without
    // any flag being set.
    EXPECT_EQ(node->getFlags() & ESNF_CULLING_MASK, 0u);
    EXPECT_TRUE(node->registerItem(0));
    EXPECT_EQ(manager->getRenderListSize(ESNRP_SOLID), 3u);
    EXPECT_EQ(manager->getRenderListSize(ESNRP_RENDER_TARGET), 0u);
    node->setRendersIntoTargetPasses(true);
    EXPECT_TRUE(node->getRendersIntoTargetPasses());
    EXPECT_NE(node->getFlags() & ESNF_RENDERS_INTO_TARGETS, 0u);
    EXPECT_TRUE(node->registerItem(0));
    // Nothing empties the lists between the two calls, so the solid list grows from 3 to 3 + 3 =
    // 6. The target list gets its 3 entries from the second call only.
    EXPECT_EQ(manager->getRenderListSize(ESNRP_SOLID), 6u);
    EXPECT_EQ(manager->getRenderListSize(ESNRP_RENDER_TARGET), 3u);

    // Drawing the solid list hands data 1, 2, 3 back: one draw per buffer.
    manager->renderAll(driver.get(), true);
    // Six draws and not nine: the three render-target entries are not drawn by this renderAll
    // call. An instance count of 0 stands for a plain draw.
    ASSERT_EQ(driver->draws.size(), 6u);
    for (const CRecordingDriver::Draw& d : driver->draws) {
        EXPECT_EQ(d.instances, 0u);
        EXPECT_EQ(d.indexCount, 3u);
    }
}

TEST_F(MeshSceneNode, WithoutAMeshNothingIsRegisteredOrDrawn) {
    Ref<CMeshSceneNode> node = addNode(nullptr);
    node->setAutomaticCulling(0, EAC_OFF);
    // A missing mesh is not a failure: the call still returns true and simply adds no entries.
    EXPECT_TRUE(node->registerItem(0));
    EXPECT_EQ(manager->getRenderListSize(ESNRP_SOLID), 0u);
    // 1 would be the first buffer's data value, so render has to cope with the missing mesh itself
    // and not rely on registration having skipped the node.
    node->render(1);
    EXPECT_TRUE(driver->draws.empty());
    EXPECT_TRUE(node->getBoundingBox().isEmpty());
    EXPECT_EQ(node->getMaterialCount(), 0u);
    EXPECT_EQ(node->getMaterial(0), nullptr);
}

TEST_F(MeshSceneNode, RenderSetsTheWorldTransformAndDrawsTheBuffer) {
    Ref<CMesh> mesh = triangleMesh(2);
    Ref<CMeshSceneNode> node = addNode(mesh.get());
    // The data value is the buffer index plus one, so 2 selects buffer 1.
    node->render(2);
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(driver->draws[0].streams, mesh->getBuffer(1)->streams.get());
    ASSERT_EQ(driver->worlds.size(), 1u);
    EXPECT_EQ(driver->worlds[0].getTranslation(), core::vector3df(2, 0, 0));
    // The driver receives the box in world space: x runs from -1 + 2 = 1 to 1 + 2 = 3, while y and
    // z keep their range.
    EXPECT_EQ(driver->boxes[0], core::aabbox3df(1, -1, -1, 3, 1, 1));
    // Data outside 1..count draws nothing.
    node->render(0);
    node->render(3);
    EXPECT_EQ(driver->draws.size(), 1u);
}

TEST_F(MeshSceneNode, InstancedDrawsNeedTheDriversSupport) {
    // Each pass gets its own driver and manager, so the draw list starts empty and the second pass
    // counts only its own draw.
    for (bool instancing : {false, true}) {
        makeManager(instancing);
        Ref<CMeshSceneNode> node = addNode(triangleMesh(1).get());
        node->setInstanceCount(4);
        node->render(1);
        if (instancing) {
            ASSERT_EQ(driver->draws.size(), 1u);
            EXPECT_EQ(driver->draws[0].instances, 4u);
        } else {
            // Without support the draw is dropped altogether. It does not fall back to a single
            // plain draw.
            EXPECT_TRUE(driver->draws.empty());
        }
    }
}

TEST_F(MeshSceneNode, CloneSharesMaterialsButNotTheEntryList) {
    Ref<CMesh> mesh = triangleMesh(2);
    const Ref<video::CMaterial> shared(new video::CMaterial(nullptr, 0));
    mesh->setMaterial(0, shared, nullptr);
    Ref<CMeshSceneNode> node = addNode(mesh.get());
    node->setName("original");
    node->setAutomaticCulling(0, EAC_OFF);
    node->setInstanceCount(5);
    Ref<ISceneNode> copy = node->clone();
    auto* meshCopy = static_cast<CMeshSceneNode*>(copy.get());
    EXPECT_STREQ(copy->getName(), "original");
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getPosition(), core::vector3df(2, 0, 0));
    // The culling mode and the instance count are not carried over. The copy is back at box
    // culling and 0 instances, although the original has EAC_OFF and 5.
    EXPECT_EQ(copy->getAutomaticCulling(0), EAC_FRUSTUM_BOX);
    EXPECT_EQ(meshCopy->getInstanceCount(), 0u);
    EXPECT_NE(meshCopy->getMesh(), mesh.get());
    EXPECT_EQ(copy->getMaterial(0), shared);
    // The copy has a mesh of its own, so clearing its material slot must leave the original node's
    // slot filled.
    meshCopy->getMesh()->setMaterial(0, nullptr, nullptr);
    EXPECT_EQ(node->getMaterial(0), shared);
    EXPECT_EQ(node->getMaterial(2), nullptr);
    EXPECT_EQ(node->getMaterialCount(), 2u);
}

TEST_F(MeshSceneNode, CastsAnswerTheNodeForItsInterfaces) {
    Ref<CMeshSceneNode> node = addNode(nullptr);
    // Taking the address as an ISceneNode pointer fixes what is compared: every one of the three
    // names must give this same address, whichever interface was asked for.
    ISceneNode* self = node.get();
    for (const char* name : {"CMeshSceneNode", "IMeshSceneNode", "ISceneNode"}) {
        EXPECT_EQ(node->getObjectOfType(core::registerTypeName(name)), self) << name;
    }
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("ICameraSceneNode")), nullptr);
    EXPECT_EQ(node->getType(), makeTypeCode('m', 'e', 's', 'h'));
}

// A registrable node that counts the driver changes it is told about.
class CRegistrableNode : public IRegistrableMeshSceneNode {
public:
    CRegistrableNode()
        : IRegistrableMeshSceneNode(1, core::vector3df(), core::quaternion(),
                                    core::vector3df(1, 1, 1)) {}
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    Ref<ISceneNode> clone() override { return nullptr; }
    void onReserved73() override {}
    Ref<IRefCounted> getReserved74() override { return nullptr; }
    void onVideoDriverChanged() override { ++driverChanges; }

    // Counts notifications, not distinct drivers: setting the same driver again still adds one.
    int driverChanges = 0;

private:
    core::aabbox3df box_;
};

TEST_F(MeshSceneNode, RegistrableNodesFollowTheirSceneManager) {
    Ref<CSceneManager> other(new CSceneManager(driver.get(), nullptr, nullptr));
    Ref<CRegistrableNode> node(new CRegistrableNode);
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_EQ(node->getRegisteredManager(), manager.get());
    manager->setVideoDriver(driver.get());
    EXPECT_EQ(node->driverChanges, 1);

    // After the move only the new manager may notify the node. Both managers set their driver
    // below, yet the count goes from 1 to 2; a leftover entry in the first manager would make it
    // 3.
    node->setSceneManager(other.get());
    EXPECT_EQ(node->getRegisteredManager(), other.get());
    manager->setVideoDriver(driver.get());
    other->setVideoDriver(driver.get());
    EXPECT_EQ(node->driverChanges, 2);

    node->setSceneManager(nullptr);
    EXPECT_EQ(node->getRegisteredManager(), nullptr);
    EXPECT_TRUE(other->getDriverListeners().empty());

    // Destroying a registered node takes it off the list.
    other->getRootSceneNode()->addChild(node.get());
    EXPECT_EQ(other->getDriverListeners().size(), 1u);
    // The parent holds a reference as well, so the node has to leave the tree before dropping the
    // local one can destroy it.
    node->remove();
    node = nullptr;
    EXPECT_TRUE(other->getDriverListeners().empty());
    // Walking the list once more would reach a destroyed node if its entry had been left behind.
    other->setVideoDriver(driver.get());

    Ref<CRegistrableNode> probe(new CRegistrableNode);
    for (const char* name : {"IRegistrableMeshSceneNode", "IMeshSceneNode", "ISceneNode"}) {
        EXPECT_EQ(probe->getObjectOfType(core::registerTypeName(name)),
                  static_cast<ISceneNode*>(probe.get()))
            << name;
    }
    EXPECT_EQ(probe->getObjectOfType(core::registerTypeName("ICameraSceneNode")), nullptr);
}

}  // namespace
}  // namespace vertix::scene
