// Billboard and command nodes built from scene files made by our writer:
// their records, the camera-facing transform, and damaged records refused.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_periphery.h"
#include "scene_source_support.h"
#include "vertix/collada/collada_billboard_scene_node.h"
#include "vertix/collada/collada_command_scene_node.h"
#include "vertix/collada/collada_coronas_scene_node.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;

// Writes the nodes and the optional tables into a scene file in memory, opens it and returns a
// database over it. An empty list still goes through its writer. Commands are later picked by
// their place in `commands`, coronas and selectors by name. `factory` is passed as a bare pointer,
// so a caller who gives one declares it before the database and so keeps it longer.
CColladaDatabase loadWith(const std::vector<BdaeNode>& nodes,
                          const std::vector<kqtools::BdaeCommand>& commands = {},
                          const std::vector<kqtools::BdaeCoronas>& coronas = {},
                          const std::vector<kqtools::BdaeLodSelector>& selectors = {},
                          CColladaFactory* factory = nullptr) {
    BdaeSceneWriter writer;
    kqtools::writeLodSelectors(writer, selectors);
    kqtools::writeCommands(writer, commands);
    kqtools::writeCoronas(writer, coronas);
    kqtools::writeVisualScenes(writer, {sceneOf(nodes)});
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    // The memory file outlives `bytes`, which ends with this function, so it gets a copy of its
    // own.
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "periphery.bdae", true);
    Ref<CBinaryResourceFile> resource(new CBinaryResourceFile("periphery.bdae", file.get()));
    EXPECT_TRUE(resource->isLoaded());
    // The local references to stream and resource end here, so the returned database has to hold
    // what it reads from.
    return CColladaDatabase(resource.get(), factory);
}

// Makes a node "sign" with one child "face". The front is +z and the up axis +y;
// frontAfterUpdate() follows that same +z, so changing the front here means changing it there as
// well.
BdaeNode billboardNode(int32_t mode, int32_t facing) {
    BdaeNode n = node("sign", {}, {node("face")});
    n.isBillboard = true;
    n.billboard.mode = mode;
    n.billboard.facing = facing;
    n.billboard.front = {0, 0, 1};
    n.billboard.up = {0, 1, 0};
    return n;
}

void expectNear(const core::vector3df& v, float x, float y, float z) {
    // acos near 1 in single precision is good to a few 1e-4.
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
}

// A scene manager without a driver whose active camera looks from `eye` at
// the origin; the billboard's parent sits at `anchor`.
class BillboardScene : public ::testing::Test {
protected:
    void SetUp() override {
        manager_ = Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, nullptr));
        // The anchor is an ordinary node made from an empty database and no record. It stands in
        // for the parent that a billboard has in a scene.
        anchor_ = Ref<scene::ISceneNode>(new CSceneNode(db_, nullptr));
        manager_->getRootSceneNode()->addChild(anchor_.get());
    }
    void TearDown() override {
        // The nodes leave the scene while the manager still exists; camera and manager are
        // released after that.
        manager_->getRootSceneNode()->removeAllNow();
        camera_ = nullptr;
        manager_ = nullptr;
    }

    // Creates the camera on the first call and moves it on later ones. A test that has not called
    // this yet therefore runs without an active camera, which some of them rely on.
    void look(const core::vector3df& eye, const core::vector3df& target) {
        if (!camera_) {
            camera_ = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(-1, eye, target));
            manager_->getRootSceneNode()->addChild(camera_.get());
            manager_->setCurrentCamera(camera_.get());
        }
        camera_->setPosition(eye);
        camera_->setTarget(target);
        // No frame is drawn in these tests, so nothing else brings the camera up to date: its
        // transform is recomputed first, then the view.
        camera_->recomputeAbsoluteTransform(false, true);
        camera_->updateView();
    }

    // The billboard's front axis in the world after an update.
    core::vector3df frontAfterUpdate(scene::ISceneNode* billboard) {
        // The parent goes first, because the billboard's absolute matrix builds on it. With a
        // stale anchor the direction to the camera would start from the wrong place.
        anchor_->recomputeAbsoluteTransform(false, true);
        billboard->recomputeAbsoluteTransform();
        // rotateVect leaves the translation out, and normalising takes out scale, so what remains
        // is a direction alone.
        core::vector3df front = billboard->getAbsoluteMatrix().rotateVect({0, 0, 1});
        return front.normalize();
    }

    // Declared first and so destroyed last, after the anchor that was built from it.
    CColladaDatabase db_;
    Ref<scene::CSceneManager> manager_;
    Ref<scene::ISceneNode> anchor_;
    Ref<scene::CCameraSceneNode> camera_;
};

