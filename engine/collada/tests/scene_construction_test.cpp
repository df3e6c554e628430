// Scenes built from files made by our writer: node trees with their names,
// transforms and visibility, lights and cameras from their records, the
// factory's hooks, damaged trees, and construction handed to a loading
// thread when the factory refuses the main one.
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/task_thread.h"
#include "kqf/thread.h"
#include "scene_source_support.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/task_threads.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;

// ---- scenes

TEST(SceneConstruction, BuildsTheNodeTreeWithCamerasAndLights) {
    // The helper node() gives a node its id and a name derived from it: "group" comes back below
    // as UID "group" and name "group name".
    SceneSource source;
    BdaeLight light;
    light.id = "lamp";
    light.kind = 1;
    source.lights.push_back(light);
    BdaeCamera camera;
    camera.id = "eye";
    source.cameras.push_back(camera);
    // The light hangs below lampNode as an instance, and the position is set on the node. That is
    // why the checks read (1, 2, 3) from top[1] and look for the light one level further down.
    BdaeNode lamp = node("lampNode", {instance(BdaeInstanceKind::Light, "lamp")});
    lamp.position = {1, 2, 3};
    BdaeNode eye = node("eyeNode", {instance(BdaeInstanceKind::Camera, "eye")});
    // A unit quaternion, since 0.6² + 0.8² = 1, so the values should come back unchanged even if
    // the rotation is normalised on the way.
    eye.rotation = {0, 0.6f, 0, 0.8f};
    BdaeNode leaf = node("leaf");
    leaf.scale = {2, 3, 4};
    leaf.visible = false;
    // The group holds one hidden, scaled leaf and one left at its defaults, so the checks can tell
    // that visibility belongs to the leaf itself and is not shared between siblings.
    BdaeNode group = node("group", {}, {leaf, node("leaf2")});
    source.scenes.push_back(sceneOf({group, lamp, eye}));
    CColladaDatabase db = load(source);

    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getName(), "Main scene");
    EXPECT_TRUE(root->isFinalized());
    // Children keep the order of the file: index 0 is the group, 1 the lamp's node and 2 the
    // camera's node. The checks below rely on these indices.
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_STREQ(top[0]->getName(), "group name");
    EXPECT_STREQ(top[0]->getUID(), "group");
    const auto leaves = childrenOf(top[0]);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_STREQ(leaves[0]->getName(), "leaf name");
    EXPECT_EQ(leaves[0]->getScale(), core::vector3df(2, 3, 4));
    EXPECT_FALSE(leaves[0]->isVisible());
    EXPECT_TRUE(leaves[1]->isVisible());

    EXPECT_EQ(top[1]->getPosition(), core::vector3df(1, 2, 3));
    const auto lampChildren = childrenOf(top[1]);
    ASSERT_EQ(lampChildren.size(), 1u);
    EXPECT_STREQ(lampChildren[0]->getUID(), "lamp");
    EXPECT_NE(as<CLightSceneNode>(lampChildren[0], "collada::CLightSceneNode"), nullptr);
    // The root's lookup must give the very node that hangs in the tree, not a second light built
    // for the same record.
    EXPECT_EQ(root->findLight("lamp"), lampChildren[0]);

    EXPECT_FLOAT_EQ(top[2]->getRotation().y, 0.6f);
    EXPECT_FLOAT_EQ(top[2]->getRotation().w, 0.8f);
    const auto eyeChildren = childrenOf(top[2]);
    ASSERT_EQ(eyeChildren.size(), 1u);
    EXPECT_NE(as<CCameraSceneNode>(eyeChildren[0], "collada::CCameraSceneNode"), nullptr);
    // The record's id is "eye" while the lookup asks for "EYE", so finding a camera by id must
    // ignore case.
    EXPECT_EQ(root->findCamera("EYE"), eyeChildren[0]);
}

