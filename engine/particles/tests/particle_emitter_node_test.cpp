// Particle emitter nodes built from scene files written by our writers: the
// system each renderer kind gets, the forces an instance names, stepping and
// registration for drawing, bounds, and what goes with the node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_scene_writer.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/force_emitter_links.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/read_file.h"
#include "vertix/particles/particle_emitter_node.h"
#include "vertix/particles/particle_force_nodes.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"

using namespace vertix;
using namespace vertix::collada;
using kqtools::BdaeEmitter;
using kqtools::BdaeInstance;
using kqtools::BdaeInstanceKind;
using kqtools::BdaeNode;

namespace {

// Fields other than the id and the instances keep the defaults of BdaeNode; a caller that needs a
// position sets it on the result, as boxNode does.
BdaeNode holding(const std::string& id, std::vector<BdaeInstance> instances = {}) {
    BdaeNode n;
    n.id = id;
    n.instances = std::move(instances);
    return n;
}

// The target is the id of an emitter or a force, while the entries of forces are ids of nodes.
// That is why an emitter names "windNode" and gets both forces placed there.
BdaeInstance placed(BdaeInstanceKind kind, const std::string& target,
                    std::vector<std::string> forces = {}) {
    BdaeInstance i;
    i.kind = kind;
    i.target = target;
    i.forces = std::move(forces);
    return i;
}

// "smoke" (quads with normals and the custom attribute, named forces),
// "trail" (ribbons), "odd" (a renderer kind nothing draws) and "boxed"
// (fixed bounds), each placed by a node; forces "wind" and "gust" under one
// node, "pull" under another.
class EmitterSceneNode : public ::testing::Test {
protected:
    // An ASSERT that fails here ends SetUp and skips the test body, but TearDown still runs, with
    // root_ possibly null. The logger goes in before the scene is built because one test reads the
    // lines written while forces are bound.
    void SetUp() override {
        particles::installParticleNodes();
        setLogger(&logger_);
        // At a rate of 60, the ten 33 ms steps of the drawing test ask for about 0.33 * 60 = 20
        // particles. That is under the bound of 32, and none reaches its lifetime of 2 s, so the
        // list is sure to hold some.
        BdaeEmitter smoke{"smoke"};
        smoke.fields = {{"rate", {60}},        {"lifeTime", {2}}, {"maxParticles", {32}},
                        {"size", {1, 1, 1}},   {"seed", {7}},     {"customAttributeVertices", {1}},
                        {"tileColumns", {1}},  {"tileRows", {1}}, {"speedScale", {1}},
                        {"skipInvisible", {0}}};
        smoke.renderer = {{"centreVertex", {1}}};
        BdaeEmitter trail{"trail"};
        trail.rendererKind = 2;
        BdaeEmitter odd{"odd"};
        odd.rendererKind = 3;
        BdaeEmitter boxed{"boxed"};
        // The six numbers are the minimum corner, then the maximum corner, in the node's local
        // space.
        boxed.fields = {{"useFixedBounds", {1}}, {"fixedBounds", {-1, -2, -3, 1, 2, 3}}};
        // The number after the two strings selects the node class that the tests cast to: 0 gives
        // gravity, 1 wind, 3 vortex. The flag after it makes the field absolute, which only "pull"
        // asks for.
        kqtools::BdaeForce wind{"wind",
                                "",
                                1,
                                false,
                                {{"strength", {1}},
                                 {"decay", {0.5}},
                                 {"shape", {1}},
                                 {"turbulence", {0.25}},
                                 {"frequency", {3}},
                                 {"spare20", {9}}}};
        // Same kind as "wind" and placed under the same node, so one name in an instance has to
        // link two forces.
        kqtools::BdaeForce gust{"gust", "", 1, false, {{"strength", {2}}}};
        kqtools::BdaeForce pull{"pull", "", 0, true, {{"strength", {-10}}}};
        // The spares sit between the named fields with values of their own, so a field read from
        // the wrong place shows up as a wrong number. A radialMode of 200 would come back as -56
        // through a signed byte, and a reverse of 5 shows whether the flag is reduced to 0 or 1.
        kqtools::BdaeForce swirl{"swirl",
                                 "",
                                 3,
                                 false,
                                 {{"axialDrop", {1}},
                                  {"spare4", {2, 3}},
                                  {"damping", {4}},
                                  {"orbitalSpeed", {5}},
                                  {"orbitalRange", {6}},
                                  {"spare24", {7, 8}},
                                  {"radialPull", {9}},
                                  {"radialRange", {10}},
                                  {"spare40", {11, 12}},
                                  {"radialMode", {200}},
                                  {"reverse", {5}},
                                  {"spareFlag", {1}}}};

        kqtools::BdaeSceneWriter writer;
        kqtools::writeEmitters(writer, {smoke, trail, odd, boxed});
        kqtools::writeForces(writer, {wind, gust, pull, swirl});
        BdaeNode box = holding("boxNode", {placed(BdaeInstanceKind::ParticleSystem, "boxed")});
        // Ten units along x, so the world box of "boxed" has to differ from its local one.
        box.position = {10.0f, 0.0f, 0.0f};
        kqtools::BdaeVisualScene scene;
        scene.id = "main";
        // The emitters stand before the nodes that hold their forces, so the names can be resolved
        // only once the later nodes exist. "fx" mixes a name in another case, an exact one, one
        // that no node has and one whose node holds no force. "trailNode" names the same two
        // holders in the opposite order, to show that the order of names decides the order of
        // links.
        scene.nodes = {
            holding("fx", {placed(BdaeInstanceKind::ParticleSystem, "smoke",
                                  {"WINDNODE", "pullNode", "nowhere", "bare"})}),
            holding("trailNode",
                    {placed(BdaeInstanceKind::ParticleSystem, "trail", {"pullNode", "windNode"})}),
            holding("oddNode", {placed(BdaeInstanceKind::ParticleSystem, "odd")}),
            box,
            holding("windNode", {placed(BdaeInstanceKind::Force, "wind"),
                                 placed(BdaeInstanceKind::Force, "gust")}),
            holding("pullNode", {placed(BdaeInstanceKind::Force, "pull")}),
            holding("bare"),
            holding("swirlNode", {placed(BdaeInstanceKind::Force, "swirl")}),
        };
        kqtools::writeVisualScenes(writer, {scene});
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.build(bytes, &error)) << error;
        // The vector ends with SetUp while the database goes on reading the file, so the bytes
        // move to a heap array. The true passed to createMemoryReadFile hands that array over;
        // nothing here deletes it.
        auto* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        Ref<io::IReadFile> file =
            io::createMemoryReadFile(copy, int64_t(bytes.size()), "fx/particles.bdae", true);
        Ref<CBinaryResourceFile> resource(new CBinaryResourceFile("fx/particles.bdae", file.get()));
        ASSERT_TRUE(resource->isLoaded());
        // The database is kept as a member because a test builds further scenes from it after the
        // local file and resource references are gone.
        db_ = CColladaDatabase(resource.get(), nullptr);
        // The system count belongs to a manager shared by the whole process, and the link count is
        // global too. Both are taken right before the scene is built, so the tests compare
        // differences and don't depend on what ran earlier.
        systemsBefore_ = particles::CParticleSystemManager::getInstance().getSystemCount();
        linksBefore_ = getForceLinkCount();
        root_ = constructScene(db_, nullptr, 0);
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        // The scene goes while the logger is still installed. The global logger pointer is then
        // cleared, since logger_ dies with the fixture.
        root_ = nullptr;
        setLogger(nullptr);
    }

