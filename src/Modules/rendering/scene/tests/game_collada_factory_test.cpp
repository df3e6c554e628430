// The game's scene-node factory on scene files compiled by our writer into
// the engine's in-memory file system: creation contexts it pushes and reads,
// its configuration, names, textures, lights, shadows, the root's layer
// record, buffer bind flags per thread and the pass defines. Built without a
// video driver: the scenes hold nodes, lights and images only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "animated_scene_fixture.h"
#include "creation_context.h"
#include "game_collada_factory.h"
#include "material_params_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/effect_list.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/null_driver.h"

using vertix::Ref;
using vertix::scene::ISceneNode;

namespace {

// The two images differ in directory, extension and letter case but share the base name "stone",
// so base-name keys for them collide on purpose. The light hangs two levels below the scene, which
// means a test that looks for it has to walk the tree.
const char* const kLampSource = R"(<bdae>
  <image id="stone1" file="a/b/Stone.png"/>
  <image id="stone2" file="c/stone.tga"/>
  <light id="lamp" type="point"/>
  <visual_scene id="s">
    <node id="body" name="body">
      <node id="arm" name="arm"/>
      <node id="lamp_node" name="lamp_node"><instance_light url="#lamp"/></node>
    </node>
    <node id="feet" name="feet"/>
  </visual_scene>
</bdae>
)";

// Two effects for the shadow builds to add.
const char* const kShadowEffectsSource = R"(<bdae>
  <effect id="caster"><programmable><technique name="t"><pass>
    <vertex shader="color"/><fragment shader="color"/>
  </pass></technique></programmable></effect>
  <effect id="receiver"><programmable><technique name="t"><pass>
    <vertex shader="color"/><fragment shader="color"/>
  </pass></technique></programmable></effect>
</bdae>
)";

// The light node's type code, compared with getType() by countOfType to tell whether a build kept
// or dropped its lights.
constexpr uint32_t kLightType = vertix::scene::makeTypeCode('l', 'g', 'h', 't');

// Stands in for the game's node listener and logs what the factory tells it. The logs are not
// cleared between builds, so a test that runs several compares running totals.
class CRecordingListener : public INodeCreationListener {
public:
    // The name is logged before the answer goes back, so a request that the listener satisfies
    // itself still counts as asked. With `answer` null, as it starts, the factory goes on and
    // builds from the file.
    Ref<ISceneNode> findNode(const char* fileName, const CParamBlock&) override {
        asked.push_back(fileName);
        return answer;
    }
    void onNodeCreated(const char* fileName, const CParamBlock&, ISceneNode*) override {
        created.push_back(fileName);
    }
    void onRootNodeCreated(ISceneNode*) override { ++roots; }
    std::vector<std::string> asked;
    std::vector<std::string> created;
    int roots = 0;
    Ref<ISceneNode> answer;
};

// A texture provider that has nothing: each look-up is logged as "path=key" and returns null,
// which drives the factory on to its load and not-found notices. The three logs keep call order,
// so tests compare whole vectors.
class CRecordingProvider : public ITextureProvider {
public:
    Ref<vertix::video::ITexture> findTexture(const char* path, const char* key,
                                             const CParamBlock&) override {
        found.push_back(std::string(path) + "=" + key);
        return nullptr;
    }
    void onTextureLoaded(const char* path, const char*, const CParamBlock&,
                         vertix::video::ITexture* texture) override {
        // The suffix records whether the notice came with a texture or with null, since the
        // factory calls it in both cases.
        loaded.push_back(std::string(path) + (texture != nullptr ? ":texture" : ":none"));
    }
    void onTextureNotFound(const char* imageFileName, const char* key) override {
        missing.push_back(std::string(imageFileName) + "=" + key);
    }
    std::vector<std::string> found;
    std::vector<std::string> loaded;
    std::vector<std::string> missing;
};

// Logs the source key the factory passes and adds one define of its own, so a test can see both
// that the binder was asked and that its text reached the pass.
class CRecordingBinder : public IMaterialParamBinder {
public:
    void AttachMaterialUpdater(vertix::video::CMaterial&, const char*,
                               const CParamBlock*) override {}
    void AppendCompileOptions(std::string& source, const char* sourceKey, const char*) override {
        keys.push_back(sourceKey);
        // The leading newline starts the directive on its own line whatever the text before it
        // ended with.
        source += "\n#define FROM_BINDER 1\n";
    }
    std::vector<std::string> keys;
};

