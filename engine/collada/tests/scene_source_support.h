// Scene files for the construction tests, written by our writer from a small
// source (visual scenes, lights, cameras) and loaded as databases.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_bytes.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/scene_node.h"

namespace vertix::collada::test {

using kqtools::BdaeCamera;
using kqtools::BdaeInstance;
using kqtools::BdaeInstanceKind;
using kqtools::BdaeLight;
using kqtools::BdaeNode;
using kqtools::BdaeSceneWriter;
using kqtools::BdaeVisualScene;

// Turns small scene descriptions into loaded databases and gives tests the means to inspect the
// nodes built from them. The node, instance and sceneOf helpers nest into a visual scene, which
// goes into this struct; load writes the struct's lists to bytes and reads them back as a
// database. The remaining helpers look at built trees and colors.
struct SceneSource {
    std::vector<BdaeVisualScene> scenes;
    std::vector<BdaeLight> lights;
    std::vector<BdaeCamera> cameras;
    std::vector<kqtools::BdaeLodSelector> lodSelectors;
    std::vector<kqtools::BdaeEmitter> emitters;
    uint32_t upAxis = 1;
};

// The file's bytes as a loaded database (not through the manager).
inline CColladaDatabase load(const SceneSource& source, CColladaFactory* factory = nullptr,
                             const char* name = "scene.bdae") {
    BdaeSceneWriter writer;
    writer.builder().setUpAxis(source.upAxis);
    kqtools::writeLights(writer, source.lights);
    kqtools::writeCameras(writer, source.cameras);
    kqtools::writeLodSelectors(writer, source.lodSelectors);
    kqtools::writeEmitters(writer, source.emitters);
    kqtools::writeVisualScenes(writer, source.scenes);
    // A file that fails to build or load marks the test as failed but does not stop it, so the
    // database is constructed in that case too.
    Ref<CBinaryResourceFile> resource = buildSceneFile(writer, name);
    return CColladaDatabase(resource.get(), factory);
}

// The name differs from the id, so a test can tell the two apart: node("hub") has the id "hub" and
// the name "hub name".
inline BdaeNode node(const std::string& id, std::vector<BdaeInstance> instances = {},
                     std::vector<BdaeNode> children = {}) {
    BdaeNode n;
    n.id = id;
    n.name = id + " name";
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

// Leaves `file` at its default; a caller that refers into another file sets it on the result.
inline BdaeInstance instance(BdaeInstanceKind kind, const std::string& target) {
    BdaeInstance i;
    i.kind = kind;
    i.target = target;
    return i;
}

// The id is fixed, so two scenes made here and put in one source would share "main".
inline BdaeVisualScene sceneOf(std::vector<BdaeNode> nodes) {
    BdaeVisualScene scene;
    scene.id = "main";
    scene.name = "Main scene";
    scene.nodes = std::move(nodes);
    return scene;
}

// A snapshot of borrowed pointers: it can be indexed and counted, but is valid only while the tree
// lives.
inline std::vector<scene::ISceneNode*> childrenOf(scene::ISceneNode* parent) {
    std::vector<scene::ISceneNode*> out;
    for (scene::ISceneNode* child : parent->getChildren()) {
        out.push_back(child);
    }
    return out;
}

// The cast checks nothing itself, so T must be the class that `typeName` names.
template <class T>
T* as(scene::ISceneNode* node, const char* typeName) {
    return static_cast<T*>(node->getObjectOfType(core::registerTypeName(typeName)));
}

// EXPECT_FLOAT_EQ allows a difference of four units in the last place, and every wrong channel is
// reported.
inline void expectColor(const video::SColorf& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

}  // namespace vertix::collada::test
