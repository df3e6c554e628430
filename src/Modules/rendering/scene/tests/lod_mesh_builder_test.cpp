// LOD holders of scene files compiled by our writer and built on the null
// driver, turned into LOD mesh nodes: which child fills which mesh list, the
// vertices and normals each mesh ends with, its box, its own vertex buffer,
// and the holders left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animated_scene_fixture.h"
#include "kqf/console.h"
#include "lod_mesh_builder.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/lod_selector.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/vertex_streams.h"

using vertix::Ref;
using vertix::core::vector3df;
using vertix::scene::ISceneNode;

namespace {

// One triangle whose corners and normals are the three unit axes.
const char* const kTriangle = R"(
  <geometry id="tri">
    <stream semantic="position" components="3">1 0 0, 0 1 0, 0 0 1</stream>
    <stream semantic="normal" components="3">1 0 0, 0 1 0, 0 0 1</stream>
    <group material="surface">0 1 2</group>
  </geometry>)";

// The holder and, beside it, another node showing the same geometry.
std::string sceneOf(const std::string& holderChildren) {
    return std::string("<bdae>") + kTriangle +
           R"(<visual_scene id="s"><node id="holder" name="objlod_box" position="100 0 0">)" +
           holderChildren +
           R"(</node><node id="other" name="other"><instance_geometry url="#tri"/></node>)"
           "</visual_scene></bdae>";
}

// A selector with `levels` mesh lists.
Ref<vertix::scene::ILODSelector> ruleOf(uint32_t levels) {
    std::vector<float> thresholds;
    for (uint32_t i = 1; i < levels; ++i) {
        thresholds.push_back(10.0f * static_cast<float>(i));
    }
    return Ref<vertix::scene::ILODSelector>(new vertix::scene::CDistanceLODSelector(
        thresholds, std::vector<float>(thresholds.size(), 0.0f)));
}

// The float triples of `attribute` in the mesh's first buffer, as its
// client data holds them.
std::vector<vector3df> streamOf(vertix::collada::IColladaMesh* mesh, uint32_t attribute) {
    std::vector<vector3df> out;
    Ref<vertix::scene::CMeshBuffer> buffer = mesh->getBuffer(0);
    if (buffer == nullptr || buffer->streams == nullptr) {
        return out;
    }
    const uint8_t index = buffer->streams->findStream(attribute);
    if (index == 255) {
        return out;
    }
    const vertix::video::SVertexStream& stream = buffer->streams->getStream(index);
    const auto* data = static_cast<const uint8_t*>(stream.buffer->getClientData());
    const uint32_t stride = stream.stride != 0 ? stream.stride : 12;
    for (uint32_t i = 0; i < 3 && data != nullptr; ++i) {
        float v[3];
        std::memcpy(v, data + stream.offset + i * stride, sizeof v);
        out.emplace_back(v[0], v[1], v[2]);
    }
    return out;
}

vertix::video::IBuffer* positionBufferOf(vertix::collada::IColladaMesh* mesh) {
    Ref<vertix::scene::CMeshBuffer> buffer = mesh->getBuffer(0);
    const uint8_t index = buffer->streams->findStream(vertix::video::EVA_POSITION);
    return buffer->streams->getStream(index).buffer.get();
}

void expectTriples(const std::vector<vector3df>& actual, const std::vector<vector3df>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-5f) << "vertex " << i;
    }
}

class LODMeshBuilder : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        driver_ = vertix::video::createNullDriver(nullptr);
    }
    void TearDown() override {
        roots_.clear();
        driver_ = nullptr;
        AnimatedSceneFileTest::TearDown();
    }

    // Builds the scene of `source` and answers its holder.
    Ref<ISceneNode> holderOf(const std::string& source) {
        const std::string name = "lods" + std::to_string(roots_.size()) + ".bdae";
        addScene(name.c_str(), source);
        Ref<vertix::collada::CRootSceneNode> root =
            vertix::collada::constructSceneFromFile(driver_.get(), name.c_str(), nullptr);
        if (root == nullptr) {
            ADD_FAILURE() << "no scene from " << name;
            return nullptr;
        }
        roots_.emplace_back(root.get());
        for (ISceneNode* child : root->getChildren()) {
            if (std::string(child->getName()) == "objlod_box") {
                return Ref<ISceneNode>(child);
            }
        }
        ADD_FAILURE() << "no holder in " << name;
        return nullptr;
    }

    // Runs the builder on `holder` with a rule of `levels` lists, capturing
    // the console; answers the LOD node now in the holder's place, or null.
    vertix::collada::CLODMeshSceneNode* build(const Ref<ISceneNode>& holder, uint32_t levels,
                                              std::string* console = nullptr) {
        ISceneNode* parent = holder->getParent();
        const bool wasEnabled = kqf::Console::SetEnabled(true);
        FILE* previous = kqf::Console::SetOutputStream(stdout);
        ::testing::internal::CaptureStdout();
        replaced_ = BuildLODMeshSceneNodes({holder}, ruleOf(levels).get(), "lod_", 4);
        const std::string out = ::testing::internal::GetCapturedStdout();
        kqf::Console::SetOutputStream(previous);
        kqf::Console::SetEnabled(wasEnabled);
        if (console != nullptr) {
            *console = out;
        }
        for (ISceneNode* child : parent->getChildren()) {
            if (child->getType() == vertix::collada::kTypeColladaLevelOfDetail) {
                return static_cast<vertix::collada::CLODMeshSceneNode*>(child);
            }
        }
        return nullptr;
    }

    Ref<vertix::video::IVideoDriver> driver_;
    std::vector<Ref<ISceneNode>> roots_;
    uint32_t replaced_ = 0;
};

}  // namespace