    // Takes the emitter's own id, such as "smoke", not that of the node holding it, such as "fx".
    // The static_cast relies on every emitter node of these scenes being of this class. Tests
    // check the result for null before they use it.
    CParticleSystemEmitterSceneNode* emitter(const char* uid) {
        return static_cast<CParticleSystemEmitterSceneNode*>(
            IParticleEmitterSceneNode::from(root_->findEmitter(uid)));
    }
    // Looks exactly two levels down, since a placed force becomes a child of the node that
    // instances it and those nodes are children of the root. Unlike the names an instance gives,
    // the id must match in case. Returns null when no force has it.
    CForceSceneNode* force(const char* uid) {
        for (scene::ISceneNode* holder : root_->getChildren()) {
            for (scene::ISceneNode* child : holder->getChildren()) {
                CForceSceneNode* f = CForceSceneNode::from(child);
                if (f != nullptr && std::strcmp(f->getUID(), uid) == 0) {
                    return f;
                }
            }
        }
        return nullptr;
    }

    // Declared first and so destroyed last, after the scene and the database.
    vertix::test::CapturingLogger logger_;
    CColladaDatabase db_;
    Ref<CRootSceneNode> root_;
    int32_t systemsBefore_ = 0;
    uint32_t linksBefore_ = 0;
};

}  // namespace

