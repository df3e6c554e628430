// The scene manager: the fixed order of the pass lists, their sorts and the
// light limit, the automatic pass, the scene clock, the factories, the
// removal queue, the render-target passes and the parallel animation.
#include "vertix/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene_test_nodes.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/node_factory.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"

namespace vertix::scene {
namespace {

using test::CCountingAnimator;
using test::CProbeNode;
using test::SDraw;

// A null driver that binds a chosen number of dynamic lights.
class CLightLimitDriver : public video::CNullDriver {
public:
    // The limit lives in the base class, so it can only be set once the base constructor has run.
    // The first driver argument is null here, so these tests run without a device behind the
    // driver.
    explicit CLightLimitDriver(uint16_t lights) : video::CNullDriver(nullptr, 1024, 768) {
        limits.dynamicLightCount = lights;
    }
};

// Builds a material with one technique of one pass, where the blend flag is the sole setting that
// varies. Each call makes its own renderer, so two calls give materials that share nothing, even
// with the same flag. A test that wants nodes to share a material has to pass the same Ref around.
Ref<video::CMaterial> makeSortMaterial(bool blended) {
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].renderState.setBlend(blended);
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer({technique}, std::vector<uint8_t>{}, nullptr));
    return Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
}

// Gives each test a fresh manager over a driver that allows 8 dynamic lights. Probes write their
// draws to log_, and the tests read back the order. A test that draws more than once clears log_
// in between, unless it wants to see the draws add up.
class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = Ref<video::IVideoDriver>(new CLightLimitDriver(8));
        // The driver has to exist first, since the manager is handed its raw pointer.
        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver_.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
    }

    // Hangs a new probe under the root and keeps a second reference in nodes_. The probe is not
    // yet in any render list: that takes registerVisibleNodes or an explicit addToRenderPass.
    // Tests that count references or want a node to die must allow for the one in nodes_.
    Ref<CProbeNode> add(const char* name, int32_t pass, uint64_t data = 0) {
        Ref<CProbeNode> node(new CProbeNode(name, &log_, pass, data));
        manager_->getRootSceneNode()->addChild(node.get());
        nodes_.push_back(node);
        return node;
    }

    // Reduces the log to names in draw order. A probe drawn twice appears twice, which the tests
    // on kept lists and on several views rely on.
    std::vector<std::string> drawnNames() const {
        std::vector<std::string> names;
        for (const SDraw& draw : log_) {
            names.push_back(draw.name);
        }
        return names;
    }

    // Members are destroyed in reverse order, so the manager goes first and the log last. The
    // probes hold the address of log_, so it has to stay declared before everything that can keep
    // a probe alive.
    std::vector<SDraw> log_;
    std::vector<Ref<CProbeNode>> nodes_;
    Ref<video::IVideoDriver> driver_;
    Ref<CSceneManager> manager_;
};

TEST_F(SceneManagerTest, ListsAreDrawnInTheirFixedOrder) {
    // Registered back to front; drawn in the fixed order whatever the order
    // of registration.
    struct SPassRow {
        int32_t pass;
        const char* name;
    };
    const SPassRow rows[] = {
        {ESNRP_TRANSPARENT, "transparent"},
        {ESNRP_AFTER_SHADOWS, "afterShadows"},
        {ESNRP_SHADOW_VOLUME, "shadowVolume"},
        {ESNRP_SKY_BOX, "skyBox"},
        {ESNRP_LATE_SOLID, "lateSolid"},
        {ESNRP_SOLID, "solid"},
        {ESNRP_LIGHT, "light"},
        {ESNRP_CAMERA, "camera"},
        {ESNRP_FIRST, "first"},
        {ESNRP_RENDER_TARGET, "renderTarget"},
    };
    for (const SPassRow& row : rows) {
        Ref<CProbeNode> node = add(row.name, row.pass);
        EXPECT_TRUE(manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, row.pass));
    }
    // True as the second argument skips culling, so the ten entries made by hand above are all
    // there is to draw, and the probes do not register themselves as well.
    manager_->drawFrame(nullptr, true, true);
    const std::vector<SDraw> expected = {
        {"first", ESNRP_FIRST, 0},
        {"camera", ESNRP_CAMERA, 0},
        {"light", ESNRP_LIGHT, 0},
        {"solid", ESNRP_SOLID, 0},
        {"lateSolid", ESNRP_LATE_SOLID, 0},
        {"skyBox", ESNRP_SKY_BOX, 0},
        {"shadowVolume", ESNRP_SHADOW_VOLUME, 0},
        {"afterShadows", ESNRP_AFTER_SHADOWS, 0},
        {"transparent", ESNRP_TRANSPARENT, 0},
    };
    // The render-target list is drawn only by render-target passes.
    EXPECT_EQ(log_, expected);
    // The current pass is meaningful only while a list is being drawn, and it has to fall back to
    // none when the frame ends.
    EXPECT_EQ(manager_->getCurrentPass(), ESNRP_NONE);
    // ESNRP_FIRST is the upper bound of this loop although its list is drawn before the others:
    // the pass numbers do not follow the drawing order. The render-target list is left out because
    // no render-target pass ran to draw it.
    for (int32_t pass = 0; pass <= ESNRP_FIRST; ++pass) {
        if (pass != ESNRP_RENDER_TARGET) {
            EXPECT_EQ(manager_->getRenderListSize(pass), 0u) << pass;
        }
    }
}