TEST_F(BillboardScene, ABillboardRecordBuildsANodeThatTurnsTowardsTheCamera) {
    CColladaDatabase db = loadWith({billboardNode(kBillboardAxial, 0)});
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 1u);
    scene::ISceneNode* sign = top[0];
    EXPECT_EQ(sign->getType(), kTypeColladaBillboard);
    auto* billboard = as<CBillboardSceneNode>(sign, "collada::CBillboardSceneNode");
    ASSERT_NE(billboard, nullptr);
    // The type query answers for the base class name too, so code looking for ordinary scene nodes
    // also finds billboards.
    EXPECT_NE(as<CSceneNode>(sign, "collada::CSceneNode"), nullptr);
    EXPECT_EQ(billboard->getSettings().mode, kBillboardAxial);
    expectNear(billboard->getSettings().up, 0, 1, 0);
    EXPECT_EQ(childrenOf(sign).size(), 1u);

    // Under a parent, with the camera on two sides, the front turns to it
    // about the up axis only.
    Ref<scene::ISceneNode> keep(sign);
    root->removeChild(sign, true);
    anchor_->addChild(sign);
    anchor_->setPosition({1, 0, 0});
    // Eye minus anchor is (11, 5, 0) - (1, 0, 0) = (10, 5, 0). Turning about y drops the height,
    // and (10, 0, 0) normalised is the expected (1, 0, 0).
    look({11, 5, 0}, {1, 0, 0});
    expectNear(frontAfterUpdate(sign), 1, 0, 0);
    // The turn must not move the node: it stays at the anchor's x of 1.
    EXPECT_NEAR(sign->getAbsoluteMatrix().getTranslation().x, 1.0f, 1e-5f);
    // Here the difference is (0, 5, -10), which without its height points along -z.
    look({1, 5, -10}, {1, 0, 0});
    expectNear(frontAfterUpdate(sign), 0, 0, -1);
    // The node was built from this test's own database while the anchor lives on in the fixture,
    // so it is taken off before that database goes out of scope.
    anchor_->removeAllNow();
}

TEST_F(BillboardScene, FullFacingAlignsTheFrontWithTheViewDirection) {
    // Two nodes in mode 0 that differ in their facing value; the order here is the order in `top`,
    // so top[0] has facing 0 and top[1] has facing 2.
    CColladaDatabase db = loadWith({billboardNode(0, 0), billboardNode(0, 2)});
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 2u);
    // Keeps each node alive while it passes from the root to the anchor.
    std::vector<Ref<scene::ISceneNode>> keep(top.begin(), top.end());
    for (scene::ISceneNode* n : top) {
        root->removeChild(n, true);
        anchor_->addChild(n);
    }
    // Towards the camera's position: the front points at the eye, even
    // above the billboard.
    look({0, 10, 0.0001f}, {0, 0, 0});
    // An axial billboard would drop the height and could not give this result, so the check tells
    // the two modes apart.
    expectNear(frontAfterUpdate(top[0]), 0, 1, 0);
    look({0, 0, 10}, {0, 0, 0});
    expectNear(frontAfterUpdate(top[0]), 0, 0, 1);
    // The camera's own axes: the front is the view matrix's third axis.
    look({10, 0, 0}, {0, 0, 0});
    const core::matrix4& view = camera_->getViewMatrix();
    // Entries 2, 6 and 10 are the third component in each of the first three groups of four.
    // Together they are the view's z axis expressed in world directions.
    const core::vector3df viewZ = core::vector3df(view[2], view[6], view[10]).normalize();
    const core::vector3df front = frontAfterUpdate(top[1]);
    expectNear(front, viewZ.x, viewZ.y, viewZ.z);
    anchor_->removeAllNow();
}