// The tree as text: name, type code, culling mode and layer record of every
// node, depth first.
void dumpTree(ISceneNode* node, int depth, std::string& out) {
    const uint32_t type = node->getType();
    // Unpacks the code lowest byte first; the closing zero lets the array be appended as a C
    // string.
    char code[5] = {char(type), char(type >> 8), char(type >> 16), char(type >> 24), 0};
    // One line per node, indented by two spaces per level. The optional marks begin with a space,
    // and the shadow test relies on that form: it counts " shadow" against the newlines, so a node
    // name containing that text would upset it.
    out += std::string(size_t(depth) * 2, ' ') + node->getName() + " " + code + " cull" +
           std::to_string(node->getAutomaticCulling(0)) +
           (node->getRenderLayerInfo() != nullptr ? " layer" : "") +
           ((node->getFlags() & vertix::scene::ESNF_CASTS_SHADOW) != 0 ? " shadow" : "") + "\n";
    for (ISceneNode* child : node->getChildren()) {
        dumpTree(child, depth + 1, out);
    }
}

// Counts the given node as well as its descendants, so a result of 0 means that the whole tree,
// root included, is free of the type.
int countOfType(ISceneNode* node, uint32_t type) {
    int count = node->getType() == type ? 1 : 0;
    for (ISceneNode* child : node->getChildren()) {
        count += countOfType(child, type);
    }
    return count;
}

// Makes a file over a private copy of the text, so the string passed in, often a temporary made
// from a literal, may die as soon as the call returns.
Ref<vertix::io::IReadFile> memoryFile(const std::string& text, const char* name) {
    // The extra byte is neither filled in nor part of the length given to the file. The final
    // `true` below hands the array over to the file, which is why nothing here deletes it.
    auto* copy = new uint8_t[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    return vertix::io::createMemoryReadFile(copy, static_cast<int64_t>(text.size()), name, true);
}

// Puts the test scenes into the file system of the base fixture and checks around each test that
// the thread's context stack ends as deep as it began. Factories are locals of the test bodies, so
// they are gone, with their contexts, before TearDown looks.
class GameColladaFactory : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the scenes are added to what it sets up.
        AnimatedSceneFileTest::SetUp();
        addScene("lamp.bdae", kLampSource);
        addScene("models/hero.bdae", kLampSource);
        addScene("chd_colored.bdae", kShadowEffectsSource);
        // Stored in mixed case so that a database can be opened directly under this name, without
        // the factory's lower-casing, and show which spelling is passed on.
        addScene("Models/Lamp.BDAE", kLampSource);
        depthBefore_ = CParamBlockStack::Depth();
    }
    void TearDown() override {
        // A block left behind would become the starting context of the next test on this thread,
        // so the leak is reported in the test that caused it.
        EXPECT_EQ(CParamBlockStack::Depth(), depthBefore_);
        AnimatedSceneFileTest::TearDown();
    }

    // Builds under a copy of the current context with `keys` set.
    Ref<ISceneNode> buildWith(CGameColladaFactory& factory, const char* file,
                              std::initializer_list<std::pair<const char*, int32_t>> keys) {
        CParamBlock context;
        // Starting from the current top keeps the factory's own defaults, such as
        // FN_AllowLightSceneNode = 0. The keys are set after the merge, so they win: passing
        // {FN_AllowLightSceneNode, 1} turns that 0 into 1, and an empty list builds under the
        // defaults unchanged.
        context.Merge(CParamBlockStack::Top());
        for (const auto& [key, value] : keys) {
            context.SetInt(FixedString128(key), value);
        }
        // The scope ends after the return value has been made, so the whole build runs under the
        // pushed block and the caller's context is back on return.
        CParamBlockScope scope(context);
        return factory.createNode(nullptr, file, 64);
    }

    size_t depthBefore_ = 0;
};

// The instance pointer and the contexts both follow the factory's lifetime. The inner block ends
// that lifetime before the last check, and TearDown confirms that the two blocks went with it.
TEST_F(GameColladaFactory, ConstructionPushesTwoContextsAndDestructionPopsThem) {
    EXPECT_EQ(CGameColladaFactory::GetInstance(), nullptr);
    {
        CGameColladaFactory factory(fileSystem_.get());
        EXPECT_EQ(CGameColladaFactory::GetInstance(), &factory);
        EXPECT_EQ(CParamBlockStack::Depth(), depthBefore_ + 2);
        // Starts at -1 so that the 0 checked below must have come from the block.
        int32_t allow = -1;
        ASSERT_TRUE(
            CParamBlockStack::Top().GetInt(FixedString128("FN_AllowLightSceneNode"), allow));
        EXPECT_EQ(allow, 0);
    }
    EXPECT_EQ(CGameColladaFactory::GetInstance(), nullptr);
}

