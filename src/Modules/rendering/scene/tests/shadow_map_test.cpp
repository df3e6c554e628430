// The LiSPSM fit step by step on scenes worked out by hand (light frames,
// the orthographic fit, bodies, the warp's matrix), then the technique on
// the null driver: what it registers and publishes, and the frames that must
// keep the last light matrix.
#include "shadow_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vertix/core/const_string.h"
#include "vertix/io/read_file.h"
#include "game_scene_manager.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/technique_maps.h"
#include "vertix/video/texture.h"

namespace {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::vector3df;
namespace scene = vertix::scene;
namespace video = vertix::video;

void ExpectNear(const vector3df& a, const vector3df& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Each expected point appears in the set (order free), and nothing else.
void ExpectSameSet(const std::vector<vector3df>& actual, const std::vector<vector3df>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const vector3df& e : expected) {
        bool found = false;
        for (const vector3df& a : actual) {
            found = found || a.getDistanceFromSQ(e) < 1e-6f;
        }
        EXPECT_TRUE(found) << e.x << ", " << e.y << ", " << e.z;
    }
}

std::vector<vector3df> Corners(const aabbox3df& box) {
    vector3df c[8];
    lispsm::BoxCorners(box, c);
    return std::vector<vector3df>(c, c + 8);
}

TEST(LiSPShadowFit, LightFrameTakesTheXAxisAsUpForANearlyVerticalLight) {
    struct Row {
        vector3df direction, x, y;
    };
    const Row rows[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        // |D.y| = 0.98: still the y axis as up.
        {{0, 0.98f, std::sqrt(1 - 0.98f * 0.98f)}, {1, 0, 0}, {0, 0.1989975f, -0.98f}},
    };
    for (const Row& row : rows) {
        const lispsm::SLightFrame frame = lispsm::SLightFrame::Make(row.direction, {1, 2, 3});
        ExpectNear(frame.z, row.direction, 1e-6f, "z");
        ExpectNear(frame.x, row.x, 1e-5f, "x");
        ExpectNear(frame.y, row.y, 1e-5f, "y");
        ExpectNear(frame.ToLight({1, 2, 3}), {0, 0, 0}, 1e-6f, "origin");
        ExpectNear(frame.FromLight(frame.ToLight({7, -4, 9})), {7, -4, 9}, 1e-5f, "round trip");
    }
}

TEST(LiSPShadowFit, OrthographicFitKeepsTheFocusBoxTowardTheLight) {
    // Light straight up the z axis: the light frame is the world's, around
    // the focus box's centre (0, 0, 10).
    const aabbox3df focus(-10, -10, 0, 10, 10, 20);
    const lispsm::SLightFrame frame = lispsm::SLightFrame::Make({0, 0, 1}, {0, 0, 10});
    const std::vector<vector3df> view = Corners(aabbox3df(-5, -30, -20, 5, 30, 5));
    const lispsm::SOrthoFit fit = lispsm::FitOrthographic(frame, focus, view.data());
    EXPECT_EQ(fit.fitted, aabbox3df(-5, -10, -10, 5, 10, 10));
    ExpectNear(fit.position, {0, 0, 20}, 1e-6f, "position");
    ExpectNear(fit.target, {0, 0, 19}, 1e-6f, "target");
    EXPECT_FLOAT_EQ(fit.farValue, 21.0f);
    matrix4 expected;
    for (int i = 0; i < 16; ++i) {
        expected[i] = 0.0f;
    }
    expected[0] = 2.0f / 11.0f;
    expected[5] = 2.0f / 21.0f;
    expected[10] = -0.1f;
    expected[14] = -1.1f;
    expected[15] = 1.0f;
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(fit.projection[i], expected[i]) << i;
    }
    // A view that misses the focus box: the whole focus box.
    const std::vector<vector3df> aside = Corners(aabbox3df(50, 0, 0, 60, 5, 5));
    const lispsm::SOrthoFit whole = lispsm::FitOrthographic(frame, focus, aside.data());
    EXPECT_EQ(whole.fitted, aabbox3df(-10, -10, -10, 10, 10, 10));
    EXPECT_FLOAT_EQ(whole.projection[0], 2.0f / 21.0f);
}