TEST(SceneConstruction, AFileWithoutABuiltSceneYieldsAnEmptyFinalisedRoot) {
    SceneSource source;
    BdaeVisualScene unlisted = sceneOf({node("a")});
    // The scene is present in the file but not marked for building. The result must still be a
    // usable root, finalised, with no children and an empty name, and not null.
    unlisted.instantiate = false;
    source.scenes.push_back(unlisted);
    CColladaDatabase db = load(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(childrenOf(root.get()).empty());
    EXPECT_STREQ(root->getName(), "");
    EXPECT_TRUE(root->isFinalized());
}

TEST(SceneConstruction, MissingTargetsAndUnknownKindsBuildNothingAndGoOn) {
    SceneSource source;
    // A camera instance whose id matches no camera record. Together with the light "nolight" and
    // the node reference "nowhere", it gives node "a" three targets that cannot be found.
    BdaeInstance unknown = instance(BdaeInstanceKind::Camera, "nothing");
    BdaeInstance reference = instance(BdaeInstanceKind::NodeReference, "nowhere");
    source.scenes.push_back(sceneOf({node(
        "a", {instance(BdaeInstanceKind::Light, "nolight"), unknown, reference}, {node("b")})}));
    CColladaDatabase db = load(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 1u);
    const auto children = childrenOf(top[0]);
    // The one child is the ordinary node "b": a failed instance leaves no placeholder behind, and
    // it does not stop the node's own children from being built.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_STREQ(children[0]->getUID(), "b");
}

TEST(SceneConstruction, KindsWithoutAnObjectLeaveTheNodeAsItIs) {
    SceneSource source;
    BdaeNode plain = node("plain");
    // The kinds are written as plain numbers through a cast, so the record can carry values that
    // need not have a name in the enum.
    for (int32_t kind : {5, 6, 7, 8, 18, 99}) {
        plain.instances.push_back(instance(static_cast<BdaeInstanceKind>(kind), "x"));
    }
    plain.position = {7, 8, 9};
    source.scenes.push_back(sceneOf({plain}));
    CColladaDatabase db = load(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 1u);
    // The node keeps the plain node type and its position (7, 8, 9): six instances that yield no
    // object must neither replace it nor disturb its transform.
    EXPECT_EQ(top[0]->getType(), kTypeColladaNode);
    EXPECT_EQ(top[0]->getPosition(), core::vector3df(7, 8, 9));
    EXPECT_TRUE(childrenOf(top[0]).empty());
}

// A scene may be built on the main thread, a loading worker or the update
// thread (64 KB each): a chain far past the bound is cut at it on either,
// with one line written once the tree is back at its top.
TEST(SceneConstruction, ATreeDeeperThanTheLimitIsCutWithAnError) {
    // The chain is made from the bottom up: it starts with link1000 and wraps it in link999, then
    // link998, up to link0. That gives 1001 nodes, one child per level.
    BdaeNode chain = node("link1000");
    for (int i = 999; i >= 0; --i) {
        chain = node("link" + std::to_string(i), {}, {chain});
    }
    SceneSource source;
    source.scenes.push_back(sceneOf({chain}));
    // The file is written here: the test's writer recurses too. Its name is
    // a path longer than the line keeps: the line keeps the file's name.
    const std::string path = "/" + std::string(120, 'f') + "/meshes.pak/deep.bdae";
    CColladaDatabase db = load(source, nullptr, path.c_str());
    // Runs the same construction on a thread with a 64 KB stack. The result stays in a member,
    // because Run() returns nothing; it may be read once Join() has returned, or directly after
    // Run() when called on the main thread.
    struct Builder : kqf::Thread {
        explicit Builder(CColladaDatabase& db) : kqf::Thread(64 * 1024), db(db) {}
        void Run() override { root = constructScene(db, nullptr, 0); }
        CColladaDatabase& db;
        Ref<CRootSceneNode> root;
    };
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "on a 64 KB thread" : "on the main thread");
        // A new logger for each pass, so the counts of 1 below hold per build and the second pass
        // does not add to the first.
        Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
        Builder builder(db);
        // Set before the thread starts, so that a line written by the worker is caught, and
        // cleared after Join(), when the worker can no longer write.
        setLogger(logger.get());
        if (worker) {
            ASSERT_TRUE(builder.Start(0));
            builder.Join();
        } else {
            // Calling Run() directly starts no thread: the build then uses the main thread's own
            // stack.
            builder.Run();
        }
        setLogger(nullptr);
        ASSERT_NE(builder.root, nullptr);
        int depth = 0;
        // Following first children is enough, as the chain has one child per level. The root
        // itself is not counted, so a depth of 64 means link0 to link63 were built and the other
        // 937 links were dropped.
        for (scene::ISceneNode* n = builder.root->getFirstChild(); n != nullptr;
             n = n->getFirstChild()) {
            ++depth;
        }
        EXPECT_EQ(depth, 64);
        // One line for the whole cut, not one for each dropped link or for each level on the way
        // back up.
        EXPECT_EQ(logger->count("deeper than 64 levels"), 1) << logger->all();
        // The long path loses its front, which is replaced by dots, and keeps its end. This check
        // sees the dots followed by the remaining f's, the next one sees the file name running
        // straight into the message.
        EXPECT_EQ(logger->count("database ...fff"), 1) << logger->all();
        EXPECT_EQ(logger->count("/meshes.pak/deep.bdae: node tree deeper"), 1) << logger->all();
    }
}

