// The trail table applied to trails, the manager's frame (creation, update,
// removal of stopped trails) and the node's registration, over a null
// driver; the demo's own "BC.xml" read as the game reads it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "bc_manager.h"
#include "bc_test_support.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
namespace scene = vertix::scene;
namespace video = vertix::video;

// Every material text gives a fresh material of one plain renderer.
class CPlainMaterials : public IMaterialFactory {
public:
    // The driver and the last argument go unused, so a null driver is enough here. The text is
    // recorded before the material is built, so texts.back() is the latest request.
    Ref<video::CMaterial> createMaterial(video::IVideoDriver*, const std::string& text,
                                         const char*) override {
        texts.push_back(text);
        Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer(
            std::vector<video::STechnique>(1), std::vector<uint8_t>{}, nullptr));
        return Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
    }
    std::vector<std::string> texts;
};

class BCManagerTest : public ::testing::Test {
protected:
    // The order matters: the scene takes the driver's pointer, and the table must know the
    // material type before LoadTable reads a group with an MTL value.
    void SetUp() override {
        driver_ = Ref<video::CNullDriver>(new video::CNullDriver(nullptr, 64, 64));
        scene_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver_.get(), nullptr, nullptr));
        CMtlParamTypeProvider(driver_.get(), &materials_).RegisterTypes(table_);
    }
    void TearDown() override {
        // Tests that never call AddCamera leave camera_ null. Otherwise the camera is taken out of
        // the scene graph here, while scene_ still exists.
        if (camera_) {
            camera_->remove();
        }
    }

    // The file is built over the string's own buffer, so the text has to last until LoadFromXml
    // returns; as a parameter it does.
    void LoadTable(const std::string& xml) {
        Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            xml.data(), static_cast<int64_t>(xml.size()), "BC.xml", false));
        table_.LoadFromXml(file.get());
    }
    // A group of the given keys with a material.
    const CParamBlock& Group(const std::string& keys) {
        // The keys are spliced in behind the material, so an empty string still gives a group that
        // can make a trail. Each call loads a group under the same name "G"; use the returned
        // reference before the next call. GroupValuesReachTheTrail counts on a new load dropping
        // the old keys: a count of 7 is followed by a case that expects 32.
        LoadTable(
            "<attributes><group name=\"G\">"
            "<string name=\"BCP_Material\" value=\"MTL(BCTrail, bc_trail.bdae)\"/>" +
            keys + "</group></attributes>");
        return *table_.FindGroup("G");
    }
    // Needed by the tests that call Update on a manager; those that just create trails or apply
    // parameters do without it. The camera sits at z = 50 and looks at the origin, near which the
    // tracers place their points.
    void AddCamera() {
        camera_ = Ref<scene::CCameraSceneNode>(
            new scene::CCameraSceneNode(-1, vector3df(0, 0, 50), vector3df(0, 0, 0)));
        scene_->getRootSceneNode()->addChild(camera_.get());
        scene_->setCurrentCamera(camera_.get());
    }

    // Members are destroyed in reverse order, so table_ goes before the materials_ whose address
    // its types were given, and the scene goes before its driver.
    Ref<video::CNullDriver> driver_;
    Ref<scene::CSceneManager> scene_;
    Ref<scene::CCameraSceneNode> camera_;
    CPlainMaterials materials_;
    CParamGroupSet table_;
};

// One row of the table below: the extra keys of a group and the values the finished trail must
// hold.
struct SGroupCase {
    const char* keys;
    int32_t capacity;
    int32_t columns;
    int32_t rows;
    uint32_t layerMask;
};

