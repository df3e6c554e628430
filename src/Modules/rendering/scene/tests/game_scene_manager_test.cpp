// The game scene manager on the null driver: which layers and lists a
// registration lands in, the order and window of a layer's draw, the layer
// file (targets, clears, links), and the frame's view-projection parameters
// and shadow-caster bounds.
#include "game_scene_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "material_updater.h"
#include "parameter_renderer.h"
#include "scene_test_nodes.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/null_driver.h"

namespace {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::vector3df;
namespace scene = vertix::scene;
namespace video = vertix::video;

// A null driver with room for four dynamic lights.
class CFourLightDriver : public video::CNullDriver {
public:
    // The limits are the base driver's, so they are changed in the body once it is built. The
    // light test rests on this number: it registers seven lights and expects four to be drawn.
    CFourLightDriver() : video::CNullDriver(nullptr, 64, 64) { limits.dynamicLightCount = 4; }
};

// What a draw saw: who, with which data, the pass, the entry the window
// showed next, and the skinned-geometry option.
struct SSeen {
    // The name is copied, so an entry can still be compared after its node has been removed.
    std::string name;
    uint64_t data;
    int32_t pass;
    std::string next;
    bool option;
};

// A probe that logs the manager's state from inside its own draw. The current pass and the next
// entry hold only while a list is being drawn, so a test could not read them once the draw call
// has returned.
class CWindowProbe : public scene::test::CProbeNode {
public:
    // The log is borrowed: the probes of a fixture append to the same vector, so its order is the
    // draw order, and it must outlive them.
    CWindowProbe(const char* name, std::vector<SSeen>* seen, int32_t pass = scene::ESNRP_SOLID)
        : CProbeNode(name, nullptr, pass), seen_(seen) {}
    void render(uint64_t data) override {
        scene::CSceneManager* manager = getSceneManager();
        // Null after the last entry of a list; it is logged as an empty name, so a probe that may
        // come next in a window needs a name of its own.
        scene::ISceneNode* next = manager->getNextRenderEntry();
        seen_->push_back({getName(), data, manager->getCurrentPass(),
                          next != nullptr ? next->getName() : "",
                          manager->getVideoDriver()->hasOption(kSkinnedDriverOption)});
    }

private:
    std::vector<SSeen>* seen_;
};

// Both an engine render target pass and a receiver of the caster boxes, so one object shows that
// the manager hands the boxes to a pass added through addRenderTargetPass.
class CRecordingShadowPass : public scene::IRenderTargetPass, public IShadowCasterBoundsReceiver {
public:
    int32_t getMode() const override { return 3; }
    void begin(video::IVideoDriver*) override {}
    // With a single view the pass draws a caster once a frame; the shadow test's count of two
    // draws per caster, one here and one by the technique, depends on it.
    int32_t getViewCount() const override { return 1; }
    void setView(int32_t) override {}
    void beginView(video::IVideoDriver*) override {}
    void endView(video::IVideoDriver*) override {}
    int32_t getShadowTechniqueKind() const override { return 3; }
    // Keeps the last boxes and counts the calls, so a test can tell boxes of this frame from ones
    // left by the frame before.
    void setCasterBoxes(const aabbox3df& f, const aabbox3df& s) override {
        focus = f;
        sceneBox = s;
        ++calls;
    }
    aabbox3df focus;
    aabbox3df sceneBox;
    int calls = 0;
};

// A game shadow technique: takes the boxes and draws the casters.
class CRecordingTechnique : public IGameShadowTechnique {
public:
    int32_t getShadowTechniqueKind() const override { return 3; }
    // The scene box is dropped: the test compares just the focus with the one the engine's pass
    // received.
    void setCasterBoxes(const aabbox3df& f, const aabbox3df&) override { focus = f; }
    // Reads the skinned option before drawing, while the manager's setting for the pass is in
    // force. The casters reach the log through drawShadowCasters, which renders the list the
    // manager has gathered.
    void renderCasters(CLayeredSceneManager& manager, video::IVideoDriver* driver) override {
        ++passes;
        optionDuringPass = driver->hasOption(kSkinnedDriverOption);
        manager.drawShadowCasters();
    }
    aabbox3df focus;
    int passes = 0;
    // Starts as true, so the test's check for false cannot pass unless renderCasters really ran
    // with the option off.
    bool optionDuringPass = true;
};

// Callers pass a character array, so the string is a temporary that lives to the end of the full
// expression. Loading within that same expression works whether or not the file copies the bytes;
// keeping the file longer would rest on a copy.
Ref<vertix::io::IReadFile> TextFile(const std::string& text) {
    return vertix::io::createMemoryReadFile(text.data(), static_cast<int64_t>(text.size()),
                                            "SceneManager.xml", false);
}

class GameSceneManagerTest : public ::testing::Test {
protected:
    // Every test starts with a new driver and manager, so options, clear colours, counters and
    // lists never carry over from another test.
    void SetUp() override {
        driver_ = Ref<CFourLightDriver>(new CFourLightDriver());
        manager_ = Ref<CGameSceneManager>(new CGameSceneManager(
            driver_.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller()));
    }
    // The order matters: the nodes leave the scene graph while the manager still exists, and the
    // manager is let go before the driver it was built on.
    void TearDown() override {
        for (const Ref<CWindowProbe>& node : nodes_) {
            node->remove();
        }
        nodes_.clear();
        manager_ = nullptr;
        driver_ = nullptr;
    }
    // Makes a probe under the root node and returns a plain pointer, which stays valid until
    // TearDown because nodes_ holds a reference. The pass is the one the probe registers for when
    // drawAll walks the scene; tests that draw a list directly call reg themselves.
    CWindowProbe* probe(const char* name, int32_t pass = scene::ESNRP_SOLID,
                        vector3df at = vector3df(0.0f, 0.0f, 0.0f)) {
        Ref<CWindowProbe> node(new CWindowProbe(name, &seen_, pass));
        manager_->getRootSceneNode()->addChild(node.get());
        node->setPosition(at);
        // Brings the absolute transform up to date at once. Tests that register by hand never run
        // drawAll, yet their lights and transparent entries are sorted by where the nodes stand.
        node->recomputeAbsoluteTransform(false, true);
        nodes_.push_back(node);
        return node.get();
    }
    // A registration needs a bit common to viewBits and viewMask: view bits 1 with mask 2 are
    // refused. The default mask has every bit set, so it refuses no view bits but zero.
    static Ref<SRenderLayerInfo> record(uint32_t layerBits, uint32_t viewBits,
                                        uint32_t viewMask = 0xFFFFFFFFu) {
        Ref<SRenderLayerInfo> info(new SRenderLayerInfo());
        info->layerBits = layerBits;
        info->viewBits = viewBits;
        info->viewMask = viewMask;
        return info;
    }
    // Registers directly, past the scene walk and its culling, with no material. A null position
    // leaves the place to the node, and kNodeRenderingLayer stands for the node's own rendering
    // layer. Returns whether the manager accepted the node.
    bool reg(scene::ISceneNode* node, int32_t pass, uint64_t data = 0,
             const vector3df* at = nullptr, int32_t layer = scene::kNodeRenderingLayer) {
        return manager_->registerNodeForRendering(node, nullptr, nullptr, data, pass, at, layer);
    }
    // The number of entries of every list of every layer.
    size_t entriesIn(uint32_t layer) {
        // Sums the seven lists, so it tells that an entry landed in the layer but not in which
        // list; tests that care about the list look at it themselves.
        SLayerRenderLists& l = manager_->getLayerLists(layer);
        return l.solidStatic.size() + l.solidSkinned.size() + l.pass5Static.size() +
               l.pass5Skinned.size() + l.transparentStatic.size() + l.transparentSkinned.size() +
               l.lights.size();
    }
    std::vector<std::string> drawnNames() const {
        std::vector<std::string> names;
        for (const SSeen& s : seen_) {
            names.push_back(s.name);
        }
        return names;
    }
    // Also makes the camera the current one, without which drawAll returns having done nothing.
    Ref<scene::CCameraSceneNode> camera(vector3df at, vector3df target) {
        Ref<scene::CCameraSceneNode> cam(new scene::CCameraSceneNode(-1, at, target));
        manager_->getRootSceneNode()->addChild(cam.get());
        manager_->setCurrentCamera(cam.get());
        cameras_.push_back(cam);
        return cam;
    }