TEST(LiSPShadowFit, PointsWithinATenthOfAKeptPointAreDropped) {
    std::vector<vector3df> points = {{0, 0, 0},  {0.09f, 0, 0}, {0.15f, 0, 0},
                                     {0, 0.11f, 0}, {0, 0, 0},  {0.15f, 0.05f, 0}};
    lispsm::RemoveNearDuplicates(points);
    // 0.15 is kept: it is compared with the kept points only, not with 0.09.
    const std::vector<vector3df> kept = {{0, 0, 0}, {0.15f, 0, 0}, {0, 0.11f, 0}};
    ASSERT_EQ(points.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(points[i], kept[i]) << i;
    }
}

// Bodies with the light along z (an exact frame) and the identity as the
// viewer's projection × view, so that the view volume is the cube [-1, 1]³.
TEST(LiSPShadowFit, BodiesOfHandMadeScenes) {
    const lispsm::SLightFrame frameAt0 = lispsm::SLightFrame::Make({0, 0, 1}, {0, 0, 0});
    const matrix4 identity;
    std::vector<vector3df> body;

    // The view inside the stretched focus box: the view's corners.
    const aabbox3df big(-100, -100, -100, 100, 100, 100);
    const std::vector<vector3df> small = Corners(aabbox3df(-1, -1, -1, 1, 1, 1));
    lispsm::BuildBody(frameAt0, big, big, small.data(), identity, body);
    ExpectSameSet(body, small);

    // The stretched focus box inside the view: its corners.
    const aabbox3df half(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    lispsm::BuildBody(frameAt0, half, half, small.data(), identity, body);
    ExpectSameSet(body, Corners(half));

    // Overlapping by a unit cube: the edges' crossings, one corner of each
    // box, deduplicated and hulled, give the cube's corners.
    const aabbox3df shifted(0, 0, 0, 2, 2, 2);
    const lispsm::SLightFrame frameAt1 = lispsm::SLightFrame::Make({0, 0, 1}, {1, 1, 1});
    lispsm::BuildBody(frameAt1, shifted, shifted, small.data(), identity, body);
    ExpectSameSet(body, Corners(aabbox3df(0, 0, 0, 1, 1, 1)));

    // The focus box stretched away from the light down to the scene box's
    // bottom: a view below the focus box still lies inside.
    const aabbox3df focus(-2, -2, 0, 2, 2, 2);
    const aabbox3df sceneBox(-2, -2, -10, 2, 2, 2);
    const std::vector<vector3df> below = Corners(aabbox3df(-1, -1, -6, 1, 1, -4));
    lispsm::BuildBody(lispsm::SLightFrame::Make({0, 0, 1}, {0, 0, 1}), focus, sceneBox,
                      below.data(), identity, body);
    ExpectSameSet(body, below);
}

TEST(LiSPShadowFit, OptimalNearForAViewPerpendicularToTheLight) {
    EXPECT_NEAR(lispsm::OptimalNear(1.0, 3000.0, 0.0), 1.0 + std::sqrt(3000.0), 1e-12);
    EXPECT_NEAR(lispsm::OptimalNear(1.0, 3000.0, 0.6), (1.0 + std::sqrt(3000.0)) / 0.8, 1e-9);
}

// Eye at the origin looking down -z, light shining down -y (D = +y): the
// warp's frame is x, y = +y... worked out by hand with n = 1, f = 3000:
// n_opt = 55.7722558, K = (0, 0, -10 + n_opt), and the two body points sit at
// camera-space (0, 55.77, 0) and (10, 65.77, -5).
TEST(LiSPShadowFit, WarpMatrixOfAHandComputedBody) {
    const std::vector<vector3df> body = {{0, 0, -10}, {10, -5, -20}};
    lispsm::SWarp warp;
    ASSERT_TRUE(lispsm::ComputeWarp({0, 0, 0}, {0, 0, -1}, 1.0f, 3000.0f, {0, -1, 0}, body, warp));
    EXPECT_NEAR(warp.nOpt, 55.772255750516614, 1e-9);
    ExpectNear(warp.position, {0, 0, 45.772255f}, 1e-4f, "K");
    ExpectNear(warp.target, {0, -1, 45.772255f}, 1e-4f, "target");
    ExpectNear(warp.up, {0, 0, -1}, 1e-6f, "up");
    ExpectNear(warp.view.transformVect(body[0]), {0, 55.772255f, 0}, 1e-4f, "p0 in view");
    ExpectNear(warp.view.transformVect(body[1]), {10, 65.772255f, -5}, 1e-4f, "p1 in view");

    // l = -1, r = 8.4796 + 1, bottom = -4.2398 - 1, top = 1, far = 70.7723,
    // m = 54.7723.
    struct Element {
        int index;
        double value;
    };
    const Element elements[] = {{0, -10.453117449669662}, {4, 0.8091530592188351},
                                {5, 7.846531968814574},   {6, -0.6794769600600825},
                                {7, 1.0},                 {10, -17.55576991752221},
                                {13, -484.54451150103307}};
    matrix4 expected;
    for (int i = 0; i < 16; ++i) {
        expected[i] = 0.0f;
    }
    for (const Element& e : elements) {
        expected[e.index] = static_cast<float>(e.value);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(warp.projection[i], expected[i], 2e-4f * (1.0f + std::fabs(expected[i])))
            << i;
    }
    // Depth runs along camera-space y: y = m gives clip y -1, y = far +1.
    const double m = warp.nOpt - 1.0;
    const double far = 65.772255750516614 + 5.0;
    for (const double y : {m, far}) {
        const vertix::core::vector4df clip =
            warp.projection.transformVect(vertix::core::vector4df(0.0f, float(y), 0.0f, 1.0f));
        EXPECT_NEAR(clip.y / clip.w, y == m ? -1.0 : 1.0, 1e-5);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(warp.lightSpace[i], (warp.projection * warp.view)[i]) << i;
    }
}

TEST(LiSPShadowFit, WarpsThatCannotBeBuiltAreRefused) {
    const std::vector<vector3df> body = {{0, 0, -10}, {10, -5, -20}};
    lispsm::SWarp warp;
    // The view along the light, either way.
    EXPECT_FALSE(lispsm::ComputeWarp({0, 0, 0}, {0, -1, 0}, 1, 3000, {0, -1, 0}, body, warp));
    EXPECT_FALSE(lispsm::ComputeWarp({0, 0, 0}, {0, 1, 0}, 1, 3000, {0, -1, 0}, body, warp));
    // A near value of 0 puts the nearest point in the warp's centre plane.
    EXPECT_FALSE(lispsm::ComputeWarp({0, 0, 0}, {0, 0, -1}, 0, 3000, {0, -1, 0}, body, warp));
}

// The technique itself on the null driver, with a viewer in a z-up world and
// a sun whose direction (towards it) is the light matrix's z axis.
class LiSPShadowMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = video::createNullDriver(nullptr);
        scene_ = Ref<scene::CSceneManager>(
            new scene::CSceneManager(driver_.get(), nullptr, nullptr));
        viewer_ = Ref<scene::CCameraSceneNode>(
            new scene::CCameraSceneNode(1, vector3df(0, -60, 15), vector3df(0, 0, 0)));
        scene_->getRootSceneNode()->addChild(viewer_.get());
        scene_->setCurrentCamera(viewer_.get());
        Look(vector3df(0, -60, 15), vector3df(0, 0, 0));
        vertix::core::CMatrix4<float>** slot = nullptr;
        light_ = video::CLight::create(&slot);
        *slot = &lightMatrix_;
        SetSun(vector3df(0.3f, 0.2f, 1.0f));
    }
    void TearDown() override {
        map_ = nullptr;
        viewer_->remove();
        light_ = nullptr;
    }

    void Look(const vector3df& eye, const vector3df& target) {
        viewer_->setPosition(eye);
        viewer_->setTarget(target);
        viewer_->setUpVector(vector3df(0, 0, 1));
        viewer_->recomputeAbsoluteTransform(false, true);
        viewer_->updateView();
    }
    void SetSun(vector3df towards) {
        towards.normalize();
        lightMatrix_[8] = towards.x;
        lightMatrix_[9] = towards.y;
        lightMatrix_[10] = towards.z;
    }
    // The boxes the scene manager writes for casters in `casters`.
    void Casters(const aabbox3df& casters) {
        aabbox3df focus = casters;
        focus.addInternalPoint(viewer_->getSortPosition());
        const vector3df c = (casters.minEdge + casters.maxEdge) * 0.5f;
        const vector3df s = casters.maxEdge - casters.minEdge;
        map_->SetFocusBox(focus);
        map_->SetSceneBox(aabbox3df(c - s, c + s));
    }
    void NoCasters() {
        map_->SetFocusBox(aabbox3df(viewer_->getSortPosition()));
        map_->SetSceneBox(aabbox3df());
    }
    void Make() {
        map_ = Ref<CLiSPShadowMap>(
            new CLiSPShadowMap(light_.get(), 1024, scene_.get(), driver_.get(), 0.75f));
    }
    matrix4 Published() {
        video::CGlobalMaterialParameterManager* globals = driver_->getGlobalParameters();
        matrix4 value;
        EXPECT_TRUE(globals->getParameter(map_->GetMatrixParameterId(), 0, &value, 64));
        return value;
    }

    Ref<video::IVideoDriver> driver_;
    Ref<scene::CSceneManager> scene_;
    Ref<scene::CCameraSceneNode> viewer_;
    matrix4 lightMatrix_;
    Ref<video::CLight> light_;
    Ref<CLiSPShadowMap> map_;
};