// With an update thread the game makes its factory there and deletes it on
// the main thread: the deleting thread's own contexts stay as they were.
TEST_F(GameColladaFactory, AFactoryDeletedOnAnotherThreadLeavesThatThreadsContexts) {
    CGameColladaFactory* factory = nullptr;
    std::thread maker([&] { factory = new CGameColladaFactory(fileSystem_.get()); });
    // The join makes the pointer written by the maker readable here. It also ends the maker's
    // stack, and with it the contexts pushed during construction.
    maker.join();
    ASSERT_NE(factory, nullptr);
    CParamBlock mine;
    mine.SetInt(FixedString128("Mine"), 1);
    // A marker on this thread's stack: a destructor that simply popped two blocks would take it
    // off, and both the depth and the key checks below would fail.
    CParamBlockStack::Push(mine);
    const size_t depth = CParamBlockStack::Depth();
    delete factory;
    EXPECT_EQ(CParamBlockStack::Depth(), depth);
    int32_t value = 0;
    EXPECT_TRUE(CParamBlockStack::Top().GetInt(FixedString128("Mine"), value));
    CParamBlockStack::Pop();
    EXPECT_EQ(CGameColladaFactory::GetInstance(), nullptr);
}

// The same request is made on two threads with the same database and no geometry record, so a
// difference in the result can come only from the calling thread. Bind flags of 6 (binary 110) on
// the frame thread become 4 (binary 100) on the worker.
TEST_F(GameColladaFactory, StaticBuffersBindWithSixOnTheFrameThreadAndFourElsewhere) {
    CGameColladaFactory factory(fileSystem_.get());
    vertix::collada::CColladaDatabase db("lamp.bdae", &factory);
    const auto* geometry = static_cast<const vertix::collada::SGeometryRecord*>(nullptr);
    const vertix::collada::SBufferCreationParams frame =
        factory.getVertexBufferParams(db, geometry);
    const vertix::collada::SBufferCreationParams index = factory.getIndexBufferParams(db, geometry);
    vertix::collada::SBufferCreationParams worker;
    // Joined at once, so `worker` is fully written before it is read and the two threads never use
    // the factory together.
    std::thread([&] { worker = factory.getVertexBufferParams(db, geometry); }).join();
    EXPECT_EQ(frame.usage, 0u);
    EXPECT_NE(frame.bindAfterCreate, 0u);
    EXPECT_EQ(frame.bindFlags, 6u);
    EXPECT_EQ(index.bindFlags, 6u);
    EXPECT_EQ(worker.usage, 0u);
    EXPECT_EQ(worker.bindFlags, 4u);
}

