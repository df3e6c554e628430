// Scenes built from files that the resource-file manager loads: node
// references into other files, the lifetime of the files behind a built
// scene, and the same scene from a plain file and from its zip container.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_scene.h"
#include "particle_emitter_double.h"
#include "scene_file_fixture.h"
#include "scene_source_support.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;

// Builds scene trees through constructSceneFromFile from files that kqtools writes and the fixture
// keeps in memory, then checks the nodes, the registered emitters, the logged errors and the count
// of loaded files. Sources made by partsScene and mainScene fit together: the reference in one
// asks for the node id "wheel" that the other defines. A test adds its files first and constructs
// afterwards, because references are followed during construction. A failed write is recorded
// without stopping the test, so the bytes go on to the file system either way.
std::vector<uint8_t> writeScene(const kqtools::BdaeScene& scene, bool zipped = false) {
    kqtools::BdaeOutputOptions options;
    options.zipped = zipped;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kqtools::writeBdaeScene(scene, options, bytes, &error)) << error;
    return bytes;
}

// "parts": a wheel node with a light under it.
kqtools::BdaeScene partsScene() {
    kqtools::BdaeScene scene;
    BdaeLight light;
    light.id = "glow";
    scene.lights.push_back(light);
    BdaeNode wheel = node("wheel", {instance(BdaeInstanceKind::Light, "glow")});
    // Three different non-zero numbers, so a position that is lost, or has its axes swapped, on
    // the way through the file cannot pass for the right one.
    wheel.position = {1, 2, 3};
    scene.visualScenes.push_back(sceneOf({wheel}));
    return scene;
}

// "main": a node that places the wheel of `file` (empty: its own wheel).
kqtools::BdaeScene mainScene(const std::string& file) {
    kqtools::BdaeScene scene;
    BdaeInstance reference = instance(BdaeInstanceKind::NodeReference, "wheel");
    reference.file = file;
    // The scene's one node is "car"; "wheel" is only referred to. A lookup of "wheel" in a file
    // made here therefore finds nothing, which the missing-node case below relies on.
    scene.visualScenes.push_back(sceneOf({node("car", {reference})}));
    return scene;
}

// Adds nothing to the fixture but a suite name. SetUp makes a new file system and manager for each
// test, so files and file counts do not carry over from one test to the next.
class SceneFromFile : public SceneFileTest {};

TEST_F(SceneFromFile, ANodeReferenceBuildsTheTreeOfAFileBesideItsOwn) {
    // The reference says "parts.bdae" while the file is stored as "models/parts.bdae". The memory
    // file system matches whole names, so the wheel is found only if the name is resolved against
    // the folder of the referring file.
    fileSystem_->add("models/main.bdae", writeScene(mainScene("parts.bdae")));
    fileSystem_->add("models/parts.bdae", writeScene(partsScene()));

    Ref<CRootSceneNode> root = constructSceneFromFile(nullptr, "models/main.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    // The expected chain is root, car, nested root, wheel, light. The referenced file does not
    // hang its wheel directly under the car: it brings a root node of its own, which the type
    // check below pins down.
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 1u);
    const auto nested = childrenOf(top[0]);
    ASSERT_EQ(nested.size(), 1u);
    ASSERT_EQ(nested[0]->getType(), kTypeColladaRoot);
    const auto wheel = childrenOf(nested[0]);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_STREQ(wheel[0]->getUID(), "wheel");
    EXPECT_EQ(wheel[0]->getPosition(), core::vector3df(1, 2, 3));
    const auto light = childrenOf(wheel[0]);
    ASSERT_EQ(light.size(), 1u);
    EXPECT_NE(as<CLightSceneNode>(light[0], "collada::CLightSceneNode"), nullptr);

    // The built nodes keep both files loaded; the last of them lets go.
    EXPECT_EQ(manager_->getFileCount(), 2u);
    // The node pointers gathered above are borrowed from this tree and must not be used after the
    // reset.
    root.reset();
    EXPECT_EQ(manager_->getFileCount(), 0u);
}