    Ref<CFourLightDriver> driver_;
    Ref<CGameSceneManager> manager_;
    // Holds the references behind the plain pointers that probe returns; index 0 is the first
    // probe a test made.
    std::vector<Ref<CWindowProbe>> nodes_;
    std::vector<Ref<scene::CCameraSceneNode>> cameras_;
    // Shared by the probes through a pointer. Tests that draw more than once clear it in between,
    // or filter it by pass.
    std::vector<SSeen> seen_;
};

// Each case registers one new probe once, so a layer must hold exactly one entry or none
// afterwards.
TEST_F(GameSceneManagerTest, RecordsChooseTheLayersAndViewsARegistrationLandsIn) {
    struct SCase {
        const char* what;
        bool hasRecord;
        uint32_t layerBits, viewBits, viewMask;
        int32_t pass;
        bool accepted;
        std::vector<uint32_t> layers;  // layers that hold one entry afterwards
    };
    // Layer bits are a mask of layer indices: 0b101 gives layers 0 and 2, and 0x180 sets bits 7
    // and 8, of which just 7 is a layer. A record without layer bits falls back to the generic
    // layer, but its view bits are still tested.
    const SCase cases[] = {
        {"no record", false, 0, 0, 0, scene::ESNRP_SOLID, true, {ESNL_GENERIC}},
        {"no layer bits", true, 0, 1, 0xFFFFFFFFu, scene::ESNRP_SOLID, true, {ESNL_GENERIC}},
        {"layers 0 and 2", true, 0b101, 1, 0xFFFFFFFFu, scene::ESNRP_SOLID, true, {0, 2}},
        {"only bits 0 to 7 count", true, 0x180, 1, 0xFFFFFFFFu, scene::ESNRP_SOLID, true, {7}},
        {"views and mask share no bit", true, 0b100, 1, 2, scene::ESNRP_SOLID, false, {}},
        {"no layer, no shared bit", true, 0, 1, 2, scene::ESNRP_SOLID, false, {}},
        // The second view is accepted and never drawn.
        {"second view only", true, 0b100, 2, 0xFFFFFFFFu, scene::ESNRP_SOLID, true, {}},
        {"sky box refused", false, 0, 0, 0, scene::ESNRP_SKY_BOX, false, {}},
        {"shadow volume refused", false, 0, 0, 0, scene::ESNRP_SHADOW_VOLUME, false, {}},
        {"first refused", false, 0, 0, 0, scene::ESNRP_FIRST, false, {}},
        {"automatic without material is solid",
         false,
         0,
         0,
         0,
         scene::ESNRP_AUTOMATIC,
         true,
         {ESNL_GENERIC}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWindowProbe* node = probe(c.what);
        if (c.hasRecord) {
            node->setRenderLayerInfo(record(c.layerBits, c.viewBits, c.viewMask).get());
        }
        EXPECT_EQ(reg(node, c.pass), c.accepted);
        // Goes through every layer, not just the expected ones, so an entry that strays into a
        // further layer is caught too.
        for (uint32_t layer = 0; layer < ESNL_COUNT; ++layer) {
            const bool expected =
                std::find(c.layers.begin(), c.layers.end(), layer) != c.layers.end();
            EXPECT_EQ(entriesIn(layer), expected ? 1u : 0u) << "layer " << layer;
        }
        // The count above cannot tell a solid entry from a transparent one, so the automatic pass
        // is checked against the solid list itself.
        if (c.pass == scene::ESNRP_AUTOMATIC) {
            EXPECT_EQ(manager_->getLayerLists(ESNL_GENERIC).solidStatic.size(), 1u);
        }
        // Nothing is drawn in this test, so the lists are emptied by hand; otherwise the next case
        // would find this one's entry as well. The pointer walk needs the layers' lists to lie in
        // one array, in index order.
        for (SLayerRenderLists* l = &manager_->getLayerLists(0);
             l <= &manager_->getLayerLists(ESNL_COUNT - 1); ++l) {
            l->Clear();
        }
    }
}

TEST_F(GameSceneManagerTest, PassKindsFillTheirListsAndSkinnedNodesTheSkinnedOnes) {
    CWindowProbe* skinned = probe("skinned");
    // The node's type is what sends it to the skinned lists. Both probes are registered with the
    // same passes, so the type alone makes the difference.
    skinned->type = kSkinnedMeshNodeType;
    CWindowProbe* plain = probe("plain");
    for (int32_t pass : {scene::ESNRP_SOLID, scene::ESNRP_LATE_SOLID, scene::ESNRP_TRANSPARENT}) {
        EXPECT_TRUE(reg(skinned, pass));
        EXPECT_TRUE(reg(plain, pass));
    }
    EXPECT_TRUE(reg(plain, scene::ESNRP_LIGHT));
    const SLayerRenderLists& l = manager_->getLayerLists(ESNL_GENERIC);
    for (const auto* list : {&l.solidSkinned, &l.pass5Skinned, &l.transparentSkinned}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0].node, skinned);
    }
    for (const auto* list : {&l.solidStatic, &l.pass5Static, &l.transparentStatic}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0].node, plain);
    }
    ASSERT_EQ(l.lights.size(), 1u);

    // A rendering layer of its own or the node's.
    plain->setRenderingLayer(3, false);
    // Empties the lists in place, so the reference l still shows them. It also drops the skinned
    // entry from above, which is why the draw below counts no skinned node.
    manager_->getLayerLists(ESNL_GENERIC).Clear();
    // The layer given with the call wins over the node's own 3; the next call gives none and falls
    // back to it.
    reg(plain, scene::ESNRP_SOLID, 0, nullptr, 9);
    reg(plain, scene::ESNRP_SOLID);
    EXPECT_EQ(l.solidStatic[0].renderingLayer, 9);
    EXPECT_EQ(l.solidStatic[1].renderingLayer, 3);

    manager_->renderLayerLists(manager_->getLayerLists(ESNL_GENERIC), driver_.get(), true);
    // Counted by the draw and not by registration: four solid registrations went before, two were
    // cleared, and two are drawn.
    EXPECT_EQ(manager_->solidCount, 2);
    EXPECT_EQ(manager_->skinnedCount, 0);
}

