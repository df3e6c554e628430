// The compositor's blur of a 1136 x 640 picture on the machine's OpenGL ES
// 3.0 (llvmpipe here), in milliseconds per frame: the pooled two-level blur
// (DownscalingStep 1 down to 284 x 160: 568 x 320, then 284 x 160, both
// passes of each level) run by the compositor from its chain file, beside
// what a user would write instead: the same two levels chained by hand
// through the driver, with the same material and target sizes. The picture
// holds a pattern; before timing, both blurred results are read back and
// must be the same pixels, and differ from the picture. Each frame ends with
// glFinish, so the time is the rasteriser's and not only the calls'.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "compositor.h"
#include "content_material.h"
#include "gl_test_driver.h"
#include "kqf/kqf_file_system.h"
#include "kqf/thread.h"
#include "pak_test_device.h"
#include "platform/bundle.h"
#include "platform/gl_context.h"
#include "render_target_manager.h"
#include "render_utils.h"
#include "temp_sandbox.h"
#include "vertix/core/const_string.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace {

namespace video = vertix::video;
using vertix::Ref;

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

const char* const kTargets = R"(<?xml version="1.0"?><attributes>
  <group name="RTA_Picture"><string name="RTA_SizeLayout" value="1136x640"/>
    <string name="RTA_PixelFormat" value="EPF_R8G8B8A8"/><string name="RTA_Type" value="ERTAT_TEXTURE"/>
    <string name="RTA_MinFilter" value="ETFT_LINEAR"/><string name="RTA_MaxFilter" value="ETFT_LINEAR"/></group>
  <group name="RTO_Picture"><string name="RTO_ColorName" value="Picture"/></group>
</attributes>)";

const char* const kCompositorFile = R"xml(<?xml version="1.0"?><attributes>
  <string name="Blur" value="STR_TOKENS(SceneBlur)"/>
  <group name="SceneBlur"><string name="Delegate" value="BuiltIn_GaussianBlur"/>
    <string name="Source" value="RTA(Picture)"/><vector2d name="TargetSize" value="284,160"/>
    <int name="DownscalingStep" value="1"/></group>
</attributes>)xml";

Ref<vertix::io::IReadFile> Text(const char* text, const char* name) {
    return vertix::io::createMemoryReadFile(text, static_cast<int64_t>(std::strlen(text)), name,
                                            false);
}

class CBlurMaterialFactory : public IMaterialFactory {
public:
    Ref<video::CMaterial> createMaterial(video::IVideoDriver* driver, const std::string&,
                                         const char*) override {
        std::string error;
        Ref<video::CMaterial> material = pipeline_test::ContentMaterial(
            driver, std::string(KQ_DEMO_CONTENT_DIR) + "/gauss_5x5_faked.scene.xml", &error);
        if (!material) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
        }
        return material;
    }
};