TEST(SceneConstruction, ANodeReferenceBuildsANestedTreeUnderItsOwnRoot) {
    SceneSource source;
    BdaeNode target = node("target", {}, {node("inner")});
    target.position = {5, 0, 0};
    // "target" is used twice: as a top-level node of the scene and through the reference in
    // "user". Both must appear, so the reference builds a copy and does not move the node.
    source.scenes.push_back(
        sceneOf({target, node("user", {instance(BdaeInstanceKind::NodeReference, "target")})}));
    CColladaDatabase db = load(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 2u);
    const auto nested = childrenOf(top[1]);
    ASSERT_EQ(nested.size(), 1u);
    // The reference puts a root of its own between "user" and the copy, so the path down is user,
    // nested root, target, inner.
    EXPECT_EQ(nested[0]->getType(), kTypeColladaRoot);
    const auto copy = childrenOf(nested[0]);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_STREQ(copy[0]->getUID(), "target");
    // The copy takes its transform from the target's record, and the check on the next line shows
    // that its child "inner" comes along too.
    EXPECT_EQ(copy[0]->getPosition(), core::vector3df(5, 0, 0));
    EXPECT_EQ(childrenOf(copy[0]).size(), 1u);
}

TEST(SceneConstruction, ANodeThatReachesItselfIsRefusedWithAnError) {
    // "loop" refers to itself, and "outer" holds a reference to "loop" too:
    // each path stops where it would build a node that is already being built.
    SceneSource source;
    // The two cycles differ in length. "loop" meets itself directly through its own instance;
    // "outer" meets itself one level down, through its child "inner".
    source.scenes.push_back(
        sceneOf({node("loop", {instance(BdaeInstanceKind::NodeReference, "loop")}),
                 node("outer", {},
                      {node("inner", {instance(BdaeInstanceKind::NodeReference, "outer")})})}));
    CColladaDatabase db = load(source);
    Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    setLogger(logger.get());
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    setLogger(nullptr);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_STREQ(top[0]->getUID(), "loop");
    // One error for each cycle, so two in all. The nodes that hold the refused references stay in
    // the tree, as the two top-level children show.
    EXPECT_EQ(logger->count("contains itself"), 2) << logger->all();
}

// A factory that folds single-instance nodes into their instance.
class CCollapsingFactory : public CColladaFactory {
public:
    // Agrees to every collapse and counts the questions, so a test can tell a node that was
    // refused from one that was never asked about.
    bool shouldCollapseNode(CColladaDatabase&, const uint8_t*, CRootSceneNode*) override {
        ++asked;
        return true;
    }
    int asked = 0;
};

TEST(SceneConstruction, ACollapsedNodeIsItsInstanceCarryingTheNodesPlaceAndChildren) {
    SceneSource source;
    BdaeLight light;
    light.id = "lamp";
    source.lights.push_back(light);
    BdaeCamera camera;
    camera.id = "eye";
    source.cameras.push_back(camera);
    // This node has exactly one instance, plus a child, a position and a hidden state, so there is
    // something of each sort for the light to take over.
    BdaeNode single = node("single", {instance(BdaeInstanceKind::Light, "lamp")}, {node("child")});
    single.position = {4, 5, 6};
    single.visible = false;
    BdaeNode twice = node("twice", {instance(BdaeInstanceKind::Light, "lamp"),
                                    instance(BdaeInstanceKind::Camera, "eye")});
    source.scenes.push_back(sceneOf({single, twice}));
    CCollapsingFactory factory;
    CColladaDatabase db = load(source, &factory);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 2u);
    // The light now sits at the top level itself, with no plain node above it. Name, position and
    // visibility come from the node, and the node's child becomes the light's child.
    ASSERT_NE(as<CLightSceneNode>(top[0], "collada::CLightSceneNode"), nullptr);
    EXPECT_STREQ(top[0]->getName(), "single name");
    EXPECT_EQ(top[0]->getPosition(), core::vector3df(4, 5, 6));
    EXPECT_FALSE(top[0]->isVisible());
    ASSERT_EQ(childrenOf(top[0]).size(), 1u);
    // The node "single" no longer exists as an object, so the root records its id as an alias for
    // the light that took its place. The child has no instance to fold into and adds no alias.
    ASSERT_EQ(root->getNodeAliases().size(), 1u);
    EXPECT_EQ(root->getNodeAliases()[0].id, "single");
    EXPECT_EQ(root->getNodeAliases()[0].node.get(), top[0]);
    // Two instances never collapse, and the hook is not even asked.
    EXPECT_EQ(top[1]->getType(), kTypeColladaNode);
    EXPECT_EQ(childrenOf(top[1]).size(), 2u);
    EXPECT_EQ(factory.asked, 2);  // "single" and its child
}

