// The root of a built scene: its registries and lookups, one material per
// material name, skins bound at the end of construction, light parameters
// bound to the scene's lights, the box and camera targets of finalisation,
// and the scenes of external files attached through their bindings.
#include "vertix/collada/root_scene_node.h"
#include "scene_file_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_library.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fixture.h"
#include "scene_source_support.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;

// A node of any type code with a fixed box, named by its UID.
class CTypedNode : public scene::CEmptySceneNode {
public:
    CTypedNode(uint32_t type, const char* uid, const core::aabbox3df& box)
        : scene::CEmptySceneNode(-1), type_(type), uid_(uid) {
        // box_ is inherited, and a constructor can only name its own members and direct bases in
        // its initializer list, so the box is assigned here.
        box_ = box;
    }
    uint32_t getType() const override { return type_; }
    const char* getUID() const override { return uid_.c_str(); }

private:
    uint32_t type_;
    // An own copy of the text, so the pointer from getUID stays valid for as long as the node
    // lives.
    std::string uid_;
};

// The default box is a single point at the origin, for the tests that care only about type and
// UID.
Ref<scene::ISceneNode> typedNode(uint32_t type, const char* uid,
                                 const core::aabbox3df& box = core::aabbox3df(0, 0, 0, 0, 0, 0)) {
    return Ref<scene::ISceneNode>(new CTypedNode(type, uid, box));
}

// Keeps the arguments of the last binding and counts the calls, which is how the tests tell a skin
// bound once from one bound again.
class CRecordingSkin : public IRootBoundMesh {
public:
    void setRootNode(CRootSceneNode* root, uint32_t flags) override {
        boundTo = root;
        boundFlags = flags;
        ++bindings;
    }
    CRootSceneNode* boundTo = nullptr;
    // Starts at a value that no test expects, so a recorded 0 proves that setRootNode passed 0 and
    // was not merely never called.
    uint32_t boundFlags = 99;
    int bindings = 0;
};

// The database is default-constructed, with no file behind it, and ends when this function
// returns; the root goes on being used without it.
Ref<CRootSceneNode> emptyRoot() {
    CColladaDatabase db;
    return CColladaFactory::getDefault().createRootSceneNode(db);
}

TEST(RootSceneNode, CamerasAndEmittersMatchAnyCaseLightsAndMorphsExactly) {
    Ref<CRootSceneNode> root = emptyRoot();
    ASSERT_NE(root, nullptr);
    Ref<scene::ISceneNode> camera = typedNode(kTypeColladaCamera, "Eye");
    // The type code is 0, yet the emitter registry takes the node: it is filed by the call made,
    // not by its type.
    Ref<scene::ISceneNode> emitter = typedNode(0, "Smoke");
    Ref<scene::ISceneNode> light = typedNode(scene::kTypeLight, "Lamp");
    root->registerCamera(camera.get());
    root->registerEmitter(emitter.get());
    root->registerLight(light.get());

    // Only the case differs from "Eye", so this passes for cameras, and likewise for the emitter
    // below; the same change of case makes the light lookup fail.
    EXPECT_EQ(root->findCamera("eYE"), camera.get());
    EXPECT_EQ(root->findEmitter("SMOKE"), emitter.get());
    EXPECT_EQ(root->findLight("Lamp"), light.get());
    EXPECT_EQ(root->findLight("lamp"), nullptr);
    // "Eyes" begins with the registered "Eye", so a comparison that stopped at the shorter name
    // would wrongly match here.
    EXPECT_EQ(root->findCamera("Eyes"), nullptr);

    Ref<scene::IMesh> morph = Ref<scene::IMesh>(new scene::CMesh());
    // The name is handed over beside the mesh, unlike the nodes above, which are found by their
    // own UID.
    root->registerMorph(morph.get(), "Face");
    EXPECT_EQ(root->findMorph("Face"), morph.get());
    EXPECT_EQ(root->findMorph("face"), nullptr);
    // Removal goes by pointer, and the name must stop answering afterwards.
    root->removeMorph(morph.get());
    EXPECT_EQ(root->findMorph("Face"), nullptr);

    EXPECT_EQ(root->getType(), kTypeColladaRoot);
    // The root answers to its own type name and to those of the types it builds on, and gives null
    // for an unrelated one such as the light node.
    EXPECT_NE(root->getObjectOfType(core::registerTypeName("collada::CRootSceneNode")), nullptr);
    EXPECT_NE(root->getObjectOfType(core::registerTypeName("collada::CSceneNode")), nullptr);
    EXPECT_NE(root->getObjectOfType(core::registerTypeName("ISceneNode")), nullptr);
    EXPECT_EQ(root->getObjectOfType(core::registerTypeName("CLightSceneNode")), nullptr);
}