// look() is never called here, so the manager has no active camera. The node then just takes its
// parent's transform: moved by 3 along x and not turned.
TEST_F(BillboardScene, WithoutACameraOrParentTheBillboardIsAPlainNode) {
    CColladaDatabase db = loadWith({billboardNode(kBillboardAxial, 0)});
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    scene::ISceneNode* sign = childrenOf(root.get()).at(0);
    Ref<scene::ISceneNode> keep(sign);
    root->removeChild(sign, true);
    anchor_->addChild(sign);
    anchor_->setPosition({3, 0, 0});
    anchor_->recomputeAbsoluteTransform(false, true);
    sign->recomputeAbsoluteTransform();
    // An exact comparison, as no angle is computed without a camera and the axis should come
    // through unchanged.
    EXPECT_TRUE(sign->getAbsoluteMatrix().rotateVect({0, 0, 1}) == core::vector3df(0, 0, 1));
    EXPECT_NEAR(sign->getAbsoluteMatrix().getTranslation().x, 3.0f, 1e-6f);
    anchor_->removeAllNow();
}

// A mesh-like child with a fixed box.
class CBoxChild : public scene::ISceneNode {
public:
    explicit CBoxChild(const core::aabbox3df& box)
        : scene::ISceneNode(-1, {0, 0, 0}, core::quaternion(), {1, 1, 1}), box_(box) {}
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    uint32_t getType() const override { return kTypeColladaMesh; }
    Ref<scene::ISceneNode> clone() override { return nullptr; }

private:
    core::aabbox3df box_;
};

// The farthest a child point can get from the pivot is r = sqrt(1 + 4 + 4) = 3, from the largest
// distance on each axis: 1, 2 and 2. A turning box therefore reaches from -3 to 3, except along an
// axis the billboard turns about, where the child's own extent stays valid.
TEST(BillboardBox, TheLocalBoxCoversEveryTurnAndKeepsTheAxisExtent) {
    // Corners (1, 2, 2) and (-1, -1, 0.5): r = 3.
    const core::aabbox3df childBox(-1, -1, 0.5f, 1, 2, 2);
    // Each keep flag says that the box has the child's own extent on that axis; otherwise -3 to 3
    // is expected. The up axis (0, 0.6, 0.8) has unit length but lies along no coordinate axis, so
    // nothing is kept. Mode 0 turns freely and keeps nothing either, although its up axis is z.
    struct Case {
        int32_t mode;
        std::array<float, 3> up;
        bool keepX, keepY, keepZ;
    } cases[] = {
        {kBillboardAxial, {1, 0, 0}, true, false, false},
        {kBillboardAxial, {0, 1, 0}, false, true, false},
        {kBillboardAxial, {0, 0, 1}, false, false, true},
        {kBillboardAxial, {0, 0.6f, 0.8f}, false, false, false},
        {0, {0, 0, 1}, false, false, false},
    };
    for (const Case& c : cases) {
        BdaeNode sign = billboardNode(c.mode, 0);
        sign.billboard.up = c.up;
        CColladaDatabase db = loadWith({sign});
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        ASSERT_NE(root, nullptr);
        auto* billboard =
            as<CBillboardSceneNode>(childrenOf(root.get()).at(0), "collada::CBillboardSceneNode");
        ASSERT_NE(billboard, nullptr);
        // Takes away the "face" child that billboardNode() adds, so the box comes from the child
        // below alone.
        billboard->removeAllNow();
        Ref<scene::ISceneNode> child(new CBoxChild(childBox));
        billboard->addChild(child.get());
        billboard->recalculateBoundingBox();
        const core::aabbox3df& box = billboard->getBoundingBox();
        // Exact equality holds because the numbers are exact in floating point: 9 and its root 3
        // have no rounding error.
        EXPECT_EQ(box.minEdge.x, c.keepX ? -1.0f : -3.0f);
        EXPECT_EQ(box.maxEdge.x, c.keepX ? 1.0f : 3.0f);
        EXPECT_EQ(box.minEdge.y, c.keepY ? -1.0f : -3.0f);
        EXPECT_EQ(box.maxEdge.y, c.keepY ? 2.0f : 3.0f);
        EXPECT_EQ(box.minEdge.z, c.keepZ ? 0.5f : -3.0f);
        EXPECT_EQ(box.maxEdge.z, c.keepZ ? 2.0f : 3.0f);
        billboard->removeAllNow();
    }
}