// A refused registration returns false and leaves the list as it was. The camera list refuses a
// node it already holds, even when the fourth argument differs, so its size stays at 1.
TEST_F(SceneManagerTest, RegistrationRefusesUnknownPassesAndSecondCameraEntries) {
    Ref<CProbeNode> node = add("node", ESNRP_CAMERA);
    EXPECT_TRUE(manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, ESNRP_CAMERA));
    EXPECT_FALSE(manager_->addToRenderPass(node.get(), nullptr, nullptr, 1, ESNRP_CAMERA));
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_CAMERA), 1u);
    // ESNRP_NONE is a named value but no list to draw, so it is refused just like 12 and -1, which
    // lie outside the range of passes.
    EXPECT_FALSE(manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, ESNRP_NONE));
    EXPECT_FALSE(manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, 12));
    EXPECT_FALSE(manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, -1));
}

// The automatic pass is settled at registration: a blended material goes to the transparent list,
// while an opaque one or none at all goes to the solid list. The three calls therefore leave 1
// transparent and 2 solid entries.
TEST_F(SceneManagerTest, AutomaticPassFollowsTheMaterialsBlending) {
    Ref<CProbeNode> node = add("node", ESNRP_AUTOMATIC);
    manager_->addToRenderPass(node.get(), nullptr, makeSortMaterial(true), 0, ESNRP_AUTOMATIC);
    manager_->addToRenderPass(node.get(), nullptr, makeSortMaterial(false), 0, ESNRP_AUTOMATIC);
    manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, ESNRP_AUTOMATIC);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_TRANSPARENT), 1u);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_SOLID), 2u);

    // The switch affects later registrations only. Both the automatic blended entry and the one
    // that names the transparent pass outright now land in the solid list, taking it from 2 to 4,
    // while the transparent entry made earlier stays where it is.
    manager_->setBlendedAsSolid(true);
    manager_->addToRenderPass(node.get(), nullptr, makeSortMaterial(true), 0, ESNRP_AUTOMATIC);
    manager_->addToRenderPass(node.get(), nullptr, nullptr, 0, ESNRP_TRANSPARENT);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_TRANSPARENT), 1u);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_SOLID), 4u);
}