// Covers both sides of finalisation. A skin registered before it waits and is bound by finalize;
// one registered after it is bound inside registerSkin, since no later pass would reach it.
TEST(RootSceneNode, SkinsWaitForFinalizeThenBindAtOnce) {
    Ref<CRootSceneNode> root = emptyRoot();
    Ref<CRecordingSkin> early(new CRecordingSkin());
    root->registerSkin(early.get());
    EXPECT_EQ(early->bindings, 0);
    root->finalize();
    EXPECT_EQ(early->bindings, 1);
    EXPECT_EQ(early->boundTo, root.get());
    EXPECT_EQ(early->boundFlags, 0u);

    Ref<CRecordingSkin> late(new CRecordingSkin());
    root->registerSkin(late.get());
    EXPECT_EQ(late->bindings, 1);
    EXPECT_EQ(late->boundTo, root.get());
    // A second finalize must not walk the skins again: both counts stay at 1.
    root->finalize();
    EXPECT_EQ(early->bindings, 1);
    EXPECT_EQ(late->bindings, 1);
}

// Three kinds of children are mixed here: a mesh node that counts by itself, an engine node that
// is ignored, and a collada group that counts through its own child.
TEST(RootSceneNode, TheBoxComesFromMeshLikeChildrenAndNestedNodes) {
    Ref<CRootSceneNode> root = emptyRoot();
    Ref<scene::ISceneNode> mesh =
        typedNode(kTypeColladaMesh, "m", core::aabbox3df(-1, -1, -1, 1, 1, 1));
    mesh->setPosition(core::vector3df(10, 0, 0));
    root->addChild(mesh.get());
    // A plain engine node is not looked at, whatever its box.
    root->addChild(
        typedNode(scene::kTypeEmpty, "e", core::aabbox3df(-50, -50, -50, 50, 50, 50)).get());
    // A collada node takes the box of its own children first.
    CColladaDatabase db;
    // A null record makes a plain group node, whose box can then come only from its children.
    Ref<scene::ISceneNode> group = CColladaFactory::getDefault().createSceneNode(db, nullptr);
    group->setPosition(core::vector3df(0, 5, 0));
    root->addChild(group.get());
    group->addChild(
        typedNode(kTypeColladaSkinnedMesh, "s", core::aabbox3df(0, 0, 0, 2, 2, 2)).get());

    root->finalize();
    const core::aabbox3df& box = root->getBoundingBox();
    // The mesh box moved by 10 in x spans (9,-1,-1) to (11,1,1), and the group's child moved by 5
    // in y spans (0,5,0) to (2,7,2). Their union is (0,-1,-1) to (11,7,2); had the engine node
    // counted, the edges would lie at 50.
    EXPECT_EQ(box.minEdge, core::vector3df(0, -1, -1));
    EXPECT_EQ(box.maxEdge, core::vector3df(11, 7, 2));
    EXPECT_TRUE(root->isFinalized());
    EXPECT_NE(root->getFlags() & 0x400u, 0u);
    root->removeAll();
}

TEST(RootSceneNode, ARootWithoutMeshLikeChildrenKeepsItsBox) {
    Ref<CRootSceneNode> root = emptyRoot();
    root->addChild(typedNode(scene::kTypeEmpty, "e", core::aabbox3df(-5, -5, -5, 5, 5, 5)).get());
    // Taken by value: a reference could follow the root's own box, and the comparison after
    // finalize would then set the box against itself.
    const core::aabbox3df before = root->getBoundingBox();
    root->finalize();
    EXPECT_EQ(root->getBoundingBox().minEdge, before.minEdge);
    EXPECT_EQ(root->getBoundingBox().maxEdge, before.maxEdge);
    root->removeAll();
}