TEST(BillboardRecord, BillboardDataOutsideTheFileIsRefused) {
    CColladaDatabase db = loadWith({billboardNode(kBillboardAxial, 0), node("plain")});
    uint8_t* record = db.findSceneNode("sign");
    ASSERT_NE(record, nullptr);
    SBillboardSettings settings;
    // The undamaged record is read first, which shows that the refusals below come from the
    // changed offset.
    EXPECT_TRUE(CBillboardSceneNode::readSettings(db, record, settings));
    // The offsets point far past the end, far before the start, and one mebibyte (0x100000 bytes)
    // before the field. The large ones also catch a range check whose sum overflows 32 bits.
    for (int32_t rel : {0x7FFFFF00, -0x7FFFFF00, -0x100000}) {
        // `record` points into the loaded file itself, so this write damages the data that
        // constructScene reads next. Each round overwrites the value of the last.
        std::memcpy(record + kNodeBillboard, &rel, 4);
        EXPECT_FALSE(CBillboardSceneNode::readSettings(db, record, settings)) << rel;
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        ASSERT_NE(root, nullptr);
        // The damaged node is not built; its sibling is.
        const auto top = childrenOf(root.get());
        ASSERT_EQ(top.size(), 1u) << rel;
        EXPECT_STREQ(top[0]->getUID(), "plain");
    }
}

TEST(CommandNode, ACommandInstanceBuildsAMeshNodeWithTheTwoTexts) {
    // The pool for constant strings is set up before nodes with texts are built.
    core::SConstString::TPool::initHeap();
    kqtools::BdaeCommand first;
    first.geometry = "nothing";
    first.first = "spawn";
    first.second = "enemy=3";
    // Left with its defaults: the second table entry has no texts and must give empty strings, not
    // null pointers.
    kqtools::BdaeCommand second;
    // A command instance names no target; its entry is chosen by commandIndex. This one keeps the
    // default index and is expected to give the first entry.
    BdaeInstance a = instance(BdaeInstanceKind::Command, "");
    BdaeInstance b = instance(BdaeInstanceKind::Command, "");
    b.commandIndex = 1;
    BdaeInstance outside = instance(BdaeInstanceKind::Command, "");
    // With two entries in the table, valid indexes are 0 and 1. This one and the negative one
    // below test both ends of the range.
    outside.commandIndex = 1000000;
    BdaeInstance negative = instance(BdaeInstanceKind::Command, "");
    negative.commandIndex = -1;
    CColladaDatabase db = loadWith({node("cmd", {a, b, outside, negative})}, {first, second});
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 1u);
    const auto commands = childrenOf(top[0]);
    // The indexes outside the table build nothing.
    ASSERT_EQ(commands.size(), 2u);
    auto* node0 = as<CCommandSceneNode>(commands[0], "collada::CCommandSceneNode");
    ASSERT_NE(node0, nullptr);
    EXPECT_EQ(commands[0]->getType(), 0x64636164u);
    EXPECT_STREQ(node0->getFirstText(), "spawn");
    EXPECT_STREQ(node0->getSecondText(), "enemy=3");
    // A URL naming no geometry still gives a node, without a mesh.
    EXPECT_EQ(node0->getMesh(), nullptr);
    // Asking by the base class name must give the same address as the compiler's own conversion,
    // or a caller using the result as a mesh node would work on the wrong memory.
    EXPECT_EQ(as<CMeshSceneNode>(commands[0], "collada::CMeshSceneNode"),
              static_cast<CMeshSceneNode*>(node0));
    auto* node1 = as<CCommandSceneNode>(commands[1], "collada::CCommandSceneNode");
    ASSERT_NE(node1, nullptr);
    EXPECT_STREQ(node1->getFirstText(), "");
    EXPECT_STREQ(node1->getSecondText(), "");

    // A plain mesh node is no command node.
    Ref<CMeshSceneNode> plain(new CMeshSceneNode(nullptr));
    EXPECT_EQ(as<CCommandSceneNode>(plain.get(), "collada::CCommandSceneNode"), nullptr);
}

// ---- coronas

kqtools::BdaeCoronas glow(const std::string& id, float width, float height) {
    kqtools::BdaeCoronas c;
    c.id = id;
    c.name = id + " glow";
    c.width = width;
    c.height = height;
    c.rotationRate = 0.5f;
    c.baseAngle = 0.25f;
    return c;
}