// Static solid entries come first, then skinned solid, then transparent ones. Registration runs
// against the expected order within the solid and the transparent list, so a draw without sorting
// would fail.
TEST_F(GameSceneManagerTest, ALayerDrawsInOrderWithTheNextEntryInTheWindow) {
    // Solid: rendering layer 5 before 2; transparent: the far one first.
    CWindowProbe* low = probe("low");
    CWindowProbe* high = probe("high");
    CWindowProbe* near = probe("near", scene::ESNRP_TRANSPARENT, vector3df(10.0f, 0.0f, 0.0f));
    CWindowProbe* far = probe("far", scene::ESNRP_TRANSPARENT, vector3df(0.0f, 20.0f, 0.0f));
    CWindowProbe* bone = probe("bone");
    bone->type = kSkinnedMeshNodeType;
    // The data values 1 to 5 number the registrations, so the log shows that an entry keeps its
    // own data through the sort: high, registered second, is drawn first with 2.
    reg(low, scene::ESNRP_SOLID, 1, nullptr, 2);
    reg(high, scene::ESNRP_SOLID, 2, nullptr, 5);
    reg(bone, scene::ESNRP_SOLID, 3);
    reg(near, scene::ESNRP_TRANSPARENT, 4);
    reg(far, scene::ESNRP_TRANSPARENT, 5);
    SLayerRenderLists& lists = manager_->getLayerLists(ESNL_GENERIC);
    // Switched on beforehand, so the test can see the draw turn it off for skinned geometry and
    // put it back afterwards.
    driver_->setOption(kSkinnedDriverOption, true);

    manager_->renderLayerLists(lists, driver_.get(), true);
    // Must stop the test on failure, since the checks below index the log up to 4.
    ASSERT_EQ(seen_.size(), 5u);
    const std::vector<std::string> order = {"high", "low", "bone", "far", "near"};
    EXPECT_EQ(drawnNames(), order);
    // The window's next entry, null after the last entry of each list.
    EXPECT_EQ(seen_[0].next, "low");
    // Empty although bone is drawn next: the window ends with its own list and does not look from
    // the static list into the skinned one.
    EXPECT_EQ(seen_[1].next, "");
    EXPECT_EQ(seen_[2].next, "");
    EXPECT_EQ(seen_[3].next, "near");
    EXPECT_EQ(seen_[4].next, "");
    EXPECT_EQ(seen_[0].pass, scene::ESNRP_SOLID);
    EXPECT_EQ(seen_[3].pass, scene::ESNRP_TRANSPARENT);
    EXPECT_EQ(seen_[0].data, 2u);
    // Skinned geometry draws with the option off, static transparent with it on.
    EXPECT_TRUE(seen_[0].option);
    EXPECT_FALSE(seen_[2].option);
    EXPECT_TRUE(seen_[3].option);
    EXPECT_TRUE(driver_->hasOption(kSkinnedDriverOption));
    // After the draw the window is closed again, so a query from outside a draw gets no pass and
    // no entry.
    EXPECT_EQ(manager_->getCurrentPass(), scene::ESNRP_NONE);
    EXPECT_EQ(manager_->getNextRenderEntry(), nullptr);

    // Bone is counted twice, as a solid entry and as a skinned one: high, low and bone make 3
    // solid, far and near make 2 transparent.
    EXPECT_EQ(manager_->solidCount, 3);
    EXPECT_EQ(manager_->transparentCount, 2);
    EXPECT_EQ(manager_->skinnedCount, 1);
    EXPECT_TRUE(lists.IsEmpty());
    // A steady frame reuses the lists' storage.
    const SRenderEntry* storage = lists.solidStatic.data();
    reg(low, scene::ESNRP_SOLID, 1, nullptr, 2);
    reg(high, scene::ESNRP_SOLID, 2, nullptr, 5);
    manager_->renderLayerLists(lists, driver_.get(), true);
    // Same address, so clearing kept the allocation and the two new entries fit into it. The
    // comparison needs the same number of entries as before.
    EXPECT_EQ(lists.solidStatic.data(), storage);
    seen_.clear();

    // Without clear-after the lists stay, without the zero entry.
    reg(low, scene::ESNRP_SOLID, 1);
    manager_->renderLayerLists(lists, driver_.get(), false);
    // The size is checked before the node because an end entry left behind would make it 2 and
    // would be drawn as a node in the next frame.
    ASSERT_EQ(lists.solidStatic.size(), 1u);
    EXPECT_EQ(lists.solidStatic[0].node, low);
}