TEST_F(GameColladaFactory, ConfigurationIsReadOnceAndPushedAsTheContext) {
    // The "already read" state outlives a single factory, so a configuration loaded by an earlier
    // test in the process would otherwise make this load do nothing.
    CGameColladaFactory::ResetConfigLoadedForTests();
    CGameColladaFactory factory(fileSystem_.get());
    Ref<vertix::io::IReadFile> file = memoryFile(
        R"(<attributes>
  <group name="Shader"><int name="Shadowed" value="1"/></group>
  <group name="Texture"><bool name="Basename_Hash" value="true"/></group>
  <group name="Context"><int name="CastShadow" value="1"/></group>
</attributes>)",
        "ColladaFactory.xml");
    factory.LoadConfig(file.get());
    EXPECT_TRUE(factory.UsesBaseNameTextureKeys());
    // Two blocks from the constructor and one from the configuration.
    ASSERT_EQ(CParamBlockStack::Depth(), depthBefore_ + 3);
    const CParamBlock& context = CParamBlockStack::Top();
    int32_t value = 0;
    // The value comes from the Shader group's "Shadowed" entry, whereas CastShadow below is copied
    // from the Context group under its own name.
    ASSERT_TRUE(context.GetInt(FixedString128("Shadow"), value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(context.GetInt(FixedString128("CastShadow"), value));
    EXPECT_EQ(value, 1);
    // Each define is named after its group and entry: group "Shader", entry "Shadowed", value 1
    // gives "Shader_Shadowed 1".
    EXPECT_EQ(context.GetString(FixedString128("InternalShaderCompileOptions")),
              "\n#define Shader_Shadowed 1\n");
    // The configuration's context replaces the factory's: no light key.
    EXPECT_FALSE(context.GetInt(FixedString128("FN_AllowLightSceneNode"), value));
    // Asking twice must give the same object, so a reference to a group can be kept and does not
    // point at a fresh copy.
    EXPECT_EQ(&factory.GetConfigGroup("Shader"), &factory.GetConfigGroup("Shader"));

    // A second load, even of another file, changes nothing.
    Ref<vertix::io::IReadFile> other = memoryFile(
        R"(<attributes><group name="Shader"><int name="Shadowed" value="0"/></group></attributes>)",
        "Other.xml");
    factory.LoadConfig(other.get());
    // Still three: the refused load pushes no block either.
    EXPECT_EQ(CParamBlockStack::Depth(), depthBefore_ + 3);
    factory.GetConfigGroup("Shader").GetInt(FixedString128("Shadowed"), value);
    EXPECT_EQ(value, 1);
    // The configuration's block stays until the thread ends; the test takes
    // it off itself.
    CParamBlockStack::Pop();
}

TEST_F(GameColladaFactory, ConfigurationWithoutGroupsGivesAnEmptyDefinesText) {
    CGameColladaFactory::ResetConfigLoadedForTests();
    CGameColladaFactory factory(fileSystem_.get());
    Ref<vertix::io::IReadFile> file = memoryFile("<attributes/>", "ColladaFactory.xml");
    factory.LoadConfig(file.get());
    int32_t shadow = -1;
    // Without a Shader group the key is still written, as 0. The lookup has to succeed, and the -1
    // above shows that the value was really stored.
    ASSERT_TRUE(CParamBlockStack::Top().GetInt(FixedString128("Shadow"), shadow));
    EXPECT_EQ(shadow, 0);
    // The text opens with a newline before any defines are added, so with none it is a lone
    // newline and not an empty string.
    EXPECT_EQ(CParamBlockStack::Top().GetString(FixedString128("InternalShaderCompileOptions")),
              "\n");
    EXPECT_FALSE(factory.UsesBaseNameTextureKeys());
    // This block lies on top of the two that the factory pushed, so it has to come off before the
    // factory is destroyed at the end of the test.
    CParamBlockStack::Pop();
}

TEST_F(GameColladaFactory, NamesAreLowerCasedAndAsyncContextsBuildNothing) {
    CGameColladaFactory factory(fileSystem_.get());
    CRecordingListener listener;
    factory.setNodeCreationListener(&listener);

    // The file was added as "models/hero.bdae"; the request finds it only because the factory
    // lower-cases the name first, and the listener hears that lower-cased form.
    Ref<ISceneNode> built = factory.createNode(nullptr, "Models/Hero.BDAE", 64);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(listener.asked, std::vector<std::string>{"models/hero.bdae"});
    EXPECT_EQ(listener.created, std::vector<std::string>{"models/hero.bdae"});
    EXPECT_EQ(listener.roots, 1);

    // A node the listener already has is the answer; nothing is read.
    listener.answer = Ref<ISceneNode>(new vertix::scene::CEmptySceneNode(-1));
    // Pointer equality shows that the listener's node is returned as it is. `created` stays at one
    // entry because no build took place.
    EXPECT_EQ(factory.createNode(nullptr, "lamp.bdae", 64), listener.answer);
    EXPECT_EQ(listener.created.size(), 1u);
    // Cleared so that the requests below are not answered by the listener and have to get past it
    // on their own.
    listener.answer = nullptr;

    CParamBlock async;
    async.SetBool(FixedString128("CreateNodeASync"), true);
    {
        CParamBlockScope scope(async);
        // An asynchronous context returns null even for a file that exists, and does so before the
        // listener is asked: `asked` holds hero and lamp, two entries, and does not grow to three.
        EXPECT_EQ(factory.createNode(nullptr, "lamp.bdae", 64), nullptr);
    }
    EXPECT_EQ(listener.asked.size(), 2u);

    // A file nobody has: no node, no notice.
    EXPECT_EQ(factory.createNode(nullptr, "missing.bdae", 64), nullptr);
    EXPECT_EQ(listener.created.size(), 1u);
}

TEST_F(GameColladaFactory, LightsGoUnlessTheContextAllowsThem) {
    CGameColladaFactory factory(fileSystem_.get());
    // No keys are given, so the factory's default of 0 for FN_AllowLightSceneNode applies and the
    // light is dropped; the second build overrides it with 1.
    Ref<ISceneNode> dropped = buildWith(factory, "lamp.bdae", {});
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(countOfType(dropped.get(), kLightType), 0);
    Ref<ISceneNode> kept = buildWith(factory, "lamp.bdae", {{"FN_AllowLightSceneNode", 1}});
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(countOfType(kept.get(), kLightType), 1);
}

TEST_F(GameColladaFactory, ShadowsNeedBothCastShadowAndShadow) {
    CGameColladaFactory factory(fileSystem_.get());
    vertix::collada::CColladaDatabase db("lamp.bdae", &factory);
    struct Row {
        int32_t castShadow;
        int32_t shadow;
        bool expected;
    };
    // Either key alone must leave the tree unmarked and the effect list empty; only 1/1 turns both
    // on.
    for (const Row& row : {Row{1, 1, true}, Row{1, 0, false}, Row{0, 1, false}}) {
        SCOPED_TRACE(std::to_string(row.castShadow) + "/" + std::to_string(row.shadow));
        Ref<ISceneNode> node = buildWith(factory, "lamp.bdae",
                                         {{"CastShadow", row.castShadow}, {"Shadow", row.shadow}});
        ASSERT_NE(node, nullptr);
        std::string tree;
        dumpTree(node.get(), 0, tree);
        EXPECT_EQ(tree.find(" shadow") != std::string::npos, row.expected) << tree;
        if (row.expected) {
            // Every node of the tree, the root included.
            size_t lines = 0;
            // dumpTree writes one line per node, so equal counts of marks and newlines mean that
            // no node was skipped.
            size_t marked = 0;
            for (size_t at = tree.find('\n'); at != std::string::npos;
                 at = tree.find('\n', at + 1)) {
                ++lines;
            }
            for (size_t at = tree.find(" shadow"); at != std::string::npos;
                 at = tree.find(" shadow", at + 1)) {
                ++marked;
            }
            EXPECT_EQ(marked, lines) << tree;
        }

        // A fresh block with just the two keys, pushed for the rest of this iteration:
        // collectEffects takes no context argument and reads the values from the stack.
        CParamBlock context;
        context.SetInt(FixedString128("CastShadow"), row.castShadow);
        context.SetInt(FixedString128("Shadow"), row.shadow);
        CParamBlockScope scope(context);
        vertix::collada::SEffectList effects;
        factory.collectEffects(db, nullptr, effects);
        // lamp.bdae declares no effects, so the two counted here are the ones added for shadows,
        // and without shadows the list stays empty.
        EXPECT_EQ(effects.size(), row.expected ? 2u : 0u);
    }
}

TEST_F(GameColladaFactory, RootCullsByFrustumAndHandsItsLayerRecordDownOnce) {
    CGameColladaFactory factory(fileSystem_.get());
    Ref<ISceneNode> node = buildWith(factory, "lamp.bdae", {});
    // The cast proves that the node handed out is the game's own root and not a plain engine node.
    auto* root = dynamic_cast<CGameRootSceneNode*>(node.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getAutomaticCulling(0), 2u);
    SRenderLayerInfo* record = root->getRenderLayerInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->layerBits, 0u);
    EXPECT_EQ(record->secondBits, 0u);
    EXPECT_EQ(record->viewBits, 1u);
    EXPECT_EQ(record->viewMask, 0xFFFFFFFFu);
    EXPECT_EQ(record->flags, 14u);
    EXPECT_EQ(record->lastWord, 0u);
    ISceneNode* first = root->getFirstChild();
    ASSERT_NE(first, nullptr);
    // Before the first animation step only the root has the record; the children receive it during
    // that step.
    EXPECT_EQ(first->getRenderLayerInfo(), nullptr);

    // The step hands down the root's pointer itself, not copies, to children and grandchildren
    // alike, so a later change to the record is seen by all of them.
    root->advanceAnimation(16.0f);
    for (ISceneNode* child : root->getChildren()) {
        EXPECT_EQ(child->getRenderLayerInfo(), record) << child->getName();
        for (ISceneNode* grandChild : child->getChildren()) {
            EXPECT_EQ(grandChild->getRenderLayerInfo(), record) << grandChild->getName();
        }
    }
    // Added after the hand-down has happened. The second step must not repeat it, so this node
    // stays without a record.
    Ref<ISceneNode> late(new vertix::scene::CEmptySceneNode(-1));
    root->addChild(late.get(), true);
    root->advanceAnimation(32.0f);
    EXPECT_EQ(late->getRenderLayerInfo(), nullptr);
}