TEST(CoronasNode, ACoronasInstanceBuildsTheNamedEntry) {
    BdaeNode lamp = node("lamp", {instance(BdaeInstanceKind::Coronas, "flare"),
                                  instance(BdaeInstanceKind::Coronas, "missing")});
    // "flare" is the second entry, so taking the first one in the table would fail the checks
    // below. The instance of "missing" finds no entry and builds nothing, which leaves one child.
    CColladaDatabase db = loadWith({lamp}, {}, {glow("halo", 3, 4), glow("flare", 0, 2)});
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto children = childrenOf(childrenOf(root.get()).at(0));
    ASSERT_EQ(children.size(), 1u);
    auto* corona = as<CCoronasSceneNode>(children[0], "collada::CCoronasSceneNode");
    ASSERT_NE(corona, nullptr);
    EXPECT_EQ(children[0]->getType(), 0x736E7263u);
    EXPECT_STREQ(children[0]->getName(), "flare glow");
    // Construction keeps a zero width; only the size setter mends it.
    EXPECT_EQ(corona->getWidth(), 0.0f);
    EXPECT_EQ(corona->getHeight(), 2.0f);
    EXPECT_EQ(corona->getRotationRate(), 0.5f);
    EXPECT_EQ(corona->getBaseAngle(), 0.25f);
    // Coronas are not cloned: the answer is null, so code that copies a subtree has to expect it.
    EXPECT_EQ(corona->clone(), nullptr);
    EXPECT_EQ(corona->getMaterial(0), nullptr);
    // The box stays empty.
    EXPECT_GT(corona->getBoundingBox().minEdge.x, corona->getBoundingBox().maxEdge.x);
    // The corners' texture coordinates exist from construction on, before any frame: corner 0 has
    // (1, 1) and corner 3 has u = 0. The colour starts as opaque white.
    const auto* v = corona->getVertices();
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[3].u, 0.0f);
    EXPECT_EQ(v[3].color, 0xFFFFFFFFu);
}

TEST(CoronasNode, AttributesRoundTripAndZeroSizesBecomeOne) {
    CColladaDatabase db = loadWith({node("a")}, {}, {glow("flare", 5, 6)});
    // Reads the record straight from the file's table, so the node can be built and checked
    // without constructing a scene.
    const STable table = db.getTable(kRootCoronas, kCoronasRecordSize);
    ASSERT_EQ(table.count, 1);
    Ref<CCoronasSceneNode> corona(new CCoronasSceneNode(db, nullptr, table.at(0), nullptr));
    Ref<io::IAttributes> attributes = io::createAttributes();
    corona->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getFloat("Width"), 5.0f);
    EXPECT_EQ(attributes->getFloat("Height"), 6.0f);
    EXPECT_EQ(attributes->getColor("VColor").color, 0xFFFFFFFFu);

    // A zero width read from attributes becomes 1, although a zero width in the record is kept at
    // construction; the height of 7 comes through as it is.
    Ref<io::IAttributes> changed = io::createAttributes();
    changed->addFloat("Width", 0.0f, false);
    changed->addFloat("Height", 7.0f, false);
    changed->addColor("VColor", video::SColor(0x80402010u), false);
    corona->deserializeAttributes(changed.get(), nullptr);
    EXPECT_EQ(corona->getWidth(), 1.0f);
    EXPECT_EQ(corona->getHeight(), 7.0f);
    // VColor reaches corner 0 alone. Corner 1 keeps its white, so the attribute is no way to tint
    // the whole quad.
    EXPECT_EQ(corona->getVertices()[0].color, 0x80402010u);
    EXPECT_EQ(corona->getVertices()[1].color, 0xFFFFFFFFu);
    // Width and height are mended separately: the zero height becomes 1 while the width of 2
    // stays.
    corona->setSize(2.0f, 0.0f);
    EXPECT_EQ(corona->getWidth(), 2.0f);
    EXPECT_EQ(corona->getHeight(), 1.0f);
}