TEST_F(SceneManagerTest, TheNearestLightsUpToTheDriversLimitAreDrawn) {
    // Ten lights of the same layer on the z axis; the camera sits at the
    // origin. The value is the squared distance less half the squared box
    // diagonal, so at equal distance the larger light wins.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "light" + std::to_string(i);
        Ref<CProbeNode> light = add(name.c_str(), ESNRP_LIGHT);
        // The names run from far to near: light0 stands at 100 and light9 at 10. The lights are
        // thus added in the reverse of the order expected, and an unsorted list would fail.
        light->setPosition(core::vector3df(0.0f, 0.0f, 100.0f - 10.0f * static_cast<float>(i)));
        // The sort works on absolute positions, so the transform must be brought up to date before
        // the light is registered.
        light->recomputeAbsoluteTransform(false, false);
    }
    Ref<CProbeNode> big = add("big", ESNRP_LIGHT);
    // The edges are 40 long, so half the squared diagonal is 0.5·3·40² = 2400. Taken from 95² =
    // 9025 it leaves 6625, which puts this light ahead of light1 although light1 is nearer, at 90.
    big->box = core::aabbox3df(-20.0f, -20.0f, -20.0f, 20.0f, 20.0f, 20.0f);
    big->setPosition(core::vector3df(0.0f, 0.0f, 95.0f));
    big->recomputeAbsoluteTransform(false, false);
    // No camera has been made active in this test, so distances are measured from the origin.
    manager_->registerVisibleNodes(nullptr);
    manager_->renderAll(driver_.get(), true);
    // Nearest first: light9 at 10, light8 at 20 ... and big (95² − 0.5·3·40²
    // = 6625) between light2 (80² − 6 = 6394) and light1 (8094).
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"light9", "light8", "light7", "light6",
                                                      "light5", "light4", "light3", "light2"}));
    log_.clear();
    // The previous renderAll was told to empty the lists, so the lights have to be registered
    // again before the second draw.
    manager_->registerVisibleNodes(nullptr);
    driver_ = Ref<video::IVideoDriver>(new CLightLimitDriver(12));
    // The limit is taken from the driver passed in here. Eleven lights fit under 12, so none is
    // dropped, and big follows the eight lights from light9 to light2, at index 8.
    manager_->renderAll(driver_.get(), true);
    ASSERT_EQ(log_.size(), 11u);
    EXPECT_EQ(log_[8].name, "big");
}

TEST_F(SceneManagerTest, TransparentEntriesAreDrawnFarthestFirst) {
    Ref<CProbeNode> near = add("near", ESNRP_TRANSPARENT);
    Ref<CProbeNode> far = add("far", ESNRP_TRANSPARENT);
    Ref<CProbeNode> shifted = add("shifted", ESNRP_TRANSPARENT);
    Ref<CProbeNode> upper = add("upper", ESNRP_TRANSPARENT);
    near->setPosition(core::vector3df(0.0f, 0.0f, 10.0f));
    far->setPosition(core::vector3df(0.0f, 0.0f, 20.0f));
    // Nearer than "far", but its camera offset makes it count as farther.
    shifted->setPosition(core::vector3df(0.0f, 0.0f, 15.0f));
    shifted->setCameraOffset(1000.0f);
    // A higher layer is drawn before every lower one, whatever the distance.
    upper->setPosition(core::vector3df(0.0f, 0.0f, 1.0f));
    upper->setRenderingLayer(1, false);
    // One recursive update from the root brings the positions, set after the nodes were attached,
    // into the absolute transforms that the distance sort needs.
    manager_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
    manager_->registerVisibleNodes(nullptr);
    manager_->renderAll(driver_.get(), true);
    // The layer decides first, which puts upper in front although it is nearest of all at 1.
    // Within the lower layer the order is farthest first, the reverse of the order for lights.
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"upper", "shifted", "far", "near"}));
}

TEST_F(SceneManagerTest, SolidEntriesGoByLayerThenMaterialThenSortKey) {
    Ref<video::CMaterial> material = makeSortMaterial(false);
    Ref<CProbeNode> low = add("low", ESNRP_SOLID);
    Ref<CProbeNode> high = add("high", ESNRP_SOLID);
    high->setRenderingLayer(3, false);
    // The node expected last is registered first, here and in the next part, so the result cannot
    // come from the order of registration.
    manager_->addToRenderPass(low.get(), nullptr, material, 0, ESNRP_SOLID);
    manager_->addToRenderPass(high.get(), nullptr, material, 0, ESNRP_SOLID);
    manager_->renderAll(driver_.get(), true);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"high", "low"}));

    // One material: the nodes' sort keys decide.
    log_.clear();
    low->sortKey = 5;
    // Putting the layer back to 0 makes the two nodes equal in layer and material, which leaves
    // the sort keys: 2 goes before 5, so high is again drawn first.
    high->setRenderingLayer(0, false);
    high->sortKey = 2;
    manager_->addToRenderPass(low.get(), nullptr, material, 0, ESNRP_SOLID);
    manager_->addToRenderPass(high.get(), nullptr, material, 0, ESNRP_SOLID);
    manager_->renderAll(driver_.get(), true);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"high", "low"}));

    // Two materials that cannot share a batch are not interleaved, whatever
    // the keys say.
    log_.clear();
    // (Registered straight into the solid list; its blending only makes its
    // render state differ.)
    Ref<video::CMaterial> other = makeSortMaterial(true);
    // The letter stands for the material and the digit rises with the sort key. By keys alone the
    // draws would alternate a, b, a, b, changing material at every step.
    const char* names[] = {"a1", "b2", "a3", "b4"};
    for (int i = 0; i < 4; ++i) {
        Ref<CProbeNode> node = add(names[i], ESNRP_SOLID);
        node->sortKey = i;
        manager_->addToRenderPass(node.get(), nullptr, i % 2 == 0 ? material : other, 0,
                                  ESNRP_SOLID);
    }
    manager_->renderAll(driver_.get(), true);
    const std::vector<std::string> drawn = drawnNames();
    ASSERT_EQ(drawn.size(), 4u);
    // The checks compare letters in pairs and do not say which material comes first, because the
    // test fixes only the grouping: two draws of one material, then two of the other.
    EXPECT_EQ(drawn[0][0], drawn[1][0]);
    EXPECT_EQ(drawn[2][0], drawn[3][0]);
    EXPECT_NE(drawn[0][0], drawn[2][0]);
    // Within one material the keys still order the draws.
    EXPECT_LT(drawn[0][1], drawn[1][1]);
    EXPECT_LT(drawn[2][1], drawn[3][1]);
}

