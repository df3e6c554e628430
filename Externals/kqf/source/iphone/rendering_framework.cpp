#include "kqf/rendering_framework.h"

#include "kqf/app.h"
#include "kqf/console.h"
#include "kqf/gl_view.h"
#include "platform/device.h"
#include "platform/gl_context.h"

namespace kqf {
namespace {

constexpr const char* kContextError = "Error while creating OpenGL context....";

// The platform info's version numbers of the context APIs.
constexpr int32_t kApiES3 = 4;
constexpr int32_t kApiES2 = 2;
constexpr int32_t kApiES1 = 1;

}  // namespace

std::unique_ptr<GLRenderingFramework> GLRenderingFramework::GetRenderingFrameworkWith(
    CreationSettings* settings, PlatformInfo* info) {
    std::unique_ptr<GLRenderingFramework> framework(new GLRenderingFramework());
    if (!framework->InitWith(settings, info)) {
        return nullptr;
    }
    return framework;
}

GLRenderingFramework::~GLRenderingFramework() {
    // The spare contexts go first: they live in the main context's group.
    mSpares.clear();
    mContext.reset();
}

bool GLRenderingFramework::InitWith(CreationSettings* settings, PlatformInfo* info) {
    if (settings == nullptr || info == nullptr) {
        return false;
    }
    const int32_t apis = settings->graphicsApi;
    if ((apis & (kGraphicsApiES1 | kGraphicsApiES2)) == 0) {
        return true;  // nothing asked for that this device draws with
    }
    if ((apis & kGraphicsApiES3) != 0 && platform::Device::SystemVersionAtLeast(7, 0)) {
        mContext = platform::GLContext::Create(platform::GLApi::kOpenGLES3);
        if (mContext) {
            info->api = kApiES3;
        }
    }
    if (!mContext && (apis & kGraphicsApiES2) != 0) {
        mContext = platform::GLContext::Create(platform::GLApi::kOpenGLES2);
        if (mContext) {
            info->api = kApiES2;
        }
    }
    if (!mContext) {
        if ((apis & kGraphicsApiES1) != 0) {
            mContext = platform::GLContext::Create(platform::GLApi::kOpenGLES1);
        }
        if (!mContext) {
            Console::Println("%s", kContextError);
            return false;
        }
        info->api = kApiES1;
    }

    // The platform info's table has room for a fixed number of spare
    // contexts; asking for more makes only what fits.
    for (int32_t i = 0; i < settings->sharedContexts; ++i) {
        if (info->GetSpareContextCount() >= PlatformInfo::kMaxSpareContexts) {
            Console::Println("[kqf] %d spare OpenGL contexts asked for, %d made",
                             settings->sharedContexts, PlatformInfo::kMaxSpareContexts);
            break;
        }
        std::unique_ptr<platform::GLContext> spare =
            platform::GLContext::Create(mContext->Api(), mContext.get());
        if (!spare || !info->AddSpareContext(spare.get())) {
            break;
        }
        mSpares.push_back(std::move(spare));
    }

    if (!platform::GLContext::SetCurrent(mContext.get())) {
        Console::Println("%s", kContextError);
        // The contexts die with this framework: the table must not keep them.
        for (platform::GLContext*& entry : info->spareContexts) {
            for (const std::unique_ptr<platform::GLContext>& spare : mSpares) {
                if (entry == spare.get()) {
                    entry = nullptr;
                }
            }
        }
        return false;
    }
    if (platform::Device::SystemVersionAtLeast(7, 1)) {
        mContext->SetMultiThreaded(settings->multithreadedGL);
    }
    return true;
}

GenericGLView* GLRenderingFramework::NewView(bool isMainScreen) {
    if (isMainScreen) {
        return new MainGLView();
    }
    return new GenericGLView();
}

}  // namespace kqf