TEST_F(GameSceneManagerTest, SolidEntriesOfBatchableMaterialsFollowTheNodesBatchKeys) {
    // Pass-less renderers (the material system's cheapest) with one value.
    Ref<video::CMaterialRenderer> renderer =
        pipeline_test::ParameterRenderer({{"Tint", video::ESPVT_FLOAT}}, {"main"});
    // Two material objects over one renderer, with no value set in either, so they differ in
    // address but not in content. That lets the sort treat them as one batch and leaves the order
    // to the nodes' keys.
    Ref<video::CMaterial> a(new video::CMaterial(renderer, 0));
    Ref<video::CMaterial> b(new video::CMaterial(renderer, 0));
    CWindowProbe* first = probe("key1");
    first->sortKey = 1;
    CWindowProbe* second = probe("key7");
    second->sortKey = 7;
    // Equal values: one batch, ordered by the nodes' keys.
    std::vector<SRenderEntry> list = {{second, 0, a.get(), 0, 0.0f}, {first, 0, b.get(), 0, 0.0f}};
    // The list starts with key 7 before key 1, so the sort has to swap them for the check to hold.
    SortSolidEntries(list, -1);
    EXPECT_EQ(list[0].node, first);
    // A null material sorts by address against the other.
    list = {{second, 0, a.get(), 0, 0.0f}, {first, 0, nullptr, 0, 0.0f}};
    SortSolidEntries(list, -1);
    // std::less orders unrelated pointers consistently, which a plain comparison does not promise.
    // The expected order is worked out the same way rather than assuming that null comes first.
    const bool nullFirst = std::less<const void*>()(nullptr, a.get());
    EXPECT_EQ(list[0].material == nullptr, nullFirst);
    // Each order is a strict weak one: never both ways.
    EXPECT_FALSE(SolidEntryBefore(list[0], list[1], -1) && SolidEntryBefore(list[1], list[0], -1));
}

// Seven lights compete for the driver's four slots; the smallest keys win and are drawn in rising
// order.
TEST_F(GameSceneManagerTest, TheNearestAndLargestLightsFillTheDriversSlots) {
    // Equal rendering layers; keys |p - c|^2 - 0.5 |extent|^2.
    const float distances[6] = {60.0f, 10.0f, 50.0f, 20.0f, 40.0f, 30.0f};
    const char* names[6] = {"l60", "l10", "l50", "l20", "l40", "l30"};
    for (int i = 0; i < 6; ++i) {
        // The distances are out of order on purpose, so neither the first four registered nor the
        // last four give the expected result.
        CWindowProbe* light = probe(names[i], scene::ESNRP_LIGHT, vector3df(distances[i], 0, 0));
        reg(light, scene::ESNRP_LIGHT);
    }
    // A large light at 45 has a smaller key (45^2 - 0.5 * 3 * 40^2 < 0) than
    // every small one.
    CWindowProbe* big = probe("big", scene::ESNRP_LIGHT, vector3df(45.0f, 0, 0));
    // Edge length 40 on each axis: the key is 2025 - 0.5 * 4800 = -375. A small light has a box of
    // edge 2, so the one at 10 gets 100 - 0.5 * 12 = 94.
    big->box = aabbox3df(-20, -20, -20, 20, 20, 20);
    reg(big, scene::ESNRP_LIGHT);
    manager_->renderLayerLists(manager_->getLayerLists(ESNL_GENERIC), driver_.get(), true);
    // The keys are -375, 94, 394 and 894; the light at 40 with 1594 is the first left out. Big
    // leads although it was registered last.
    const std::vector<std::string> order = {"big", "l10", "l20", "l30"};
    EXPECT_EQ(drawnNames(), order);
}