TEST_F(BCManagerTest, GroupValuesReachTheTrail) {
    // Besides the count, the rows pin the fallbacks. Without BCP_RenderLayer the mask is 64, while
    // an unknown layer name gives 512 instead of a refusal. The atlas width 4.9 becomes 4 columns,
    // so the fraction is cut and not rounded.
    const SGroupCase cases[] = {
        // 128 / 3 = 42 caps the count.
        {"<int name=\"BCP_MaxPointCount\" value=\"100\"/>", 42, 1, 1, 64},
        {"<int name=\"BCP_MaxPointCount\" value=\"7\"/>"
         "<vector2d name=\"BCP_TextureAtlasInfo\" value=\"4.9,2\"/>",
         7, 4, 2, 64},
        // No atlas: one cell; no count: 32.
        {"<string name=\"BCP_RenderLayer\" value=\"ESNL_UI\"/>", 32, 1, 1, 128},
        {"<string name=\"BCP_RenderLayer\" value=\"ESNL_NOWHERE\"/>", 32, 1, 1, 512},
        {"<string name=\"BCP_RenderLayer\" value=\"ESNL_REFLECTION\"/>", 32, 1, 1, 1},
    };
    CBCManager manager(scene_.get(), 128);
    auto tracer = bctest::MakeTracer();
    for (const SGroupCase& c : cases) {
        // All five trails pile up in one manager under the name "T", so a name need not be unique.
        CBCTrail* trail = manager.CreateTrail("T", tracer.get(), Group(c.keys));
        ASSERT_NE(trail, nullptr) << c.keys;
        EXPECT_EQ(trail->pointCapacity, c.capacity) << c.keys;
        // The capped number is written back over the requested one: a count of 100 ends as 42 in
        // both fields.
        EXPECT_EQ(trail->maxPointCount, c.capacity) << c.keys;
        EXPECT_EQ(trail->atlasColumns, c.columns) << c.keys;
        EXPECT_EQ(trail->atlasRows, c.rows) << c.keys;
        EXPECT_EQ(trail->renderLayerMask, c.layerMask) << c.keys;
        EXPECT_EQ(trail->node->getRenderLayerInfo()->layerBits, c.layerMask) << c.keys;
        // A new ring is empty, with head and tail both on its last slot: 41 for a capacity of 42,
        // 6 for a capacity of 7.
        EXPECT_EQ(trail->head, c.capacity - 1);
        EXPECT_EQ(trail->tail, c.capacity - 1);
    }
}

TEST_F(BCManagerTest, GroupsThatCannotMakeATrailAreRefused) {
    CBCManager manager(scene_.get(), 128);
    auto tracer = bctest::MakeTracer();
    // A count below 1 would leave a ring of no room indexed at 0xFFFF.
    for (const char* count : {"0", "-3"}) {
        EXPECT_EQ(
            manager.CreateTrail(
                "T", tracer.get(),
                Group(std::string("<int name=\"BCP_MaxPointCount\" value=\"") + count + "\"/>")),
            nullptr)
            << count;
    }
    // No material: nothing to register or draw with.
    LoadTable(
        "<attributes><group name=\"Bare\"><float name=\"BCP_Width\" value=\"2\"/>"
        "</group></attributes>");
    EXPECT_EQ(manager.CreateTrail("T", tracer.get(), *table_.FindGroup("Bare")), nullptr);
    EXPECT_TRUE(manager.Trails().empty());
    // No camera was added in this test, so the root has no children unless a refused trail left
    // its node behind.
    EXPECT_EQ(scene_->getRootSceneNode()->getChildren().empty(), true);
}

TEST_F(BCManagerTest, MissingWidthAndLengthAreZero) {
    CBCManager manager(scene_.get(), 128);
    auto tracer = bctest::MakeTracer();
    // The group holds just its material, which is enough to create a trail; what follows are the
    // defaults for absent keys.
    CBCTrail* trail = manager.CreateTrail("T", tracer.get(), Group(""));
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->width, 0.0f);
    EXPECT_EQ(trail->length, 0.0f);
    EXPECT_EQ(trail->trace, CBCTrail::ETrace::Single);
    EXPECT_TRUE(trail->fadeOutAtStopping);
    EXPECT_EQ(trail->textureStretchOnU, 1);
}