// Stands in for a material made while a scene is built: every node named
// "user" queues a light parameter "lamp" (a bare name) on its root.
class CLightUserFactory : public CColladaFactory {
public:
    Ref<scene::ISceneNode> createSceneNode(CColladaDatabase& db, const uint8_t* record) override {
        // The base class builds the node first, because the UID tested on the next line is read
        // from the finished node.
        Ref<scene::ISceneNode> node = CColladaFactory::createSceneNode(db, record);
        if (node && std::string(node->getUID()) == "user" && root != nullptr) {
            Ref<video::CMaterialRenderer> renderer(
                new video::CMaterialRenderer({}, {255}, nullptr));
            video::SShaderParameterDef light;
            light.name = "light";
            light.valueType = video::ESPVT_LIGHT;
            light.arraySize = 1;
            renderer->setParameterDefinitions({light});
            // The factory keeps a reference to the material, so the test can still read its
            // parameter after the build has ended.
            material = Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
            // The parameter is queued by name here and not bound. The test reads it after
            // constructScene() has returned, by which time the root must have resolved the name to
            // a light.
            root->queueLightParameter("lamp", material.get(), 0, 0);
        }
        return node;
    }
    // Lights stand in for their nodes, and so carry the nodes' names.
    bool shouldCollapseNode(CColladaDatabase&, const uint8_t*, CRootSceneNode*) override {
        return true;
    }
    Ref<CRootSceneNode> createRootSceneNode(CColladaDatabase& db) override {
        Ref<CRootSceneNode> made = CColladaFactory::createRootSceneNode(db);
        // A plain pointer without ownership, noted when the root is made, so that
        // createSceneNode() can reach the root while the nodes below it are being built. Until
        // then it is null, which createSceneNode() checks.
        root = made.get();
        return made;
    }
    CRootSceneNode* root = nullptr;
    Ref<video::CMaterial> material;
};