TEST(CoronasNode, TheQuadTurnsAboutTheFacingByTheAngleMagnitude) {
    // Base angles a and -a give the same quad; another angle another one.
    Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    Ref<scene::CSceneManager> scenes(new scene::CSceneManager(driver.get(), nullptr, nullptr));
    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 5), core::vector3df(0, 0, 0)));
    scenes->getRootSceneNode()->addChild(camera.get());
    scenes->setCurrentCamera(camera.get());
    camera->recomputeAbsoluteTransform(false, true);
    // Builds a fresh corona with the given base angle, renders it once and returns its corners as
    // 4 * 3 floats.
    const auto quadAt = [&](float baseAngle) {
        kqtools::BdaeCoronas c = glow("flare", 1, 2);
        // With no rotation rate the base angle is the one source of turning left.
        c.rotationRate = 0.0f;
        c.baseAngle = baseAngle;
        CColladaDatabase db = loadWith({node("a")}, {}, {c});
        const STable table = db.getTable(kRootCoronas, kCoronasRecordSize);
        Ref<CCoronasSceneNode> corona(new CCoronasSceneNode(db, nullptr, table.at(0), nullptr));
        scenes->getRootSceneNode()->addChild(corona.get());
        corona->recomputeAbsoluteTransform(false, true);
        corona->render(0);
        std::array<float, 12> corners{};
        for (int i = 0; i < 4; ++i) {
            // Twelve bytes are the three floats of one position; corner 2 fills places 6 to 8 of
            // the array.
            std::memcpy(&corners[size_t(i) * 3], corona->getVertices()[i].position, 12);
        }
        // The corona leaves the shared scene before its database, local to this call, is
        // destroyed.
        corona->removeNow();
        return corners;
    };
    const std::array<float, 12> positive = quadAt(0.5f);
    const std::array<float, 12> negative = quadAt(-0.5f);
    const std::array<float, 12> upright = quadAt(0.0f);
    for (size_t k = 0; k < positive.size(); ++k) {
        EXPECT_NEAR(positive[k], negative[k], 1e-5f) << k;
    }
    // Without this check a quad that ignored its angle would pass the comparison above.
    EXPECT_GT(std::fabs(positive[0] - upright[0]) + std::fabs(positive[1] - upright[1]), 0.1f);
    scenes->getRootSceneNode()->removeAllNow();
}

// Answers `answer` and keeps the positions it was given.
struct SVisibilityProbe {
    bool answer = false;
    int calls = 0;
    float positions[6] = {};
    // The callback is a plain function with a user pointer, so a static member takes the probe
    // back from `self`. It copies 24 bytes, six floats, and therefore needs at least that many
    // behind `p`.
    static bool call(const float* p, void* self) {
        auto* probe = static_cast<SVisibilityProbe*>(self);
        ++probe->calls;
        std::memcpy(probe->positions, p, sizeof probe->positions);
        return probe->answer;
    }
};

// The callback answers whether the corona is hidden: true keeps it out of the list, false lets it
// in. The list size tells the outcome, as it grows by one per registration and is not emptied
// within the test.
TEST_F(BillboardScene, TheVisibilityCallbackKeepsACoronaOutOfTheFrame) {
    CColladaDatabase db = loadWith({node("a")}, {}, {glow("flare", 5, 6)});
    const STable table = db.getTable(kRootCoronas, kCoronasRecordSize);
    ASSERT_EQ(table.count, 1);
    Ref<CCoronasSceneNode> corona(new CCoronasSceneNode(db, nullptr, table.at(0), nullptr));
    anchor_->addChild(corona.get());
    corona->setPosition({1, 2, 3});
    // Brings the corona's world position up to date after it was moved; the callback is later
    // given that position.
    anchor_->recomputeAbsoluteTransform(true, true);
    look({0, 0, 10}, {0, 0, 0});

    // Without a callback the corona is always registered (an automatic
    // pass entry without a blended material lands in the solid list).
    const size_t before = manager_->getRenderListSize(scene::ESNRP_SOLID);
    corona->registerItem(0);
    EXPECT_EQ(manager_->getRenderListSize(scene::ESNRP_SOLID), before + 1);

    SVisibilityProbe probe;
    probe.answer = true;
    corona->setVisibilityCallback(&SVisibilityProbe::call, &probe);
    corona->registerItem(0);
    // Still before + 1, from the registration without a callback: the answer true added nothing.
    EXPECT_EQ(manager_->getRenderListSize(scene::ESNRP_SOLID), before + 1);
    ASSERT_EQ(probe.calls, 1);
    // The first three values are the corona's world position (the anchor sits at the origin), the
    // last three the camera's position.
    const float expected[6] = {1, 2, 3, 0, 0, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(probe.positions[i], expected[i]) << i;
    }
    probe.answer = false;
    corona->registerItem(0);
    // The count now rises to before + 2, so the refusal was not remembered and the callback is
    // asked anew on registration.
    EXPECT_EQ(manager_->getRenderListSize(scene::ESNRP_SOLID), before + 2);
    // Without a driver the draw step changes nothing.
    corona->render(1);
    EXPECT_EQ(corona->getVertices()[0].position[0], 0.0f);
    anchor_->removeAllNow();
}

// ---- level-of-detail meshes