// A current ES 3.0 context with a 1136 x 640 framebuffer, the programmable
// driver over a shader pak of the demo's shaders, the render targets and the
// compositor with one blur chain.
class CBlurWorld {
public:
    CBlurWorld() : mSandbox("bench-compositor") {
        vertix::core::SConstString::TPool::initHeap();
        vertix::core::SConstStringArray::initHeap();
        vertix::core::SConstArray<video::E_TRANSFORM_FEEDBACK_OUTPUT_TYPE,
                                  vertix::core::TDefaultConstArrayTraits>::initHeap();
        mContext = platform::GLContext::Create(platform::GLApi::kOpenGLES3);
        if (!mSandbox.Ok() || mContext == nullptr ||
            !platform::GLContext::SetCurrent(mContext.get())) {
            return;
        }
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        if (!video::gl().load()) {
            return;
        }
        video::gl().glGenFramebuffers(1, &mFramebuffer);
        video::gl().glGenRenderbuffers(1, &mRenderbuffer);
        video::gl().glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        video::gl().glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
        video::gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
        video::gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                              mRenderbuffer);
        const std::string pak = platform::BundlePath() + "/pak";
        std::filesystem::create_directories(pak);
        const std::string command = std::string(KQ_SHADER_PAK_TOOL) + " " + pak + " " +
                                    KQ_DEMO_CONTENT_DIR + "/shaders/shaders.txt";
        if (std::system(command.c_str()) != 0) {
            return;
        }
        mFramework = std::make_unique<kqf::FileSystem>();
        mFiles = vertix::io::createFileSystem(mFramework.get());
        if (!mFiles->addFolderArchive("pak", false, false)) {
            return;
        }
        mDevice = Ref<video::test::CPakTestDevice>(new video::test::CPakTestDevice(mFiles.get()));
        mDriver = Ref<Driver>(new Driver(mDevice.get()));
        if (!mDriver->initPlatform(nullptr) || !mDriver->genericDriverInit(kWidth, kHeight)) {
            return;
        }
        CRenderTargetManager::ResetLoadedFlagForTests();
        mTargets = std::make_unique<CRenderTargetManager>(mDriver.get());
        mTargets->SetScreenSize(kWidth, kHeight);
        mTargets->LoadRenderTargets(Text(kTargets, "RenderTarget.xml").get());
        mCompositor = std::make_unique<CCompositor>();
        mCompositor->Load(Text(kCompositorFile, "Compositor.xml").get(), mTargets.get(), &mFactory,
                          {mTargets.get()});
        mCompositor->Enable();
        mReady =
            mTargets->GetAttachmentTexture(FixedString128("Picture")) != nullptr && FillPicture();
    }
    ~CBlurWorld() {
        ReleaseScreenQuad();
        mMaterial = nullptr;
        mCompositor.reset();
        mTargets.reset();
        mDriver = nullptr;
        mDevice = nullptr;
        mFiles = nullptr;
        mFramework.reset();
        if (mContext != nullptr) {
            video::gl().glDeleteFramebuffers(1, &mFramebuffer);
            video::gl().glDeleteRenderbuffers(1, &mRenderbuffer);
            platform::GLContext::SetCurrent(nullptr);
        }
    }

    bool Ready() const { return mReady; }

    // The compositor's chain; with `result`, the blurred pixels read back.
    void PooledBlur(std::vector<uint8_t>* result = nullptr) {
        mCompositor->Run(mDriver.get(), FixedString128("Blur"));
        if (result != nullptr) {
            *result = ReadTexture(
                mTargets->GetTargetTexture(mCompositor->GetResultKey("SceneBlur"), kColor).get());
        }
        mTargets->ReleaseAllTemporaryRenderTargets();
        video::gl().glFinish();
    }

    // The same levels by hand: at each, technique 0 from the level's source
    // into A and technique 1 from A into B, B being the next level's source.
    void HandChainedBlur(std::vector<uint8_t>* result = nullptr) {
        if (!mMaterial) {
            mMaterial = mFactory.createMaterial(mDriver.get(), "", "");
            if (!mMaterial) {
                return;
            }
        }
        const uint16_t texture0 = mMaterial->getRenderer()->getParameterID("texture0");
        boost::intrusive_ptr<video::ITexture> source =
            mTargets->GetAttachmentTexture(FixedString128("Picture"));
        static constexpr int kLevels[2][2] = {{kWidth / 2, kHeight / 2}, {kWidth / 4, kHeight / 4}};
        for (const auto& level : kLevels) {
            FixedString128 a;
            FixedString128 b;
            Ref<video::IRenderTarget> targetA =
                mTargets->GetTemporaryRenderTarget(0, level[0], level[1], a, 1, 10, 3, 72);
            Ref<video::IRenderTarget> targetB =
                mTargets->GetTemporaryRenderTarget(0, level[0], level[1], b, 1, 10, 3, 72);
            mMaterial->setTechnique(0);
            mMaterial->setParameter(texture0, 0, source);
            mDriver->pushRenderTarget(targetA.get());
            DrawScreenQuad(mDriver.get(), float(level[0]), float(level[1]), mMaterial.get());
            mDriver->popRenderTarget();
            mMaterial->setTechnique(1);
            mMaterial->setParameter(texture0, 0, mTargets->GetTargetTexture(a, kColor));
            mDriver->pushRenderTarget(targetB.get());
            DrawScreenQuad(mDriver.get(), float(level[0]), float(level[1]), mMaterial.get());
            mDriver->popRenderTarget();
            source = mTargets->GetTargetTexture(b, kColor);
        }
        if (result != nullptr) {
            *result = ReadTexture(source.get());
        }
        mTargets->ReleaseAllTemporaryRenderTargets();
        video::gl().glFinish();
    }

    // Both ways blur the picture into the same pixels.
    bool BlursAgree() {
        std::vector<uint8_t> pooled;
        std::vector<uint8_t> hand;
        PooledBlur(&pooled);
        HandChainedBlur(&hand);
        const std::vector<uint8_t> picture =
            ReadTexture(mTargets->GetAttachmentTexture(FixedString128("Picture")).get());
        const size_t expected = size_t(kWidth / 4) * size_t(kHeight / 4) * 4;
        return pooled.size() == expected && pooled == hand && !picture.empty() &&
               std::memcmp(pooled.data(), picture.data(), expected) != 0;
    }

