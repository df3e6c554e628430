// Lights and cameras set up from the records of files made by our writer.
#include <cmath>

#include <gtest/gtest.h>

#include "scene_source_support.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_light_scene_node.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;

// ---- lights

TEST(ColladaLightSceneNode, EachKindTakesTheColoursAndParametersItUses) {
    BdaeLight base;
    // Colours are stored as bytes and come out divided by 255, so 51 becomes 0.2 and 102 becomes
    // 0.4 in the checks below.
    base.colors[0] = {255, 0, 51, 255};
    base.colors[1] = {0, 255, 0, 102};
    base.colors[2] = {10, 20, 30, 40};
    base.intensity = 2.5f;
    base.attenuation = {0.5f, 0.25f, 0.125f};
    base.innerCone = 10.0f;
    base.outerCone = 20.0f;
    base.falloff = 3.0f;
    base.aspectRatio = 1.5f;
    SceneSource source;
    // Kinds 0 to 3 are the known ones; 7 stands for an unknown kind. The id carries the kind, so
    // the fifth light is "light7" although its index is 4.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 7u}) {
        BdaeLight light = base;
        light.id = "light" + std::to_string(kind);
        light.kind = kind;
        source.lights.push_back(light);
    }
    CColladaDatabase db = load(source);
    ASSERT_EQ(db.getLightCount(), 5);

    // An untouched light supplies the expected value wherever a kind does not use a parameter, so
    // the test does not repeat the engine's default numbers.
    const Ref<video::CLight> fresh = video::CLight::create();
    const video::CLight& defaults = *fresh;
    struct Case {
        uint16_t type;
        bool attenuation, cones, falloff;
    };
    // Rows follow the order in which the lights were pushed. The last row belongs to kind 7, whose
    // type has to stay at the default.
    const Case cases[] = {
        {video::ELT_AMBIENT, false, false, false}, {video::ELT_POINT, true, false, false},
        {video::ELT_SPOT, true, true, true},       {video::ELT_DIRECTIONAL, false, true, false},
        {defaults.type, false, false, false},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Ref<CLightSceneNode> node(new CLightSceneNode(db, db.getLight(i)));
        const video::CLight& light = *node->getLight();
        EXPECT_STREQ(node->getUID(), ("light" + std::to_string(i == 4 ? 7 : i)).c_str());
        EXPECT_EQ(light.type, cases[i].type);
        EXPECT_FLOAT_EQ(light.intensity, 2.5f);
        // For an ambient light the first stored colour is the ambient one, and diffuse and
        // specular end up zero, alpha included, not at their defaults.
        if (i == 0) {
            expectColor(light.ambient, 1.0f, 0.0f, 0.2f, 1.0f);
            expectColor(light.diffuse, 0, 0, 0, 0);
            expectColor(light.specular, 0, 0, 0, 0);
        } else if (i < 4) {
            // The other known kinds read the same slots differently: slot 0 is diffuse, slot 1
            // ambient and slot 2 specular.
            expectColor(light.ambient, 0.0f, 1.0f, 0.0f, 0.4f);
            expectColor(light.diffuse, 1.0f, 0.0f, 0.2f, 1.0f);
            expectColor(light.specular, 10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f);
        } else {
            // An unknown kind leaves the colours at their defaults, yet its id and intensity are
            // still taken from the record.
            expectColor(light.ambient, defaults.ambient.r, defaults.ambient.g, defaults.ambient.b,
                        defaults.ambient.a);
            expectColor(light.diffuse, defaults.diffuse.r, defaults.diffuse.g, defaults.diffuse.b,
                        defaults.diffuse.a);
        }
        EXPECT_FLOAT_EQ(light.attenuation[0],
                        cases[i].attenuation ? 0.5f : defaults.attenuation[0]);
        EXPECT_FLOAT_EQ(light.attenuation[2],
                        cases[i].attenuation ? 0.125f : defaults.attenuation[2]);
        // A directional light takes both cones and the aspect ratio just as a spot does; only the
        // falloff is left to the spot alone.
        EXPECT_FLOAT_EQ(light.innerCone, cases[i].cones ? 10.0f : defaults.innerCone);
        EXPECT_FLOAT_EQ(light.outerCone, cases[i].cones ? 20.0f : defaults.outerCone);
        EXPECT_FLOAT_EQ(light.aspectRatio, cases[i].cones ? 1.5f : defaults.aspectRatio);
        EXPECT_FLOAT_EQ(light.falloff, cases[i].falloff ? 3.0f : defaults.falloff);
        // The cast goes by type name: the node answers to its own name and to that of its engine
        // base, and a camera's name gives null.
        EXPECT_NE(as<CLightSceneNode>(node.get(), "collada::CLightSceneNode"), nullptr);
        EXPECT_NE(as<scene::ISceneNode>(node.get(), "CLightSceneNode"), nullptr);
        EXPECT_EQ(as<scene::ISceneNode>(node.get(), "collada::CCameraSceneNode"), nullptr);
    }
}

TEST(ColladaLightSceneNode, AParameterBlockOutsideTheImageIsIgnored) {
    SceneSource source;
    BdaeLight light;
    light.id = "spot";
    // Kind 2 is a spot, which would read its cones if it could. The type must still be set without
    // the parameter block, while the outer cone keeps its default.
    light.kind = 2;
    light.hasParameters = false;
    source.lights.push_back(light);
    CColladaDatabase db = load(source);
    Ref<CLightSceneNode> node(new CLightSceneNode(db, db.getLight(0)));
    const Ref<video::CLight> fresh = video::CLight::create();
    const video::CLight& defaults = *fresh;
    EXPECT_EQ(node->getLight()->type, video::ELT_SPOT);
    EXPECT_FLOAT_EQ(node->getLight()->outerCone, defaults.outerCone);
}

