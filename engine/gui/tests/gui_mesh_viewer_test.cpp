// The mesh viewer on the null driver: its four frame lines in order, the
// viewport narrowed to the inside of the frame (cut by the clipping
// rectangle) while the buffers draw with an identity world transform, and
// the viewport given back afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_mesh_viewer.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/render_target.h"
#include "vertix/video/vertex_streams.h"

namespace vertix {
namespace {

// Records what a mesh viewer hands to the driver, with no picture drawn. The 2D rectangles show
// the frame; each primitive draw is stored with the viewport and transforms in force at that
// moment, because the viewer puts the viewport and the camera back before draw returns. The tests
// call the viewer's draw directly, then compare the stored draws with what the driver holds
// afterwards. The world transform is the exception: it stays at the identity once a mesh has been
// drawn.
class ViewerDriver : public video::CNullDriver {
public:
    ViewerDriver() : video::CNullDriver(nullptr, 400, 300) {}
    void record2D(const S2DDraw& draw) override { rectangles.push_back(draw); }
    void drawPrimitives(video::CVertexStreams*, const video::CPrimitiveStream&) override {
        // Copies the values, not references to the driver's state, which has changed again by the
        // time a test looks.
        draws.push_back({getCurrentRenderTarget()->getViewport(), getTransform(video::ETS_WORLD),
                         getTransform(video::ETS_VIEW), getTransform(video::ETS_PROJECTION)});
    }
    struct SDraw {
        core::rect<int32_t> viewport;
        core::CMatrix4<float> world;
        core::CMatrix4<float> view;
        core::CMatrix4<float> projection;
    };
    std::vector<S2DDraw> rectangles;
    std::vector<SDraw> draws;
};

// Makes buffers of three vertices without a material. Each one leads to one drawPrimitives call,
// so the number of stored draws can be compared with `buffers`.
Ref<scene::CMesh> meshOf(uint32_t buffers) {
    Ref<scene::CMesh> mesh(new scene::CMesh);
    for (uint32_t i = 0; i < buffers; ++i) {
        Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
        buffer->streams = video::CVertexStreams::allocate(0, 0);
        buffer->streams->setVertexCount(3);
        buffer->vertexCount = 3;
        mesh->addMeshBuffer(buffer, nullptr, nullptr);
    }
    return mesh;
}

class GUIMeshViewerTest : public testing::Test {
protected:
    void SetUp() override {
        core::rect<int32_t> screen(0, 0, 400, 300);
        target()->setViewport(screen);
        core::CMatrix4<float> moved;
        // A world transform that is not the identity, so that a test can tell whether the viewer
        // replaced it or left it alone.
        moved.setTranslation({5.0f, 6.0f, 7.0f});
        driver_->setTransform(video::ETS_WORLD, moved, 0);
    }
    video::IRenderTarget* target() { return driver_->getCurrentRenderTarget(); }