TEST(RootSceneNode, CamerasTrackTheNodeTheirRecordNames) {
    SceneSource source;
    BdaeCamera camera;
    camera.id = "eye";
    camera.target = "goal";
    source.cameras.push_back(camera);
    BdaeCamera free;
    free.id = "free";
    source.cameras.push_back(free);
    // "goal" lies one level down and after both camera nodes, so the lookup must reach nested
    // nodes and cannot succeed while the scene is still being built in file order.
    source.scenes.push_back(sceneOf({node("eyeNode", {instance(BdaeInstanceKind::Camera, "eye")}),
                                     node("freeNode", {instance(BdaeInstanceKind::Camera, "free")}),
                                     node("holder", {}, {node("goal")})}));
    CColladaDatabase db = load(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    auto* eye = as<CCameraSceneNode>(root->findCamera("eye"), "collada::CCameraSceneNode");
    auto* other = as<CCameraSceneNode>(root->findCamera("free"), "collada::CCameraSceneNode");
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(eye->getTrackedNode(), nullptr);
    EXPECT_STREQ(eye->getTrackedNode()->getUID(), "goal");
    // A camera whose record names no target is left without a tracked node, not pointed at a
    // default one.
    EXPECT_EQ(other->getTrackedNode(), nullptr);
}

// The parent has all the optional record data and the child has none, so each getter is tried with
// a value and with its fallback.
TEST(ColladaSceneNode, RecordTextsExtraDataAndTransformReset) {
    SceneSource source;
    BdaeNode parent = node("parent", {}, {node("child")});
    parent.scopeId = "scope";
    parent.position = {1, 2, 3};
    parent.scale = {2, 2, 2};
    parent.extra = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    parent.children[0].position = {0, 1, 0};
    source.scenes.push_back(sceneOf({parent}));
    CColladaDatabase db = load(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    auto* top = as<CSceneNode>(childrenOf(root.get()).at(0), "collada::CSceneNode");
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->getScopeID(), "scope");
    ASSERT_NE(top->getExtraData(), nullptr);
    // The first eight extra bytes are read with the lowest first: 1 becomes the lowest byte and 8
    // the highest. The ninth byte, 9, has no part in the value.
    EXPECT_EQ(top->getExtraValue(), 0x0807060504030201ull);
    auto* child = as<CSceneNode>(childrenOf(top).at(0), "collada::CSceneNode");
    ASSERT_NE(child, nullptr);
    // Absent data gives "" for the text, null for the bytes and 0 for the number, so only the
    // extra data pointer needs a null check.
    EXPECT_STREQ(child->getScopeID(), "");
    EXPECT_EQ(child->getExtraData(), nullptr);
    EXPECT_EQ(child->getExtraValue(), 0u);

    top->setPosition(core::vector3df(9, 9, 9));
    child->setPosition(core::vector3df(9, 9, 9));
    // With false only this node returns to its record's transform, and the child stays at (9,9,9).
    top->resetTransformation(false);
    EXPECT_EQ(top->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(child->getPosition(), core::vector3df(9, 9, 9));
    top->setScale(core::vector3df(5, 5, 5));
    // With true the reset also goes down the tree, so the child returns to the (0,1,0) of its own
    // record. The scale is checked here because the first reset was judged by position alone.
    top->resetTransformation(true);
    EXPECT_EQ(top->getScale(), core::vector3df(2, 2, 2));
    EXPECT_EQ(child->getPosition(), core::vector3df(0, 1, 0));

    // A clone keeps the record: it answers the same texts.
    Ref<scene::ISceneNode> copy = top->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getUID(), "parent");
    EXPECT_STREQ(copy->getName(), "parent name");
    EXPECT_EQ(copy->getPosition(), core::vector3df(1, 2, 3));
    // The clone brings its child along, so cloning copies the subtree and not just the node.
    EXPECT_EQ(childrenOf(copy.get()).size(), 1u);
}

// Records what a visitor is shown.
class CRecordingVisitor : public scene::ISceneNodeVisitor {
public:
    // The two lists grow together in visit, so items[i] is the number that came with seen[i].
    CRecordingVisitor() : scene::ISceneNodeVisitor(nullptr) {}
    void visit(scene::ISceneNode* node, uint32_t item) override {
        seen.push_back(node);
        items.push_back(item);
    }
    std::vector<scene::ISceneNode*> seen;
    std::vector<uint32_t> items;
};

// The same calls are made twice, before and after setMode(0), so that the difference can come only
// from the mode.
TEST(RootSceneNode, ModeZeroUpdatesItsSubtreeWhenRegisteredAndShowsItselfToVisitors) {
    Ref<CRootSceneNode> root = emptyRoot();
    Ref<scene::ISceneNode> child = typedNode(scene::kTypeEmpty, "c");
    root->addChild(child.get());
    child->setPosition(core::vector3df(4, 0, 0));

    CRecordingVisitor visitor;
    root->acceptVisitor(visitor);
    root->registerItem(0);
    EXPECT_TRUE(visitor.seen.empty());
    // The child has been moved to x = 4, but its absolute matrix still says 0: in the starting
    // mode registerItem updates nothing below the root.
    EXPECT_EQ(child->getAbsoluteMatrix().getTranslation(), core::vector3df(0, 0, 0));

    root->setMode(0);
    root->acceptVisitor(visitor);
    // The plain child is not in the list; the root alone is shown, with item 0.
    EXPECT_EQ(visitor.seen, std::vector<scene::ISceneNode*>{root.get()});
    EXPECT_EQ(visitor.items, std::vector<uint32_t>{0});
    // In mode 0 this call is what brings the child's absolute matrix up to date, as the next check
    // shows.
    EXPECT_TRUE(root->registerItem(0));
    EXPECT_EQ(child->getAbsoluteMatrix().getTranslation(), core::vector3df(4, 0, 0));
    root->removeAll();
}

// Drives a node through its motion target and reads the result back from the node, first for a
// shift and then for a turn.
TEST(RootMotionTarget, PositionAndRotationApplyBeforeTheRelativeTransformation) {
    Ref<scene::ISceneNode> n = typedNode(scene::kTypeEmpty, "n");
    n->setPosition(core::vector3df(1, 0, 0));
    Ref<CRootMotionTarget> target(new CRootMotionTarget(n.get()));

    target->setPosition(0, 2, 0);
    // The target's (0,2,0) is added to the node's own (1,0,0) and does not replace it. In the
    // motion matrix the shift sits in row 3, so element (3,1) is y.
    EXPECT_EQ(n->getPosition(), core::vector3df(1, 2, 0));
    EXPECT_EQ(target->getMotionMatrix()(3, 1), 2.0f);

    // A quarter turn about z (row vectors: x goes to y) turns the offset too.
    const float s = std::sqrt(0.5f);
    target->setRotation(0, 0, s, s);
    const core::matrix4& b = target->getRotationMatrix();
    EXPECT_NEAR(b(0, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(b(1, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(b(0, 0), 0.0f, 1e-6f);
    EXPECT_EQ(b(3, 3), 1.0f);
    const core::matrix4 r = n->getRelativeMatrix();
    EXPECT_NEAR(r(0, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(r(1, 0), -1.0f, 1e-6f);
    // The translation row is not touched by a rotation placed before it.
    EXPECT_NEAR(r(3, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(r(3, 1), 2.0f, 1e-6f);
}

// ---- materials

// Makes plain materials named by their record and counts them.
class CMaterialCountingFactory : public CColladaFactory {
public:
    Ref<video::CMaterial> createMaterial(CColladaDatabase&, video::IVideoDriver*,
                                         const uint8_t* record, CRootSceneNode*) override {
        // Counts creations, so a material that is shared shows as a number that does not grow.
        ++made;
        Ref<video::CMaterial> material(new video::CMaterial(nullptr, 0));
        // The material takes its record's name, which is the key that the tests look it up by.
        material->setName(CColladaDatabase::readName(record));
        return material;
    }
    int made = 0;
};

// Builds a database whose file holds a material library and nothing else, one record for each id,
// under the given file name. The factory is passed on as a plain pointer, so the caller must keep
// it alive.
CColladaDatabase materialFile(const std::vector<std::string>& ids, CColladaFactory* factory,
                              const char* name) {
    BdaeSceneWriter writer;
    std::vector<kqtools::BdaeMaterial> materials;
    for (const std::string& id : ids) {
        kqtools::BdaeMaterial m;
        m.id = id;
        materials.push_back(m);
    }
    kqtools::writeMaterials(writer, materials);
    Ref<CBinaryResourceFile> resource = buildSceneFile(writer, name);
    return CColladaDatabase(resource.get(), factory);
}

// Stands in for a driver: the root only checks that one is given.
video::IVideoDriver* someDriver() {
    // Only the address matters: it is not null and stays valid for the whole run. No driver lies
    // behind it, so nothing may be called through the pointer.
    static int driver;
    return reinterpret_cast<video::IVideoDriver*>(&driver);
}

TEST(RootSceneNode, RecordsOfOneNameShareOneMaterial) {
    // Declared first and so destroyed last, after the databases and the root that were made with
    // it.
    CMaterialCountingFactory factory;
    CColladaDatabase a = materialFile({"skin", "cloth"}, &factory, "a.bdae");
    CColladaDatabase b = materialFile({"skin"}, &factory, "b.bdae");
    Ref<CRootSceneNode> root = factory.createRootSceneNode(a);

    // Without a driver a material that does not exist yet is not made. The answer is null, and the
    // count below shows that the factory was not asked.
    EXPECT_EQ(root->getMaterial(a.findMaterial("skin"), nullptr), nullptr);
    Ref<video::CMaterial> first = root->getMaterial(a.findMaterial("skin"), someDriver());
    ASSERT_NE(first, nullptr);
    // This record lies in another file, but its name is already known, so the first material is
    // returned and the factory's count stays at 1.
    Ref<video::CMaterial> second = root->getMaterial(b.findMaterial("skin"), someDriver());
    EXPECT_EQ(second, first);
    EXPECT_EQ(factory.made, 1);
    Ref<video::CMaterial> cloth = root->getMaterialByName("cloth", someDriver());
    ASSERT_NE(cloth, nullptr);
    EXPECT_NE(cloth, first);
    EXPECT_EQ(factory.made, 2);
    // The driver is needed for making a material, not for finding one, so null works once "cloth"
    // exists.
    EXPECT_EQ(root->getMaterialByName("cloth", nullptr), cloth);
    EXPECT_EQ(root->getMaterialByName("nothing", someDriver()), nullptr);

    EXPECT_EQ(root->getMaterialCount(), 2u);
    // Indices follow the order in which the materials were made, and an index equal to the count
    // gives null.
    EXPECT_EQ(root->getMaterial(0u), first);
    EXPECT_EQ(root->getMaterial(1u), cloth);
    EXPECT_EQ(root->getMaterial(2u), nullptr);
    // The material points back at the root that holds it; that link is what detaching uses and
    // what the root's end has to clear.
    EXPECT_EQ(first->getDatabase(), root.get());
}

TEST(RootSceneNode, AMaterialLeavesWhenItDetachesAndOutlivesItsRoot) {
    CMaterialCountingFactory factory;
    CColladaDatabase a = materialFile({"skin", "cloth"}, &factory, "a.bdae");
    Ref<CRootSceneNode> root = factory.createRootSceneNode(a);
    Ref<video::CMaterial> skin = root->getMaterialByName("skin", someDriver());
    Ref<video::CMaterial> cloth = root->getMaterialByName("cloth", someDriver());
    // One reference is the local one and the other is the root's.
    ASSERT_EQ(skin->getReferenceCount(), 2);

    // What a mesh does when it lets go of a material only the root shares.
    skin->detachFromDatabase();
    // The root has let go of its reference, so the local one is all that remains, and neither the
    // name nor the count knows the material any more.
    EXPECT_EQ(skin->getReferenceCount(), 1);
    EXPECT_EQ(root->findMaterial("skin"), nullptr);
    EXPECT_EQ(root->getMaterialCount(), 1u);

    root.reset();
    // The root clears the back pointer of a material that lives on; otherwise cloth would keep the
    // address of a destroyed root.
    EXPECT_EQ(cloth->getDatabase(), nullptr);
    EXPECT_EQ(cloth->getReferenceCount(), 1);
    // With the pointer cleared, detaching must be harmless for a material that has no root.
    cloth->detachFromDatabase();
}

// ---- light parameters

// A renderer with one light parameter (id 0) and a material over it.
Ref<video::CMaterial> materialWithLight() {
    Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer({}, {255}, nullptr));
    video::SShaderParameterDef light;
    light.name = "light";
    light.valueType = video::ESPVT_LIGHT;
    // One element makes index 0 the only valid one; the test for unresolved references relies on
    // index 1 being refused.
    light.arraySize = 1;
    renderer->setParameterDefinitions({light});
    return Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
}

Ref<video::CLight> boundLight(video::CMaterial& material) {
    Ref<video::CLight> light;
    // A parameter that exists but was never set reads successfully and leaves the light null, so
    // null here means unbound, while a missing parameter fails the test.
    EXPECT_TRUE(material.getParameter(0, 0, light));
    return light;
}

// Counts what the root asks of it; resolves nothing itself.
class CLightLookupFactory : public CColladaFactory {
public:
    Ref<scene::ISceneNode> resolveMaterialLight(CColladaDatabase&, video::CMaterial*, uint16_t,
                                                uint32_t, const char* reference,
                                                CRootSceneNode*) override {
        // The reference is copied into a string, so it can be compared after the queued text is
        // gone.
        asked.push_back(reference);
        return answer;
    }
    Ref<scene::ISceneNode> resolveMaterialRendererLight(CColladaDatabase&,
                                                        video::CMaterialRenderer*, uint16_t,
                                                        uint32_t, const char* reference,
                                                        CRootSceneNode*) override {
        // Kept in a separate list, so a test can see which of the two routes, material or
        // renderer, a queued entry took.
        askedForRenderer.push_back(reference);
        return answer;
    }
    std::vector<std::string> asked;
    std::vector<std::string> askedForRenderer;
    // Null unless a test sets it, and null stands for a light that could not be resolved.
    Ref<scene::ISceneNode> answer;
};

class RootLightParameters : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger is global, so the one in place is remembered here and put back by TearDown,
        // which runs before logger_ is released; the global never points at a dead logger.
        previous_ = getLogger();
        logger_ = Ref<vertix::test::CapturingLogger>(new vertix::test::CapturingLogger());
        setLogger(logger_.get());
    }
    void TearDown() override { setLogger(previous_); }

    Ref<vertix::test::CapturingLogger> logger_;
    ILogger* previous_ = nullptr;
};

// A scene with the light "lamp" under a node, built with `factory`.
Ref<CRootSceneNode> litScene(CColladaFactory* factory, CColladaDatabase& db) {
    // The light is called "lamp" and its node "lampNode", so finding "lamp" proves that lights are
    // registered by the light's id. The database is filled through the reference and stays with
    // the caller next to the root.
    SceneSource source;
    BdaeLight light;
    light.id = "lamp";
    source.lights.push_back(light);
    source.scenes.push_back(
        sceneOf({node("lampNode", {instance(BdaeInstanceKind::Light, "lamp")})}));
    db = load(source, factory);
    return constructScene(db, nullptr, 0);
}

scene::CLightSceneNode* lightNode(scene::ISceneNode* node) {
    // The node is first matched by type name and only then cast down; a null from the match stays
    // null through the cast.
    return static_cast<scene::CLightSceneNode*>(as<scene::ISceneNode>(node, "CLightSceneNode"));
}

TEST_F(RootLightParameters, AHashReferenceToARegisteredLightSkipsTheFactory) {
    CLightLookupFactory factory;
    CColladaDatabase db;
    Ref<CRootSceneNode> root = litScene(&factory, db);
    ASSERT_NE(root, nullptr);
    scene::CLightSceneNode* lamp = lightNode(root->findLight("lamp"));
    ASSERT_NE(lamp, nullptr);

    Ref<video::CMaterial> material = materialWithLight();
    root->queueLightParameter("#lamp", material.get(), 0, 0);
    // Queuing binds nothing yet; the entry waits for resolveLightParameters, which empties the
    // queue.
    EXPECT_EQ(root->getQueuedLightParameterCount(), 1u);
    root->resolveLightParameters();
    EXPECT_EQ(root->getQueuedLightParameterCount(), 0u);
    EXPECT_EQ(boundLight(*material), lamp->getLight());
    // The root found the light in its own registry, so the factory was never consulted.
    EXPECT_TRUE(factory.asked.empty());
    EXPECT_TRUE(logger_->linesAt(ELL_ERROR).empty());
}

TEST_F(RootLightParameters, OtherReferencesAskTheFactoryAndAdoptAnOrphanLight) {
    CLightLookupFactory factory;
    CColladaDatabase db;
    Ref<CRootSceneNode> root = litScene(&factory, db);
    ASSERT_NE(root, nullptr);
    Ref<scene::CLightSceneNode> orphan(new scene::CLightSceneNode());
    factory.answer = orphan;

    Ref<video::CMaterial> material = materialWithLight();
    // The temporary material ends with this statement, and the counted reference keeps its
    // renderer alive.
    Ref<video::CMaterialRenderer> renderer = materialWithLight()->getRenderer();
    // A light named "lamp" is registered, but without the leading # the root does not look there
    // and asks the factory. The next entry has the # but no such light, and goes to the factory as
    // well.
    root->queueLightParameter("lamp", material.get(), 0, 0);
    root->queueLightParameter("#elsewhere", renderer.get(), 0, 0);
    root->resolveLightParameters();

    EXPECT_EQ(factory.asked, std::vector<std::string>{"lamp"});
    EXPECT_EQ(factory.askedForRenderer, std::vector<std::string>{"#elsewhere"});
    EXPECT_EQ(boundLight(*material), orphan->getLight());
    Ref<video::CLight> rendererLight;
    EXPECT_TRUE(renderer->getParameter(0, 0, rendererLight));
    EXPECT_EQ(rendererLight, orphan->getLight());
    EXPECT_EQ(orphan->getParent(), root.get());
    std::vector<scene::ISceneNode*> children = childrenOf(root.get());
    // The same parentless light answered both entries, yet it must hang under the root only once.
    EXPECT_EQ(std::count(children.begin(), children.end(), orphan.get()), 1);
}

TEST_F(RootLightParameters, AnUnresolvedReferenceIsReportedAndTheValueKept) {
    CLightLookupFactory factory;
    CColladaDatabase db;
    Ref<CRootSceneNode> root = litScene(&factory, db);
    ASSERT_NE(root, nullptr);
    Ref<video::CMaterial> material = materialWithLight();
    root->queueLightParameter("#nobody", material.get(), 0, 0);
    // The light itself is found this time, but the parameter has one element, so the value cannot
    // be stored.
    root->queueLightParameter("#lamp", material.get(), 0, 1);  // no element 1
    root->resolveLightParameters();
    // Neither entry touched element 0, which still holds its initial null.
    EXPECT_EQ(boundLight(*material), nullptr);
    EXPECT_EQ(logger_->linesAt(ELL_ERROR),
              std::vector<std::string>{"failed to resolve light parameter"});
    // Entries that came to nothing leave the queue too, so they are not tried again by a later
    // call.
    EXPECT_EQ(root->getQueuedLightParameterCount(), 0u);
}

// ---- external files

class RootExternalFiles : public SceneFileTest {
protected:
    // A scene file: visual scene `nodes`, external files, bindings.
    void addFile(const std::string& name, std::vector<BdaeNode> nodes,
                 const std::vector<std::string>& externals = {},
                 const std::vector<kqtools::BdaeNodeBinding>& bindings = {}) {
        // Externals and bindings are written even when empty, so each test file has the same three
        // parts and differs only in their contents.
        BdaeSceneWriter writer;
        kqtools::writeVisualScenes(writer, {sceneOf(std::move(nodes))});
        kqtools::writeExternalFiles(writer, externals);
        kqtools::writeBindings(writer, bindings);
        fileSystem_->add(name, build(writer));
    }

    Ref<CRootSceneNode> construct(const char* path, CColladaFactory* factory = nullptr) {
        CColladaDatabase db = CColladaDatabase::openWithFlags(path, kLoadDefault, factory);
        // A fatal assertion would need a function that returns void, so a failed load is only
        // recorded here and the callers check the root.
        EXPECT_TRUE(db.isLoaded()) << path;
        return constructScene(db, nullptr, 0);
    }
};

TEST_F(RootExternalFiles, TheOtherScenesNodesHangUnderTheirBindingTargets) {
    // The external file is named without a folder and is found beside the file that names it, as
    // "scenes/parts.bdae".
    addFile("scenes/main.bdae", {node("body", {}, {node("hand")})}, {"parts.bdae"});
    // The three bindings cover the three outcomes: both nodes found, the node to move missing, and
    // the target missing.
    addFile("scenes/parts.bdae", {node("arm", {}, {node("finger")}), node("leg")}, {},
            {{"arm", "hand"}, {"ghost", "hand"}, {"leg", "nowhere"}});
    Ref<CRootSceneNode> root = construct("scenes/main.bdae");
    ASSERT_NE(root, nullptr);

    const auto top = childrenOf(root.get());
    // The second entry is the root of the other file, which is kept as a child next to the scene's
    // own node.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_STREQ(top[0]->getUID(), "body");
    auto* other = as<CRootSceneNode>(top[1], "collada::CRootSceneNode");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->getUID(), "scenes/parts.bdae");
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(other->getFlags() & 0x2000u, 0u);

    scene::ISceneNode* hand = childrenOf(top[0]).at(0);
    const auto held = childrenOf(hand);
    // "arm" was moved, not copied: it hangs under "hand" with its child "finger" and is gone from
    // the other scene, where only "leg" is left.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_STREQ(held[0]->getUID(), "arm");
    EXPECT_STREQ(childrenOf(held[0]).at(0)->getUID(), "finger");
    // The unbound node stays in its own scene.
    const auto rest = childrenOf(other);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_STREQ(rest[0]->getUID(), "leg");

    const std::vector<std::string> errors = linesAt(ELL_ERROR);
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "Binding [ghost] to [hand] failed, one of those 2 nodes was not found.",
                  "Binding [leg] to [nowhere] failed, one of those 2 nodes was not found."}));

    // A second database opened on the same path shows the dependency, listed by its resolved path
    // and not by the short name stored in the file.
    CColladaDatabase main = CColladaDatabase::openWithFlags("scenes/main.bdae", kLoadDefault);
    ASSERT_TRUE(main.isLoaded());
    const auto& dependencies = main.getFile()->getDependencies();
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0]->getName(), "scenes/parts.bdae");
}