TEST_F(EmitterSceneNode, EachRendererKindGetsItsSystemAndAnUnknownKindStaysInert) {
    CParticleSystemEmitterSceneNode* smoke = emitter("smoke");
    CParticleSystemEmitterSceneNode* trail = emitter("trail");
    CParticleSystemEmitterSceneNode* odd = emitter("odd");
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(trail, nullptr);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(smoke->getType(), scene::kTypeParticleGroup);
    EXPECT_STREQ(smoke->getName(), "smoke");
    EXPECT_EQ(smoke->getMaterialCount(), 1u);
    EXPECT_EQ(smoke->clone(), nullptr);
    // Quads with normals (renderer byte 3) and the custom vertex attribute.
    ASSERT_NE(smoke->getSystem(), nullptr);
    EXPECT_EQ(smoke->getVertexFormat(), 0x18003u | 0x10000000u);
    EXPECT_EQ(smoke->getSystem()->vertexFormat, smoke->getVertexFormat());
    EXPECT_EQ(smoke->getSystem()->randomSeed, 7u);
    // The system holds the address of the node's matrix, not a copy, so a move of the node reaches
    // it without another call. The pointer is good only as long as the node lives.
    EXPECT_EQ(smoke->getSystem()->worldMatrix, smoke->getAbsoluteMatrix().pointer());
    EXPECT_EQ(smoke->getSystem()->ownerNode, smoke);
    ASSERT_NE(trail->getSystem(), nullptr);
    // The smoke's format without the bits 0x8000 and 0x10000000: ribbons here carry neither the
    // normals nor the custom attribute.
    EXPECT_EQ(trail->getVertexFormat(), 0x10003u);
    EXPECT_EQ(trail->getSystem()->rendererKind, 2);
    // Four emitters are placed but three systems are added, for "smoke", "trail" and "boxed".
    EXPECT_EQ(particles::CParticleSystemManager::getInstance().getSystemCount(),
              systemsBefore_ + 3);

    // Renderer kind 3 builds no system; the node steps, registers, draws and
    // binds as a node with nothing in it.
    EXPECT_EQ(odd->getSystem(), nullptr);
    EXPECT_EQ(odd->getParameterPointer(8), nullptr);
    // These calls have no result to compare beyond registerItem's; they show that each entry point
    // copes with a null system.
    odd->advanceAnimation(33.0f);
    EXPECT_TRUE(odd->registerItem(0));
    odd->render(0);
    odd->bindAnimationTracks(1, 6, 2, 0);
    EXPECT_TRUE(odd->getWorldBoundingBox().isEmpty() ||
                odd->getWorldBoundingBox().minEdge == odd->getWorldBoundingBox().maxEdge);
}