TEST_F(GameSceneManagerTest, LayerFileLinksTargetsAndClears) {
    const char* xml = R"xml(<attributes>
  <group name="ESNL_GENERIC">
    <vector4d name="ClearColor" value="1,0.5,0,1"/>
    <float name="ClearDepth" value="0.5"/>
    <string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_1, NOT_A_LAYER)"/>
  </group>
  <group name="ESNL_MASK_0">
    <string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_1, ESNL_MASK_2)"/>
    <color name="ClearColor" value="0x80FF4000"/>
  </group>
  <group name="ESNL_REFLECTION">
    <string name="LinkLayer" value="STR_TOKENS(ESNL_REFLECTION)"/>
    <string name="RT" value="RTO(Nowhere)"/>
    <string name="TechMap" value="NoSuchMap"/>
  </group>
  <group name="ESNL_UI">
    <bool name="ForceClear" value="true"/>
    <vector4d name="ClearColor" value="0,0,1,1"/>
  </group>
</attributes>)xml";
    manager_->loadLayerSettings(nullptr, TextFile(xml).get());
    // The later group in layer order (ESNL_GENERIC, 6, after ESNL_MASK_0,
    // 2) takes ESNL_MASK_1; unknown tokens change nothing.
    EXPECT_EQ(manager_->getLayerLists(ESNL_MASK_1).parent, static_cast<int32_t>(ESNL_GENERIC));
    // Just the one known layer is left: NOT_A_LAYER adds no link and does not spoil the rest of
    // the list.
    EXPECT_EQ(manager_->getLayerLists(ESNL_GENERIC).linked, std::vector<uint32_t>{ESNL_MASK_1});
    // MASK_0 named MASK_1 as well, but lost it when the generic layer claimed it, so a layer never
    // has two parents.
    EXPECT_EQ(manager_->getLayerLists(ESNL_MASK_0).linked, std::vector<uint32_t>{ESNL_MASK_2});
    // A layer that links itself becomes its own parent, the shortest form of a cycle.
    EXPECT_EQ(manager_->getLayerLists(ESNL_REFLECTION).parent,
              static_cast<int32_t>(ESNL_REFLECTION));
    // No provider, no map of that name: the current target, no switch.
    EXPECT_FALSE(manager_->getLayerRenderTarget(ESNL_REFLECTION));
    EXPECT_EQ(manager_->getLayerTechniqueMap(ESNL_REFLECTION), -1);
    EXPECT_EQ(manager_->getLayerTechniqueMap(ESNL_GENERIC), -1);

    // Clear colours: defaults, four floats, and a packed colour read as the
    // bytes it holds.
    EXPECT_EQ(manager_->getLayerClearColor(ESNL_MASK_3), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(manager_->getLayerClearColor(ESNL_GENERIC), (std::array<float, 4>{1, 0.5f, 0, 1}));
    // 0x80FF4000 holds alpha 0x80, red 0xFF, green 0x40 and blue 0x00; the result is in the order
    // red, green, blue, alpha, each byte divided by 255.
    const std::array<float, 4> packed = manager_->getLayerClearColor(ESNL_MASK_0);
    EXPECT_FLOAT_EQ(packed[0], 1.0f);
    EXPECT_FLOAT_EQ(packed[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(packed[2], 0.0f);
    EXPECT_FLOAT_EQ(packed[3], 128.0f / 255.0f);
    // Written back through its own type: the colour stays a colour and the
    // group's next value is untouched.
    const CParamBlock* mask0 = manager_->getLayerSettings(ESNL_MASK_0);
    manager_->setLayerClearColor(ESNL_MASK_0, {0.5f, 0.5f, 0.0f, 1.0f});
    const int32_t at = mask0->FindOffset(FixedString128("ClearColor"));
    EXPECT_EQ(mask0->TypeAt(at), static_cast<uint32_t>(kParamColor));
    // Writing to a packed colour loses precision: 0.5 * 255 = 127.5 is cut to 127, so reading back
    // gives 127/255 and not 0.5.
    EXPECT_EQ(manager_->getLayerClearColor(ESNL_MASK_0),
              (std::array<float, 4>{127.0f / 255.0f, 127.0f / 255.0f, 0, 1}));
    EXPECT_EQ(manager_->getLayerLists(ESNL_MASK_0).linked.size(), 1u);
    // Four floats in place, the change counter raised.
    const CParamBlock* generic = manager_->getLayerSettings(ESNL_GENERIC);
    const int32_t floats = generic->FindOffset(FixedString128("ClearColor"));
    // Read before the write, as the block is changed in place and the pointer would show just the
    // new count.
    const uint32_t counter = generic->SetCounterAt(floats);
    manager_->setLayerClearColor(ESNL_GENERIC, {0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(generic->FindOffset(FixedString128("ClearColor")), floats);
    EXPECT_EQ(generic->SetCounterAt(floats), counter + 1);
    // Puts the file's colour back, because the draw further down expects to clear with it.
    manager_->setLayerClearColor(ESNL_GENERIC, {1, 0.5f, 0, 1});
    // No group: nothing happens.
    manager_->setLayerClearColor(ESNL_MASK_3, {1, 1, 1, 1});
    // The setter changes a group that exists and does not create one.
    EXPECT_EQ(manager_->getLayerSettings(ESNL_MASK_3), nullptr);

    // A drawn top layer clears with its colour ×255 truncated and its depth.
    CWindowProbe* node = probe("generic");
    reg(node, scene::ESNRP_SOLID);
    // A value that differs from the layer's -1, so it shows whether a draw sets the technique map:
    // the drawn layer does, the empty ones below leave 5 in place.
    driver_->setCurrentTechniqueMap(5);
    manager_->renderLayer(ESNL_GENERIC, false);
    // Half of 255 is 127.5 and is cut to 127, not rounded to 128.
    EXPECT_EQ(video::SColor(driver_->getFramebufferState().clearColor),
              video::SColor(255, 127, 0, 255));
    EXPECT_EQ(driver_->getFramebufferState().clearDepth, 0.5f);
    EXPECT_EQ(driver_->getCurrentTechniqueMap(), -1);
    EXPECT_EQ(seen_.size(), 1u);

    // Empty without ForceClear: the target, its clear and the technique map
    // are left alone.
    driver_->setClearColor(video::SColor(1, 2, 3, 255));
    driver_->setCurrentTechniqueMap(5);
    manager_->renderLayer(ESNL_MASK_3, false);
    EXPECT_EQ(video::SColor(driver_->getFramebufferState().clearColor),
              video::SColor(1, 2, 3, 255));
    EXPECT_EQ(driver_->getCurrentTechniqueMap(), 5);
    // Empty with ForceClear: cleared all the same.
    manager_->renderLayer(ESNL_UI, false);
    EXPECT_EQ(video::SColor(driver_->getFramebufferState().clearColor),
              video::SColor(0, 0, 255, 255));
    // ForceClear brings the clear alone; the technique map is not touched for a layer without
    // entries.
    EXPECT_EQ(driver_->getCurrentTechniqueMap(), 5);
}

TEST_F(GameSceneManagerTest, LinkedLayersDrawOnlyThroughTheirParentAndCyclesNever) {
    const char* xml = R"xml(<attributes>
  <group name="ESNL_MASK_0"><string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_1)"/></group>
  <group name="ESNL_MASK_2"><string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_3)"/></group>
  <group name="ESNL_MASK_3"><string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_2)"/></group>
</attributes>)xml";
    manager_->loadLayerSettings(nullptr, TextFile(xml).get());
    // Puts a new probe in a single layer, with view bit 1, the first view. The probe then
    // registers itself in each drawAll.
    auto inLayer = [&](const char* name, uint32_t layer) {
        CWindowProbe* node = probe(name);
        node->setRenderLayerInfo(record(1u << layer, 1).get());
        return node;
    };
    inLayer("linked", ESNL_MASK_1);
    inLayer("cycle", ESNL_MASK_2);
    Ref<scene::CCameraSceneNode> cam =
        camera(vector3df(0.0f, -10.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f));
    // Twice: a cycle's lists must not grow from frame to frame.
    for (int frame = 0; frame < 2; ++frame) {
        seen_.clear();
        manager_->drawAll(nullptr, 0);
        // The parent's lists are empty, its linked layer is not: it draws.
        EXPECT_EQ(drawnNames(), std::vector<std::string>{"linked"});
        // The probe in the cycle registers anew every frame but is never drawn, so the frame must
        // empty these lists itself or they would grow by one each time.
        EXPECT_EQ(entriesIn(ESNL_MASK_2), 0u);
        EXPECT_EQ(entriesIn(ESNL_MASK_3), 0u);
    }
    // Forced, a linked layer draws by itself.
    seen_.clear();
    // Index 0 is the probe named linked. Its entry stays in the list when the unforced call
    // declines to draw, which is why the forced call needs no second registration.
    reg(nodes_[0].get(), scene::ESNRP_SOLID);
    manager_->renderLayer(ESNL_MASK_1, false);
    EXPECT_TRUE(seen_.empty());
    manager_->renderLayer(ESNL_MASK_1, true);
    EXPECT_EQ(seen_.size(), 1u);
}