// Both lists are sorted by the probes' data value, smallest first, so each pair is added in the
// wrong order. The shadow volumes still all come before the after-shadow entries, whatever the
// values: s3 is drawn before a2.
TEST_F(SceneManagerTest, ShadowAndAfterShadowListsGoByData) {
    add("s3", ESNRP_SHADOW_VOLUME, 3);
    add("s1", ESNRP_SHADOW_VOLUME, 1);
    add("a9", ESNRP_AFTER_SHADOWS, 9);
    add("a2", ESNRP_AFTER_SHADOWS, 2);
    manager_->registerVisibleNodes(nullptr);
    manager_->renderAll(driver_.get(), true);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"s1", "s3", "a2", "a9"}));
    // Colour writes are back on after the shadow volumes.
    EXPECT_EQ(driver_->getFramebufferState().word & 0xF0000u, 0xF0000u);
}

TEST_F(SceneManagerTest, KeptListsAreDrawnAgain) {
    add("a", ESNRP_SOLID);
    add("b", ESNRP_SKY_BOX);
    manager_->registerVisibleNodes(nullptr);
    // False as the second argument keeps the lists after drawing. One registration therefore gives
    // two identical rounds of draws, and the solid list still holds its one entry.
    manager_->renderAll(driver_.get(), false);
    manager_->renderAll(driver_.get(), false);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_SOLID), 1u);
    // This way of drawing takes no such flag and leaves the list empty.
    manager_->renderAllThroughDelegates(driver_.get());
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_SOLID), 0u);

    // A frame given up leaves nothing behind for the next one.
    manager_->registerVisibleNodes(nullptr);
    manager_->clearRenderLists();
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_SOLID), 0u);
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_SKY_BOX), 0u);
}

TEST_F(SceneManagerTest, DrawingWithoutCullingDrawsOnlyWhatWasRegistered) {
    Ref<CProbeNode> registered = add("registered", ESNRP_SOLID);
    add("unregistered", ESNRP_SOLID);
    // The probes stay at the origin, and the camera looks at it from ten units away, so both are
    // in view once culling is on.
    Ref<CCameraSceneNode> camera(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, -10.0f),
                                                      core::vector3df(0.0f, 0.0f, 0.0f)));
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());
    manager_->addToRenderPass(registered.get(), nullptr, nullptr, 0, ESNRP_SOLID);
    manager_->drawFrame(nullptr, true, true);
    EXPECT_EQ(drawnNames(), std::vector<std::string>{"registered"});

    // With culling the camera registers itself first and every probe in view
    // follows.
    log_.clear();
    manager_->drawFrame(nullptr, false, true);
    std::vector<std::string> names = drawnNames();
    // The two probes have no material and equal standing, so the test sorts the names and checks
    // only who was drawn.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registered", "unregistered"}));
    EXPECT_EQ(manager_->getCameraPosition(), core::vector3df(0.0f, 0.0f, -10.0f));
    // The four visited nodes are the root, the two probes and the camera. The earlier frame
    // skipped culling and added nothing to the count.
    EXPECT_EQ(manager_->getStatistic(CSceneManager::ESS_VISITED), 4u);
}