TEST_F(LiSPShadowMapTest, RegistersItsParametersAndPublishesTheIdentityUntilTheFirstWarp) {
    Make();
    EXPECT_EQ(map_->GetKind(), 3);
    EXPECT_EQ(map_->GetMapWidth(), 1024);
    EXPECT_EQ(map_->GetMapHeight(), 1024);
    EXPECT_FLOAT_EQ(map_->getParameter(), 0.75f);
    EXPECT_EQ(map_->getCamera()->getParent(), scene_->getRootSceneNode());
    // Without the technique-map file the map id stays -1.
    EXPECT_EQ(map_->GetTechniqueMapId(), -1);
    video::CGlobalMaterialParameterManager* globals = driver_->getGlobalParameters();
    const video::SShaderParameterDef& matrixDef =
        globals->getDefinition(map_->GetMatrixParameterId());
    EXPECT_EQ(matrixDef.name, "LiSPMatrix");
    EXPECT_EQ(matrixDef.type, 0);
    EXPECT_EQ(matrixDef.valueType, 14);
    const video::SShaderParameterDef& samplerDef =
        globals->getDefinition(map_->GetSamplerParameterId());
    EXPECT_EQ(samplerDef.name, "ShadowMapSampler");
    EXPECT_EQ(samplerDef.type, 2);
    EXPECT_EQ(samplerDef.valueType, 16);
    ASSERT_TRUE(map_->getTexture());
    EXPECT_EQ(map_->getTexture()->getMagFilter(), 0u);
    EXPECT_EQ(map_->getTexture()->getMinFilter(), 0u);

    // A second map finds the names registered and shares their ids.
    Ref<CLiSPShadowMap> second(
        new CLiSPShadowMap(light_.get(), 512, scene_.get(), driver_.get(), 0.75f));
    EXPECT_EQ(second->GetMatrixParameterId(), map_->GetMatrixParameterId());
    second = nullptr;

    NoCasters();
    driver_->setCurrentTechniqueMap(7);
    map_->Update(driver_.get());
    EXPECT_EQ(driver_->getCurrentTechniqueMap(), -1);
    map_->Begin(driver_.get());
    map_->SetViewport(driver_.get());
    map_->End(driver_.get());
    EXPECT_EQ(driver_->getCurrentTechniqueMap(), 7);
    EXPECT_TRUE(Published().isIdentity());
    video::ITexture* published = nullptr;
    EXPECT_TRUE(globals->getParameter(map_->GetSamplerParameterId(), 0, &published,
                                      sizeof(published)));
    EXPECT_EQ(published, map_->getTexture().get());
}