// Two levels of links: MASK_0 draws MASK_1 (which draws MASK_2) and then
// MASK_3. Only the top layer clears; every linked layer, the one after a
// layer with links of its own too, draws over it into its target.
TEST_F(GameSceneManagerTest, NestedLinkedLayersClearOnlyTheTopLayer) {
    const char* xml = R"xml(<attributes>
  <group name="ESNL_MASK_0"><string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_1, ESNL_MASK_3)"/>
    <vector4d name="ClearColor" value="1,0,0,1"/></group>
  <group name="ESNL_MASK_1"><string name="LinkLayer" value="STR_TOKENS(ESNL_MASK_2)"/>
    <vector4d name="ClearColor" value="0,1,0,1"/></group>
  <group name="ESNL_MASK_2"><vector4d name="ClearColor" value="0,0,1,1"/></group>
  <group name="ESNL_MASK_3"><vector4d name="ClearColor" value="1,1,1,1"/></group>
</attributes>)xml";
    manager_->loadLayerSettings(nullptr, TextFile(xml).get());
    // Links keep the order of the tokens in the file, and the draw order below follows from it.
    ASSERT_EQ(manager_->getLayerLists(ESNL_MASK_0).linked,
              (std::vector<uint32_t>{ESNL_MASK_1, ESNL_MASK_3}));
    ASSERT_EQ(manager_->getLayerLists(ESNL_MASK_1).linked, std::vector<uint32_t>{ESNL_MASK_2});
    const char* names[] = {"top", "first", "nested", "second"};
    const uint32_t layers[] = {ESNL_MASK_0, ESNL_MASK_1, ESNL_MASK_2, ESNL_MASK_3};
    for (int i = 0; i < 4; ++i) {
        probe(names[i])->setRenderLayerInfo(record(1u << layers[i], 1).get());
    }
    Ref<scene::CCameraSceneNode> cam =
        camera(vector3df(0.0f, -10.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f));
    // A colour that no layer uses, so the last check cannot pass on a value left over from before
    // the frame.
    driver_->setClearColor(video::SColor(9, 9, 9, 255));
    manager_->drawAll(nullptr, 0);
    // Depth first: a linked layer draws its own links before its parent moves on to the next one.
    // Second is the telling case, as it draws after a layer that had links of its own.
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"top", "first", "nested", "second"}));
    // The last clear was the top layer's own.
    EXPECT_EQ(video::SColor(driver_->getFramebufferState().clearColor),
              video::SColor(255, 0, 0, 255));
}