TEST_F(SceneManagerTest, RemovingTheActiveCameraLeavesNoCamera) {
    Ref<CCameraSceneNode> camera(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f),
                                                      core::vector3df(0.0f, 0.0f, 100.0f)));
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());
    // The three references are the local one, the root's as parent, and the manager's for the
    // active camera. Removal has to drop the last two together; otherwise the manager would keep a
    // camera that is no longer in the scene.
    EXPECT_EQ(camera->getReferenceCount(), 3);
    camera->remove();
    EXPECT_EQ(manager_->getActiveCamera(), nullptr);
    EXPECT_EQ(camera->getReferenceCount(), 1);
}

TEST_F(SceneManagerTest, SceneClockFollowsTheTimerAndIgnoresJumps) {
    CTimer::setTime(100000);
    // The clock starts from the timer's value at construction, so the timer must be set first. No
    // culler is needed because nothing is drawn.
    Ref<CSceneManager> manager(new CSceneManager(driver_.get(), nullptr, nullptr));
    Ref<CCountingAnimator> animator(new CCountingAnimator());
    manager->getRootSceneNode()->addAnimator(animator.get());
    EXPECT_EQ(manager->getSceneTime(), 100000.0);

    CTimer::setTime(100016);
    manager->advanceAnimation(0, kTimeFromTimer);
    EXPECT_EQ(manager->getSceneTime(), 100016.0);
    EXPECT_EQ(manager->getLastElapsedTime(), 16.0f);
    EXPECT_EQ(animator->lastTime, 16.0f);

    // A jump of more than five seconds moves the clock but animates nothing.
    CTimer::setTime(106016);
    // The step is 106016 − 100016 = 6000 ms, above the limit of 5000. The animator is still
    // called, but with an elapsed time of 0, which replaces the 16 it saw last.
    manager->advanceAnimation(0, kTimeFromTimer);
    EXPECT_EQ(manager->getSceneTime(), 106016.0);
    EXPECT_EQ(animator->lastTime, 0.0f);
    // So does a timer that went back.
    CTimer::setTime(100000);
    manager->advanceAnimation(0, kTimeFromTimer);
    EXPECT_EQ(manager->getSceneTime(), 100000.0);
    EXPECT_EQ(animator->lastTime, 0.0f);

    // A given time is added as it is.
    manager->advanceAnimation(0, 16.0f);
    // The 16 ms are added to the scene's own clock, 100000 + 16, although the timer has not moved.
    EXPECT_EQ(manager->getSceneTime(), 100016.0);
    EXPECT_EQ(animator->lastTime, 16.0f);
    // All four calls count, including the two whose elapsed time was cut to 0.
    EXPECT_EQ(manager->getAnimationCount(), 4u);
    EXPECT_EQ(manager->getStatistic(CSceneManager::ESS_ANIMATED_FULL), 4u);

    // The absolute-time mode hands the scene time to the animators.
    manager->advanceAnimation(1, 4.0f);
    EXPECT_EQ(animator->absolute, 1);
    // The animator receives 100016 + 4, the scene time after the step, instead of the 4 ms that
    // have passed.
    EXPECT_EQ(animator->lastTime, 100020.0f);
}

TEST_F(SceneManagerTest, PendingAnimatorsRunOnceWithoutANode) {
    Ref<CCountingAnimator> animator(new CCountingAnimator());
    manager_->addPendingAnimator(animator.get());
    // One reference is ours and one belongs to the manager's queue. The queue gives its own up
    // after the first run, so the count is back at 1 at the end.
    EXPECT_EQ(animator->getReferenceCount(), 2);
    manager_->advanceAnimation(0, 10.0f);
    // The second step finds the queue empty, which keeps the animator at a single run.
    manager_->advanceAnimation(0, 10.0f);
    EXPECT_EQ(animator->applied, 1);
    EXPECT_EQ(animator->lastNode, nullptr);
    EXPECT_EQ(animator->getReferenceCount(), 1);
}