TEST_F(GameColladaFactory, WorkerAndFrameThreadBuildTheSameTree) {
    CGameColladaFactory factory(fileSystem_.get());
    CParamBlock context;
    // The factory's defaults lie on this thread's stack alone. Merging them into the block that
    // both threads push gives the worker the same starting values.
    context.Merge(CParamBlockStack::Top());
    context.SetInt(FixedString128("CastShadow"), 1);
    context.SetInt(FixedString128("Shadow"), 1);
    std::string onFrame;
    {
        CParamBlockScope scope(context);
        // Mixed case on purpose: the scene is stored as "lamp.bdae", so both threads depend on the
        // lower-casing.
        Ref<ISceneNode> node = factory.createNode(nullptr, "Lamp.bdae", 64);
        ASSERT_NE(node, nullptr);
        dumpTree(node.get(), 0, onFrame);
    }
    std::string onWorker;
    std::thread([&] {
        // The worker's stack starts empty: it pushes the same context.
        CParamBlockScope scope(context);
        Ref<ISceneNode> node = factory.createNode(nullptr, "Lamp.bdae", 64);
        // A failed build leaves `onWorker` empty, and the comparison after the join reports it on
        // the test's thread.
        if (node != nullptr) {
            dumpTree(node.get(), 0, onWorker);
        }
    }).join();
    // Rules out two failed builds, whose empty texts would compare equal.
    EXPECT_FALSE(onFrame.empty());
    EXPECT_EQ(onWorker, onFrame);
}