TEST_F(GameSceneManagerTest, WithoutACameraAFrameDoesNothing) {
    CWindowProbe* node = probe("node");
    // Registered by hand so that there is something to lose: the entry must still be in its list
    // after the frame, neither drawn nor cleared.
    reg(node, scene::ESNRP_SOLID);
    driver_->setClearColor(video::SColor(9, 9, 9, 255));
    manager_->drawAll(nullptr, 0);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(entriesIn(ESNL_GENERIC), 1u);
    // Still the initial marker, so the frame returned before it looked up the global parameters.
    EXPECT_EQ(manager_->getPrevViewProjId(), kGlobalParamNotLookedUp);
    EXPECT_EQ(video::SColor(driver_->getFramebufferState().clearColor),
              video::SColor(9, 9, 9, 255));
}

TEST_F(GameSceneManagerTest, ViewProjectionParametersCarryThePreviousFrame) {
    Ref<scene::CCameraSceneNode> cam =
        camera(vector3df(0.0f, -10.0f, 5.0f), vector3df(0.0f, 0.0f, 0.0f));
    video::CGlobalMaterialParameterManager* globals = driver_->getGlobalParameters();
    ASSERT_NE(globals, nullptr);
    // Reads a global matrix by name. An id of 0xFFFF means the name is unknown, so call it after a
    // frame has been drawn, when the manager has set the parameters.
    auto matrixOf = [&](const char* name) {
        matrix4 m;
        const uint16_t id = globals->getId(name);
        EXPECT_NE(id, 0xFFFF) << name;
        globals->getParameter(id, 0, m.pointer(), sizeof(float) * 16);
        return m;
    };
    manager_->drawAll(nullptr, 0);
    // Taken before the camera moves, as the second frame must show this very product as the
    // previous one. The order is projection times view, and the comparisons are exact.
    const matrix4 first = cam->getProjectionMatrix() * cam->getViewMatrix();
    // The first frame has no frame before it, so the parameter is the identity.
    EXPECT_TRUE(matrixOf("PrevViewProj").isIdentity());
    matrix4 inverse;
    ASSERT_TRUE(first.getInverse(inverse));
    EXPECT_EQ(matrixOf("CurViewProjInv"), inverse);

    cam->setPosition(vector3df(3.0f, -10.0f, 5.0f));
    cam->recomputeAbsoluteTransform(false, true);
    manager_->drawAll(nullptr, 0);
    EXPECT_EQ(matrixOf("PrevViewProj"), first);
    // The manager's member already holds this frame's matrix while the global still holds the last
    // one: the global is set first, then the member is replaced for the next frame.
    EXPECT_EQ(manager_->getPrevViewProj(), cam->getProjectionMatrix() * cam->getViewMatrix());

    // A singular view-projection is its own "inverse".
    matrix4 flat;
    flat.makeIdentity();
    // A zero on the diagonal makes the determinant zero, and a product with a singular matrix is
    // singular for any view, so no inverse exists wherever the camera stands.
    flat[10] = 0.0f;
    cam->setProjectionMatrix(flat, true);
    manager_->drawAll(nullptr, 0);
    const matrix4 singular = cam->getProjectionMatrix() * cam->getViewMatrix();
    EXPECT_FALSE(singular.getInverse(inverse));
    EXPECT_EQ(matrixOf("CurViewProjInv"), singular);
}

TEST_F(GameSceneManagerTest, ShadowCastersAreKeptNearAndBoundTheSunsTechnique) {
    Ref<scene::CCameraSceneNode> cam =
        camera(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 10.0f, 0.0f));
    Ref<CRecordingShadowPass> pass(new CRecordingShadowPass());
    manager_->addRenderTargetPass(pass.get());
    CRecordingTechnique technique;
    // The technique is a local given by plain pointer, so it has to be taken out again before the
    // test ends; the manager lives on until TearDown.
    manager_->addShadowTechnique(&technique);
    driver_->setOption(kSkinnedDriverOption, true);

    // No casters: the focus is the camera, the scene box inside out.
    manager_->drawAll(nullptr, 0);
    ASSERT_EQ(pass->calls, 1);
    EXPECT_EQ(pass->focus.minEdge, vector3df(0, 0, 0));
    EXPECT_EQ(pass->focus.maxEdge, vector3df(0, 0, 0));
    // Minimum above maximum marks an empty box, and growing it by a first caster gives exactly
    // that caster's box. The pass gets its boxes even when nothing casts.
    EXPECT_EQ(pass->sceneBox.minEdge.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(pass->sceneBox.maxEdge.x, -std::numeric_limits<float>::infinity());
    // Nothing to cast: the technique is not run.
    EXPECT_EQ(technique.passes, 0);

    // A caster at 2999 counts, one at 3000 is refused.
    probe("near", scene::ESNRP_RENDER_TARGET, vector3df(0.0f, 2999.0f, 0.0f));
    probe("far", scene::ESNRP_RENDER_TARGET, vector3df(0.0f, 3000.0f, 0.0f));
    manager_->drawAll(nullptr, 0);
    ASSERT_EQ(pass->calls, 2);
    // The near caster's box of edge 2 around 2999 spans 2998 to 3000. The limit excludes 3000
    // itself; had the far caster counted, the upper edge would be 3001.
    EXPECT_EQ(manager_->getCasterBounds().minEdge, vector3df(-1.0f, 2998.0f, -1.0f));
    EXPECT_EQ(manager_->getCasterBounds().maxEdge, vector3df(1.0f, 3000.0f, 1.0f));
    // The focus is the caster bounds widened to take in the camera at the origin, so y runs from 0
    // to 3000 while x and z stay at the caster's own width.
    EXPECT_EQ(pass->focus.minEdge, vector3df(-1.0f, 0.0f, -1.0f));
    EXPECT_EQ(pass->focus.maxEdge, vector3df(1.0f, 3000.0f, 1.0f));
    // Centre (0, 2999, 0), size (2, 2, 2): the box twice the size.
    EXPECT_EQ(pass->sceneBox.minEdge, vector3df(-2.0f, 2997.0f, -2.0f));
    EXPECT_EQ(pass->sceneBox.maxEdge, vector3df(2.0f, 3001.0f, 2.0f));
    // The game's technique got the same focus and drew the near caster
    // once, with the skinned option off; the engine's pass drew it after.
    EXPECT_EQ(technique.focus.maxEdge, pass->focus.maxEdge);
    EXPECT_EQ(technique.passes, 1);
    EXPECT_FALSE(technique.optionDuringPass);
    EXPECT_TRUE(driver_->hasOption(kSkinnedDriverOption));
    std::vector<std::string> casters;
    // The log spans both frames, so the entries are narrowed to the caster pass before they are
    // counted.
    for (const SSeen& s : seen_) {
        if (s.pass == scene::ESNRP_RENDER_TARGET) {
            casters.push_back(s.name);
        }
    }
    EXPECT_EQ(casters, (std::vector<std::string>{"near", "near"}));
    // The caster list is emptied by the frame.
    EXPECT_EQ(manager_->getRenderListSize(scene::ESNRP_RENDER_TARGET), 0u);
    manager_->removeShadowTechnique(&technique);
    manager_->removeRenderTargetPass(pass.get());
}