// Each animator sits one level below a top-level node, so it runs only if the whole subtree is
// walked and not just the root's children. A count of exactly 1 also shows that no subtree is
// handled twice.
TEST_F(SceneManagerTest, ParallelAnimationAnimatesEachTopLevelSubtree) {
    manager_->setParallelAnimation(true);
    std::vector<Ref<CCountingAnimator>> animators;
    for (int i = 0; i < 6; ++i) {
        Ref<CEmptySceneNode> top(new CEmptySceneNode(i));
        Ref<CEmptySceneNode> below(new CEmptySceneNode(100 + i));
        manager_->getRootSceneNode()->addChild(top.get());
        top->addChild(below.get());
        Ref<CCountingAnimator> animator(new CCountingAnimator());
        animator->move = true;
        below->addAnimator(animator.get());
        animators.push_back(animator);
    }
    Ref<CCountingAnimator> onRoot(new CCountingAnimator());
    manager_->getRootSceneNode()->addAnimator(onRoot.get());
    manager_->advanceAnimation(0, 16.0f);
    for (const Ref<CCountingAnimator>& animator : animators) {
        EXPECT_EQ(animator->applied, 1);
    }
    EXPECT_EQ(onRoot->applied, 0);  // the root itself is not animated in this mode
    Ref<ISceneNode> below = manager_->findNodeById(103);
    ASSERT_TRUE(below);
    // Node 103 is the child made with i = 3. Its parent stays at the origin, so the one unit along
    // x comes from the animator, and it shows that absolute transforms are updated within the same
    // step.
    EXPECT_EQ(below->getAbsoluteMatrix().getTranslation(), core::vector3df(1.0f, 0.0f, 0.0f));
}

// A factory for one type name, whose nodes all carry the id it was given. The id of a created node
// therefore tells which factory made it, even when two factories answer to the same name.
class CNamedFactory : public INodeFactory {
public:
    CNamedFactory(const char* type, int32_t id) : type_(type), id_(id) {}
    Ref<ISceneNode> createNode(uint32_t, ISceneNode* parent) override {
        Ref<ISceneNode> node(new CEmptySceneNode(id_));
        if (parent != nullptr) {
            parent->addChild(node.get());
        }
        return node;
    }
    Ref<ISceneNode> createNodeByName(const char* name, ISceneNode* parent) override {
        // The comparison needs a non-null name. A null result means the type is not known here,
        // and the manager then turns to the next factory.
        return type_ == name ? createNode(0, parent) : nullptr;
    }
    uint32_t getTypeCount() const override { return 1; }
    uint32_t getTypeCode(uint32_t) const override { return kTypeEmpty; }
    const char* getTypeName(uint32_t) const override { return type_.c_str(); }
    const char* getTypeNameOfCode(uint32_t) const override { return type_.c_str(); }

private:
    std::string type_;
    int32_t id_;
};

TEST_F(SceneManagerTest, TheNewestFactoryIsAskedFirst) {
    manager_->addNodeFactory(new CNamedFactory("thing", 1));
    manager_->addNodeFactory(new CNamedFactory("thing", 2));
    manager_->addNodeFactory(new CNamedFactory("other", 3));
    // The factory for "other" is newest and declines, then the second "thing" factory answers with
    // id 2, and the oldest is not needed. With no parent given, the node goes under the root.
    Ref<ISceneNode> node = manager_->createSceneNode("thing");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getID(), 2);
    EXPECT_EQ(node->getParent(), manager_->getRootSceneNode());
    EXPECT_FALSE(manager_->createSceneNode("nothing"));
}

TEST_F(SceneManagerTest, QueuedNodesAreDetachedAfterDrawing) {
    Ref<CProbeNode> node = add("node", ESNRP_SOLID);
    // Queueing only notes the node: it stays attached and can still be drawn. renderAll detaches
    // it once the lists are done, so the graph does not change in the middle of a frame.
    manager_->queueForRemoval(node.get());
    EXPECT_EQ(node->getParent(), manager_->getRootSceneNode());
    manager_->renderAll(driver_.get(), true);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getReferenceCount(), 2);  // ours and the fixture's
}