TEST_F(EmitterSceneNode, NamedForcesAreFoundIgnoringCaseAndEveryForceChildLinks) {
    CParticleSystemEmitterSceneNode* smoke = emitter("smoke");
    ASSERT_NE(smoke, nullptr);
    CForceSceneNode* wind = force("wind");
    CForceSceneNode* gust = force("gust");
    CForceSceneNode* pull = force("pull");
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(gust, nullptr);
    ASSERT_NE(pull, nullptr);
    // Both forces of "windNode" act; the node keeps the later of them, and
    // the names that find nothing leave no entry.
    EXPECT_EQ(smoke->getForces(), (std::vector<CForceSceneNode*>{wind, gust, pull}));
    // This list has one entry per named node, against one per force in getForces: "windNode" adds
    // two forces there but a single entry here.
    EXPECT_EQ(smoke->getForceNodes(), (std::vector<CForceSceneNode*>{gust, pull}));
    EXPECT_TRUE(isForceLinked(gust, smoke));
    // Only the missing node is reported; a node without forces is skipped.
    EXPECT_EQ(logger_.linesAt(2), std::vector<std::string>{"Cannot find force node nowhere."});
    // Names are taken in the order the instance gives them, and the forces under one node in child
    // order: pull first, then wind and gust.
    EXPECT_EQ(emitter("trail")->getForces(), (std::vector<CForceSceneNode*>{pull, wind, gust}));

    // Binding again links no pair twice.
    const uint32_t links = getForceLinkCount();
    smoke->bindForces(root_.get());
    // The count covers the links of both emitters, so a repeated link would raise it even if the
    // smoke's own list stayed at three.
    EXPECT_EQ(getForceLinkCount(), links);
    EXPECT_EQ(smoke->getForces().size(), 3u);
    EXPECT_EQ(smoke->getForceNodes(), (std::vector<CForceSceneNode*>{gust, pull}));

    // The emitter's release takes its links and its system with it.
    root_ = nullptr;
    // With the root gone, smoke, wind, gust and pull point at released nodes, so from here on only
    // the global counts are read.
    EXPECT_EQ(getForceLinkCount(), linksBefore_);
    EXPECT_EQ(particles::CParticleSystemManager::getInstance().getSystemCount(), systemsBefore_);
}

TEST_F(EmitterSceneNode, AnimationStepsTheSystemAndOnlyALiveSystemIsQueuedForDrawing) {
    Ref<scene::CSceneManager> scenes(new scene::CSceneManager(nullptr, nullptr, nullptr));
    // Hanging the root under the manager's root is what gives the emitters below it a scene
    // manager, and with it the render lists checked here.
    scenes->getRootSceneNode()->addChild(root_.get());
    CParticleSystemEmitterSceneNode* smoke = emitter("smoke");
    ASSERT_NE(smoke, nullptr);
    ASSERT_EQ(smoke->getSceneManager(), scenes.get());
    // Nothing emitted yet: the world box is the empty box of the system.
    EXPECT_TRUE(smoke->getWorldBoundingBox().isEmpty());
    // The result is true whether or not the node was queued, so the size of the list is what tells
    // the two apart.
    EXPECT_TRUE(smoke->registerItem(0));
    EXPECT_EQ(scenes->getRenderListSize(scene::ESNRP_TRANSPARENT), 0u);
    // registerSceneNode queues the node even with no particle alive; the test for a live system
    // belongs to registerItem. The list is cleared afterwards so that the next count starts at
    // zero.
    EXPECT_TRUE(smoke->registerSceneNode(0));
    EXPECT_EQ(scenes->getRenderListSize(scene::ESNRP_TRANSPARENT), 1u);
    scenes->clearRenderLists();

    for (int frame = 0; frame < 10; ++frame) {
        // The argument is in milliseconds while the system's clock runs in seconds: 10 * 33 ms
        // gives the 0.33 checked below, within a tolerance for the rounding of ten additions.
        smoke->advanceAnimation(33.0f);
    }
    particles::CParticleSystem* system = smoke->getSystem();
    EXPECT_NEAR(system->time, 0.33f, 1e-4f);
    ASSERT_FALSE(system->particles.empty());
    EXPECT_TRUE(system->active);
    EXPECT_FALSE(smoke->getWorldBoundingBox().isEmpty());
    EXPECT_TRUE(smoke->registerItem(0));
    EXPECT_EQ(scenes->getRenderListSize(scene::ESNRP_TRANSPARENT), 1u);
    scenes->clearRenderLists();
    // A hidden emitter is not queued.
    smoke->setVisible(false);
    EXPECT_TRUE(smoke->registerItem(0));
    EXPECT_EQ(scenes->getRenderListSize(scene::ESNRP_TRANSPARENT), 0u);
    // The fixture keeps root_ until TearDown, but the manager is local to this test. The scene
    // therefore leaves the manager's tree while both still exist.
    scenes->getRootSceneNode()->removeAllNow();
}

// An animator that only carries its playback controller.
class CTimelineOnlyAnimator : public scene::ISceneNodeAnimator {
public:
    // Moves nothing, so whatever changes in the emission comes from the controllers alone.
    void applyAnimation(scene::ISceneNode*, float) override {}
    Ref<scene::ISceneNodeAnimator> clone() override { return nullptr; }
};