TEST(SceneConstruction, LightParametersFindTheLightOfTheSceneBeingBuilt) {
    // Two scenes, each with its own "lamp": each material gets its own
    // scene's light, whatever else is loaded or built.
    Ref<video::CLight> bound[2];
    // Both roots and both lights are held outside the loop, so the first scene is still alive
    // while the second is built. A lookup that reached beyond its own scene would then find two
    // lights named "lamp".
    Ref<CRootSceneNode> roots[2];
    for (int i = 0; i < 2; ++i) {
        SceneSource source;
        BdaeLight light;
        light.id = "lamp";
        // The first lamp is red (255, 0, 0) and the second blue (0, 0, 255). A full byte reads
        // back as 1.0, so the colour tells at the end which scene a material's light came from.
        light.colors[0] = {uint8_t(i == 0 ? 255 : 0), 0, uint8_t(i == 0 ? 0 : 255), 255};
        source.lights.push_back(light);
        BdaeNode lampNode = node("lampNode", {instance(BdaeInstanceKind::Light, "lamp")});
        // Replaces the name the helper gave. The collapsed light takes over this name, and the
        // queued parameter asks for the same one.
        lampNode.name = "lamp";
        source.scenes.push_back(sceneOf({lampNode, node("user")}));
        // Declared before the database, which is handed its address, so the factory is destroyed
        // after it.
        CLightUserFactory factory;
        CColladaDatabase db = load(source, &factory);
        roots[i] = constructScene(db, nullptr, 0);
        ASSERT_NE(roots[i], nullptr);
        ASSERT_NE(factory.material, nullptr);
        EXPECT_TRUE(factory.material->getParameter(0, 0, bound[i]));
        auto* lamp = as<CLightSceneNode>(roots[i]->findLight("lamp"), "collada::CLightSceneNode");
        ASSERT_NE(lamp, nullptr);
        // The parameter must hold the same light object as the scene node, so a later change to
        // that light also reaches the material.
        EXPECT_EQ(bound[i], lamp->getLight());
    }
    ASSERT_NE(bound[0], nullptr);
    ASSERT_NE(bound[1], nullptr);
    EXPECT_FLOAT_EQ(bound[0]->diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(bound[1]->diffuse.b, 1.0f);
}

// Counts the shared controllers it builds.
class CSharedControllerCountingFactory : public CColladaFactory {
public:
    // Counts the call and leaves the work to the base class, so the behaviour under test is the
    // default one.
    Ref<IRefCounted> createSharedController(CColladaDatabase& db, const uint8_t* record,
                                            CRootSceneNode* root) override {
        ++built;
        return CColladaFactory::createSharedController(db, record, root);
    }
    int built = 0;
};

TEST(SceneConstruction, ASharedControllerIsBuiltOncePerRootAndPlacesNothing) {
    SceneSource source;
    source.lodSelectors.push_back({"lod", 0, {10.0f, 20.0f}, {1.0f, 1.0f}});
    // Two nodes name the same controller. The build has to make it for the first, find it again
    // for the second, and hang nothing below either.
    source.scenes.push_back(sceneOf({node("a", {instance(BdaeInstanceKind::Controller, "lod")}),
                                     node("b", {instance(BdaeInstanceKind::Controller, "lod")})}));
    CSharedControllerCountingFactory factory;
    CColladaDatabase db = load(source, &factory);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    for (scene::ISceneNode* top : childrenOf(root.get())) {
        EXPECT_TRUE(childrenOf(top).empty()) << top->getUID();
    }
    IRefCounted* shared = root->findSharedController("lod");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(factory.built, 1);
    // Asking for the name again yields no scene node, and it neither replaces the stored
    // controller nor builds another: the pointer and the count stay as they were.
    EXPECT_EQ(constructControllerByName(db, nullptr, "lod", root.get()), nullptr);
    EXPECT_EQ(root->findSharedController("lod"), shared);
    EXPECT_EQ(factory.built, 1);
    // Another root builds its own.
    Ref<CRootSceneNode> other = constructScene(db, nullptr, 0);
    ASSERT_NE(other, nullptr);
    // The first root is still alive here and keeps its controller, so the two addresses can be
    // compared without one being a reuse of the other.
    EXPECT_NE(other->findSharedController("lod"), shared);
    EXPECT_EQ(factory.built, 2);
}

// Counts the animators it is asked for.
class CAnimatorCountingFactory : public CColladaFactory {
public:
    Ref<scene::ISceneNodeAnimator> createAnimator(CColladaDatabase& db) override {
        ++asked;
        return CColladaFactory::createAnimator(db);
    }
    int asked = 0;
};

TEST(SceneConstruction, AFileWithoutAnimationsNeverAsksForAnAnimator) {
    SceneSource source;
    source.scenes.push_back(sceneOf({node("a")}));
    CAnimatorCountingFactory factory;
    CColladaDatabase db = load(source, &factory);
    // Asked for directly first, then through a scene build with the animator flag set. Neither way
    // may reach the factory's hook, so the count stays at 0.
    EXPECT_EQ(constructAnimator(db), nullptr);
    EXPECT_NE(constructScene(db, nullptr, kConstructAnimators), nullptr);
    EXPECT_EQ(factory.asked, 0);
}

// ---- the constructing thread

class TaskFunction : public kqf::Task {
public:
    // Wraps a callable as a task. The object owns the callable and must stay alive until the task
    // has run.
    explicit TaskFunction(std::function<void()> run) : run_(std::move(run)) {}
    void Run() override { run_(); }

private:
    std::function<void()> run_;
};

// Refuses the main thread; while it builds a node it waits for a scene-node
// task, which only the waiting main thread can run.
class CWorkerOnlyFactory : public CColladaFactory {
public:
    bool canConstructOnThisThread(video::IVideoDriver*, uint32_t, Ref<video::ITexture>*) override {
        // The answer is the same on any thread and at any time, so a build can proceed only
        // because the caller goes on after a refusal, on a worker or in place.
        return false;
    }
    Ref<CRootSceneNode> createRootSceneNode(CColladaDatabase& db) override {
        // Notes which thread makes the root, which shows where the whole construction was started.
        builtOnMain = kqf::Thread::IsMainThread();
        return CColladaFactory::createRootSceneNode(db);
    }
    Ref<scene::ISceneNode> createSceneNode(CColladaDatabase& db, const uint8_t* record) override {
        if (!waitForSceneTask) {
            return CColladaFactory::createSceneNode(db, record);
        }
        // The task lives on the stack of the building thread and captures this, so the function
        // must not return before it has run; the Wait() below ensures that.
        TaskFunction ask([this] { sceneTaskOnMain = kqf::Thread::IsMainThread(); });
        kqf::TaskManager::GetInstance<SCENE_NODE_TASK>()->Push(&ask, false);
        // Blocks the building thread until the task is done. If the main thread merely slept while
        // the worker builds, neither could go on, so this wait also tests that the main thread
        // keeps serving scene-node tasks.
        ask.Wait(0);
        return CColladaFactory::createSceneNode(db, record);
    }
    // Set by the test before the build starts. The two flags below are atomic because they are
    // written during the build, possibly on another thread than the one that reads them.
    bool waitForSceneTask = true;
    // Both flags start with the value that fails the worker test, so a hook or task that never ran
    // cannot pass for a success.
    std::atomic<bool> builtOnMain{true};
    std::atomic<bool> sceneTaskOnMain{false};
};

// One below the deepest tree that is built.
constexpr int kChainDepth = 127;

TEST(SceneConstruction, AFactoryThatRefusesTheMainThreadBuildsOnALoadingWorker) {
    // Declares the calling thread to be the main one, on which the IsMainThread() answers in the
    // factory depend.
    kqf::ThreadManager::GetInstance()->SetMainHandle();
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    kqf::TaskDirector::ThreadList& set = getTaskThreadSet<RESOURCE_LOADING_TASK>();
    // One loading worker is enough, and without it there would be no thread to hand the
    // construction to.
    ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 1, {}, 0));

    SceneSource source;
    // A deep chain as well: the loading worker's stack is small.
    BdaeNode chain = node("link" + std::to_string(kChainDepth));
    for (int i = kChainDepth - 1; i >= 0; --i) {
        chain = node("link" + std::to_string(i), {}, {chain});
    }
    source.scenes.push_back(sceneOf({node("a"), chain}));
    CWorkerOnlyFactory factory;
    factory.waitForSceneTask = true;
    CColladaDatabase db = load(source, &factory);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childrenOf(root.get()).size(), 2u);
    EXPECT_FALSE(factory.builtOnMain.load());
    EXPECT_TRUE(factory.sceneTaskOnMain.load());

    // Asks for the worker to end, then reaps until ReapThreads() reports success. The limit of
    // 5000 ms keeps a thread that does not stop from hanging the test run.
    setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, set, 0, {}, 0);
    const int64_t deadline = kqf::GetMilliseconds() + 5000;
    while (!director->ReapThreads() && kqf::GetMilliseconds() < deadline) {
        kqf::Thread::Sleep(1);
    }
}

TEST(SceneConstruction, WithoutALoadingQueueTheRefusedMainThreadBuildsItself) {
    kqf::ThreadManager::GetInstance()->SetMainHandle();
    kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
    // The loading queue now runs its tasks in place, so there is no worker to take the
    // construction.
    loading->SetRunInline(true);
    SceneSource source;
    source.scenes.push_back(sceneOf({node("a")}));
    CWorkerOnlyFactory factory;
    // Must be off here: the main thread does the building itself, and waiting for a scene-node
    // task that it alone would run could never end.
    factory.waitForSceneTask = false;
    CColladaDatabase db = load(source, &factory);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    // The queue is shared by the whole process, so the setting is undone before the first
    // assertion: a failed ASSERT leaves the test at once and would carry it into later tests.
    loading->SetRunInline(false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childrenOf(root.get()).size(), 1u);
    // The factory still refuses, yet the root is made on the main thread: with no worker to turn
    // to, the refusal does not make the scene fail.
    EXPECT_TRUE(factory.builtOnMain.load());
}

}  // namespace
