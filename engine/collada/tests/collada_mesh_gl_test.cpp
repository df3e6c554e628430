// A cube written by our scene-file writer, read back as a static mesh and
// drawn by the mesh scene node on a real OpenGL ES context (3.0, or 2.0 in the
// ES 2.0 test program): its two primitive groups in two flat colours,
// compared with the picture kept beside the test. The quantised variant with
// compressed blocks must draw the same picture as the plain float one (the
// driver dequantises the positions). VERTIX_WRITE_GOLDEN=1 writes the picture
// anew instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_bytes.h"
#include "scene_gl_support.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_geometry.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kMeshDataFolder = VERTIX_COLLADA_TEST_DATA;

// 24 vertices (four per face) so that each face keeps its own corners; faces
// -x, -y, -z in the first group, +x, +y, +z in the second.
kqtools::BdaeGeometry cube(bool compressed) {
    kqtools::BdaeGeometry g;
    g.name = "cube";
    g.compressed = compressed;
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    positions.components = 3;
    kqtools::BdaePrimitiveGroup groups[2];
    groups[0].material = "near";
    groups[1].material = "far";
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const auto first = static_cast<uint32_t>(positions.values.size() / 3);
            for (int corner = 0; corner < 4; ++corner) {
                float p[3];
                p[axis] = side == 0 ? -0.5f : 0.5f;
                p[(axis + 1) % 3] = (corner & 1) != 0 ? 0.5f : -0.5f;
                p[(axis + 2) % 3] = (corner & 2) != 0 ? 0.5f : -0.5f;
                positions.values.insert(positions.values.end(), p, p + 3);
            }
            std::vector<uint32_t>& indices = groups[side].indices;
            for (uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u}) {
                indices.push_back(first + i);
            }
        }
    }
    g.streams.push_back(positions);
    g.groups = {groups[0], groups[1]};
    return g;
}

std::vector<uint8_t> writeCube(bool quantized, bool compressed) {
    kqtools::BdaeSceneWriter writer;
    std::string error;
    EXPECT_TRUE(kqtools::writeGeometries(writer, {cube(compressed)}, quantized, &error)) << error;
    std::vector<uint8_t> out;
    EXPECT_TRUE(writer.build(out, &error)) << error;
    return out;
}

class ColladaMeshGL : public video::test::GLFlatColourFixture {
protected:
    ColladaMeshGL() : GLFlatColourFixture("vertix-collada-mesh") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        manager_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver.get(), nullptr, nullptr));
    }
    void TearDown() override {
        manager_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    // The scene file's cube, one colour per group, drawn turned towards the
    // viewer; answers the read-back.
    std::vector<uint32_t> drawCube(const std::vector<uint8_t>& bytes) {
        SGeometrySource source;
        source.openedFile = test::openBytes(bytes, "cube.bdae");
        source.file =
            Ref<CBinaryResourceFile>(new CBinaryResourceFile("cube.bdae", source.openedFile.get()));
        const uint8_t* root = source.file->getRoot();
        EXPECT_NE(root, nullptr);
        if (root == nullptr) {
            return {};
        }
        const auto* record = reinterpret_cast<const SGeometryRecord*>(
            resolveBinaryOffset(source.file->getImage(), root + kqtools::kBdaeRootGeometries + 4,
                                sizeof(SGeometryRecord)));
        Ref<IColladaMesh> mesh =
            createColladaMesh(source, driver.get(), record, SBufferCreationParams{},
                              SBufferCreationParams{}, true, 0);
        EXPECT_NE(mesh, nullptr) << logger_->all();
        if (mesh == nullptr) {
            return {};
        }
        const video::SColor colours[2] = {video::SColor(230, 120, 20, 255),
                                          video::SColor(40, 180, 90, 255)};
        for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
            Ref<video::CMaterial> material(new video::CMaterial(renderer_, 0));
            EXPECT_TRUE(material->setParameter(0, 0, colours[i % 2]));
            mesh->setMaterial(i, material,
                              video::CMaterialVertexAttributeMap::allocate(
                                  renderer_, mesh->getBuffer(i)->streams.get()));
        }
        Ref<CMeshSceneNode> node(new CMeshSceneNode(mesh.get()));
        // 30 degrees about x, then 40 about y, and a little smaller.
        const float ax = 0.2617994f;
        const float ay = 0.3490659f;
        const core::quaternion qx(std::sin(ax), 0, 0, std::cos(ax));
        const core::quaternion qy(0, std::sin(ay), 0, std::cos(ay));
        node->setRotation(qy * qx);
        node->setScale(core::vector3df(0.9f, 0.9f, 0.9f));
        manager_->getRootSceneNode()->addChild(node.get());

        driver->setClearColor(video::SColor(20, 30, 60, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        manager_->registerVisibleNodes(nullptr);
        manager_->renderAll(driver.get(), true);
        driver->commitRenderTarget();
        std::vector<uint32_t> pixels = screenshot();
        node->remove();
        return pixels;
    }

    Ref<scene::CSceneManager> manager_;
};

TEST_F(ColladaMeshGL, AGeneratedCubeDrawsAsTheGoldenPicture) {
    const std::string golden = kMeshDataFolder + "/mesh_node_cube.png";
    const std::vector<uint32_t> plain = drawCube(writeCube(false, false));
    const std::vector<uint32_t> packed = drawCube(writeCube(true, true));
    ASSERT_EQ(plain.size(), static_cast<size_t>(kSize * kSize));
    ASSERT_EQ(packed.size(), plain.size());
    // Dequantised positions land within a pixel of the float ones.
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        differing += plain[i] != packed[i] ? 1 : 0;
    }
    EXPECT_LE(differing, plain.size() / 100);
    video::test::ExpectLikeGolden(golden, packed, kSize, kSize, kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::collada