TEST_F(EmitterSceneNode, TheEmissionFollowsTheTimelineOfTheScenesFirstAnimator) {
    CParticleSystemEmitterSceneNode* smoke = emitter("smoke");
    ASSERT_NE(smoke, nullptr);
    // Without an animator on the root the emission has no clock. The step is needed before the
    // check, as the clock is looked up while advancing.
    smoke->advanceAnimation(33.0f);
    EXPECT_EQ(smoke->getSystem()->emissionClock, nullptr);
    Ref<CTimelineOnlyAnimator> first(new CTimelineOnlyAnimator);
    Ref<CClipTimelineController> timeline(new CClipTimelineController);
    first->setController(timeline.get());
    root_->addAnimator(first.get());
    // The second animator carries a different timeline, so finding the first one's address below
    // proves which animator was chosen.
    Ref<CTimelineOnlyAnimator> second(new CTimelineOnlyAnimator);
    second->setController(new CClipTimelineController);
    root_->addAnimator(second.get());
    smoke->advanceAnimation(33.0f);
    EXPECT_EQ(smoke->getSystem()->emissionClock, timeline.get());
    // A first animator whose controller is no timeline of its own (one
    // reading another's) leaves the emission without a clock.
    first->setController(new CTimelineControllerProxy(timeline.get()));
    // The new controller takes effect at this step: the clock is looked up again on each advance,
    // and the earlier timeline is dropped instead of being kept.
    smoke->advanceAnimation(33.0f);
    EXPECT_EQ(smoke->getSystem()->emissionClock, nullptr);
}

TEST_F(EmitterSceneNode, FixedBoundsFollowTheNodesTranslation) {
    CParticleSystemEmitterSceneNode* boxed = emitter("boxed");
    ASSERT_NE(boxed, nullptr);
    // The world box is built from the absolute transform, so that must be up to date first. With x
    // moved by 10, -1 and 1 become 9 and 11, while y and z stay as they were.
    root_->recomputeAbsoluteTransform(true, true);
    const core::aabbox3df world = boxed->getWorldBoundingBox();
    EXPECT_EQ(world, core::aabbox3df(9, -2, -3, 11, 2, 3));
    EXPECT_EQ(boxed->getBoundingBox(), core::aabbox3df(-1, -2, -3, 1, 2, 3));
}