// The warp must hold the whole body: every body point lands inside the
// clip cube of the light-space matrix.
TEST_F(LiSPShadowMapTest, TheLightMatrixEnclosesTheBody) {
    Make();
    Casters(aabbox3df(-10, -10, 0, 10, 10, 12));
    map_->Update(driver_.get());
    const matrix4 light = map_->GetLightSpaceMatrix();
    ASSERT_FALSE(light.isIdentity());
    ASSERT_GE(map_->GetBody().size(), 2u);
    for (const vector3df& p : map_->GetBody()) {
        const vertix::core::vector4df c =
            light.transformVect(vertix::core::vector4df(p.x, p.y, p.z, 1.0f));
        ASSERT_GT(c.w, 0.0f);
        EXPECT_LE(std::fabs(c.x / c.w), 1.0001f);
        EXPECT_LE(std::fabs(c.y / c.w), 1.0001f);
        EXPECT_LE(std::fabs(c.z / c.w), 1.0001f);
    }
    // The frustum corners are the viewer's, near end first.
    const double t = std::tan(viewer_->getFovy() / 2.0);
    const double aspect = viewer_->getAspect();
    EXPECT_NEAR(map_->GetFrustumCorners()[0].getDistanceFrom(viewer_->getSortPosition()),
                std::sqrt(1.0 + t * t * (1.0 + aspect * aspect)), 1e-3);
}

