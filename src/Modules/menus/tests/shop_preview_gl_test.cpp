// The shop's suit preview on a real OpenGL ES context: the demo's preview
// layer file sends the draw into the render target "ShopUI" (cleared to the
// panel's ground), seen through the preview's camera, and the frame around
// it is left alone.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game_scene_manager.h"
#include "render_target_manager.h"
#include "scene_gl_support.h"
#include "shop_menu.h"
#include "shop_screen.h"
#include "shop_test_world.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/object_factory.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/video/render_target.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
using vertix::video::test::kSize;
namespace scene = vertix::scene;
namespace video = vertix::video;

class GameSceneFactory final : public vertix::CObjectFactory {
public:
    Ref<scene::CSceneManager> createSceneManager(video::IVideoDriver* driver,
                                                 vertix::io::CFileSystem* fileSystem) override {
        return Ref<scene::CSceneManager>(new CGameSceneManager(
            driver, fileSystem, new scene::CSceneGraphTraversalBasedCuller()));
    }
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ShopPreviewGL : public video::test::GLFlatColourFixture {
protected:
    ShopPreviewGL() : GLFlatColourFixture("shop-preview") {}
    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        CRenderTargetManager::ResetLoadedFlagForTests();
        targets_ = std::make_unique<CRenderTargetManager>(driver.get());
        targets_->SetScreenSize(kSize, kSize);
        const std::string xml =
            ReadText(std::string(KQ_DEMO_CONTENT_DIR) + "/settings/RenderTarget.xml");
        Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
            xml.data(), static_cast<int64_t>(xml.size()), "RenderTarget.xml", false);
        targets_->LoadRenderTargets(file.get());
        ASSERT_TRUE(fileSystem_->addFolderArchive(KQ_DEMO_CONTENT_DIR "/ui/", true, true));
        engine_.driver = driver.get();
        engine_.fileSystem = fileSystem_.get();
        engine_.objectFactory = &factory_;
        engine_.renderTargets = targets_.get();
        CShopScreen::UseEngine(&engine_);
        CShopMenu::SetWorld(&world_);
    }
    void TearDown() override {
        CShopMenu::SetWorld(nullptr);
        CShopScreen::UseEngine(nullptr);
        targets_.reset();
        GLFlatColourFixture::TearDown();
    }
    // The ShopUI target's pixel at (x, y) of its lower-left kSize square.
    uint32_t TargetPixel(int x, int y) {
        RenderTargetPtr target = targets_->GetRenderTarget(FixedString128("ShopUI"));
        EXPECT_TRUE(target);
        if (!target) {
            return 0;
        }
        driver->pushRenderTarget(target.get());
        driver->commitRenderTarget();
        const uint32_t pixel = readPixel(x, y);
        driver->popRenderTarget();
        return pixel;
    }

    std::unique_ptr<CRenderTargetManager> targets_;
    GameSceneFactory factory_;
    SShopPreviewEngine engine_;
    shoptest::ShopWorld world_;
};

TEST_F(ShopPreviewGL, TheSceneIsDrawnIntoTheShopTargetThroughThePreviewCamera) {
    CShopScreen screen(nullptr);
    screen.Load();
    ASSERT_NE(screen.PreviewScene(), nullptr);
    // A red card standing upright at the turntable's centre, facing the
    // camera, where a suit's chest would be.
    Ref<scene::CMesh> mesh = flatSquareMesh(40.0f, 0.0f, video::SColor(255, 0, 0, 255));
    Ref<scene::CMeshSceneNode> card(new scene::CMeshSceneNode(mesh.get(), 1, vector3df(0, 0, 78)));
    card->setRotation(vertix::core::quaternion(0.70710677f, 0.0f, 0.0f, 0.70710677f));
    screen.PreviewScene()->getRootSceneNode()->addChild(card.get());
    screen.PreviewScene()->advanceAnimation(0, 0.0f);

    driver->setClearColor(video::SColor(200, 200, 200, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    screen.Render();
    driver->commitRenderTarget();
    // The screen keeps its own clear; the target has the card in the middle
    // of its 256 pixels on the ground colour (0.12, 0.16, 0.24).
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), 0xFFC8C8C8u) << std::hex << readPixel(1, 1);
    EXPECT_TRUE(GLDrawFixture::near(TargetPixel(1, 1), 0xFF3D291Fu, 3))
        << std::hex << TargetPixel(1, 1) << logger_->all();
    EXPECT_EQ(TargetPixel(128, 128), 0xFF0000FFu) << std::hex << TargetPixel(128, 128);
    card->remove();
    screen.Unload();
}

}  // namespace