TEST_F(BCManagerTest, ParameterTextReadsBarAsColon) {
    const CParamBlock& group = Group(
        "<string name=\"BCP_MaterialParamDesc\" "
        "value=\"PARAM(TrailColor|vector4d(1,0.5,0,1))\"/>");
    // CBCParams is driven directly here, with no manager, so that the parsed parameters can be
    // read back afterwards.
    CBCTrail trail(128);
    trail.name = "T";
    CParamGroupSet reader;
    CBCParams params(&group, &reader, scene_.get());
    ASSERT_TRUE(params.Apply(trail));
    EXPECT_EQ(params.pending, 0u);
    const int32_t offset = params.ParsedParams().FindOffset(FixedString128("TrailColor"));
    // The offset must be checked before it is passed on to TypeAt and PayloadAt.
    ASSERT_GE(offset, 0);
    // The type has to be confirmed first, because the payload is then reinterpreted as raw floats.
    ASSERT_EQ(params.ParsedParams().TypeAt(offset), kParamVector4d);
    const auto* values = reinterpret_cast<const float*>(params.ParsedParams().PayloadAt(offset));
    // The second component is the one to test: 0.5 differs from the 1 and 0 around it, so a
    // shifted read would show.
    EXPECT_FLOAT_EQ(values[1], 0.5f);
    ASSERT_FALSE(materials_.texts.empty());
    // From "MTL(BCTrail, bc_trail.bdae)" the factory receives the second argument alone.
    EXPECT_EQ(materials_.texts.back(), "bc_trail.bdae");
}

TEST_F(BCManagerTest, TrailNodeIsNamedAndRegistersFromSixVertices) {
    AddCamera();
    CBCManager manager(scene_.get(), 128);
    EXPECT_EQ(CBCManager::GetInstance(), &manager);
    auto tracer = bctest::MakeTracer();
    tracer->current = vector3df(1, 2, 3);
    CBCTrail* trail = manager.CreateTrail("HeliBullet", tracer.get(),
                                          Group("<float name=\"BCP_Width\" value=\"1\"/>"
                                                "<float name=\"BCP_Length\" value=\"50\"/>"));
    ASSERT_NE(trail, nullptr);
    CBCSceneNode* node = trail->node.get();
    const std::string name = node->getName();
    // The name is "ch_", the trail's name, "_" and five letters or digits: 14 + 5 = 19 characters
    // here. The suffix varies, so it is checked by length and character class.
    ASSERT_EQ(name.size(), std::string("ch_HeliBullet_").size() + 5) << name;
    EXPECT_EQ(name.rfind("ch_HeliBullet_", 0), 0u) << name;
    for (size_t i = name.size() - 5; i < name.size(); ++i) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i]))) << name;
    }
    EXPECT_EQ(node->getParent(), scene_->getRootSceneNode());
    // The layer is a signed number with the top bit set, hence negative; the cast below compares
    // the same bits as 0x80000001.
    EXPECT_LT(node->getRenderingLayer(), 0);
    EXPECT_EQ(static_cast<uint32_t>(node->getRenderingLayer()), 0x80000001u);
    EXPECT_EQ(node->getAutomaticCulling(0), 0u);
    ASSERT_NE(node->Streams(), nullptr);

    // Before any update: nothing written, nothing registered.
    EXPECT_FALSE(node->registerItem(0));
    manager.Update(16.0f);
    ASSERT_EQ(trail->vertexCount, 6);
    EXPECT_TRUE(node->registerItem(0));
    EXPECT_EQ(node->IndexCountToDraw(), 12);
    // The stream reports the 6 vertices in use, not the budget of 128.
    EXPECT_EQ(node->Streams()->getVertexCount(), 6u);
    // The world box is the ribbon's.
    EXPECT_EQ(&node->getWorldBoundingBox(), &trail->box);
    EXPECT_LE(trail->box.minEdge.x, 1.0f);
    EXPECT_GE(trail->box.maxEdge.x, 1.0f);
}