private:
    using Driver = video::CProgrammableGLDriverFinal<video::test::kTestDriverType>;
    inline static const FixedString128 kColor{"Color"};

    // A pattern of stripes and blocks in the picture, so that a blur has
    // edges to soften.
    bool FillPicture() {
        auto* picture = static_cast<video::CTexture*>(
            mTargets->GetAttachmentTexture(FixedString128("Picture")).get());
        if (picture == nullptr || picture->getGLName() == 0) {
            return false;
        }
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
                p[0] = uint8_t(((x / 8) % 2) * 255);
                p[1] = uint8_t(((y / 8) % 2) * 255);
                p[2] = uint8_t(((x / 32 + y / 32) % 2) * 200);
                p[3] = 255;
            }
        }
        video::gl().glBindTexture(GL_TEXTURE_2D, picture->getGLName());
        video::gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA,
                                    GL_UNSIGNED_BYTE, pixels.data());
        // The driver's unit cache no longer describes what GL has bound.
        mDriver->bindTextureToUnit(0, nullptr, video::ETT_2D);
        return true;
    }

    // The texels of `texture`, read through a framebuffer of its own; the
    // screen's framebuffer is bound again after.
    std::vector<uint8_t> ReadTexture(video::ITexture* texture) {
        auto* gl = static_cast<video::CTexture*>(texture);
        if (gl == nullptr || gl->getGLName() == 0) {
            return {};
        }
        const int w = int(texture->getWidth());
        const int h = int(texture->getHeight());
        std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
        GLuint framebuffer = 0;
        video::gl().glGenFramebuffers(1, &framebuffer);
        video::gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        video::gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                           gl->getGLName(), 0);
        if (video::gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            video::gl().glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        } else {
            texels.clear();
        }
        video::gl().glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        video::gl().glDeleteFramebuffers(1, &framebuffer);
        return texels;
    }

    platform::testing::TempSandbox mSandbox;
    std::unique_ptr<platform::GLContext> mContext;
    GLuint mFramebuffer = 0;
    GLuint mRenderbuffer = 0;
    std::unique_ptr<kqf::FileSystem> mFramework;
    Ref<vertix::io::CFileSystem> mFiles;
    Ref<video::test::CPakTestDevice> mDevice;
    Ref<Driver> mDriver;
    std::unique_ptr<CRenderTargetManager> mTargets;
    CBlurMaterialFactory mFactory;
    std::unique_ptr<CCompositor> mCompositor;
    Ref<video::CMaterial> mMaterial;
    bool mReady = false;
};

// Each benchmark builds its world and draws both ways once before it
// measures (the check): the first frame compiles the shaders and fills the
// target pool.
void BM_PooledTwoLevelBlur(benchmark::State& state) {
    CBlurWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no OpenGL ES 3.0 context or demo shaders");
        return;
    }
    if (!world.BlursAgree()) {
        state.SkipWithError("the compositor's blur and the hand-chained blur differ");
        return;
    }
    for (auto _ : state) {
        world.PooledBlur();
    }
}
BENCHMARK(BM_PooledTwoLevelBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandChainedTwoLevelBlur(benchmark::State& state) {
    CBlurWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no OpenGL ES 3.0 context or demo shaders");
        return;
    }
    if (!world.BlursAgree()) {
        state.SkipWithError("the compositor's blur and the hand-chained blur differ");
        return;
    }
    for (auto _ : state) {
        world.HandChainedBlur();
    }
}
BENCHMARK(BM_HandChainedTwoLevelBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
