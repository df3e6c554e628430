// The game's off-screen render targets: named attachments (textures or render
// buffers) and the render targets made of them, read once from the
// render-target file and served by name, plus pools of temporary targets
// that passes borrow during a frame. One manager per process; the game
// builds it with the video driver and deletes it at tear-down.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "fixed_string128.h"
#include "kqf/event.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "render_target_provider.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::video {
class IVideoDriver;
class ITexture;
class IRenderBuffer;
class IRenderTarget;
}  // namespace vertix::video

using RenderTexturePtr = boost::intrusive_ptr<vertix::video::ITexture>;
using RenderBufferPtr = vertix::Ref<vertix::video::IRenderBuffer>;
using RenderTargetPtr = vertix::Ref<vertix::video::IRenderTarget>;

// Attachment kinds as the file names them.
constexpr int32_t kAttachmentRenderBuffer = 0;
constexpr int32_t kAttachmentTexture = 1;
constexpr int32_t kAttachmentNone = 3;

struct SRenderTargetAttachment {
    FixedString128 name = FixedString128::FromHalves(0, 0);
    // 0 render buffer, 1 texture; any other value makes no engine object.
    int32_t kind = kAttachmentRenderBuffer;
    RenderBufferPtr renderBuffer;
    RenderTexturePtr texture;
    // 1 when `size` is in percent of the screen.
    int32_t percentage = 0;
    // Width, height as the file gave them.
    int32_t size[2] = {0, 0};
    int32_t pixelFormat = 0;
};

struct SRenderTargetObject {
    FixedString128 name = FixedString128::FromHalves(0, 0);
    // All-zero halves for a point left unattached.
    FixedString128 color = FixedString128::FromHalves(0, 0);
    FixedString128 depth = FixedString128::FromHalves(0, 0);
    FixedString128 stencil = FixedString128::FromHalves(0, 0);
    FixedString128 depthStencil = FixedString128::FromHalves(0, 0);
    RenderTargetPtr renderTarget;
};

// The no-name value: both halves zero.
inline bool IsNoName(const FixedString128& name) {
    return name.First() == 0 && name.Second() == 0;
}

// `count` characters of 0-9A-Za-z from the process-wide name sequence the
// engine also draws its unique names from; empty for a count below 1.
std::string RandomAlphanumericString(int32_t count);

// The pool key of a temporary target's description.
std::string TemporaryRenderTargetKey(int32_t percent, const int32_t size[2], int32_t colorKind,
                                     int32_t colorFormat, int32_t depthKind, int32_t depthFormat);

// A screen-relative side in pixels: (screen x 0.01) x percent in single
// precision, truncated; 0 for a result outside the int range or not a number.
int32_t PercentOfScreen(int32_t screen, int32_t percent);

class CRenderTargetManager : public kqf::EventReceiver,
                             public IParamTypeProvider,
                             public IRenderTargetProvider {
public:
    explicit CRenderTargetManager(vertix::video::IVideoDriver* driver);
    ~CRenderTargetManager() override;
    CRenderTargetManager(const CRenderTargetManager&) = delete;
    CRenderTargetManager& operator=(const CRenderTargetManager&) = delete;

    // The manager alive now, null outside its lifetime.
    static CRenderTargetManager* GetInstance();

    // Nothing adds the manager to the receiver list; it consumes nothing.
    bool OnEvent(kqf::CoreEvent& event) override;

    void SetScreenSize(int32_t width, int32_t height);
    int32_t GetScreenWidth() const { return mScreenWidth; }
    int32_t GetScreenHeight() const { return mScreenHeight; }
    // Reads the render-target file and makes every attachment and target it
    // describes. Only the first call in the process does anything.
    void LoadRenderTargets(vertix::io::IReadFile* file);

    // Adds the RTA and RTO value kinds to `table`.
    void RegisterTypes(CParamGroupSet& table) override;

    RenderTexturePtr GetAttachmentTexture(const FixedString128& name) override;
    // `which` "Color" or "Depth" picks the attachment; anything else none.
    RenderTexturePtr GetTargetTexture(const FixedString128& target,
                                      const FixedString128& which) override;
    RenderTargetPtr GetRenderTarget(const FixedString128& name) override;
    // Borrows a target of the description from its pool, making one when
    // every pooled target is taken; its name goes to `name`. A kind of 3
    // leaves that attachment out.
    RenderTargetPtr GetTemporaryRenderTarget(int32_t percent, int32_t width, int32_t height,
                                             FixedString128& name, int32_t colorKind,
                                             int32_t colorFormat, int32_t depthKind,
                                             int32_t depthFormat) override;
    void ReleaseTemporaryRenderTarget(const FixedString128& name) override;
    void ReleaseAllTemporaryRenderTargets() override;

    // A copy of the named attachment; false (and an empty record) when none.
    bool FindAttachment(const FixedString128& name, SRenderTargetAttachment& out) const;

    IParamTypeProvider* GetTypeProvider() { return this; }
    IRenderTargetProvider* GetProvider() { return this; }

    // Makes (or answers the existing) attachment; see the .cpp.
    SRenderTargetAttachment CreateAttachment(const FixedString128& name, int32_t percentage,
                                             const int32_t size[2], int32_t pixelFormat,
                                             int32_t kind, int32_t wrap, int32_t minFilter,
                                             int32_t magFilter);
    SRenderTargetObject CreateRenderTarget(const FixedString128& name, const FixedString128& color,
                                           const FixedString128& depth,
                                           const FixedString128& stencil,
                                           const FixedString128& depthStencil,
                                           int32_t antialiasing);

    const std::map<FixedString128, SRenderTargetAttachment>& Attachments() const {
        return mAttachments;
    }
    const std::map<FixedString128, SRenderTargetObject>& Targets() const { return mTargets; }

    // Tests start each case from an unloaded process, whose temporary
    // targets are numbered from 0. Only while no manager holds one.
    static void ResetLoadedFlagForTests();

private:
    struct SPoolEntry {
        FixedString128 name;
        bool free = false;
    };

    void LoadAttachmentGroup(const std::string& name, const CParamBlock& block);
    void LoadTargetGroup(const std::string& name, const CParamBlock& block);
    // Binds the target, clears it and draws a tiny 2D rectangle off its
    // edge, so drivers build the framebuffer before the first real pass.
    void PrimeRenderTarget(vertix::video::IRenderTarget* target);

    std::map<FixedString128, SRenderTargetAttachment> mAttachments;
    std::map<FixedString128, SRenderTargetObject> mTargets;
    std::map<std::string, std::list<SPoolEntry>> mTemporaryPools;
    CParamGroupSet mFile;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
    vertix::video::IVideoDriver* mDriver;
};