// Writes the name of each step to a shared log, so a test can check the exact sequence in which
// the manager drives a pass. The log belongs to the test and must outlive the pass.
class CRecordingPass : public IRenderTargetPass {
public:
    CRecordingPass(int32_t mode, int32_t views, std::vector<std::string>* log)
        : mode_(mode), views_(views), log_(log) {}
    int32_t getMode() const override { return mode_; }
    void begin(video::IVideoDriver*) override { log_->push_back("begin"); }
    int32_t getViewCount() const override { return views_; }
    // Each face of a cube map is square: the camera's projection is rebuilt.
    void setView(int32_t index) override {
        log_->push_back("view" + std::to_string(index));
        // The camera is optional for a pass, so it has to be checked before its aspect is set.
        if (camera) {
            camera->setAspect(1.0f);
        }
    }
    void beginView(video::IVideoDriver*) override { log_->push_back("beginView"); }
    void endView(video::IVideoDriver*) override { log_->push_back("endView"); }

private:
    int32_t mode_;
    int32_t views_;
    std::vector<std::string>* log_;
};

TEST_F(SceneManagerTest, RenderTargetPassesDrawTheirListForEachView) {
    std::vector<std::string> steps;
    Ref<CCameraSceneNode> camera(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f),
                                                      core::vector3df(0.0f, 0.0f, 100.0f)));
    manager_->getRootSceneNode()->addChild(camera.get());
    Ref<CRecordingPass> cube(new CRecordingPass(0, 2, &steps));
    cube->camera = camera;
    cube->clearColor = video::SColor(0xFF336699u);
    manager_->addRenderTargetPass(cube.get());
    // Adding the same pass again has no effect: the steps below contain a single "begin" and two
    // views, not two rounds.
    manager_->addRenderTargetPass(cube.get());
    Ref<CProbeNode> node = add("mirrored", ESNRP_RENDER_TARGET);
    manager_->registerVisibleNodes(nullptr);
    // The pass brings a clear colour of its own, so the driver's is noted here to check that it is
    // put back afterwards.
    const uint32_t clearBefore = driver_->getFramebufferState().clearColor;
    manager_->renderTargetPasses();
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "view0", "beginView", "endView", "view1",
                                               "beginView", "endView"}));
    // Drawn once per view; the list is emptied after the last one.
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"mirrored", "mirrored"}));
    EXPECT_EQ(manager_->getRenderListSize(ESNRP_RENDER_TARGET), 0u);
    EXPECT_EQ(driver_->getFramebufferState().clearColor, clearBefore);
    // No camera was active beforehand, and the one the pass used must not stay behind as the
    // active camera.
    EXPECT_EQ(manager_->getActiveCamera(), nullptr);
    // The cube-face views use a horizontally mirrored projection.
    EXPECT_LT(camera->getProjectionMatrix()[0], 0.0f);
}

TEST_F(SceneManagerTest, ADetachedNodeMayOutliveItsScene) {
    // A removed node keeps its scene manager; dropping it after the scene is
    // gone must not reach into the dead manager.
    Ref<CProbeNode> node = add("node", ESNRP_SOLID);
    Ref<CProbeNode> child(new CProbeNode("child", nullptr));
    node->addChild(child.get());
    node->addAnimator(new CCountingAnimator());
    node->remove();
    // Removal has dropped the root's reference, and this drops the fixture's, which leaves the
    // local variable as sole owner. Releasing the child below likewise leaves it to its parent, so
    // the last reset takes down node, child and animator after the manager is gone.
    nodes_.clear();
    child.reset();
    EXPECT_EQ(node->getSceneManager(), manager_.get());
    manager_.reset();
    node.reset();
}

TEST_F(SceneManagerTest, ClearingDetachesEveryNodeAndTheDestructorLetsNodesGo) {
    Ref<CProbeNode> node = add("node", ESNRP_SOLID);
    manager_->clear();
    EXPECT_EQ(node->getParent(), nullptr);
    Ref<CProbeNode> kept = add("kept", ESNRP_SOLID);
    // The node stays attached this time, and only the local reference will keep it alive once the
    // scene is destroyed.
    nodes_.clear();
    // Destroying the manager clears the back pointer of nodes still in the graph. A node removed
    // earlier is out of its reach and keeps the old pointer, as the test before this one shows.
    manager_.reset();
    // A node that outlives its scene no longer points into it.
    EXPECT_EQ(kept->getSceneManager(), nullptr);
    EXPECT_EQ(kept->getParent(), nullptr);
    // Adding an animator has to work on a node without a manager, and so does the release that
    // follows.
    kept->addAnimator(new CCountingAnimator());
    kept.reset();
}

}  // namespace
}  // namespace vertix::scene
