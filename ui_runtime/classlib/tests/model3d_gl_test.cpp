// Model3D drawn into a movie's frame on OpenGL ES 3.0 by the engine render
// handler: placement at the stage centre, the uniform scale, a model away
// from the centre, a child model drawn by its parent's scene, and the 2D
// drawing before it flushed first; compared with a golden strip.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_render_gl_fixture.h"
#include "kqtools/test_host.h"
#include "model3d_sources.h"
#include "swf_source.h"
#include "ui/classlib/model3d.h"
#include "ui/classlib/runtime.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script_objects/player_context.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/track_handler.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/timer.h"

namespace swf {
namespace {

using test::EngineRenderGL;
using test::kSize;

// A yellow stage-sized shape at depth 1 and, above the models' depths, a
// blue square at (26..30, 2..6) drawn after them.
constexpr const char* kMovie = R"(<movie width="32" height="32">
  <shape id="1" bounds="0 0 32 32"><fill type="solid" color="F0E020"/><edges>
    <move x="0" y="0" fill0="1"/><to dx="640" dy="0"/><to dx="0" dy="640"/>
    <to dx="-640" dy="0"/><to dx="0" dy="-640"/></edges></shape>
  <shape id="2" bounds="26 2 30 6"><fill type="solid" color="2040E0"/><edges>
    <move x="520" y="40" fill0="1"/><to dx="80" dy="0"/><to dx="0" dy="80"/>
    <to dx="-80" dy="0"/><to dx="0" dy="-80"/></edges></shape>
  <frame><place depth="1" id="1"/><place depth="20" id="2"/></frame>
</movie>)";

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kYellow = 0x20E0F0;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xE04020;

class Model3DGL : public EngineRenderGL {
protected:
    Model3DGL() : EngineRenderGL("ui-model3d-gl") {}

    void SetUp() override {
        EngineRenderGL::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        vertix::collada::installTrackHandlers();
        vertix::collada::installAnimators();
        installRenderHandler(handler_.get());
        std::string error;
        writeSceneFile("square.bdae", test::compileScene(test::squareModelSource(true)));
        kqtools::Bytes movie;
        ASSERT_TRUE(kqtools::compileSwfSource(kMovie, ".", movie, error)) << error;
        files_.addFile("m3d.swf", movie);
        RuntimeConfig config;
        config.host = &files_;
        initSwfRuntime(config);
    }
    void TearDown() override {
        if (renderHandler() == handler_.get()) {
            handler_.release();
            shutdownSwfRuntime();
            setHostInterface(&host_);
        }
        EngineRenderGL::TearDown();
    }

    static uint32_t at(const std::vector<uint32_t>& frame, int x, int y) {
        return frame[size_t(y) * kSize + size_t(x)] & 0xFFFFFF;
    }
    static Matrix placedAt(float x, float y) {
        Matrix m;
        m.m02 = x;
        m.m12 = y;
        return m;
    }