TEST_F(GameColladaFactory, TexturesAreKeyedByBaseNameAndReportedWhenMissing) {
    CGameColladaFactory::ResetConfigLoadedForTests();
    CGameColladaFactory factory(fileSystem_.get());
    Ref<vertix::io::IReadFile> file = memoryFile(
        R"(<attributes><group name="Texture"><bool name="Basename_Hash" value="true"/></group></attributes>)",
        "ColladaFactory.xml");
    factory.LoadConfig(file.get());
    // The base-name setting is held by the factory and not by the context, so the block can go at
    // once and the keys below still follow the configuration.
    CParamBlockStack::Pop();
    CRecordingProvider provider;
    factory.setTextureProvider(&provider);
    vertix::collada::CColladaDatabase db("lamp.bdae", &factory);
    // Must hold before records 0 and 1 are fetched below.
    ASSERT_EQ(db.getImageCount(), 2);
    EXPECT_EQ(factory.createTexture(db, nullptr, db.getImageRecord(0)), nullptr);
    EXPECT_EQ(factory.createTexture(db, nullptr, db.getImageRecord(1)), nullptr);
    // Look-ups use the lower-cased path, and the key is that path without directory and extension:
    // "a/b/Stone.png" gives "a/b/stone.png" and "stone".
    EXPECT_EQ(provider.found,
              (std::vector<std::string>{"a/b/stone.png=stone", "c/stone.tga=stone"}));
    // Asked after every look-up, also when nothing was found.
    EXPECT_EQ(provider.loaded,
              (std::vector<std::string>{"a/b/stone.png:none", "c/stone.tga:none"}));
    // The not-found notice keeps the spelling of the scene file, capital S included, while the key
    // stays lower-cased.
    EXPECT_EQ(provider.missing,
              (std::vector<std::string>{"a/b/Stone.png=stone", "c/stone.tga=stone"}));
}