// The body is kept while nothing it is built from moves: after each change
// (viewer, casters, sun) it is the body a new map builds from the same frame.
TEST_F(LiSPShadowMapTest, TheBodyFollowsEveryChangeOfItsInputs) {
    const auto freshBody = [this] {
        Ref<CLiSPShadowMap> keep = map_;
        const aabbox3df focus = map_->GetFocusBox();
        const aabbox3df scene = map_->GetSceneBox();
        Make();
        map_->SetFocusBox(focus);
        map_->SetSceneBox(scene);
        map_->Update(driver_.get());
        const std::vector<vector3df> body = map_->GetBody();
        map_ = keep;
        return body;
    };
    Make();
    Casters(aabbox3df(-10, -10, 0, 10, 10, 12));
    map_->Update(driver_.get());
    const std::vector<vector3df> first = map_->GetBody();
    ASSERT_GE(first.size(), 2u);
    map_->Update(driver_.get());
    EXPECT_EQ(map_->GetBody(), first);

    Look(vector3df(20, -50, 25), vector3df(0, 0, 0));
    map_->Update(driver_.get());
    EXPECT_NE(map_->GetBody(), first);
    EXPECT_EQ(map_->GetBody(), freshBody());

    Casters(aabbox3df(-30, -5, 0, 40, 25, 20));
    map_->Update(driver_.get());
    EXPECT_EQ(map_->GetBody(), freshBody());

    SetSun(vector3df(-0.4f, 0.1f, 1.0f));
    map_->Update(driver_.get());
    EXPECT_EQ(map_->GetBody(), freshBody());
}

// The demo's technique-map file names the map the casters draw with.
TEST(LiSPShadowContent, TheDemoTechniqueMapFileHoldsRenderLiSPSM) {
    vertix::core::SConstString::TPool::initHeap();
    Ref<vertix::io::IReadFile> file = vertix::io::createReadFile(
        KQ_SOURCE_DIR "/content/demo/settings/LiSPShadowTechniqueMap.xml");
    ASSERT_TRUE(file);
    Ref<video::CTechniqueMaps> maps = video::CTechniqueMaps::load(file.get());
    ASSERT_TRUE(maps);
    EXPECT_GE(maps->getMapId(CLiSPShadowMap::kTechniqueMapName), 0);
}

// Frames that cannot warp keep the last light matrix, and never publish NaN.
TEST_F(LiSPShadowMapTest, FramesThatCannotWarpKeepTheLastMatrix) {
    Make();
    Casters(aabbox3df(-10, -10, 0, 10, 10, 12));
    map_->Update(driver_.get());
    const matrix4 good = map_->GetLightSpaceMatrix();
    ASSERT_FALSE(good.isIdentity());

    NoCasters();
    map_->Update(driver_.get());
    EXPECT_EQ(map_->GetLightSpaceMatrix(), good);

    // The viewer looks straight along the light.
    SetSun(vector3df(0, 0, 1));
    Look(vector3df(0, 0, 100), vector3df(0, 0, 0));
    viewer_->setUpVector(vector3df(0, 1, 0));
    viewer_->updateView();
    Casters(aabbox3df(-10, -10, 0, 10, 10, 12));
    const vector3df cameraBefore = map_->getCamera()->getPosition();
    map_->Update(driver_.get());
    EXPECT_EQ(map_->GetLightSpaceMatrix(), good);
    EXPECT_EQ(map_->getCamera()->getPosition(), cameraBefore);
    map_->End(driver_.get());
    const matrix4 published = Published();
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(published[i])) << i;
    }
    EXPECT_EQ(published, good);
}