// ---- cameras

TEST(ColladaCameraSceneNode, UpAxisAndProjectionComeFromTheFile) {
    struct Case {
        uint32_t upAxis;
        bool orthographic;
        core::vector3df up;
    };
    // A plain tracker camera provides the values a file camera is expected to keep where its
    // record says nothing usable.
    Ref<scene::CCameraTargetTrackerSceneNode> tracker(
        new scene::CCameraTargetTrackerSceneNode(-1, core::vector3df(0, 0, 0)));
    const core::vector3df trackerUp = tracker->getUpVector();
    const float trackerFov = tracker->getFovy();
    const float trackerHalfHeight = tracker->getOrthoHalfHeight();
    // Axis codes 0, 1 and 2 select x, y and z as the up vector. Code 7 is none of them, so the
    // tracker's own up vector must remain.
    const Case cases[] = {
        {0, false, {1, 0, 0}},
        {1, true, {0, 1, 0}},
        {2, false, {0, 0, 1}},
        {7, true, trackerUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upAxis);
        SceneSource source;
        source.upAxis = c.upAxis;
        BdaeCamera camera;
        camera.id = "cam";
        camera.orthographic = c.orthographic;
        // One record field serves both projections: it is the field of view of a perspective
        // camera and the half height of an orthographic one. The property not meant stays at the
        // tracker's value.
        camera.fovOrHalfHeight = 0.5f;
        camera.aspect = 2.0f;
        camera.znear = 0.25f;
        camera.zfar = 300.0f;
        source.cameras.push_back(camera);
        CColladaDatabase db = load(source);
        Ref<CCameraFreeSceneNode> node(new CCameraFreeSceneNode(db, db.getCamera(0)));
        EXPECT_EQ(node->getUpVector(), c.up);
        EXPECT_EQ(node->isOrthogonal(), c.orthographic);
        EXPECT_FLOAT_EQ(node->getFovy(), c.orthographic ? trackerFov : 0.5f);
        EXPECT_FLOAT_EQ(node->getOrthoHalfHeight(), c.orthographic ? 0.5f : trackerHalfHeight);
        EXPECT_FLOAT_EQ(node->getAspect(), 2.0f);
        EXPECT_FLOAT_EQ(node->getZNear(), 0.25f);
        EXPECT_FLOAT_EQ(node->getZFar(), 300.0f);
        EXPECT_STREQ(node->getUID(), "cam");
        EXPECT_EQ(node->getType(), kTypeColladaFreeCamera);
        // The node must answer to its own name, to the collada camera base and to the engine's
        // camera name, since callers may ask for any of the three.
        EXPECT_NE(as<scene::ISceneNode>(node.get(), "collada::CCameraFreeSceneNode"), nullptr);
        EXPECT_NE(as<scene::ISceneNode>(node.get(), "collada::CCameraSceneNode"), nullptr);
        EXPECT_NE(as<scene::ISceneNode>(node.get(), "CCameraSceneNode"), nullptr);
    }
}

TEST(ColladaCameraSceneNode, TheFreeCameraAimsAlongItsLookDirectionScaledByItsDistance) {
    SceneSource source;
    BdaeCamera camera;
    camera.id = "cam";
    camera.look = {0, 0, -1};
    camera.up = {0, 1, 0};
    source.cameras.push_back(camera);
    CColladaDatabase db = load(source);
    struct Case {
        core::vector3df position;
        core::vector3df target;
    };
    // The target is the position plus the look direction times a distance. That distance is the
    // largest absolute coordinate, not the length: (0, -30, 4) gives 30, so z goes from 4 to -26.
    // For the position 0.2 it is raised to 1.
    const Case cases[] = {
        {{0.2f, 0, 0}, {0.2f, 0, -1}},
        {{500, 0, 0}, {500, 0, -500}},
        {{0, -30, 4}, {0, -30, -26}},
    };
    for (const Case& c : cases) {
        Ref<CCameraFreeSceneNode> node(new CCameraFreeSceneNode(db, db.getCamera(0)));
        // Keep this order: the position is set, the absolute transform recomputed and the node
        // registered before the target is read.
        node->setPosition(c.position);
        node->recomputeAbsoluteTransform();
        node->registerItem(0);
        const core::vector3df target = node->getTarget();
        EXPECT_NEAR(target.x, c.target.x, 1e-4f);
        EXPECT_NEAR(target.y, c.target.y, 1e-4f);
        EXPECT_NEAR(target.z, c.target.z, 1e-4f);
    }
    // A turned camera turns its up vector and its look direction with it:
    // a quarter turn about z takes up (0, 1, 0) to (-1, 0, 0).
    Ref<CCameraFreeSceneNode> node(new CCameraFreeSceneNode(db, db.getCamera(0)));
    // The root of one half is both the sine and the cosine of 45 degrees, so (0, 0, h, h) is a
    // turn of 90 degrees about z.
    const float h = std::sqrt(0.5f);
    node->setRotation(core::quaternion(0, 0, h, h));
    node->recomputeAbsoluteTransform();
    node->registerItem(0);
    // Taking the absolute value makes the check hold for either sense of rotation; what matters is
    // that up now lies along x.
    EXPECT_NEAR(std::fabs(node->getUpVector().x), 1.0f, 1e-5f);
    EXPECT_NEAR(node->getUpVector().y, 0.0f, 1e-5f);
}

}  // namespace