TEST_F(SceneFromFile, ANodeReferenceRegistersTheNestedTreesFirstEmitterWithItsRoot) {
    // Declared before `root`, so it is destroyed after the Ref to the tree has been dropped.
    collada::test::CEmitterDoubles doubles;
    kqtools::BdaeScene parts;
    parts.emitters = {{"smoke"}, {"sparks"}};
    // "smoke" sits on the wheel and "sparks" on its child, so a walk from parent to child meets
    // "smoke" first. Two emitters are needed: with one, registering the first and registering all
    // would look the same.
    parts.visualScenes.push_back(
        sceneOf({node("wheel", {instance(BdaeInstanceKind::ParticleSystem, "smoke")},
                      {node("hub", {instance(BdaeInstanceKind::ParticleSystem, "sparks")})})}));
    fileSystem_->add("models/main.bdae", writeScene(mainScene("parts.bdae")));
    fileSystem_->add("models/parts.bdae", writeScene(parts));

    Ref<CRootSceneNode> root = constructSceneFromFile(nullptr, "models/main.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 1u);
    const auto nestedNodes = childrenOf(top[0]);
    ASSERT_EQ(nestedNodes.size(), 1u);
    // The car's child is the nested file's root, which keeps its own emitter list; both emitters
    // must be found there before the outer root is compared with it.
    auto* nested = dynamic_cast<CRootSceneNode*>(nestedNodes[0]);
    ASSERT_NE(nested, nullptr);
    scene::ISceneNode* smoke = nested->findEmitter("smoke");
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(nested->findEmitter("sparks"), nullptr);
    EXPECT_EQ(nested->getFirstEmitter(), smoke);
    // The enclosing root holds the first one only.
    EXPECT_EQ(root->getFirstEmitter(), smoke);
    EXPECT_EQ(root->findEmitter("smoke"), smoke);
    EXPECT_EQ(root->findEmitter("sparks"), nullptr);
}

TEST_F(SceneFromFile, AReferenceToAMissingFileOrNodeBuildsNoChild) {
    fileSystem_->add("models/main.bdae", writeScene(mainScene("absent.bdae")));
    // This reference leads to a file that does load, but main.bdae holds no "wheel". The first
    // path thus covers a missing file and this one a missing node.
    fileSystem_->add("models/other.bdae", writeScene(mainScene("main.bdae")));
    for (const char* path : {"models/main.bdae", "models/other.bdae"}) {
        SCOPED_TRACE(path);
        Ref<CRootSceneNode> root = constructSceneFromFile(nullptr, path);
        ASSERT_NE(root, nullptr);
        const auto top = childrenOf(root.get());
        ASSERT_EQ(top.size(), 1u);
        // A failed reference costs only the referenced subtree: the node that carried it is still
        // built.
        EXPECT_STREQ(top[0]->getUID(), "car");
        EXPECT_TRUE(childrenOf(top[0]).empty());
    }
    // A missing starting file gives null, unlike a missing referenced file, which still leaves a
    // root.
    EXPECT_EQ(constructSceneFromFile(nullptr, "models/nothing.bdae"), nullptr);
}

TEST_F(SceneFromFile, AGeometryOfAnotherFileMustExistAndBeAPlainMesh) {
    // "shapes.bdae" holds a geometry of kind 1, which is no plain mesh.
    kqtools::BdaeScene shapes;
    kqtools::BdaeGeometry strip;
    strip.name = "strip";
    strip.kind = 1;
    kqtools::BdaeVertexStream positions;
    // One complete triangle, nine values for three corners, so that the geometry is refused for
    // its kind and not for lack of data.
    positions.values = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    strip.streams.push_back(positions);
    kqtools::BdaePrimitiveGroup group;
    group.indices = {0, 1, 2};
    strip.groups.push_back(group);
    shapes.geometries.push_back(strip);
    fileSystem_->add("models/shapes.bdae", writeScene(shapes));
    kqtools::BdaeScene main;
    BdaeInstance wrongKind = instance(BdaeInstanceKind::Geometry, "strip");
    wrongKind.file = "shapes.bdae";
    BdaeInstance noFile = instance(BdaeInstanceKind::Geometry, "strip");
    noFile.file = "gone.bdae";
    // Both failures go into one scene, which also shows that the first does not stop the second
    // node from being handled. Nodes "a" and "b" must each end up without a child.
    main.visualScenes.push_back(sceneOf({node("a", {wrongKind}), node("b", {noFile})}));
    fileSystem_->add("models/main.bdae", writeScene(main));

    Ref<CRootSceneNode> root = constructSceneFromFile(nullptr, "models/main.bdae");
    ASSERT_NE(root, nullptr);
    for (scene::ISceneNode* top : childrenOf(root.get())) {
        EXPECT_TRUE(childrenOf(top).empty()) << top->getUID();
    }
    const std::vector<std::string> errors = linesAt(3);
    const auto at = std::find(errors.begin(), errors.end(), "Geometry not found");
    ASSERT_NE(at, errors.end()) << logger_->all();
    // The message, the file and the geometry name are three log lines in a row. This guards the
    // reads of at[1] and at[2], which would otherwise run past the end of the vector.
    ASSERT_GE(errors.end() - at, 3);
    // The file is logged as the reference spells it, without the "models/" folder.
    EXPECT_EQ(at[1], "shapes.bdae");
    EXPECT_EQ(at[2], "strip");
    // The text may stand anywhere within a line, but exactly one line may contain it, so a
    // repeated report fails as well.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& line) {
                                return line.find("geometry file not found: gone.bdae") !=
                                       std::string::npos;
                            }),
              1)
        << logger_->all();
}

TEST_F(SceneFromFile, APlainFileAndItsZipContainerBuildTheSameTree) {
    kqtools::BdaeScene source = partsScene();
    // A second level below the wheel, so the comparison covers nesting. The node helper names it
    // "hub name", the text searched for at the end.
    source.visualScenes[0].nodes[0].children.push_back(node("hub"));
    fileSystem_->add("plain.bdae", writeScene(source, false));
    fileSystem_->add("zipped.bdae", writeScene(source, true));
    std::vector<std::string> shapes;
    for (const char* path : {"plain.bdae", "zipped.bdae"}) {
        Ref<CRootSceneNode> root = constructSceneFromFile(nullptr, path);
        ASSERT_NE(root, nullptr) << path << "\n" << logger_->all();
        std::string shape;
        // An explicit stack walks the tree depth first, taking the last child first. The order
        // itself does not matter, only that both trees are walked alike, so that equal trees give
        // equal strings.
        std::vector<scene::ISceneNode*> pending{root.get()};
        while (!pending.empty()) {
            scene::ISceneNode* n = pending.back();
            pending.pop_back();
            shape += std::string(n->getName()) + "@" + std::to_string(n->getPosition().x) + ";";
            for (scene::ISceneNode* child : childrenOf(n)) {
                pending.push_back(child);
            }
        }
        shapes.push_back(shape);
    }
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], shapes[1]);
    // Two trees that both lost the hub would still compare equal, so its presence is checked
    // separately.
    EXPECT_NE(shapes[0].find("hub name"), std::string::npos);
}

}  // namespace