class CNoExternalsFactory : public CColladaFactory {
public:
    bool shouldResolveExternalFiles(CColladaDatabase&, uint32_t) override { return false; }
};

TEST_F(RootExternalFiles, AMissingFileEndsTheExternalsAndAFactoryMaySkipThem) {
    // The missing file comes first, so "parts.bdae" would be attached if the root merely skipped
    // what it cannot find. That "body" has no child shows that the walk stopped.
    addFile("main.bdae", {node("body")}, {"missing.bdae", "parts.bdae"});
    addFile("parts.bdae", {node("arm")}, {}, {{"arm", "body"}});
    Ref<CRootSceneNode> root = construct("main.bdae");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childrenOf(root.get()).size(), 1u);
    EXPECT_TRUE(childrenOf(childrenOf(root.get()).at(0)).empty());
    EXPECT_EQ(linesAt(ELL_ERROR),
              std::vector<std::string>{"External file [missing.bdae] not found"});

    // This file names only an external that exists, so the missing "arm" can be explained by
    // nothing but the factory's refusal.
    addFile("direct.bdae", {node("body")}, {"parts.bdae"});
    CNoExternalsFactory factory;
    Ref<CRootSceneNode> plain = construct("direct.bdae", &factory);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(childrenOf(plain.get()).size(), 1u);
    EXPECT_TRUE(childrenOf(childrenOf(plain.get()).at(0)).empty());
}

// Without the refusal of the second inclusion, a would build b, b would build a, and construction
// would not end.
TEST_F(RootExternalFiles, FilesThatIncludeEachOtherAreAttachedOnce) {
    addFile("a.bdae", {node("aNode")}, {"b.bdae"});
    addFile("b.bdae", {node("bNode")}, {"a.bdae"});
    Ref<CRootSceneNode> root = construct("a.bdae");
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    // One entry is a's own node and the other is the root built for b.
    ASSERT_EQ(top.size(), 2u);
    auto* b = as<CRootSceneNode>(top[1], "collada::CRootSceneNode");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getUID(), "b.bdae");
    // b's own reference back to a is refused rather than built again.
    const auto inB = childrenOf(b);
    ASSERT_EQ(inB.size(), 1u);
    EXPECT_STREQ(inB[0]->getUID(), "bNode");
    EXPECT_EQ(
        linesAt(ELL_ERROR),
        std::vector<std::string>{"External file [a.bdae] includes the scene that includes it"});
}

}  // namespace