kqtools::BdaeLodSelector threeLevels() {
    kqtools::BdaeLodSelector selector;
    selector.name = "lod";
    selector.thresholds = {3.0f, 6.0f};
    selector.margins = {1.0f, 1.0f};
    return selector;
}

// A kind-14 instance of `levels` geometry sub-instances (the geometries do
// not exist: every level stays empty but keeps its number).
BdaeInstance lodInstance(const std::string& selector, int levels) {
    BdaeInstance lod = instance(BdaeInstanceKind::LodMesh, selector);
    for (int i = 0; i < levels; ++i) {
        lod.levels.push_back(instance(BdaeInstanceKind::Geometry, "g" + std::to_string(i)));
    }
    return lod;
}

// Answers with `word` whatever instance it is asked about, so a test sets the level mask directly.
// Unless changed, the mask keeps all levels.
class CMaskFactory : public CColladaFactory {
public:
    uint64_t getLevelOfDetailMaskOfKind14(CColladaDatabase&, const uint8_t*,
                                          const uint8_t*) override {
        return word;
    }
    uint64_t word = kAllLevelsOfDetail;
};

// Returns null both for a parent without children and for a first child of another type, so a test
// can check one pointer.
CLODMeshSceneNode* lodChild(scene::ISceneNode* parent) {
    scene::ISceneNode* child = parent->getFirstChild();
    return child ? as<CLODMeshSceneNode>(child, "collada::CLODMeshSceneNode") : nullptr;
}

// A bit of the mask keeps the level of its number: 0x5 is binary 101 and keeps levels 0 and 2, so
// two levels remain. The key of the reduced selector adds the low and the high 32 bits of the word
// to the name: 0x100000005 gives "lod_5_1" and 0x5 gives "lod_5_0".
TEST(LODMesh, TheFactoryMaskChoosesTheSelectorAndSharesReducedOnes) {
    struct Case {
        uint64_t word;
        uint32_t levels;
        const char* key;  // the reduced selector's key, null for the full one
    } cases[] = {
        {kAllLevelsOfDetail, 3, nullptr},
        // Extra high bits do not matter: all three levels are kept.
        {0x107, 3, nullptr},
        {0x5, 2, "lod_5_0"},
        {0x100000005ull, 2, "lod_5_1"},
    };
    for (const Case& c : cases) {
        // Declared before the database, which holds a bare pointer to it, and so destroyed after
        // it.
        CMaskFactory factory;
        factory.word = c.word;
        CColladaDatabase db =
            loadWith({node("a", {lodInstance("lod", 3)}), node("b", {lodInstance("lod", 3)})}, {},
                     {}, {threeLevels()}, &factory);
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        ASSERT_NE(root, nullptr);
        const auto top = childrenOf(root.get());
        ASSERT_EQ(top.size(), 2u);
        CLODMeshSceneNode* a = lodChild(top[0]);
        CLODMeshSceneNode* b = lodChild(top[1]);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->getType(), 0x6C656164u);
        EXPECT_EQ(a->getLevelCount(), c.levels) << c.word;
        // Two nodes with the same selector name and mask must share one object, not two equal
        // ones.
        EXPECT_EQ(a->getSelector(), b->getSelector());
        // The full selector is found under its plain name even when the mask led to a reduced one.
        // The reduced one is stored beside it under its own key and does not replace it.
        IRefCounted* full = root->findSharedController("lod");
        ASSERT_NE(full, nullptr);
        if (c.key == nullptr) {
            EXPECT_EQ(static_cast<IRefCounted*>(a->getSelector()), full);
        } else {
            EXPECT_NE(static_cast<IRefCounted*>(a->getSelector()), full);
            EXPECT_EQ(root->findSharedController(c.key),
                      static_cast<IRefCounted*>(a->getSelector()));
        }
        EXPECT_NE(as<CMeshSceneNode>(a, "collada::CMeshSceneNode"), nullptr);
        EXPECT_EQ(a->clone()->getType(), a->getType());
    }
}