TEST_F(BCManagerTest, StoppedTrailFadesThenGoes) {
    AddCamera();
    CBCManager manager(scene_.get(), 128);
    auto tracer = bctest::MakeTracer();
    CBCTrail* trail =
        manager.CreateTrail("T", tracer.get(), Group("<float name=\"BCP_Width\" value=\"1\"/>"));
    ASSERT_NE(trail, nullptr);
    // This reference keeps the node alive after the manager drops the trail, so its parent can
    // still be checked at the end.
    Ref<CBCSceneNode> node = trail->node;
    manager.Update(16.0f);
    tracer->Stop(100.0f);
    // Of the 100 ms stop time 60 are used up and 40 remain, which scales the alpha. The next 60 ms
    // overshoot the remainder, and alpha ends at 0 instead of going negative.
    manager.Update(60.0f);
    EXPECT_EQ(trail->vertices[1].color[3], 102);  // 255 × 40 / 100
    manager.Update(60.0f);
    // The fade ran out in this update: the trail is still listed, drawn clear.
    EXPECT_FALSE(tracer->active);
    ASSERT_EQ(manager.Trails().size(), 1u);
    EXPECT_EQ(trail->vertices[1].color[3], 0);
    // A trail is dropped at the update after its tracer went inactive, which gives the fully faded
    // ribbon one last frame.
    manager.Update(16.0f);
    EXPECT_TRUE(manager.Trails().empty());
    EXPECT_EQ(node->getParent(), nullptr);
}

TEST_F(BCManagerTest, LaterTrailsMoveUpWhenOneGoes) {
    AddCamera();
    CBCManager manager(scene_.get(), 128);
    auto gone = bctest::MakeTracer();
    auto kept = bctest::MakeTracer();
    const CParamBlock& group = Group("<float name=\"BCP_Width\" value=\"1\"/>");
    manager.CreateTrail("A", gone.get(), group);
    manager.CreateTrail("B", kept.get(), group);
    manager.CreateTrail("C", kept.get(), group);
    // Clearing the flag directly skips the fade, so the very next update removes the trail.
    gone->active = false;
    manager.Update(16.0f);
    ASSERT_EQ(manager.Trails().size(), 2u);
    // The order of the remaining trails is kept: B and C each move up one place, and the last is
    // not swapped into the gap.
    EXPECT_EQ(manager.Trails()[0]->name, "B");
    EXPECT_EQ(manager.Trails()[1]->name, "C");
    // The walk went on at the same place: both kept trails were updated.
    EXPECT_EQ(manager.Trails()[0]->vertexCount, 6);
    EXPECT_EQ(manager.Trails()[1]->vertexCount, 6);
}

