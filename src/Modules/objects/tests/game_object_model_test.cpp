/*
 * Checks what a game object does with its model: preparing special nodes when a scene node is
 * attached, starting effects from node names, finding the model's light, choosing a model file,
 * and setting material parameters at render time. The model tests share a tree of nodes with
 * chosen type codes and look at visibility, culling and parents afterwards. The material tests put
 * state on an object, run its callback once or several times and read back technique and
 * parameters. That callback works in stages, and an active stage can end it early, so many tests
 * set the state of later stages just to show that it stays untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "material_renderer_support.h"
#include "model_setup.h"
#include "object_doubles.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/null_objects.h"

namespace {

using object_test::MakeObjectRenderer;
using vertix::Ref;
using vertix::scene::ISceneNode;
using vertix::video::CMaterial;

// A node of a chosen engine type code.
class CTypedNode : public vertix::scene::CEmptySceneNode {
public:
    CTypedNode(const char* name, uint32_t type) : CEmptySceneNode(0), type(type) { setName(name); }
    uint32_t getType() const override { return type; }
    // The first argument is dropped, so the last mode set is the one read back.
    void setAutomaticCulling(uint32_t, uint32_t mode) override { culling = mode; }
    uint32_t getAutomaticCulling(uint32_t) const override { return culling; }
    uint32_t type;
    // 7 marks a node whose culling nobody has set: it differs from the 0 and 2 the setup assigns.
    uint32_t culling = 7;
};

constexpr uint32_t kMesh = vertix::scene::makeTypeCode('d', 'a', 'e', 'm');
constexpr uint32_t kSkinned = vertix::scene::makeTypeCode('d', 'a', 'e', 's');
constexpr uint32_t kEmpty = vertix::scene::makeTypeCode('e', 'm', 't', 'y');

Ref<CTypedNode> addTyped(ISceneNode* parent, const char* name, uint32_t type) {
    // Parent and caller both hold the node. Tests keep their references so that they can still ask
    // a node for its parent after the setup has taken it out of the tree.
    Ref<CTypedNode> node(new CTypedNode(name, type));
    parent->addChild(node.get());
    return node;
}

class CModelOwner : public CGameObject {
public:
    // The type number decides some of the model rules, so each test passes its own.
    explicit CModelOwner(int32_t type) : CGameObject(type) {}
    bool IsLimitZone() const override { return limitZone; }
    bool IsPlayer() const override { return player; }
    bool limitZone = false;
    bool player = false;
};

class ModelSetup : public testing::Test {
protected:
    void SetUp() override {
        root = Ref<CTypedNode>(new CTypedNode("model", kEmpty));
        // The order of adding matters, since the search goes depth first. This node has the right
        // name but no mesh type and comes first, so it has to be skipped; the one nested in the
        // group is met before "collide_other".
        plainCollide = addTyped(root.get(), "collide_plain", kEmpty);
        Ref<CTypedNode> group = addTyped(root.get(), "group", kEmpty);
        collide = addTyped(group.get(), "collide_box", kMesh);
        secondCollide = addTyped(root.get(), "collide_other", kMesh);
        mc = addTyped(root.get(), "MC", kEmpty);
        // The two hit blocks differ in type: the mesh is to be hidden, the empty helper left
        // visible.
        hitMesh = addTyped(root.get(), "dummy_hit_block_1", kMesh);
        hitHelper = addTyped(root.get(), "dummy_hit_block_2", kEmpty);
        shadow = addTyped(root.get(), "shadow", kEmpty);
        visual = addTyped(group.get(), "visual_node", kEmpty);
        body = addTyped(root.get(), "body", kSkinned);
        prop = addTyped(root.get(), "prop", kMesh);
    }
    void TearDown() override { root->removeAll(); }

    ObjectWorld world;
    Ref<CTypedNode> root, plainCollide, collide, secondCollide, mc, hitMesh, hitHelper, shadow,
        visual, body, prop;
};

TEST_F(ModelSetup, SpecialNodesOfAPlainModel) {
    CModelOwner object(70001);
    object.id = 42;
    object.position = Vec3(1, 2, 3);
    object.scale = Vec3(2, 2, 2);
    // The flag is set beforehand so that the test can see whether attaching the model clears it.
    collide->setFlag(0x2000, true);
    // Id, position and scale are copied to the root in this call, so they have to be set on the
    // object first.
    object.SetSceneNode(root);
    EXPECT_EQ(root->getID(), 42);
    EXPECT_EQ(root->getPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(root->getScale(), Vec3(2, 2, 2));
    // The first "collide_" node of a mesh type, depth first; hidden.
    EXPECT_EQ(object.collideNode.get(), collide.get());
    EXPECT_FALSE(collide->isVisible());
    EXPECT_TRUE(secondCollide->isVisible());
    EXPECT_TRUE(plainCollide->isVisible());
    EXPECT_NE(collide->getFlags() & 0x2000, 0u);  // no motion component
    EXPECT_EQ(mc->culling, 0u);                   // names compare ignoring case
    EXPECT_FALSE(hitMesh->isVisible());
    EXPECT_TRUE(hitHelper->isVisible());
    // The model is no vehicle, so the shadow node is left alone, and the root below still has its
    // culling marker 7.
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(root->culling, 7u);
    EXPECT_TRUE(body->isVisible());
    // The visual node is still under the group; only a limit zone loses it.
    EXPECT_EQ(visual->getParent(), collide->getParent());
}

TEST_F(ModelSetup, VehiclesMeshlessTypesAndLimitZones) {
    // The prefix "vehicle_" is compared with its case: "Vehicle_car" keeps shadow and culling even
    // at 90 degrees. A tilt of 45 or more, either way and on either axis, hides the shadow, so
    // 44.9 with -44.9 still shows it. Types 65007 and 140000 hide their meshes, and the neighbour
    // 65008 does not.
    struct Row {
        const char* model;
        int32_t type;
        float tiltX, tiltY;
        bool limitZone;
        bool shadowVisible;
        uint32_t rootCulling;
        bool meshesVisible;
        bool visualKept;
    } rows[] = {
        {"vehicle_car", 70001, 44.9f, -44.9f, false, true, 2, true, true},
        {"vehicle_car", 70001, 45, 0, false, false, 2, true, true},
        {"vehicle_car", 70001, 0, -45, false, false, 2, true, true},
        {"Vehicle_car", 70001, 90, 0, false, true, 7, true, true},
        {"crate", 65007, 0, 0, false, true, 7, false, true},
        {"crate", 140000, 0, 0, false, true, 7, false, true},
        {"crate", 65008, 0, 0, false, true, 7, true, true},
        {"crate", 70001, 0, 0, true, true, 7, true, false},
    };
    for (const Row& row : rows) {
        // Attaching a model hides and detaches nodes, so each row needs a new tree.
        SetUp();
        SCOPED_TRACE(std::string(row.model) + " " + std::to_string(row.type));
        CModelOwner object(row.type);
        object.modelFileName = row.model;
        object.rotation = Vec3(row.tiltX, row.tiltY, 0);
        object.limitZone = row.limitZone;
        // The component has to exist before the scene node is attached, because the flag on the
        // collide node is cleared during that call.
        object.motion = std::make_unique<CMotionComponent>(&object);
        collide->setFlag(0x2000, true);
        object.SetSceneNode(root);
        EXPECT_EQ(shadow->isVisible(), row.shadowVisible);
        EXPECT_EQ(root->culling, row.rootCulling);
        EXPECT_EQ(body->isVisible(), row.meshesVisible);
        EXPECT_EQ(prop->isVisible(), row.meshesVisible);
        EXPECT_EQ(visual->getParent() != nullptr, row.visualKept);
        EXPECT_EQ(collide->getFlags() & 0x2000, 0u);  // cleared: a motion component
        // The object lives until the end of the loop body, so it lets go of the tree before
        // TearDown takes it apart.
        object.sceneNode = nullptr;
        TearDown();
    }
}

TEST_F(ModelSetup, ModelEffectsOnlyForVfxNamesOfTenCharacters) {
    // "spark_" and "bdae_" have nothing after the prefix and start no effect. The text after the
    // prefix names the effect, and a model effect gets ".bdae" added: "bdae_smoke" starts
    // "smoke.bdae".
    addTyped(root.get(), "spark_", kEmpty);
    addTyped(root.get(), "spark_fire", kEmpty)->setPosition(Vec3(5, 0, 0));
    addTyped(root.get(), "bdae_", kEmpty);
    addTyped(root.get(), "bdae_smoke", kEmpty);
    // Effects of a model without animation are placed at absolute positions; without this pass
    // (5,0,0) would not have reached the node's absolute transform.
    root->recomputeAbsoluteTransform(true, true);
    // "vfx_smoke" has nine characters and "crate_0001" has ten but the wrong prefix, so neither
    // starts anything. "VFX_SMOKE1" shows that case does not matter. An animated model's effects
    // follow their nodes, those of a still one are placed once.
    struct Row {
        const char* model;
        bool animated;
        std::vector<std::string> calls;
    } rows[] = {
        {"vfx_smoke", false, {}},
        {"crate_0001", false, {}},
        {"vfx_smoke1",
         false,
         {"effects.Spawn visual fire at (5,0,0) loop",
          "effects.Spawn model smoke.bdae at (0,0,0) loop"}},
        {"VFX_SMOKE1",
         true,
         {"effects.Spawn visual fire on spark_fire loop",
          "effects.Spawn model smoke.bdae on bdae_smoke loop"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        CModelOwner object(70001);
        if (row.animated) {
            AnimationRecord record;
            record.modelFile = "anim.bdae";
            object.animation = std::make_unique<CClipAnimationComponent>(&object, &record);
            object.animation->ReadRecord(nullptr);
            world.log.clear();
            object.SpawnModelEffects(root.get(), row.model);
            // The component was given the address of the record, which ends with this block, so
            // the component has to go first.
            object.animation.reset();
        } else {
            world.log.clear();
            object.SpawnModelEffects(root.get(), row.model);
        }
        EXPECT_EQ(world.log, row.calls);
        if (!row.calls.empty()) {
            ASSERT_EQ(object.effects.size(), 1u);
            ASSERT_EQ(object.modelEffects.size(), 1u);
            // A following effect is recorded under its node, a placed one under _NONE_.
            EXPECT_EQ(object.effects.begin()->second.nodeName,
                      row.animated ? "spark_fire" : "_NONE_");
            EXPECT_EQ(object.effects.begin()->second.effectName, "fire");
            EXPECT_EQ(object.modelEffects.begin()->second.effectName, "smoke.bdae");
        }
    }
}

TEST_F(ModelSetup, LightDataOnlyFromTheOneLightOfAModel) {
    CModelOwner object(70001);
    // Without a scene node the answer is 0, and also with a tree that holds no light.
    EXPECT_EQ(object.GetLightNodeData(), 0);
    object.sceneNode = root;
    EXPECT_EQ(object.GetLightNodeData(), 0);
    Ref<vertix::scene::CLightSceneNode> light(new vertix::scene::CLightSceneNode());
    light->setID(31);
    body->addChild(light.get());
    // The light hangs below "body", so the search covers the whole tree and returns the light's
    // ID.
    EXPECT_EQ(object.GetLightNodeData(), 31);
    Ref<vertix::scene::CLightSceneNode> second(new vertix::scene::CLightSceneNode());
    root->addChild(second.get());
    // Two lights leave no single choice, so the answer is 0 although the first still has its ID
    // 31.
    EXPECT_EQ(object.GetLightNodeData(), 0);
    body->removeAll();
    object.sceneNode = nullptr;
}

TEST(ModelChoice, RandomRecordsTakeEachNameAboutEqually) {
    ModelRecord record;
    record.fileName = "a.bdae";
    record.alternatives = {"b.bdae", "c.bdae"};
    record.random = 1;
    // A fixed seed makes the draws repeatable with a given C library.
    std::srand(7);
    std::map<std::string, int> counts;
    for (int i = 0; i < 3000; ++i) {
        ++counts[ChooseModelFile(record, std::rand)];
    }
    ASSERT_EQ(counts.size(), 3u);
    for (const auto& [name, count] : counts) {
        // 3000 draws over three names give 1000 each. The standard deviation is about 26, so a
        // margin of 100 is wide enough for an even choice and still catches a name that is clearly
        // favoured.
        EXPECT_NEAR(count, 1000, 100) << name;
    }
    // With random off the alternatives are ignored. With random on but no alternatives left, the
    // record's own file is the only choice.
    record.random = 0;
    EXPECT_EQ(ChooseModelFile(record, std::rand), "a.bdae");
    record.random = 1;
    record.alternatives.clear();
    EXPECT_EQ(ChooseModelFile(record, std::rand), "a.bdae");
}

// ---- The material callback ----

const std::vector<std::string> kAllParameters = {
    "SunOcclusion",      "ObjectAlpha", "SilhouetteColor", "SilhouetteSize",
    "DiffuseMapSampler", "VelStrength", "ColorRChannel",   "ColorGChannel",
    "ColorBChannel",     "Shininess",   "SpecularColor"};
// Technique indexes of the full renderer.
constexpr uint8_t kTechniqueDefault = 0, kTechniqueAlpha = 1, kTechniqueSilhouette = 2,
                  kTechniqueSwap = 3, kTechniqueForced = 4;

class MaterialCallback : public testing::Test {
protected:
    MaterialCallback() : object(70001) {}
    void SetUp() override {
        // The order of these names gives the technique indexes, so it has to match the kTechnique
        // constants above.
        renderer = MakeObjectRenderer({"Default", "ObjectAlpha", "Silhouette", "Swap", "Forced"},
                                      kAllParameters);
        material = Ref<CMaterial>(new CMaterial(renderer, kTechniqueDefault));
        // Pulses and texture swaps are matched against this name.
        material->setName("body");
        driver = vertix::video::createNullDriver(nullptr);
        vertix::video::STextureDescription description;
        description.width = 4;
        description.height = 4;
        texture = Ref<vertix::video::ITexture>(
            new vertix::video::CNullTexture("swap", driver.get(), description));
    }
    float value(const char* name) {
        // Starting from -99 keeps a read that writes nothing from passing for 0, the value of a
        // parameter that was never set.
        float v = -99.0f;
        material->getParameter(renderer->getParameterID(name, 0), 0, v);
        return v;
    }
    Vec3 vector(const char* name) {
        Vec3 v(-99, -99, -99);
        material->getParameter(renderer->getParameterID(name, 0), 0, v);
        return v;
    }
    void update() {
        // One call stands for one drawn frame: fades and pulses move one step each time. The
        // default technique passed here is the one a material returns to when no stage picks
        // another.
        object.UpdateMaterialParameters(*material, kTechniqueDefault, material->getName());
    }
    bool textureBound() {
        vertix::video::ITexture* bound = nullptr;
        material->getParameter(renderer->getParameterID("DiffuseMapSampler", 0), 0, bound);
        return bound == texture.get();
    }

    ObjectWorld world;
    CModelOwner object;
    Ref<vertix::video::CMaterialRenderer> renderer;
    Ref<CMaterial> material;
    Ref<vertix::video::IVideoDriver> driver;
    Ref<vertix::video::ITexture> texture;
};

TEST_F(MaterialCallback, APlainObjectGetsSunChannelsPulsesAndTheDefaultTechnique) {
    object.sunOcclusionOn = 1;
    object.sunOcclusion = 0.25f;
    // 0x5 has bits 0 and 2 set, so red and blue are written and green stays at zero.
    object.colourChannelFlags = 0x5;
    object.colourChannels[0] = Vec3(1, 0, 0);
    object.colourChannels[1] = Vec3(0, 1, 0);
    object.colourChannels[2] = Vec3(0, 0, 1);
    // The numbers are minimum 10, maximum 20, current value 18, step 3 and a colour with red in
    // the lowest byte: 0x0000FFFF has red and green full and blue empty, which gives (1,1,0).
    object.specularPulses["body"] = SpecularPulse{10.0f, 20.0f, 18.0f, 3.0f, 0x0000FFFFu};
    object.specularPulses["other"] = SpecularPulse{0, 1, 0.5f, 1, 0};
    // Starting from another technique makes the return to the default visible.
    material->setTechnique(kTechniqueSwap);
    update();
    EXPECT_EQ(value("SunOcclusion"), 0.25f);
    EXPECT_EQ(vector("ColorRChannel"), Vec3(1, 0, 0));
    EXPECT_EQ(vector("ColorGChannel"), Vec3(0, 0, 0));
    EXPECT_EQ(vector("ColorBChannel"), Vec3(0, 0, 1));
    EXPECT_EQ(object.colourChannelFlags, 0u);
    // 18 + 3 passes the maximum: held there, the pulse turns.
    EXPECT_EQ(value("Shininess"), 20.0f);
    EXPECT_EQ(object.specularPulses["body"].speed, -3.0f);
    EXPECT_EQ(vector("SpecularColor"), Vec3(1, 1, 0));
    // Only the pulse named like the material moves, so this one keeps its value.
    EXPECT_EQ(object.specularPulses["other"].current, 0.5f);
    EXPECT_EQ(material->getTechnique(), kTechniqueDefault);
    // The alpha fade does not run for a far object without the forced byte.
    object.alphaSpeed = -0.5f;
    update();
    EXPECT_EQ(object.alphaCurrent, 1.0f);
    EXPECT_EQ(value("Shininess"), 17.0f);
    // From 17 the pulse goes to 14 and 11, and 8 would pass the minimum, so it is held at 10 and
    // the step turns positive again.
    for (int i = 0; i < 3; ++i) {
        update();
    }
    EXPECT_EQ(value("Shininess"), 10.0f);
    EXPECT_EQ(object.specularPulses["body"].speed, 3.0f);
}

TEST_F(MaterialCallback, ChannelFlagsClearEvenWithoutTheParameters) {
    // This renderer has none of the channel parameters. The flags still have to clear, or the
    // object would keep asking for the same update.
    renderer = MakeObjectRenderer({"Default"}, {});
    material = Ref<CMaterial>(new CMaterial(renderer, 0));
    object.colourChannelFlags = 0x7;
    update();
    EXPECT_EQ(object.colourChannelFlags, 0u);
}

TEST_F(MaterialCallback, AForcedTechniqueStopsEverythingAfterIt) {
    // Fade, outline and channel flags are all pending here, so any stage that ran after the forced
    // one would leave a trace in the checks below.
    object.alphaForced = 1;
    object.alphaSpeed = -0.25f;
    object.alphaTarget = 0.0f;
    object.silhouetteOn = 1;
    object.colourChannelFlags = 1;
    object.forcedTechniqueName = "Forced";
    update();
    EXPECT_EQ(object.forcedTechnique, kTechniqueForced);
    EXPECT_EQ(material->getTechnique(), kTechniqueForced);
    // One the material lacks: nothing changes for the rest of the callback.
    renderer = MakeObjectRenderer({"Default", "ObjectAlpha", "Silhouette"}, kAllParameters);
    material = Ref<CMaterial>(new CMaterial(renderer, kTechniqueSilhouette));
    // 254 is neither an index of this renderer nor the 255 expected afterwards, so the result
    // shows that the callback looked the name up and noted it as absent.
    object.forcedTechnique = 254;
    update();
    EXPECT_EQ(object.forcedTechnique, 255);
    EXPECT_EQ(material->getTechnique(), kTechniqueSilhouette);
    EXPECT_EQ(object.alphaCurrent, 1.0f);
    EXPECT_EQ(object.colourChannelFlags, 1u);
    EXPECT_EQ(value("SilhouetteSize"), 0.0f);
}

TEST_F(MaterialCallback, SilhouetteSetsItsParametersAndBindsASwappedTexture) {
    object.silhouetteOn = 1;
    object.silhouetteColour = 0xFF0080FFu;  // red 255, green 128, blue 0
    object.silhouetteSize = 0.2f;
    object.alphaForced = 1;
    object.alphaSpeed = -0.25f;
    update();
    EXPECT_EQ(material->getTechnique(), kTechniqueSilhouette);
    EXPECT_EQ(value("SilhouetteSize"), 0.2f);
    const Vec3 colour = vector("SilhouetteColor");
    EXPECT_FLOAT_EQ(colour.x, 1.0f);
    // The green byte is 0x80, or 128, and the factor is about 1/255, so green comes to about
    // 0.502.
    EXPECT_FLOAT_EQ(colour.y, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(colour.z, 0.0f);
    EXPECT_EQ(object.alphaCurrent, 1.0f);  // stopped before the fade
    EXPECT_FALSE(textureBound());

    object.textureSwapTechniqueName = "Swap";
    object.swapTexture = texture;
    // The material is called "body", so this filter leaves it out and the texture is not bound.
    object.textureSwapMaterialFilter = "wheel";
    update();
    EXPECT_FALSE(textureBound());
    object.textureSwapMaterialFilter = "body";
    update();
    EXPECT_TRUE(textureBound());
    // Under an outline the swap only binds its texture; the silhouette technique stays and "Swap"
    // is not selected.
    EXPECT_EQ(material->getTechnique(), kTechniqueSilhouette);

    // Without the silhouette technique: neither outline nor texture.
    renderer = MakeObjectRenderer({"Default"}, kAllParameters);
    material = Ref<CMaterial>(new CMaterial(renderer, 0));
    material->setName("body");
    update();
    EXPECT_EQ(object.silhouetteTechnique, 255);
    // The swap settings still match this material, but the missing outline technique ends the
    // stage before the texture is reached.
    EXPECT_FALSE(textureBound());
    EXPECT_EQ(value("SilhouetteSize"), 0.0f);
}

TEST_F(MaterialCallback, TextureSwapNeedsBothTechniqueAndSampler) {
    object.textureSwapTechniqueName = "Swap";
    object.swapTexture = texture;
    update();
    EXPECT_EQ(material->getTechnique(), kTechniqueSwap);
    EXPECT_TRUE(textureBound());
    EXPECT_EQ(object.textureSwapTechnique, kTechniqueSwap);

    // A material the filter leaves out keeps its technique.
    object.textureSwapMaterialFilter = "wheel";
    material->setTechnique(kTechniqueDefault);
    update();
    EXPECT_EQ(material->getTechnique(), kTechniqueDefault);

    // No sampler: the swap is off, and nothing after it runs.
    object.textureSwapMaterialFilter.clear();
    // The swap technique exists here but DiffuseMapSampler does not. The material starts with the
    // alpha technique, so any change of technique would show, and the flag left at 1 shows that
    // the channels were not reached.
    renderer =
        MakeObjectRenderer({"Default", "ObjectAlpha", "Silhouette", "Swap"}, {"ObjectAlpha"});
    material = Ref<CMaterial>(new CMaterial(renderer, kTechniqueAlpha));
    object.colourChannelFlags = 1;
    update();
    EXPECT_EQ(material->getTechnique(), kTechniqueAlpha);
    EXPECT_EQ(object.colourChannelFlags, 1u);
}

TEST_F(MaterialCallback, ForcedAlphaFadeEndsOnTheFourthCallbackAndHidesEffects) {
    object.effects[5] = EffectEntry{"_NONE_", "glow"};
    object.modelEffects[6] = EffectEntry{"_NONE_", "aura.bdae"};
    object.alphaForced = 1;
    object.alphaTarget = 0.0f;
    object.alphaSpeed = -0.25f;
    // From 1.0 in steps of 0.25 the target 0 is reached on the fourth call.
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (int call = 0; call < 4; ++call) {
        world.log.clear();
        update();
        EXPECT_EQ(material->getTechnique(), kTechniqueAlpha);
        EXPECT_EQ(value("ObjectAlpha"), expected[call]);
        // The effects are hidden only when the fade arrives, so the log is empty for the first
        // three calls.
        EXPECT_EQ(world.log.empty(), call < 3) << call;
    }
    // Reaching the target sets the speed to 0, which ends the fade.
    EXPECT_EQ(object.alphaSpeed, 0.0f);
    EXPECT_EQ(world.log,
              (TestLog{"effects.SetVisible visual 5 off", "effects.SetVisible model 6 off"}));
    // Fading back in shows them again when it ends.
    object.alphaTarget = 1.0f;
    object.alphaSpeed = 0.5f;
    update();
    // From 0 with a step of 0.5 the first call gives 0.5. The log is cleared there so that it
    // holds only what the final step does.
    world.log.clear();
    update();
    EXPECT_EQ(object.alphaCurrent, 1.0f);
    EXPECT_EQ(world.log,
              (TestLog{"effects.SetVisible visual 5 on", "effects.SetVisible model 6 on"}));

    // Without the technique the fade still runs, and the callback goes on.
    renderer = MakeObjectRenderer({"Default"}, kAllParameters);
    material = Ref<CMaterial>(new CMaterial(renderer, 0));
    object.alphaTarget = 0.5f;
    object.alphaSpeed = -0.5f;
    object.colourChannelFlags = 1;
    update();
    EXPECT_EQ(object.alphaCurrent, 0.5f);
    // The cleared flags show that the callback went on to the channels after the fade step.
    EXPECT_EQ(object.colourChannelFlags, 0u);
}

TEST_F(MaterialCallback, ThePlayerFadesNearTheCamerasAxis) {
    object.player = true;
    object.position = Vec3(0, 0, 0);
    // The axis runs through the object along its up vector, so x and y give the camera's distance
    // from it and z the distance along it. For (30,40,100) that is 50 off the axis, and 50 of 100
    // gives an alpha of 0.5.
    object.up = Vec3(0, 0, 1);
    object.velocityStrengthCurrent = 0.5f;
    struct Row {
        Vec3 camera;
        float alpha;
        float velocity;
        uint8_t technique;
    } rows[] = {
        // 50 from the axis: both values at half.
        {Vec3(30, 40, 100), 0.5f, -99.0f, kTechniqueAlpha},
        {Vec3(30, 40, -299), 0.5f, -99.0f, kTechniqueAlpha},
        // Along the axis farther than 300: as far as can be.
        {Vec3(30, 40, 300), 0.0f, -99.0f, kTechniqueDefault},
        // 99.99 truncates to 99.
        {Vec3(99.99f, 0, 0), 0.99f, -99.0f, kTechniqueAlpha},
        {Vec3(100, 0, 0), 0.0f, -99.0f, kTechniqueDefault},
    };
    for (const Row& row : rows) {
        // A new material for each row means that the 0 expected with the default technique is an
        // alpha that was never written, not one faded to nothing.
        SetUp();
        world.camera.position = row.camera;
        update();
        EXPECT_FLOAT_EQ(value("ObjectAlpha"), row.alpha) << row.camera.x << " " << row.camera.z;
        EXPECT_EQ(material->getTechnique(), row.technique);
    }
    // Without the alpha technique the velocity strength takes the fade.
    renderer = MakeObjectRenderer({"Default"}, kAllParameters);
    material = Ref<CMaterial>(new CMaterial(renderer, 0));
    world.camera.position = Vec3(30, 40, 100);
    update();
    // The current strength 0.5 is multiplied by the fade of 0.5.
    EXPECT_FLOAT_EQ(value("VelStrength"), 0.25f);
}

TEST_F(MaterialCallback, ForcedVelocityStrengthStepsAndStops) {
    object.velocityStrengthForced = 1;
    object.velocityStrengthTarget = 1.0f;
    object.velocityStrengthSpeed = 0.3f;
    object.colourChannelFlags = 1;
    update();
    // The strength starts at 0.5, so one step gives 0.8. The next would give 1.1 and is held at
    // the target, where the speed drops to 0.
    EXPECT_FLOAT_EQ(value("VelStrength"), 0.8f);
    update();
    EXPECT_FLOAT_EQ(value("VelStrength"), 1.0f);
    EXPECT_EQ(object.velocityStrengthSpeed, 0.0f);
    // The flag is still set, so a forced velocity strength ends the callback before the colour
    // channels.
    EXPECT_EQ(object.colourChannelFlags, 1u);
}

TEST_F(MaterialCallback, TextureOverrideFindsTheTextureByItsFileName) {
    Ref<vertix::video::ITexture> registered(
        new vertix::video::CNullTexture("skins/swap.png", driver.get(), {}));
    vertix::video::CTextureManager* textures = driver->getTextureManager();
    ASSERT_NE(textures->registerTexture(registered.get(), "skins/swap.png"),
              vertix::video::kInvalidTextureId);
    // SetTextureOverride finds textures through the services, so the manager has to be in place
    // before the call.
    world.manager->Services().textureManager = textures;
    object.SetTextureOverride("Swap", "skins/swap.png", "body");
    EXPECT_EQ(object.textureSwapTechniqueName, "Swap");
    EXPECT_EQ(object.textureSwapMaterialFilter, "body");
    ASSERT_EQ(object.swapTexture.get(), registered.get());
    // textureBound compares with this member, so it has to be the registered texture from here on.
    texture = registered;
    update();
    EXPECT_TRUE(textureBound());
    EXPECT_EQ(material->getTechnique(), kTechniqueSwap);

    // A file that cannot be found leaves no texture: the swap is off.
    object.SetTextureOverride("Swap", "skins/missing.png", "");
    EXPECT_EQ(object.swapTexture, nullptr);
    material->setTechnique(kTechniqueDefault);
    update();
    // The technique name is still set and the empty filter leaves no material out, so the absent
    // texture alone turns the swap off.
    EXPECT_EQ(material->getTechnique(), kTechniqueDefault);
    world.manager->Services().textureManager = nullptr;
    textures->removeTextureIfUnreferenced(registered.get());
}

TEST_F(MaterialCallback, SunOcclusionAndShadowSettings) {
    CParamGroupSet settings;
    world.manager->Services().renderSettings = &settings;
    // The settings have no groups yet: a missing entry leaves sun occlusion off and counts as
    // shadows disabled.
    object.SetupSunOcclusion();
    EXPECT_EQ(object.sunOcclusionOn, 0);
    EXPECT_TRUE(object.IsShadowDisabled());
    CParamBlock& shader = settings.GetOrCreateGroup("Shader");
    shader.SetInt(FixedString128("SunOcclusion"), 1);
    shader.SetInt(FixedString128("Shadowed"), 0);
    EXPECT_TRUE(object.IsShadowDisabled());
    // Any value tested other than 0 enables shadows; 2 shows that the setting is not compared with
    // 1.
    shader.SetInt(FixedString128("Shadowed"), 2);
    EXPECT_FALSE(object.IsShadowDisabled());
    // The object does not follow the setting by itself. It has to be set up again, and this time
    // it also gets a query with a period of 8.
    object.SetupSunOcclusion();
    EXPECT_EQ(object.sunOcclusionOn, 1);
    ASSERT_NE(object.sunOcclusionQuery, nullptr);
    EXPECT_EQ(object.sunOcclusionQuery->period, 8);
    // The settings are a local of this test, so the services must not keep their address after it
    // ends.
    world.manager->Services().renderSettings = nullptr;
}

}  // namespace