TEST(LODMesh, MissingSelectorsAndDamagedEntryListsBuildNothing) {
    CColladaDatabase db =
        loadWith({node("a", {lodInstance("nothing", 3)}), node("b", {lodInstance("lod", 3)})}, {},
                 {}, {threeLevels()});
    uint8_t* record = db.findSceneNode("b");
    ASSERT_NE(record, nullptr);
    // Follows the file's own path to the data to be damaged: from the node record to its first
    // instance entry, and from the offset 4 bytes into that entry to the level-of-detail data.
    const uint8_t* entry = db.resolve(record + kNodeInstances, kInstanceEntrySize);
    ASSERT_NE(entry, nullptr);
    uint8_t* data = db.resolve(entry + 4, kLODMeshInstanceSize);
    ASSERT_NE(data, nullptr);
    // A level count far beyond the file: the entry list is refused whole.
    const int32_t count = 0x40000000;
    // Written into the loaded file before construction. The count 0x40000000, multiplied by an
    // entry size of 4 bytes or more, no longer fits 32 bits, so a size check in 32-bit arithmetic
    // could be deceived.
    std::memcpy(data + kLODMeshEntryCount, &count, sizeof count);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 2u);
    // An unknown selector name gives no child at all, whereas node "b", whose selector exists,
    // keeps its node with empty levels.
    EXPECT_EQ(top[0]->getFirstChild(), nullptr);
    CLODMeshSceneNode* lod = lodChild(top[1]);
    ASSERT_NE(lod, nullptr);
    for (uint32_t level = 0; level < lod->getLevelCount(); ++level) {
        EXPECT_TRUE(lod->getLevel(level).empty());
    }
    // An empty level registers nothing and bounds the node's position.
    EXPECT_EQ(lod->getUID(), std::string("b"));
    lod->setPosition({1, 2, 3});
    // The world box follows the absolute transform, so this comes between moving the node and
    // reading the box.
    lod->recomputeAbsoluteTransform(false, true);
    const core::aabbox3df& box = lod->getWorldBoundingBox();
    EXPECT_EQ(box.minEdge, core::vector3df(1, 2, 3));
    EXPECT_EQ(box.maxEdge, core::vector3df(1, 2, 3));
}

TEST(LODMesh, DrawKeysPackLevelMeshAndBuffer) {
    // The level fills the top byte, the mesh the next, and the low 16 bits hold the buffer index
    // plus one, so buffer 0 gives 1 there.
    EXPECT_EQ(makeLODDrawKey(2, 5, 0), 0x02050001u);
    // The largest values that fit: 0xFFFE plus one fills the low 16 bits. A buffer index of 0xFFFF
    // would carry into the mesh number.
    EXPECT_EQ(makeLODDrawKey(255, 255, 0xFFFE), 0xFFFFFFFFu);
}

TEST_F(BillboardScene, ALevelIsChosenOncePerFrameAndOnlyWithACamera) {
    const float thresholds[2] = {3.0f, 6.0f};
    const float margins[2] = {1.0f, 1.0f};
    Ref<scene::ILODSelector> selector(new scene::CDistanceLODSelector(thresholds, margins, 2));
    Ref<CLODMeshSceneNode> lod(new CLODMeshSceneNode(selector, nullptr, nullptr));
    EXPECT_EQ(lod->getLevelCount(), 3u);
    // A node made without a record has an empty id, not a null one.
    EXPECT_STREQ(lod->getUID(), "");
    anchor_->addChild(lod.get());
    anchor_->recomputeAbsoluteTransform(true, true);

    // No camera yet: the level stays.
    CTimer::tick();
    lod->advanceAnimation(0.0f);
    EXPECT_EQ(lod->getCurrentLevel(), 0u);

    look({0, 0, 10}, {0, 0, 0});
    // The tick opens a new frame, and with it a new choice. At distance 10, well past threshold 6
    // and its margin of 1, the level goes from 0 straight to 2.
    CTimer::tick();
    lod->advanceAnimation(0.0f);
    EXPECT_EQ(lod->getCurrentLevel(), 2u);
    // The camera comes close within the same frame: no second choice.
    look({0, 0, 1}, {0, 0, 0});
    lod->advanceAnimation(0.0f);
    EXPECT_EQ(lod->getCurrentLevel(), 2u);
    // After the next tick the camera's distance of 1 counts, and the level returns to 0 without
    // stopping at 1.
    CTimer::tick();
    lod->advanceAnimation(0.0f);
    EXPECT_EQ(lod->getCurrentLevel(), 0u);
    // A level change marks the world box for a rebuild.
    EXPECT_NE(lod->getFlags() & scene::ESNF_WORLD_BOX_DIRTY, 0u);
    // Three levels are numbered 0 to 2, so 3 is the first number out of range and is refused.
    EXPECT_FALSE(lod->addMesh(3, nullptr));
    anchor_->removeAllNow();
}

}  // namespace