TEST_F(GameColladaFactory, RendererNamesAndPassDefinesFollowTheContext) {
    CGameColladaFactory factory(fileSystem_.get());
    CRecordingBinder binder;
    factory.setMaterialParamBinder(&binder);
    vertix::collada::CColladaDatabase db("Models/Lamp.BDAE", &factory);
    ASSERT_TRUE(db.isLoaded());
    // No compile options in the context, so the name stays bare. Once they are pushed below they
    // are appended after a "|", which keeps renderers built with different options apart; the
    // internal options do not enter the name.
    EXPECT_EQ(factory.getMaterialRendererName(db, "skin", "lamp.bdae"), "skin");

    CParamBlock context;
    context.SetString(FixedString128("ShaderCompileOptions"), "\n#define FORCE_HW_SKINNING\n");
    context.SetString(FixedString128("InternalShaderCompileOptions"), "\n#define OWN 2\n");
    CParamBlockScope scope(context);
    EXPECT_EQ(factory.getMaterialRendererName(db, "skin", "lamp.bdae"),
              "skin|\n#define FORCE_HW_SKINNING\n");

    vertix::video::SPassShaderDescription description;
    // Only the first code already has OWN. It must keep "effect", while the others take "2" from
    // the context: a define already present in the pass wins.
    description.codes[0].defines["OWN"] = "effect";
    factory.onPassCreated(db, nullptr, nullptr, nullptr, &description);
    for (const auto& code : description.codes) {
        // Three sources meet here: the context's options, its internal options and the binder's
        // text. "#define FORCE_HW_SKINNING" has no value and is stored with an empty string.
        EXPECT_EQ(code.defines, (std::map<std::string, std::string>{
                                    {"FORCE_HW_SKINNING", ""},
                                    {"FROM_BINDER", "1"},
                                    {"OWN", &code == &description.codes[0] ? "effect" : "2"}}));
    }
    // The binder is asked once for the pass, and its text is then shared by the codes.
    ASSERT_EQ(binder.keys.size(), 1u);
    // The binder hears the name as the database holds it, not lower-cased.
    EXPECT_EQ(binder.keys[0], "Models/Lamp.BDAE");
}

// Commas and spaces separate items, and runs of them count as one. The first item is cut at its
// first '#', the second is the technique and later ones are ignored: "fx.bdae##a#b, t, u" gives
// file "fx.bdae", effect "#a#b" and technique "t".
TEST(MaterialText, SplitsAtSeparatorsThenAtTheFirstHash) {
    struct Row {
        const char* text;
        const char* file;
        const char* effect;     // null: no '#'
        const char* technique;  // null: no second item
    };
    const Row rows[] = {
        {"fx.bdae#glow, additive", "fx.bdae", "glow", "additive"},
        {"fx.bdae#glow,  additive", "fx.bdae", "glow", "additive"},
        {"fx.bdae#glow,additive", "fx.bdae", "glow", "additive"},
        {"fx.bdae", "fx.bdae", nullptr, nullptr},
        {"  fx.bdae ,", "fx.bdae", nullptr, nullptr},
        {"fx.bdae#", "fx.bdae", "", nullptr},
        {"fx.bdae##a#b, t, u", "fx.bdae", "#a#b", "t"},
        {"#glow", "", "glow", nullptr},
        {"", "", nullptr, nullptr},
        {", ,", "", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const SMaterialText parts = SplitMaterialText(row.text);
        EXPECT_EQ(parts.file, row.file);
        // The flag separates "no '#'" from "nothing after it": "fx.bdae#" has an effect with an
        // empty name, "fx.bdae" has none.
        EXPECT_EQ(parts.hasEffect, row.effect != nullptr);
        // A null in the table is turned into "" before comparing, because a string cannot be
        // compared with a null pointer.
        EXPECT_EQ(parts.effect, row.effect != nullptr ? row.effect : "");
        EXPECT_EQ(parts.hasTechnique, row.technique != nullptr);
        EXPECT_EQ(parts.technique, row.technique != nullptr ? row.technique : "");
    }
}

TEST(MaterialText, TextureBaseNameKeys) {
    EXPECT_EQ(TextureBaseNameKey("a/b/stone.png"), "stone");
    EXPECT_EQ(TextureBaseNameKey("c/stone.tga"), "stone");
    EXPECT_EQ(TextureBaseNameKey("stone"), "stone");
    // The dot belongs to the directory, so the path has to be cut at the last slash before an
    // extension is looked for; otherwise the key would be "dir".
    EXPECT_EQ(TextureBaseNameKey("dir.v2/stone"), "stone");
    EXPECT_EQ(TextureBaseNameKey("a\\b\\rock.dds"), "rock");
}

}  // namespace