    Ref<ViewerDriver> driver_{new ViewerDriver};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
};

TEST_F(GUIMeshViewerTest, WithoutAMeshOnlyTheFourFrameLinesAreDrawn) {
    Ref<CGUIMeshViewer> viewer = env_->addMeshViewer({10, 20, 110, 80}, nullptr, 4, L"view");
    EXPECT_EQ(viewer->getType(), EGUIET_MESH_VIEWER);
    EXPECT_STREQ(viewer->getText(), L"view");
    viewer->draw();
    const video::SColor shadow = env_->getSkin()->getColor(EGDC_3D_SHADOW);
    const video::SColor light = env_->getSkin()->getColor(EGDC_3D_HIGH_LIGHT);
    const struct {
        core::rect<int32_t> r;
        video::SColor colour;
    } lines[] = {{{10, 20, 110, 21}, shadow},
                 {{10, 20, 11, 80}, shadow},
                 {{109, 20, 110, 80}, light},
                 {{10, 79, 110, 80}, light}};
    ASSERT_EQ(driver_->rectangles.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(driver_->rectangles[i].destination, lines[i].r) << i;
        EXPECT_EQ(driver_->rectangles[i].colors[0], lines[i].colour) << i;
    }
    EXPECT_TRUE(driver_->draws.empty());
    EXPECT_EQ(target()->getViewport(), core::rect<int32_t>(0, 0, 400, 300));
    // With no mesh the viewer leaves the world transform as SetUp set it, unlike a mesh that has
    // no buffers.
    EXPECT_EQ(driver_->getTransform(video::ETS_WORLD).getTranslation().x, 5.0f);
    viewer->setVisible(false);
    viewer->draw();
    // Still the four from the first draw: a hidden viewer does not even draw its frame.
    EXPECT_EQ(driver_->rectangles.size(), 4u);
}

TEST_F(GUIMeshViewerTest, BuffersDrawInsideTheClippedFrameAndTheViewportComesBack) {
    // The parent clips the viewer's right and lower parts; a second viewer
    // lies wholly outside it.
    Ref<CGUIImage> parent = env_->addImage({0, 0, 60, 50});
    const struct {
        core::rect<int32_t> rect;
        uint32_t buffers;
        core::rect<int32_t> inside;
    } cases[] = {
        {{10, 20, 110, 80}, 2, {11, 21, 60, 50}},
        {{5, 5, 40, 30}, 3, {6, 6, 39, 29}},
        {{200, 200, 300, 300}, 1, {60, 50, 60, 50}},
    };
    for (const auto& c : cases) {
        // The driver is shared by the cases, so draws left from the last one would spoil the
        // count.
        driver_->draws.clear();
        Ref<CGUIMeshViewer> viewer = env_->addMeshViewer(c.rect, parent.get());
        Ref<scene::CMesh> mesh = meshOf(c.buffers);
        viewer->setMesh(mesh.get());
        EXPECT_EQ(viewer->getMesh(), mesh);
        viewer->draw();
        ASSERT_EQ(driver_->draws.size(), c.buffers);
        for (const ViewerDriver::SDraw& d : driver_->draws) {
            EXPECT_EQ(d.viewport, c.inside);
            // The translation from SetUp must not reach the buffers.
            EXPECT_TRUE(d.world.isIdentity());
        }
        EXPECT_EQ(target()->getViewport(), core::rect<int32_t>(0, 0, 400, 300));
        // Takes the viewer out of the parent, so the next case starts with the parent as it was.
        viewer->removeFromParent();
    }
}

// A camera the program gives the viewer holds only while its buffers draw;
// without one they take the driver's view and projection.
TEST_F(GUIMeshViewerTest, AGivenCameraHoldsWhileTheBuffersDrawAndTheDriversComesBack) {
    core::CMatrix4<float> driverView;
    driverView.setTranslation({1.0f, 2.0f, 3.0f});
    core::CMatrix4<float> driverProjection;
    driverProjection[0] = 2.0f;
    driverProjection[5] = 3.0f;
    // The driver's matrices differ from the camera's, so each check below can tell which pair was
    // in force.
    driver_->setTransform(video::ETS_VIEW, driverView, 0);
    driver_->setTransform(video::ETS_PROJECTION, driverProjection, 0);
    core::CMatrix4<float> view;
    view.setTranslation({0.0f, 0.0f, -9.0f});
    core::CMatrix4<float> projection;
    projection[0] = 0.5f;
    projection[5] = 0.25f;
    projection[10] = 0.125f;

    Ref<CGUIMeshViewer> viewer = env_->addMeshViewer({10, 20, 110, 80});
    Ref<scene::CMesh> mesh = meshOf(2);
    viewer->setMesh(mesh.get());
    EXPECT_FALSE(viewer->hasCamera());
    viewer->setCamera(view, projection);
    EXPECT_TRUE(viewer->hasCamera());
    viewer->draw();
    ASSERT_EQ(driver_->draws.size(), 2u);
    for (const ViewerDriver::SDraw& d : driver_->draws) {
        EXPECT_EQ(d.view, view);
        EXPECT_EQ(d.projection, projection);
        EXPECT_TRUE(d.world.isIdentity());
    }
    // View and projection are back as soon as draw returns, so what is drawn next is not seen
    // through the viewer's camera.
    EXPECT_EQ(driver_->getTransform(video::ETS_VIEW), driverView);
    EXPECT_EQ(driver_->getTransform(video::ETS_PROJECTION), driverProjection);

    driver_->draws.clear();
    // The mesh stays set; after this the buffers take the driver's matrices again.
    viewer->clearCamera();
    viewer->draw();
    ASSERT_EQ(driver_->draws.size(), 2u);
    EXPECT_EQ(driver_->draws[0].view, driverView);
    EXPECT_EQ(driver_->draws[0].projection, driverProjection);
}

TEST_F(GUIMeshViewerTest, AMeshWithoutBuffersStillSetsTheTransformAndDrawsNothing) {
    Ref<CGUIMeshViewer> viewer = env_->addMeshViewer({10, 20, 110, 80});
    Ref<scene::CMesh> mesh = meshOf(0);
    viewer->setMesh(mesh.get());
    viewer->draw();
    EXPECT_TRUE(driver_->draws.empty());
    // The identity is set before the buffers are gone through and is not undone, so code that
    // draws after a viewer with a mesh has to set its own world transform.
    EXPECT_TRUE(driver_->getTransform(video::ETS_WORLD).isIdentity());
    EXPECT_EQ(target()->getViewport(), core::rect<int32_t>(0, 0, 400, 300));
    // Null is allowed and takes the mesh away again.
    viewer->setMesh(nullptr);
    EXPECT_FALSE(viewer->getMesh());
}

}  // namespace
}  // namespace vertix