TEST_F(BCManagerTest, DemoTableMakesItsThreeTrails) {
    std::ifstream in(KQ_BC_TABLE);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    LoadTable(text.str());
    CBCManager manager(scene_.get(), 128);
    auto tracer = bctest::MakeTracer();
    // The first argument names the trail and the group is looked up apart from it, so the two may
    // differ, as with "HeliBullet" and "BulletTrailLine" below.
    CBCTrail* scratch =
        manager.CreateTrail("DefaultScratch", tracer.get(), *table_.FindGroup("DefaultScratch"));
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->onScreen, 1);
    EXPECT_EQ(scratch->renderLayerMask, 128u);
    EXPECT_EQ(scratch->interpolated, 1);
    CBCTrail* line =
        manager.CreateTrail("HeliBullet", tracer.get(), *table_.FindGroup("BulletTrailLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->trace, CBCTrail::ETrace::Multi);
    EXPECT_EQ(line->renderLayerMask, 64u);
    CBCTrail* streak =
        manager.CreateTrail("HeliBullet02", tracer.get(), *table_.FindGroup("BulletTrail02"));
    ASSERT_NE(streak, nullptr);
    // This count is below the cap of 128 / 3 = 42, so it is taken unchanged.
    EXPECT_EQ(streak->pointCapacity, 16);
}

// An object that exists until it is taken away.
class CObjectPositions : public IObjectPositionSource {
public:
    // The node name is recorded before the lookup can fail, and out is left untouched on failure.
    bool GetObjectPosition(int32_t id, const std::string& node, vector3df& out) override {
        lastNode = node;
        if (!present || id != 42) {
            return false;
        }
        out = vector3df(1, 2, 3);
        return true;
    }
    bool present = true;
    std::string lastNode;
};

TEST(BCTracers, AnswerTheirKeysAndNothingElse) {
    vector3df v(9, 9, 9);
    // Odd starting values for v and n make it visible if an unanswered query writes to its output.
    int32_t n = -7;
    Ref<CTracer> base(new CTracer());
    EXPECT_FALSE(base->GetVector(TracerKeyPos(), v));
    EXPECT_FALSE(base->GetInt(TracerKeyNumSubTracers(), n));
    EXPECT_EQ(v, vector3df(9, 9, 9));
    EXPECT_EQ(n, -7);

    Ref<CScreenPointTracer> screen(new CScreenPointTracer());
    screen->SetPoint(4, 5);
    EXPECT_TRUE(screen->GetVector(TracerKeyPos(), v));
    EXPECT_EQ(v, vector3df(4, 5, 0));
    EXPECT_FALSE(screen->GetVector(TracerKeyMinDistanceWithDir(), v));

    Ref<CTwoPointTracer> two(new CTwoPointTracer());
    two->points[0] = vector3df(1, 0, 0);
    two->points[1] = vector3df(0, 1, 0);
    EXPECT_TRUE(two->GetInt(TracerKeyNumSubTracers(), n));
    EXPECT_EQ(n, 2);
    // The tracer is asked for one point at a time: the caller sets the index, then queries the
    // position key, and index 1 yields points[1].
    two->subTracerIndex = 1;
    EXPECT_TRUE(two->GetVector(TracerKeyPos(), v));
    EXPECT_EQ(v, vector3df(0, 1, 0));

    CObjectPositions objects;
    // The tracer is given a plain pointer to objects, which is declared first and so outlives it.
    Ref<CObjectTracer> follower(new CObjectTracer(&objects, 42, "dummy_muzzlew"));
    EXPECT_TRUE(follower->GetVector(TracerKeyPos(), v));
    EXPECT_EQ(v, vector3df(1, 2, 3));
    EXPECT_EQ(objects.lastNode, "dummy_muzzlew");
    // The object goes: inactive at once, so its trail goes on the next
    // update.
    objects.present = false;
    follower->Update(16.0f);
    EXPECT_FALSE(follower->active);
    EXPECT_FALSE(follower->stopping);
    // With no stop time left and stopping unset, there is no fade: the ribbon of a vanished object
    // does not linger.
    EXPECT_EQ(follower->remainingStopTimeMs, 0.0f);
}

TEST_F(BCManagerTest, TrailOnAnObjectGoesWithTheObject) {
    AddCamera();
    CBCManager manager(scene_.get(), 128);
    CObjectPositions objects;
    Ref<CObjectTracer> follower(new CObjectTracer(&objects, 42, ""));
    ASSERT_NE(manager.CreateTrail("HeliBullet02", follower.get(),
                                  Group("<float name=\"BCP_Width\" value=\"1\"/>")),
              nullptr);
    manager.Update(16.0f);
    EXPECT_EQ(manager.Trails()[0]->vertexCount, 6);
    objects.present = false;
    // Two updates are needed: in the first the tracer finds its object gone and turns inactive, in
    // the second the manager removes the trail.
    manager.Update(16.0f);
    manager.Update(16.0f);
    EXPECT_TRUE(manager.Trails().empty());
}

}  // namespace