namespace {

// The counterpart of CRecordingBinder: it logs the key under which a material is attached and
// leaves the compile options untouched.
class CBindingRecorder : public IMaterialParamBinder {
public:
    void AttachMaterialUpdater(vertix::video::CMaterial&, const char* sourceKey,
                               const CParamBlock*) override {
        keys.push_back(sourceKey);
    }
    void AppendCompileOptions(std::string&, const char*, const char*) override {}
    std::vector<std::string> keys;
};

TEST_F(GameColladaFactory, MaterialsFromTextsAreBoundByNameOrText) {
    CGameColladaFactory factory(fileSystem_.get());
    CBindingRecorder binder;
    factory.setMaterialParamBinder(&binder);
    Ref<vertix::video::IVideoDriver> driver = vertix::video::createNullDriver(nullptr);
    ASSERT_NE(driver, nullptr);
    // A file nobody has: no material and no updater.
    EXPECT_EQ(factory.createMaterial(driver.get(), "missing.bdae#x, t", nullptr), nullptr);
    EXPECT_TRUE(binder.keys.empty());

    Ref<vertix::video::CMaterial> first =
        factory.createMaterial(driver.get(), "chd_colored.bdae", nullptr);
    // With a name given, the binder receives "Bound" in place of the text; with null, as in the
    // other calls, the text itself is the key.
    Ref<vertix::video::CMaterial> named =
        factory.createMaterial(driver.get(), "chd_colored.bdae#ShadowReceiver,  receiver", "Bound");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(named, nullptr);
    // The null driver builds no shader passes, so which renderer and
    // technique a text chooses is not checked here; an unknown technique
    // keeps the default one.
    Ref<vertix::video::CMaterial> unknown =
        factory.createMaterial(driver.get(), "chd_colored.bdae#ShadowReceiver, nothing", nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getTechnique(), 0);
    // In order of creation, one entry per material that was made. The unknown technique still gets
    // its entry, under the full text as it was passed.
    EXPECT_EQ(binder.keys, (std::vector<std::string>{"chd_colored.bdae", "Bound",
                                                     "chd_colored.bdae#ShadowReceiver, nothing"}));
}

}  // namespace

// The game's scene builds outside game objects: with the factory alive a
// build is the factory's, under the caller's context with the build's own
// keys on top for that build only; without it the fallback factory builds
// the file as the engine would, with no game root.
TEST_F(GameColladaFactory, SceneBuildsGoThroughTheGameFactoryWhileItLives) {
    CParamBlock keepLights;
    keepLights.SetInt(FixedString128("FN_AllowLightSceneNode"), 1);
    SGameSceneBuild how;
    // `how` holds the block's address, so keepLights has to outlive the builds that use it.
    how.context = &keepLights;

    // Has to run before the factory below is constructed, because the choice of builder depends on
    // whether an instance exists at the time of the call.
    Ref<ISceneNode> engineBuilt = BuildGameScene(nullptr, "lamp.bdae", how);
    ASSERT_NE(engineBuilt, nullptr);
    EXPECT_EQ(dynamic_cast<CGameRootSceneNode*>(engineBuilt.get()), nullptr);

    CGameColladaFactory factory(fileSystem_.get());
    // Taken after the factory's two blocks and before the caller's scope, which accounts for the
    // single extra block expected after the build.
    const size_t depth = CParamBlockStack::Depth();
    CParamBlock caller;
    caller.Merge(CParamBlockStack::Top());
    // An unusual value, so that finding 7 again after the build shows it is the caller's own block
    // on top.
    caller.SetInt(FixedString128("CastShadow"), 7);
    CParamBlockScope scope(caller);

    Ref<ISceneNode> kept = BuildGameScene(nullptr, "Models/Hero.BDAE", how);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(dynamic_cast<CGameRootSceneNode*>(kept.get()), nullptr);
    EXPECT_GE(countOfType(kept.get(), kLightType), 1);
    // The build's keys went with the build; the caller's stayed.
    EXPECT_EQ(CParamBlockStack::Depth(), depth + 1);
    int32_t allow = 0;
    // The caller's block was merged from the factory's defaults and may hold this key as 0, so a
    // missing key and a zero both pass; only the build's 1 left behind would fail.
    EXPECT_FALSE(CParamBlockStack::Top().GetInt(FixedString128("FN_AllowLightSceneNode"), allow) &&
                 allow != 0);
    int32_t cast = 0;
    EXPECT_TRUE(CParamBlockStack::Top().GetInt(FixedString128("CastShadow"), cast));
    EXPECT_EQ(cast, 7);

    // Without the build's keys the factory's own rule drops the light.
    Ref<ISceneNode> dropped = BuildGameScene(nullptr, "lamp.bdae");
    ASSERT_NE(dropped, nullptr);
    // The light is dropped because of the 0 merged into the caller's block, which also shows that
    // the earlier build's 1 did not carry over.
    EXPECT_EQ(countOfType(dropped.get(), kLightType), 0);
}