TEST_F(EmitterSceneNode, EveryLinkGivesItsEmitterAForceObjectThatFollowsTheField) {
    // These casts are unchecked and hold because the fixture writes each force with the matching
    // kind. Changing a kind in SetUp means changing the cast here.
    auto* wind = static_cast<CWindForceSceneNode*>(force("wind"));
    auto* gust = static_cast<CWindForceSceneNode*>(force("gust"));
    auto* pull = static_cast<CGravityForceSceneNode*>(force("pull"));
    auto* swirl = static_cast<CVortexForceSceneNode*>(force("swirl"));
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(gust, nullptr);
    ASSERT_NE(pull, nullptr);
    ASSERT_NE(swirl, nullptr);
    // The wind's block has its shape third; its force data, last.
    EXPECT_FLOAT_EQ(wind->getData().strength, 1.0f);
    EXPECT_FLOAT_EQ(wind->getData().decay, 0.5f);
    EXPECT_EQ(wind->getData().shape, 1);
    EXPECT_FLOAT_EQ(wind->getData().turbulence, 0.25f);
    EXPECT_FLOAT_EQ(wind->getData().turbulenceFrequency, 3.0f);
    EXPECT_FLOAT_EQ(wind->getSpare(), 9.0f);
    EXPECT_FLOAT_EQ(pull->getData().strength, -10.0f);
    EXPECT_FLOAT_EQ(swirl->getData().axialDrop, 1.0f);
    EXPECT_FLOAT_EQ(swirl->getData().damping, 4.0f);
    EXPECT_FLOAT_EQ(swirl->getData().orbitalRange, 6.0f);
    EXPECT_FLOAT_EQ(swirl->getData().radialRange, 10.0f);
    EXPECT_EQ(swirl->getData().radialMode, 200);
    // Written as 5 and read as 1: any value other than zero counts as set.
    EXPECT_EQ(swirl->getData().reverse, 1);
    // The three spare pairs come back as one run of six floats, in the order of their places in
    // the block: spare4, spare24, spare40.
    EXPECT_EQ((std::vector<float>(swirl->getSpares(), swirl->getSpares() + 6)),
              (std::vector<float>{2, 3, 7, 8, 11, 12}));
    EXPECT_TRUE(swirl->getSpareFlag());

    // One object per link, reading its node's data.
    particles::CParticleSystem* smoke = emitter("smoke")->getSystem();
    particles::CParticleSystem* trail = emitter("trail")->getSystem();
    // Collects addresses, not values. Equal addresses prove that a force object reads the data
    // inside its node, so a later change to the node reaches the particles without copying.
    auto dataOf = [](particles::CParticleSystem* s) {
        std::vector<const void*> out;
        for (const auto& entry : s->entries) {
            out.push_back(entry.second->nodeData);
        }
        return out;
    };
    EXPECT_EQ(dataOf(smoke),
              (std::vector<const void*>{&wind->getData(), &gust->getData(), &pull->getData()}));
    EXPECT_EQ(dataOf(trail),
              (std::vector<const void*>{&pull->getData(), &wind->getData(), &gust->getData()}));

    // An absolute field ignores what lies above its holder; the others act
    // in the holder's world frame, read anew after every move.
    scene::ISceneNode* pullHolder = pull->getParent();
    scene::ISceneNode* windHolder = wind->getParent();
    ASSERT_NE(pullHolder, nullptr);
    ASSERT_NE(windHolder, nullptr);
    // Each move uses its own axis or amount, so the sums tell the parents apart. The wind ends at
    // x = 10 from the root and y = 2 from its holder; the pull keeps x = 1 because the root's 10
    // doesn't count for an absolute field.
    pullHolder->setPosition(core::vector3df(1.0f, 0.0f, 0.0f));
    windHolder->setPosition(core::vector3df(0.0f, 2.0f, 0.0f));
    root_->setPosition(core::vector3df(10.0f, 0.0f, 0.0f));
    root_->recomputeAbsoluteTransform(true, true);
    EXPECT_FLOAT_EQ(pull->getData().transform[12], 1.0f);
    EXPECT_FLOAT_EQ(wind->getData().transform[12], 10.0f);
    EXPECT_FLOAT_EQ(wind->getData().transform[13], 2.0f);

    // Losing the wind's holder takes the wind's and the gust's objects from
    // both emitters; the pull's stay.
    windHolder->removeNow();
    // wind and gust must not be dereferenced any more, as removing their holder may have destroyed
    // them; only pull is still used.
    EXPECT_EQ(dataOf(smoke), std::vector<const void*>{&pull->getData()});
    EXPECT_EQ(dataOf(trail), std::vector<const void*>{&pull->getData()});
    // The emitter's own list shrinks along with the system's entries. The two have to agree, or
    // the emitter would keep a pointer to a force that is gone.
    EXPECT_EQ(emitter("smoke")->getForces(), std::vector<CForceSceneNode*>{pull});
}