TEST_F(GameSceneManagerTest, ARegistrationRunsItsMaterialsUpdaterFirstEvenWhenRefused) {
    Ref<video::CMaterialRenderer> renderer =
        pipeline_test::ParameterRenderer({{"Tint", video::ESPVT_FLOAT}}, {"main"});
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    // Static because the updater is passed as a captureless lambda, which can still reach a static
    // local. It is set to zero separately so that repeated runs in one process start afresh.
    static int updates;
    updates = 0;
    SetMaterialUpdateFunction(
        *material, [](const SMaterialUpdate&) { ++updates; }, nullptr);
    CWindowProbe* node = probe("node");
    EXPECT_TRUE(manager_->registerNodeForRendering(node, nullptr, material, 0, scene::ESNRP_SOLID,
                                                   nullptr, scene::kNodeRenderingLayer));
    EXPECT_FALSE(manager_->registerNodeForRendering(
        node, nullptr, material, 0, scene::ESNRP_SKY_BOX, nullptr, scene::kNodeRenderingLayer));
    // Two updates for one accepted entry: the refused sky box registration ran the updater as
    // well.
    EXPECT_EQ(updates, 2);
    ASSERT_EQ(manager_->getLayerLists(ESNL_GENERIC).solidStatic.size(), 1u);
    EXPECT_EQ(manager_->getLayerLists(ESNL_GENERIC).solidStatic[0].material, material.get());
    // The material is a local released before TearDown, so the entry that names it is dropped
    // first.
    manager_->getLayerLists(ESNL_GENERIC).Clear();
}

TEST_F(GameSceneManagerTest, TheCameraSetterGivesNearAndFarValues) {
    Ref<video::CMaterialRenderer> renderer =
        pipeline_test::ParameterRenderer({{"Near", video::ESPVT_FLOAT}}, {"main"});
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    // Keeps just the last setter registered and returns it for any name, which is enough here as
    // the test calls the function directly.
    struct SRegistry : IMaterialSetterRegistry {
        void RegisterSetter(const std::string& name, MaterialSetterFn fn, void* user) override {
            this->name = name;
            setter = {fn, user};
        }
        SMaterialSetter FindSetter(const std::string&) const override { return setter; }
        std::string name;
        SMaterialSetter setter;
    } registry;
    manager_->RegisterSetters(registry);
    ASSERT_EQ(registry.name, "ScnMgr_getActiveCameraParam");
    // The first argument picks the camera value; the other three places are filled with the empty
    // argument.
    FixedString128 args[4] = {FixedString128("NearValue"), EmptySetterArgument(),
                              EmptySetterArgument(), EmptySetterArgument()};
    auto value = [&] {
        // Starts at -1, a value no check expects, so a read that fails cannot pass for a result.
        float v = -1.0f;
        material->getParameter(0, 0, v);
        return v;
    };
    // A value that is neither of the camera's, so an unwanted write would show.
    material->setParameter(0, 0, 7.0f);
    // No camera: unchanged.
    registry.setter.function(material.get(), 0, args, registry.setter.user);
    EXPECT_EQ(value(), 7.0f);
    Ref<scene::CCameraSceneNode> cam = camera(vector3df(0, 0, 0), vector3df(0, 1, 0));
    cam->setZNear(2.5f);
    cam->setZFar(900.0f);
    registry.setter.function(material.get(), 0, args, registry.setter.user);
    EXPECT_EQ(value(), 2.5f);
    args[0] = FixedString128("FarValue");
    registry.setter.function(material.get(), 0, args, registry.setter.user);
    EXPECT_EQ(value(), 900.0f);
    args[0] = FixedString128("Other");
    registry.setter.function(material.get(), 0, args, registry.setter.user);
    // An unknown name leaves the parameter as the call before set it.
    EXPECT_EQ(value(), 900.0f);
}

}  // namespace