// Levels sort by the number in their names whatever the case; each mesh gets
// its placement below the holder baked in (two nested transforms multiplied),
// normals by the inverse transpose and left unnormalised; a child without the
// prefix is reported and left out; the LOD node takes the holder's place,
// name and transform.
TEST_F(LODMeshBuilder, LevelsSortByNumberAndBakeTheirPlacement) {
    Ref<ISceneNode> holder = holderOf(sceneOf(R"(
      <node id="far" name="LOD_02"><instance_geometry url="#tri"/></node>
      <node id="near" name="lod_00" scale="2 1 1"><instance_geometry url="#tri"/></node>
      <node id="mid" name="Lod_01" position="0 0 5">
        <node id="inner" name="inner" scale="1 4 1"><instance_geometry url="#tri"/></node>
      </node>
      <node id="odd" name="Body"><instance_geometry url="#tri"/></node>)"));
    ASSERT_NE(holder, nullptr);
    ISceneNode* root = holder->getParent();
    std::string console;
    vertix::collada::CLODMeshSceneNode* lod = build(holder, 3, &console);
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(replaced_, 1u);
    EXPECT_EQ(console,
              "[EXCEPTION] BuildLODMeshSceneNode: node's name( body ) not adapt( lod_xx )\n");
    EXPECT_EQ(holder->getParent(), nullptr);
    EXPECT_EQ(lod->getParent(), root);
    EXPECT_STREQ(lod->getName(), "objlod_box");
    EXPECT_EQ(lod->getCurrentLevel(), 0u);
    EXPECT_EQ(lod->getRelativeMatrix().getTranslation(), vector3df(100, 0, 0));
    ASSERT_EQ(lod->getLevelCount(), 3u);
    for (uint32_t level = 0; level < 3; ++level) {
        ASSERT_EQ(lod->getLevel(level).size(), 1u) << "level " << level;
    }
    vertix::collada::IColladaMesh* near = lod->getLevel(0)[0].get();
    vertix::collada::IColladaMesh* mid = lod->getLevel(1)[0].get();
    vertix::collada::IColladaMesh* far = lod->getLevel(2)[0].get();

    using vertix::video::EVA_NORMAL;
    using vertix::video::EVA_POSITION;
    expectTriples(streamOf(near, EVA_POSITION), {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    expectTriples(streamOf(near, EVA_NORMAL), {{0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    expectTriples(streamOf(mid, EVA_POSITION), {{1, 0, 5}, {0, 4, 5}, {0, 0, 6}});
    expectTriples(streamOf(mid, EVA_NORMAL), {{1, 0, 0}, {0, 0.25f, 0}, {0, 0, 1}});
    expectTriples(streamOf(far, EVA_POSITION), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    EXPECT_EQ(mid->getBoundingBox().minEdge, vector3df(0, 0, 5));
    EXPECT_EQ(mid->getBoundingBox().maxEdge, vector3df(1, 4, 6));

    // The three meshes of one geometry shared its buffers; each now has its
    // own, and the geometry's other node shows it as the file gives it.
    EXPECT_NE(positionBufferOf(near), positionBufferOf(mid));
    EXPECT_NE(positionBufferOf(mid), positionBufferOf(far));
    EXPECT_NE(positionBufferOf(near), positionBufferOf(far));
    ISceneNode* other = nullptr;
    for (ISceneNode* child : root->getChildren()) {
        if (std::string(child->getName()) == "other") {
            other = child;
        }
    }
    ASSERT_NE(other, nullptr);
    std::vector<ISceneNode*> otherMeshes;
    for (ISceneNode* child : other->getChildren()) {
        otherMeshes.push_back(child);
    }
    auto* otherMesh = dynamic_cast<vertix::collada::CMeshSceneNode*>(
        other->getType() == vertix::collada::kTypeColladaMesh ? other : otherMeshes.front());
    ASSERT_NE(otherMesh, nullptr);
    expectTriples(streamOf(otherMesh->getMesh().get(), EVA_POSITION),
                  {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

// Which numbers fill which mesh list: the lowest four, in order, gaps
// closed, and never more than the rule has lists. A level child's scale is
// its number + 1, so a list's first vertex tells which child filled it.
TEST_F(LODMeshBuilder, TheLowestNumbersFillTheRulesListsInOrder) {
    const struct {
        std::vector<int> numbers;
        uint32_t ruleLevels;
        std::vector<float> firstX;  // per list; 0 for an empty list
    } rows[] = {
        {{4, 0, 3, 1, 2}, 4, {1, 2, 3, 4}},  // five children: the fifth dropped
        {{3, 7}, 4, {4, 8, 0, 0}},           // 3 and 7 fill lists 0 and 1
        {{0, 1, 2}, 2, {1, 2}},              // past the rule's lists: dropped
    };
    for (const auto& row : rows) {
        std::string children;
        std::string trace;
        for (int number : row.numbers) {
            char node[160];
            std::snprintf(node, sizeof node,
                          R"(<node id="l%d" name="lod_%02d" scale="%d 1 1">)"
                          R"(<instance_geometry url="#tri"/></node>)",
                          number, number, number + 1);
            children += node;
            trace += std::to_string(number) + " ";
        }
        SCOPED_TRACE("levels " + trace + "rule " + std::to_string(row.ruleLevels));
        Ref<ISceneNode> holder = holderOf(sceneOf(children));
        ASSERT_NE(holder, nullptr);
        vertix::collada::CLODMeshSceneNode* lod = build(holder, row.ruleLevels);
        ASSERT_NE(lod, nullptr);
        ASSERT_EQ(lod->getLevelCount(), row.firstX.size());
        for (uint32_t list = 0; list < row.firstX.size(); ++list) {
            const auto& meshes = lod->getLevel(list);
            if (row.firstX[list] == 0) {
                EXPECT_TRUE(meshes.empty()) << "list " << list;
                continue;
            }
            ASSERT_EQ(meshes.size(), 1u) << "list " << list;
            std::vector<vector3df> positions =
                streamOf(meshes[0].get(), vertix::video::EVA_POSITION);
            ASSERT_FALSE(positions.empty());
            EXPECT_FLOAT_EQ(positions[0].x, row.firstX[list]) << "list " << list;
        }
    }
}

// A transform without an inverse (a zero scale) bakes its normals with the
// cofactor matrix: the normal across the flattened axis keeps its direction,
// the others collapse to zero, and nothing becomes NaN.
TEST_F(LODMeshBuilder, ASingularTransformBakesNormalsWithTheCofactorMatrix) {
    Ref<ISceneNode> holder = holderOf(sceneOf(
        R"(<node id="flat" name="lod_00" scale="0 1 1"><instance_geometry url="#tri"/></node>)"));
    ASSERT_NE(holder, nullptr);
    vertix::collada::CLODMeshSceneNode* lod = build(holder, 2);
    ASSERT_NE(lod, nullptr);
    ASSERT_EQ(lod->getLevel(0).size(), 1u);
    vertix::collada::IColladaMesh* mesh = lod->getLevel(0)[0].get();
    expectTriples(streamOf(mesh, vertix::video::EVA_POSITION), {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    expectTriples(streamOf(mesh, vertix::video::EVA_NORMAL), {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}});
}

// A holder with no level child, and one with no parent, stay as they are.
TEST_F(LODMeshBuilder, HoldersWithoutLevelsOrParentStay) {
    Ref<ISceneNode> plain =
        holderOf(sceneOf(R"(<node id="m" name="mesh"><instance_geometry url="#tri"/></node>)"));
    ASSERT_NE(plain, nullptr);
    ISceneNode* root = plain->getParent();
    std::string console;
    EXPECT_EQ(build(plain, 2, &console), nullptr);
    EXPECT_EQ(replaced_, 0u);
    EXPECT_EQ(plain->getParent(), root);
    EXPECT_NE(console.find("node's name( mesh ) not adapt( lod_xx )"), std::string::npos);

    Ref<ISceneNode> orphan =
        holderOf(sceneOf(R"(<node id="l" name="lod_00"><instance_geometry url="#tri"/></node>)"));
    ASSERT_NE(orphan, nullptr);
    orphan->remove();
    EXPECT_EQ(BuildLODMeshSceneNodes({orphan}, ruleOf(2).get(), "lod_", 4), 0u);
    ASSERT_NE(orphan->getFirstChild(), nullptr);
    EXPECT_STREQ(orphan->getFirstChild()->getName(), "lod_00");
}