// Each system costs its frame step whatever its particles: with
// kMaxLiveSystems alive, a scene's emitters are not made, one line names the
// scene file and the first emitter refused, and once systems go the scene
// makes its emitters again.
TEST_F(EmitterSceneNode, NoEmitterIsMadePastTheLiveSystemsBound) {
    particles::CParticleSystemManager& manager = particles::CParticleSystemManager::getInstance();
    std::vector<particles::CParticleSystem*> fillers;
    // The systems of the fixture's own scene already count, so fewer than kMaxLiveSystems fillers
    // are made.
    while (manager.getSystemCount() < particles::kMaxLiveSystems) {
        fillers.push_back(manager.createSystem());
    }
    // The log already holds lines from building the first scene; only those after this mark are
    // searched.
    const size_t linesBefore = logger_.lines().size();
    Ref<CRootSceneNode> second = constructScene(db_, nullptr, 0);
    // Reaching the bound doesn't fail the construction: the scene comes back with its nodes but
    // without emitters.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->findEmitter("smoke"), nullptr);
    EXPECT_EQ(second->findEmitter("trail"), nullptr);
    EXPECT_EQ(manager.getSystemCount(), particles::kMaxLiveSystems);
    const std::vector<std::string> lines = logger_.lines();
    const std::string refusal =
        "scene fx/particles.bdae: particle emitter \"smoke\" is not made: " +
        std::to_string(particles::kMaxLiveSystems) +
        " particle systems live, the most there may be.";
    EXPECT_EQ(std::count(lines.begin() + static_cast<long>(linesBefore), lines.end(), refusal), 1)
        << ::testing::PrintToString(lines);
    second = nullptr;
    for (particles::CParticleSystem* filler : fillers) {
        // A system must leave the manager before it is deleted, since the manager would otherwise
        // go on counting and reaching it.
        manager.releaseSystem(filler);
        delete filler;
    }
    // Built from the same database as the refused scene, which shows that the refusal is decided
    // at each construction and not remembered with the file.
    Ref<CRootSceneNode> third = constructScene(db_, nullptr, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->findEmitter("smoke"), nullptr);
}

// One scene file of many emitters, each of few particles: it makes no more
// systems than one scene may instance, with one line naming the file and
// the first emitter refused, and leaves the rest of the program's systems
// to the other scenes.
TEST(SceneEmitterBound, AScenePastItsSystemsMakesNoMore) {
    particles::installParticleNodes();
    vertix::test::CapturingLogger logger;
    setLogger(&logger);
    BdaeEmitter spark{"spark"};
    spark.fields = {{"rate", {10}}, {"lifeTime", {1}}, {"maxParticles", {3}}};
    kqtools::BdaeSceneWriter writer;
    kqtools::writeEmitters(writer, {spark});
    kqtools::BdaeVisualScene scene;
    scene.id = "main";
    // Forty more than one scene may hold, so a missing bound shows in the count and a line for
    // every refusal shows in the log.
    const int32_t placedCount = particles::kMaxSceneSystems + 40;
    for (int32_t i = 0; i < placedCount; ++i) {
        // Every node has its own id but instances the same emitter: what the bound counts is
        // placements, not distinct emitters.
        scene.nodes.push_back(
            holding("n" + std::to_string(i), {placed(BdaeInstanceKind::ParticleSystem, "spark")}));
    }
    kqtools::writeVisualScenes(writer, {scene});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writer.build(bytes, &error)) << error;
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "fx/many.bdae", true);
    Ref<CBinaryResourceFile> resource(new CBinaryResourceFile("fx/many.bdae", file.get()));
    ASSERT_TRUE(resource->isLoaded());
    CColladaDatabase db(resource.get(), nullptr);
    particles::CParticleSystemManager& manager = particles::CParticleSystemManager::getInstance();
    const int32_t before = manager.getSystemCount();
    {
        // Both scenes live in this block, so their release is complete when the system count is
        // compared after it.
        Ref<CRootSceneNode> first = constructScene(db, nullptr, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->emitterCount(), static_cast<size_t>(particles::kMaxSceneSystems));
        EXPECT_EQ(manager.getSystemCount(), before + particles::kMaxSceneSystems);
        // A second instance of the file is a scene of its own.
        Ref<CRootSceneNode> second = constructScene(db, nullptr, 0);
        ASSERT_NE(second, nullptr);
        // The second scene gets its full share while the first is alive. This needs
        // kMaxLiveSystems to leave room for twice kMaxSceneSystems on top of what was there
        // before.
        EXPECT_EQ(second->emitterCount(), static_cast<size_t>(particles::kMaxSceneSystems));
        const std::string refusal =
            "scene fx/many.bdae: particle emitter \"spark\" is not made: the scene instances " +
            std::to_string(particles::kMaxSceneSystems) +
            " particle systems, the most one scene may.";
        const std::vector<std::string> lines = logger.lines();
        // Two lines for eighty refusals: each scene reports its first refused emitter and stays
        // silent about the other 39.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), 2)
            << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(manager.getSystemCount(), before);
    // The logger is local to this test, so the global pointer is cleared before it goes, and after
    // the scenes that might still log are released.
    setLogger(nullptr);
}
