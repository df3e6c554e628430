// The compositor's blur of a 1136 x 640 picture on the machine's OpenGL ES
// 3.0 (llvmpipe here), in milliseconds per frame: the pooled two-level blur
// (DownscalingStep 1 down to 284 x 160: 568 x 320, then 284 x 160, both
// passes of each level) beside what a user would write instead, one
// separable blur at full resolution (the same two shader passes, drawn once
// each into screen-sized targets). Each frame ends with glFinish, so the
// time is the rasteriser's and not only the calls'.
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
#include "kqf/file_system.h"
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
        mReady = mTargets->GetAttachmentTexture(FixedString128("Picture")) != nullptr;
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

    void PooledBlur() {
        mCompositor->Run(mDriver.get(), FixedString128("Blur"));
        mTargets->ReleaseAllTemporaryRenderTargets();
        video::gl().glFinish();
    }

    // Technique 0 from the picture into A, technique 1 from A into B, both
    // at the picture's size.
    void FullResolutionBlur() {
        if (!mMaterial) {
            mMaterial = mFactory.createMaterial(mDriver.get(), "", "");
        }
        const uint16_t texture0 = mMaterial->getRenderer()->getParameterID("texture0");
        FixedString128 a;
        FixedString128 b;
        Ref<video::IRenderTarget> targetA =
            mTargets->GetTemporaryRenderTarget(0, kWidth, kHeight, a, 1, 10, 3, 72);
        Ref<video::IRenderTarget> targetB =
            mTargets->GetTemporaryRenderTarget(0, kWidth, kHeight, b, 1, 10, 3, 72);
        mMaterial->setTechnique(0);
        mMaterial->setParameter(texture0, 0,
                                mTargets->GetAttachmentTexture(FixedString128("Picture")));
        mDriver->pushRenderTarget(targetA.get());
        DrawScreenQuad(mDriver.get(), kWidth, kHeight, mMaterial.get());
        mDriver->popRenderTarget();
        mMaterial->setTechnique(1);
        mMaterial->setParameter(texture0, 0,
                                mTargets->GetTargetTexture(a, FixedString128("Color")));
        mDriver->pushRenderTarget(targetB.get());
        DrawScreenQuad(mDriver.get(), kWidth, kHeight, mMaterial.get());
        mDriver->popRenderTarget();
        mTargets->ReleaseAllTemporaryRenderTargets();
        video::gl().glFinish();
    }

private:
    using Driver = video::CProgrammableGLDriverFinal<video::test::kTestDriverType>;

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

// Each benchmark builds its world and draws one frame before it measures:
// the first frame compiles the shaders and fills the target pool.
void BM_PooledTwoLevelBlur(benchmark::State& state) {
    CBlurWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no OpenGL ES 3.0 context or demo shaders");
        return;
    }
    world.PooledBlur();
    for (auto _ : state) {
        world.PooledBlur();
    }
}
BENCHMARK(BM_PooledTwoLevelBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullResolutionSeparableBlur(benchmark::State& state) {
    CBlurWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no OpenGL ES 3.0 context or demo shaders");
        return;
    }
    world.FullResolutionBlur();
    for (auto _ : state) {
        world.FullResolutionBlur();
    }
}
BENCHMARK(BM_FullResolutionSeparableBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