    kqtools::TestHost files_;
};

TEST_F(Model3DGL, ModelsSitWhereTheirDisplayObjectsAreAndChildrenDrawInTheirParent) {
    std::vector<std::vector<uint32_t>> frames;
    {
        RefPtr<Player> player(new Player());
        ASSERT_NE(player->load("m3d.swf"), nullptr);
        ASSERT_TRUE(player->setViewport(0, 0, kSize, kSize, Root::kExactFit));
        player->advance(40, false);
        sprite* movie = player->getRoot()->getRootMovie();
        PlayerContext* context = movie->context();
        RefPtr<Model3D> model(new Model3D(context));
        model->load(SwfString("square.bdae"), nullptr);
        ASSERT_EQ(model->modelNode->getType(), vertix::collada::kTypeColladaRoot);
        model->setMatrix(placedAt(16, 16));
        movie->placeCharacter(model.get(), 5);

        frames.push_back(playerFrame(*player));
        EXPECT_EQ(at(frames[0], 16, 16), kRed) << "the origin at the viewport centre";
        EXPECT_EQ(at(frames[0], 12, 12), kRed);
        EXPECT_EQ(at(frames[0], 12, 20), kRed);
        // The model's Y points up on the stage, whose Y points down.
        EXPECT_EQ(at(frames[0], 20, 12), kGreen) << "the marker at (+4, +4) shows upper right";
        EXPECT_EQ(at(frames[0], 9, 16), kYellow) << "the 2D drawing behind";
        EXPECT_EQ(at(frames[0], 23, 16), kYellow);
        EXPECT_EQ(at(frames[0], 28, 4), kBlue) << "2D drawing after the model, transforms restored";
        EXPECT_EQ(at(frames[0], 25, 4), kYellow);
        // The camera stands at (0, 0, -f) with the projection that maps depth
        // 0 onto the stage's own pixels.
        const float f = player->getRoot()->focalLength();
        const double c = std::cos(double(player->getRoot()->fieldOfView()) * M_PI / 360.0);
        const vertix::core::matrix4& projection = model->camera->getProjectionMatrix();
        EXPECT_FLOAT_EQ(projection[0], -2 * f / 32);
        EXPECT_FLOAT_EQ(projection[5], -2 * f / 32);
        EXPECT_FLOAT_EQ(projection[10], float((c + 200000) / (c - 200000)));
        EXPECT_FLOAT_EQ(projection[11], -1);
        EXPECT_NEAR(projection[14], 2 * c * 200000 / (c - 200000), 1e-4);
        EXPECT_EQ(model->camera->getPosition(), vertix::core::vector3df(0, 0, -f));
        // A technique no material renderer has changes nothing.
        model->setTechnique("no_such_technique");

        model->setMember(-1, SwfString("scale"), ASValue::number(2));
        frames.push_back(playerFrame(*player));
        EXPECT_EQ(at(frames[1], 7, 16), kRed) << "twice the size, same centre";
        EXPECT_EQ(at(frames[1], 24, 16), kRed);
        EXPECT_EQ(at(frames[1], 4, 16), kYellow);

        model->setMember(-1, SwfString("scale"), ASValue::number(1));
        model->setMatrix(placedAt(8, 24));
        frames.push_back(playerFrame(*player));
        EXPECT_EQ(at(frames[2], 8, 24), kRed);
        EXPECT_EQ(at(frames[2], 16, 16), kYellow);

        // A child placed on the display list too draws only in its parent.
        RefPtr<Model3D> child(new Model3D(context));
        child->load(SwfString("square.bdae"), nullptr);
        child->setMember(-1, SwfString("scale"), ASValue::number(0.5));
        child->setMatrix(placedAt(8, 0));
        movie->placeCharacter(child.get(), 6);
        model->setMatrix(placedAt(16, 16));
        model->addChildNode(child.get());
        frames.push_back(playerFrame(*player));
        EXPECT_EQ(at(frames[3], 24, 16), kRed) << "the child beside its parent";
        EXPECT_EQ(at(frames[3], 1, 1), kYellow) << "not at its own place";
        EXPECT_TRUE(model->getBounds().empty()) << "no 2D child, no bounds";
        EXPECT_FALSE(model->hitTestPoint(false, 16, 16)) << "the drawn model is not hit";
        EXPECT_FALSE(model->hitTestPoint(true, 16, 16));

        model->unload();
        frames.push_back(playerFrame(*player));
        EXPECT_EQ(at(frames[4], 16, 16), kYellow) << "an unloaded model draws only its 2D children";
    }
    expectGolden("model3d_placement", frames);
}

// The haxe movie of tests/model3d_movie, run frame by frame with the engine
// timer moved by the test: 100 ms of movie time and of engine time a frame.
TEST_F(Model3DGL, AnAs3MovieDrivesItsModelThroughTheExtensionClasses) {
    writeSceneFile("clipA.bdae", test::compileScene(test::clipLibrarySource("square", 2)));
    writeSceneFile("clipB.bdae", test::compileScene(test::clipLibrarySource("square", -2)));
    std::ifstream in(UI_MODEL3D_MOVIE, std::ios::binary);
    ASSERT_TRUE(in) << UI_MODEL3D_MOVIE;
    files_.addFile("model3d.swf", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    vertix::CTimer::stop();
    vertix::CTimer::setTime(100000);
    {
        RefPtr<Player> player(new Player());
        ASSERT_NE(player->load("model3d.swf"), nullptr);
        ASSERT_TRUE(player->setViewport(0, 0, kSize, kSize, Root::kExactFit));
        for (int i = 0; i < 12; ++i) {
            vertix::CTimer::setTime(vertix::CTimer::getTime() + 100);
            player->advance(100, false);
            playerFrame(*player);
        }
    }
    vertix::CTimer::start();
    // Written-only members read undefined; a typed haxe Float shows a
    // missing track's undefined as NaN. The swap comes with the third
    // advance, after that advance's tick; clip "first" (500 ms of engine
    // time) ends on both tracks in the fifth.
    const std::vector<std::string> expected = {
        "0:scale reads undefined",
        "0:animatorCount reads undefined",
        "0:animation 0, track 1 0, track 2 NaN",
        "0:particles NaN, event timeline_end",
        "0:tick 1: animation 0",
        "0:tick 2: animation 0",
        "0:tick 3: animation 0",
        "0:tick 4: animation 1",
        "0:timeline_end track 0 animation 1 clip 0 after tick 4",
        "0:timeline_end track 1 animation 0 clip 0 after tick 4"};
    std::vector<std::string> traces;
    for (std::string line : files_.lines) {
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        traces.push_back(line);
    }
    EXPECT_EQ(traces, expected);
}

}  // namespace
}  // namespace swf
