// Photo mode: the judgement of a picture (no subject, too far, facing, a
// wall between), the result handed over on leaving, the file names and
// their suffixes within one second, the album stand-in, the refusal after
// leaving, the PNG read back by Pillow equal to a capture of a real GL
// surface, and the camera's horizontal distance far from the hero.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hero_tags_doubles.h"
#include "kqf/console.h"
#include "platform/bundle.h"
#include "platform/gl_context.h"
#include "platform/photo_album.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

namespace fs = std::filesystem;

kqf::LocalTime At(int32_t year, int32_t month, int32_t day, int32_t h, int32_t m, int32_t s) {
    kqf::LocalTime time;
    time.year = year;
    time.month = month - 1;
    time.day = day;
    time.hour = h;
    time.minute = m;
    time.second = s;
    return time;
}

// The pixels of a PNG as Pillow reads them, as "RGB" or "RGBA" bytes in hex.
std::string PillowPixels(const std::string& path, const char* mode) {
    const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                "sys.stdout.write(Image.open(sys.argv[1]).convert('" +
                                std::string(mode) + "').tobytes().hex())\" '" + path + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

std::string Hex(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

class PhotoTest : public ::testing::Test {
protected:
    PhotoTest() {
        sandbox = fs::temp_directory_path() / ("photo_test_" + std::to_string(::getpid()));
        fs::remove_all(sandbox);
        platform::SetSandboxRoot(sandbox.string());
        platform::ClearPhotoAlbumCalls();
        scene = vertix::Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
        // The camera stands 1000 along -y and looks along +y at the subject.
        camera = vertix::Ref<vertix::scene::CCameraSceneNode>(
            new vertix::scene::CCameraSceneNode(1, Vec3(0, -1000, 100), Vec3(0, 0, 100)));
        scene->getRootSceneNode()->addChild(camera.get());
        scene->setCurrentCamera(camera.get());
        camera->recomputeAbsoluteTransform(false, true);
        camera->updateView();
        w.world.manager->Services().sceneRoot = scene->getRootSceneNode();
        subject = w.Enemy(Vec3(0, 0, 100), 100.0f);
        subject->forward = Vec3(0, -1, 0);
    }
    ~PhotoTest() override {
        w.world.manager->Services().sceneRoot = w.world.root.get();
        scene->getRootSceneNode()->removeAll();
        std::error_code error;
        fs::remove_all(sandbox, error);
    }
    int32_t Judge() {
        w.hero->EnterPhotoMode();
        w.hero->TakePhoto();
        return w.hero->photoAngle;
    }
    // A 3 x 2 RGB picture with every byte different.
    void SmallPicture() {
        vertix::Ref<vertix::video::CImage> image(new vertix::video::CImage(
            vertix::video::EPF_R8G8B8, vertix::core::dimension2d<uint32_t>(3, 2)));
        for (uint32_t i = 0; i < image->getDataSize(); ++i) {
            image->getData()[i] = static_cast<uint8_t>(i * 13 + 7);
        }
        w.hero->photoImage = image;
    }

    fs::path sandbox;
    TagWorld w;
    vertix::Ref<vertix::scene::CSceneManager> scene;
    vertix::Ref<vertix::scene::CCameraSceneNode> camera;
    CGameObject* subject = nullptr;
};

TEST_F(PhotoTest, PicturesAreJudgedByDistanceViewFacingAndWalls) {
    // No subject: judged 0, and leaving hands 0 over.
    w.hero->SetPhotoTask(-1, "", -1.0f);
    EXPECT_EQ(w.hero->photoMaxDistance, 5000.0f);
    EXPECT_EQ(Judge(), 0);
    EXPECT_EQ(w.menus.flags.photoMode, 1);
    w.hero->LeavePhotoMode(false);
    EXPECT_EQ(w.menus.flags.photoMode, 0);
    EXPECT_EQ(w.hero->photoResult, 0);
    EXPECT_TRUE(w.hero->HasPhotoResult());

    w.hero->SetPhotoTask(subject->id, "", -1.0f);
    EXPECT_EQ(Judge(), 0);  // facing the camera
    subject->forward = Vec3(0, 1, 0);
    EXPECT_EQ(Judge(), 180);
    subject->forward = Vec3(1, 0, 0);
    EXPECT_EQ(Judge(), 90);
    w.world.collision.blocked = true;
    EXPECT_EQ(Judge(), -1);
    EXPECT_TRUE(w.Logged("collision.SegmentHits (0,-1000,100) (0,0,100) 1 55"));
    w.world.collision.blocked = false;
    // Out of view: beside the camera's frustum.
    subject->position = Vec3(3000, 0, 100);
    EXPECT_EQ(Judge(), -1);
    // Too far: 5001 from the camera.
    subject->position = Vec3(0, 4001, 100);
    EXPECT_EQ(Judge(), -1);
    w.hero->LeavePhotoMode(false);
    EXPECT_EQ(w.hero->photoResult, -1);
    EXPECT_FALSE(w.hero->HasPhotoResult());
    // A cancelled camera hands nothing over.
    subject->position = Vec3(0, 0, 100);
    EXPECT_EQ(Judge(), 90);
    w.hero->LeavePhotoMode(true);
    EXPECT_EQ(w.hero->photoResult, -1);
}

TEST_F(PhotoTest, OpeningTheCameraOpensThePhotoPageAndEndsALowHealthHold) {
    HudWidgetState& flash = w.widgets.widgets[2];
    HudWidgetState& page = w.widgets.widgets[44];
    flash.visible = 1;
    flash.widgetFlagA = 1;
    w.hero->photoBatteryOverride = 4;
    w.hero->EnterPhotoMode();
    EXPECT_EQ(flash.widgetFlagA, 0);
    EXPECT_EQ(page.visible, 1);
    EXPECT_EQ(page.widgetFlagA, 1);
    w.hero->LeavePhotoMode(true);
    // A flash without the hold (a hit's 1500 ms) is left to run out.
    flash.widgetFlagA = 0;
    w.hero->photoBatteryOverride = -1;
    w.hero->EnterPhotoMode();
    EXPECT_EQ(flash.widgetFlagA, 0);
    EXPECT_EQ(flash.visible, 1);
    EXPECT_EQ(page.widgetFlagA, 0);
}

TEST_F(PhotoTest, SavedPhotosAreNamedByTimeSuffixedWithinASecondAndAlbumed) {
    w.hero->EnterPhotoMode();
    SmallPicture();
    const kqf::LocalTime time = At(2014, 3, 5, 9, 7, 2);
    const std::string caches = platform::CachesPath();
    const std::string first = w.hero->SavePhotoAt(time);
    EXPECT_EQ(first, caches + "/Photo_2014_3_5-9-7-2.png");
    EXPECT_EQ(w.hero->SavePhotoAt(time), caches + "/Photo_2014_3_5-9-7-2_2.png");
    EXPECT_EQ(w.hero->SavePhotoAt(time), caches + "/Photo_2014_3_5-9-7-2_3.png");
    EXPECT_EQ(platform::PhotoAlbumCalls().size(), 3u);
    EXPECT_TRUE(fs::exists(platform::PhotoAlbumPath() + "/Photo_2014_3_5-9-7-2_2.png"));
    // Read by an independent decoder: the very bytes of the picture.
    EXPECT_EQ(PillowPixels(first, "RGB"),
              Hex(w.hero->photoImage->getData(), w.hero->photoImage->getDataSize()));

    // Once the camera is closed a late save is refused.
    w.hero->LeavePhotoMode(false);
    SmallPicture();
    EXPECT_EQ(w.hero->SavePhotoAt(At(2014, 3, 5, 9, 7, 3)), "");
    EXPECT_EQ(platform::PhotoAlbumCalls().size(), 3u);
    EXPECT_FALSE(fs::exists(caches + "/Photo_2014_3_5-9-7-3.png"));
}

TEST_F(PhotoTest, TheSavedPngEqualsACaptureOfAGlSurface) {
    std::unique_ptr<platform::GLContext> context =
        platform::GLContext::Create(platform::GLApi::kOpenGLES2);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(platform::GLContext::SetCurrent(context.get()));
    constexpr int32_t kW = 40;
    constexpr int32_t kH = 24;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, kW, kH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Four coloured quarters, so that a flipped or shifted file differs.
    glEnable(GL_SCISSOR_TEST);
    const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 0.5f}};
    for (int32_t q = 0; q < 4; ++q) {
        glScissor((q % 2) * kW / 2, (q / 2) * kH / 2, kW / 2, kH / 2);
        glClearColor(colours[q][0], colours[q][1], colours[q][2], colours[q][3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    vertix::Ref<vertix::video::CImage> capture(new vertix::video::CImage(
        vertix::video::EPF_R8G8B8A8, vertix::core::dimension2d<uint32_t>(kW, kH)));
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, capture->getData());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    platform::GLContext::SetCurrent(nullptr);

    w.hero->EnterPhotoMode();
    w.hero->photoImage = capture;
    const std::string path = w.hero->SavePhotoAt(At(2020, 12, 31, 23, 59, 59));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(PillowPixels(path, "RGBA"), Hex(capture->getData(), capture->getDataSize()));
}

TEST_F(PhotoTest, TheCameraHorizontalDistanceHoldsFarFromTheHero) {
    struct Case {
        Vec3 camera;
        float expected;
    };
    const Case cases[] = {
        {Vec3(300, 400, 299), 500.0f},
        {Vec3(300, 400, 300), FLT_MAX},
        {Vec3(300, 400, -300), FLT_MAX},
        // Past 46,341 units the square no longer fits 32 bits.
        {Vec3(100000, 0, 0), 100000.0f},
        {Vec3(60000, 80000, 10), 100000.0f},
    };
    w.hero->position = Vec3(0, 0, 0);
    for (const Case& c : cases) {
        w.world.camera.position = c.camera;
        EXPECT_EQ(w.hero->GetCameraHorizontalDistance(), c.expected)
            << c.camera.x << "," << c.camera.y << "," << c.camera.z;
    }
}

}  // namespace