// A node that casts a shadow: the culler finds it and it registers itself
// in the caster list.
class CCasterNode : public scene::CEmptySceneNode {
public:
    using CEmptySceneNode::CEmptySceneNode;
    void acceptVisitor(scene::ISceneNodeVisitor& visitor) override { visitor.visit(this, 0); }
    bool registerItem(uint32_t item) override {
        getSceneManager()->getRegistrationTarget()->addToRenderPass(
            this, nullptr, Ref<video::CMaterial>(), item, scene::ESNRP_RENDER_TARGET);
        return true;
    }
};

// The game scene manager's frame drives the sun's shadow: the casters'
// boxes reach the map, a caster beyond 3000 is refused, the engine's passes
// fit and warp the map and its end publishes the matrix the receivers read.
TEST_F(LiSPShadowMapTest, TheGameFrameHandsTheCastersToTheSunShadowAndWarpsIt) {
    Ref<scene::CSceneManager> made = MakeGameSceneManager(
        driver_.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller<>());
    auto* game = dynamic_cast<CGameSceneManager*>(made.get());
    ASSERT_NE(game, nullptr);
    Ref<scene::CCameraSceneNode> eye(
        new scene::CCameraSceneNode(1, vector3df(0, -60, 15), vector3df(0, 0, 0)));
    game->getRootSceneNode()->addChild(eye.get());
    game->setCurrentCamera(eye.get());
    eye->setUpVector(vector3df(0, 0, 1));
    eye->setZFar(10000.0f);
    eye->recomputeAbsoluteTransform(false, true);
    eye->updateView();

    // A level's set-up replaces the last one's sun shadow.
    Ref<CLiSPShadowPass> first = InstallSunShadow(game, light_.get(), driver_.get(), 64);
    Ref<CLiSPShadowPass> pass = InstallSunShadow(game, light_.get(), driver_.get(), 64);
    ASSERT_EQ(game->getRenderTargetPasses().size(), 1u);
    EXPECT_EQ(game->getRenderTargetPasses()[0].get(), static_cast<scene::IRenderTargetPass*>(pass.get()));
    EXPECT_EQ(pass->getShadowTechniqueKind(), 3);
    EXPECT_EQ(pass->GetMap()->GetMapWidth(), 64);

    // The far one stands in the view, 3050 from the camera.
    Ref<CCasterNode> near(new CCasterNode(5));
    Ref<CCasterNode> far(new CCasterNode(6));
    for (CCasterNode* node : {near.get(), far.get()}) {
        game->getRootSceneNode()->addChild(node);
        node->setScale(vector3df(20, 20, 12));
    }
    near->setPosition(vector3df(0, 0, 6));
    far->setPosition(vector3df(0, 2990, 6));
    for (CCasterNode* node : {near.get(), far.get()}) {
        node->recomputeAbsoluteTransform(false, true);
    }
    driver_->setCurrentTechniqueMap(-1);
    game->drawAll(nullptr, 0);

    const CLiSPShadowMap& map = *pass->GetMap();
    EXPECT_EQ(map.GetFocusBox(), aabbox3df(-10, -60, 0, 10, 10, 15));
    EXPECT_EQ(map.GetSceneBox(), aabbox3df(-20, -20, -6, 20, 20, 18));
    ASSERT_FALSE(map.GetLightSpaceMatrix().isIdentity());
    EXPECT_EQ(driver_->getCurrentTechniqueMap(), -1);
    video::CGlobalMaterialParameterManager* globals = driver_->getGlobalParameters();
    matrix4 published;
    ASSERT_TRUE(globals->getParameter(map.GetMatrixParameterId(), 0, &published, 64));
    EXPECT_EQ(published, map.GetLightSpaceMatrix());
    eye->remove();
    near->remove();
    far->remove();
}

}  // namespace
