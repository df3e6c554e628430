/*
 * Runs named chains of full-screen passes described by an XML file. Load reads the file into
 * parameter groups, one per pass, and Run turns a chain name into pass names and calls the
 * delegate that each pass's group names. Passes hand pictures on through keys: a pass that
 * finishes stores its target's key with SetResult, and a later pass or a material setter resolves
 * it to a texture through the render target provider. Load therefore has to come before Run, and a
 * producing pass before its readers in the chain. The two built-in delegates are a blit and a
 * multi-level blur.
 */
#include "compositor.h"

#include <algorithm>

#include "render_utils.h"
#include "vertix/logger.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

#include "material_updater.h"

namespace video = vertix::video;

namespace {

// The compositor constructed last, not owned here; null before the first one exists and after that
// one is destroyed.
CCompositor* gCompositor = nullptr;

// Keys interned once: every pass reads them every frame.
struct SCompositorKeys {
    FixedString128 delegate{"Delegate"};
    FixedString128 material{"Material"};
    FixedString128 target{"Target"};
    FixedString128 source{"Source"};
    FixedString128 renderSize{"RenderSize"};
    FixedString128 targetSize{"TargetSize"};
    FixedString128 downscalingStep{"DownscalingStep"};
    FixedString128 result{"Result"};
    FixedString128 color{"Color"};
};

// The static is built on the first call, so no key is interned during static initialisation.
const SCompositorKeys& Keys() {
    static const SCompositorKeys keys;
    return keys;
}

// The group that holds values written outside a group in the file; chain names are looked up
// there.
const char* const kUngrouped = "__UNGROUPED__";
// A pseudo pass whose Result follows the pass that last finished, so a source can refer to it
// without knowing that pass's name.
const char* const kPrevious = "_PREVIOUS_";

// The blur's intermediate targets: a texture colour attachment of format
// EPF_R8G8B8 and no depth.
constexpr int32_t kBlurColorKind = 1;
constexpr int32_t kBlurColorFormat = 10;
constexpr int32_t kBlurDepthKind = 3;
constexpr int32_t kBlurDepthFormat = 72;

// On a missing key or another type, `out` is left untouched, so callers fill in their defaults
// first. `count` must fit the type: 2 for a kParamVector2d, 4 for a kParamVector4d.
bool ReadFloats(const CParamBlock& block, const FixedString128& key, uint32_t type, float* out,
                int count) {
    const int32_t offset = block.FindOffset(key);
    if (offset < 0 || block.TypeAt(offset) != type) {
        return false;
    }
    std::copy_n(reinterpret_cast<const float*>(block.PayloadAt(offset)), count, out);
    return true;
}

// Truncation of a file's float to int; values outside the int range (or not
// numbers) become 0 rather than undefined behaviour.
int32_t TruncateToInt(float value) {
    // The test is negated so that NaN, for which both comparisons are false, also ends in the 0
    // branch. The bounds are powers of two and exact as floats, whereas the largest int would
    // round up to 2147483648. 3.9 gives 3 and -3.9 gives -3.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

// A null texture is passed on rather than skipped: the blur uses that to unbind its last source.
void SetTextureParameter(video::CMaterial* material, uint16_t parameter,
                         const boost::intrusive_ptr<video::ITexture>& texture) {
    if (material != nullptr && parameter != video::kInvalidParameterId) {
        material->setParameter(parameter, 0, texture);
    }
}

// `user` is the compositor given in RegisterSetters; arguments[0] names the pass whose Source is
// wanted.
void SetterGetSource(video::CMaterial* material, uint16_t parameter,
                     const FixedString128* arguments, void* user) {
    auto* compositor = static_cast<CCompositor*>(user);
    SetTextureParameter(material, parameter, compositor->GetSourceTexture(arguments[0].c_str()));
}

// arguments[0] names the pass and arguments[1] the attachment of its result. The key is looked up
// on every call because SetResult replaces it whenever the pass runs.
void SetterGetResult(video::CMaterial* material, uint16_t parameter,
                     const FixedString128* arguments, void* user) {
    auto* compositor = static_cast<CCompositor*>(user);
    IRenderTargetProvider* targets = compositor->RenderTargets();
    if (targets == nullptr) {
        return;
    }
    const FixedString128 result = compositor->GetResultKey(arguments[0].c_str());
    SetTextureParameter(material, parameter, targets->GetTargetTexture(result, arguments[1]));
}

void SetterGetColorCorrection(video::CMaterial* material, uint16_t parameter,
                              const FixedString128* /*arguments*/, void* user) {
    auto* compositor = static_cast<CCompositor*>(user);
    if (material == nullptr) {
        return;
    }
    const vertix::core::CMatrix4<float> identity;
    // The parameter is written in both cases, so switching correction off replaces the old matrix
    // instead of leaving it in the material.
    material->setParameter(
        parameter, 0,
        compositor->IsColorCorrectionEnabled() ? compositor->GetColorCorrection() : identity);
}

}  // namespace

CCompositor::CCompositor() {
    gCompositor = this;
}

CCompositor::~CCompositor() {
    mDelegates.clear();
    // A newer compositor may have taken the pointer over; destroying the older one must not clear
    // it.
    if (gCompositor == this) {
        gCompositor = nullptr;
    }
}

CCompositor* CCompositor::GetInstance() {
    return gCompositor;
}

// Only the first call has an effect; later ones return at once, even with another file. The
// provider and the factory are kept as plain pointers and must outlive their use by the passes.
void CCompositor::Load(vertix::io::IReadFile* file, IRenderTargetProvider* renderTargets,
                       IMaterialFactory* materialFactory,
                       const std::vector<IParamTypeProvider*>& types) {
    if (mLoaded) {
        return;
    }
    mLoaded = true;
    // The value types have to be known before LoadFromXml parses text that uses them, such as
    // RTA(...) or STR_TOKENS(...).
    for (IParamTypeProvider* provider : types) {
        if (provider != nullptr) {
            provider->RegisterTypes(mGroups);
        }
    }
    mGroups.RegisterType(new CParamType_PassResult(), true);
    mGroups.RegisterType(new CParamType_StrTokens(), true);
    mGroups.RegisterType(new CParamType_Pass(), true);
    mGroups.LoadFromXml(file);
    mRenderTargets = renderTargets;
    mMaterialFactory = materialFactory;
    // Registration overwrites, so a delegate registered under a built-in name before Load is
    // replaced here, while one registered after Load replaces the built-in.
    RegisterDelegate("BuiltIn_Blit", &CCompositor::BlitPass, 0);
    RegisterDelegate("BuiltIn_GaussianBlur", &CCompositor::GaussianBlurPass, 0);
}

// The registry receives `this` as user data, so the setters must not be called once the compositor
// is gone.
void CCompositor::RegisterSetters(IMaterialSetterRegistry& registry) {
    registry.RegisterSetter("Compositor_getSource", &SetterGetSource, this);
    registry.RegisterSetter("Compositor_getResult", &SetterGetResult, this);
    registry.RegisterSetter("Compositor_getColorCorrectionMatrix", &SetterGetColorCorrection, this);
}

void CCompositor::RegisterDelegate(const std::string& name, CompositorDelegateFn function,
                                   uint64_t user) {
    mDelegates[name] = SDelegate{function, user};
}

// True only for an ungrouped value of token list type; a plain string under the same name is not a
// chain.
bool CCompositor::HasChain(const FixedString128& chain) const {
    const CParamBlock* ungrouped = mGroups.FindGroup(kUngrouped);
    const int32_t offset = ungrouped != nullptr ? ungrouped->FindOffset(chain) : -1;
    return offset >= 0 && ungrouped->TypeAt(offset) == kParamTextList;
}

// Does nothing when disabled, without a driver or for an unknown chain. With Blur set to
// STR_TOKENS(SceneBlur), the list holds one pass, whose Delegate value BuiltIn_GaussianBlur
// selects GaussianBlurPass.
void CCompositor::Run(video::IVideoDriver* driver, const FixedString128& chain) {
    if (!mEnabled || driver == nullptr) {
        return;
    }
    const CParamBlock* ungrouped = mGroups.FindGroup(kUngrouped);
    // The names are copied out before the first pass runs, since passes write results and
    // materials into the groups during the loop.
    std::vector<std::string> passes;
    if (ungrouped == nullptr || !ReadTokens(*ungrouped, ungrouped->FindOffset(chain), passes)) {
        return;
    }
    for (const std::string& pass : passes) {
        std::string delegateName;
        mGroups.GetOrCreateGroup(pass).GetString(Keys().delegate, delegateName);
        auto found = mDelegates.find(delegateName);
        // A pass without a registered delegate is skipped, and the rest of the chain still runs.
        if (found != mDelegates.end() && found->second.function != nullptr) {
            found->second.function(driver, *this, pass, found->second.user);
        }
    }
}

// Looks the group up without creating it. A blur pass that relies on the default material has none
// to return until its first run has stored one.
vertix::Ref<video::CMaterial> CCompositor::GetPassMaterial(const std::string& pass) {
    const CParamBlock* group = mGroups.FindGroup(pass);
    if (group == nullptr) {
        return nullptr;
    }
    return vertix::Ref<video::CMaterial>(PeekMaterial(*group, group->FindOffset(Keys().material)));
}

// A source is either an attachment named directly or the result of another pass. The second kind
// is resolved at the time of the call, so it gives what that pass last stored.
boost::intrusive_ptr<video::ITexture> CCompositor::GetSourceTexture(const std::string& pass) {
    const CParamBlock* group = mGroups.FindGroup(pass);
    if (group == nullptr || mRenderTargets == nullptr) {
        return nullptr;
    }
    const int32_t offset = group->FindOffset(Keys().source);
    if (offset < 0) {
        return nullptr;
    }
    FixedString128 attachment;
    switch (group->TypeAt(offset)) {
        case kParamRenderTargetAttachment:
            ReadAttachmentKey(*group, offset, attachment);
            return mRenderTargets->GetAttachmentTexture(attachment);
        case kParamPassResult: {
            std::string resultPass;
            // One value carries both parts: the pass name and the attachment to take from that
            // pass's target.
            ReadPassName(*group, offset, resultPass);
            ReadAttachmentKey(*group, offset, attachment);
            return mRenderTargets->GetTargetTexture(GetResultKey(resultPass), attachment);
        }
        default:
            return nullptr;
    }
}

FixedString128 CCompositor::GetResultKey(const std::string& pass) const {
    const CParamBlock* group = mGroups.FindGroup(pass);
    if (group == nullptr) {
        // A key of two zero halves stands for no target; BlitPass stores the same key when it
        // draws into the current target.
        return FixedString128::FromHalves(0, 0);
    }
    return ReadRenderTargetObject(*group, group->FindOffset(Keys().result)).key;
}

// Stores the key twice, under the pass and under _PREVIOUS_, which the next finishing pass
// overwrites.
void CCompositor::SetResult(const std::string& pass, const FixedString128& target) {
    WriteRenderTargetReference(mGroups.GetOrCreateGroup(pass), Keys().result, target);
    WriteRenderTargetReference(mGroups.GetOrCreateGroup(kPrevious), Keys().result, target);
}

void CCompositor::WarnOnce(const std::string& pass, const char* why) {
    // Passes run every frame, so each pair of pass and reason is logged once. The newline keeps
    // the two parts apart in the joined text.
    if (mWarned.insert(pass + "\n" + why).second) {
        vertix::logf(vertix::ELL_ERROR, "compositor pass %s: %s", pass.c_str(), why);
    }
}

// A failure is not stored, so the factory is asked again on the next run, though the warning is
// not repeated.
video::CMaterial* CCompositor::CreateDefaultBlurMaterial(video::IVideoDriver* driver,
                                                         const std::string& pass) {
    if (mMaterialFactory == nullptr) {
        WarnOnce(pass, "no material factory for the default blur material");
        return nullptr;
    }
    vertix::Ref<video::CMaterial> material =
        mMaterialFactory->createMaterial(driver, kDefaultBlurMaterialFile, pass.c_str());
    if (!material) {
        WarnOnce(pass, "the default blur material gauss_5x5_faked.bdae could not be made");
        return nullptr;
    }
    // Kept as the pass's own value, so later frames find it there.
    WriteMaterialValue(mGroups.GetOrCreateGroup(pass), Keys().material, std::string(),
                       material.get());
    // The local reference ends here; the value stored in the group keeps the material alive until
    // the caller takes its own reference.
    return material.get();
}

// Works in a fixed order: push the target if there is one, clear, choose the quad's size, draw,
// pop, then publish the key.
void CCompositor::BlitPass(video::IVideoDriver* driver, CCompositor& compositor,
                           const std::string& pass, uint64_t /*user*/) {
    const SCompositorKeys& keys = Keys();
    CParamBlock& group = compositor.mGroups.GetOrCreateGroup(pass);
    vertix::Ref<video::CMaterial> material(PeekMaterial(group, group.FindOffset(keys.material)));
    if (material) {
        RunMaterialUpdater(material.get());
    } else {
        compositor.WarnOnce(pass, "the blit has no material; only its target is cleared");
    }

    FixedString128 targetKey = FixedString128::FromHalves(0, 0);
    bool pushed = false;
    const int32_t targetOffset = group.FindOffset(keys.target);
    if (targetOffset >= 0 && group.TypeAt(targetOffset) == kParamRenderTargetObject &&
        compositor.mRenderTargets != nullptr) {
        const SRenderTargetObjectDesc desc = ReadRenderTargetObject(group, targetOffset);
        vertix::Ref<video::IRenderTarget> target;
        // A described target is taken from the provider's temporaries, which fills in targetKey;
        // otherwise the description only carries the key of an existing target.
        if (desc.defined == 1) {
            target = compositor.mRenderTargets->GetTemporaryRenderTarget(
                desc.relative ? 1 : 0, desc.width, desc.height, targetKey, desc.colorType,
                desc.colorFormat, desc.depthType, desc.depthFormat);
        } else {
            targetKey = desc.key;
            target = compositor.mRenderTargets->GetRenderTarget(desc.key);
        }
        if (target) {
            driver->pushRenderTarget(target.get());
            pushed = true;
        } else {
            compositor.WarnOnce(pass, "its target could not be made; drawn into the current one");
        }
    }

    // The clear follows the push, so it applies to the pass's own target, or to the current one
    // when nothing was pushed.
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH | video::ECB_STENCIL);

    int32_t width = 0;
    int32_t height = 0;
    if (video::IRenderTarget* current = driver->getCurrentRenderTarget()) {
        width = current->getSize().width;
        height = current->getSize().height;
    }
    float rectangle[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A rectangle of four zeros counts as unset and keeps the current target's size. Otherwise the
    // values are two corners: 10, 20, 110, 70 gives a quad of 100 x 50.
    if (ReadFloats(group, keys.renderSize, kParamVector4d, rectangle, 4) &&
        (rectangle[0] != 0.0f || rectangle[1] != 0.0f || rectangle[2] != 0.0f ||
         rectangle[3] != 0.0f)) {
        width = TruncateToInt(rectangle[2]) - TruncateToInt(rectangle[0]);
        height = TruncateToInt(rectangle[3]) - TruncateToInt(rectangle[1]);
    }
    if (material) {
        DrawScreenQuad(driver, static_cast<float>(width), static_cast<float>(height),
                       material.get());
    }
    // Popping only what was pushed keeps the driver's target stack balanced.
    if (pushed) {
        driver->popRenderTarget();
    }
    compositor.SetResult(pass, targetKey);
}

// Each level draws twice, from the source into A and from A into B, and B feeds the next level.
// The size shrinks by DownscalingStep bits per level but not below TargetSize.
void CCompositor::GaussianBlurPass(video::IVideoDriver* driver, CCompositor& compositor,
                                   const std::string& pass, uint64_t /*user*/) {
    const SCompositorKeys& keys = Keys();
    IRenderTargetProvider* targets = compositor.mRenderTargets;
    if (targets == nullptr) {
        compositor.WarnOnce(pass, "the blur has no render targets");
        return;
    }
    vertix::Ref<video::CMaterial> material;
    {
        CParamBlock& group = compositor.mGroups.GetOrCreateGroup(pass);
        material =
            vertix::Ref<video::CMaterial>(PeekMaterial(group, group.FindOffset(keys.material)));
    }
    if (!material) {
        material =
            vertix::Ref<video::CMaterial>(compositor.CreateDefaultBlurMaterial(driver, pass));
        if (!material) {
            return;
        }
    }
    RunMaterialUpdater(material.get());

    // Looked up only now because creating the default material writes to this group;
    // GetOrCreateGroup above ensures that it exists.
    const CParamBlock& group = *compositor.mGroups.FindGroup(pass);
    float targetSize[2] = {0.0f, 0.0f};
    // Without a TargetSize the zeros remain, and the levels go on until the smaller side reaches
    // 0.
    ReadFloats(group, keys.targetSize, kParamVector2d, targetSize, 2);
    // A negative target size would keep the smaller side above it for ever;
    // nothing is smaller than an empty side.
    const int32_t tx = std::max(TruncateToInt(targetSize[0]), 0);
    const int32_t ty = std::max(TruncateToInt(targetSize[1]), 0);
    const int32_t minTarget = std::min(tx, ty);

    boost::intrusive_ptr<video::ITexture> source = compositor.GetSourceTexture(pass);
    if (!source) {
        compositor.WarnOnce(pass, "the blur's source names no texture");
        return;
    }
    int32_t w = static_cast<int32_t>(source->getWidth());
    int32_t h = static_cast<int32_t>(source->getHeight());
    int32_t m = std::min(w, h);

    // A missing DownscalingStep stays 0, which is accepted only if the source's smaller side is
    // already within the target's.
    int32_t step = 0;
    group.GetInt(keys.downscalingStep, step);
    // A step that does not shrink the source (0, a multiple of 32, or
    // negative) would repeat the first level for ever once the source is
    // larger than the target size.
    const int32_t shift = step >= 0 ? step % 32 : -1;
    // Step 33 acts as 1, while 32 gives 0. A shift of 0 is harmless when m is not above minTarget,
    // as the loop then ends after one level.
    if (shift < 0 || (shift == 0 && m > minTarget)) {
        compositor.WarnOnce(pass, "DownscalingStep must shrink the source (1 to 31); blur refused");
        return;
    }

    const video::CMaterialRenderer* renderer = material->getRenderer();
    const uint16_t texture0 =
        renderer != nullptr ? renderer->getParameterID("texture0") : video::kInvalidParameterId;
    FixedString128 output = FixedString128::FromHalves(0, 0);
    bool first = true;
    // The smaller side decides when to stop. A 1024 x 512 source with target 100 x 50 and step 2
    // first gives 256 x 128 with m = 128; then 64 x 32 is raised to 100 x 50, m becomes 50 and the
    // loop ends. The body runs at least once, so a source that is already small is still blurred.
    do {
        m = std::max(m >> shift, minTarget);
        w = std::max(w >> shift, tx);
        h = std::max(h >> shift, ty);
        if (!first) {
            source = targets->GetTargetTexture(output, keys.color);
        }
        first = false;
        // A side of 0 (a 1-pixel source halved) still needs a pixel to draw.
        const int32_t targetW = std::max(w, 1);
        const int32_t targetH = std::max(h, 1);
        FixedString128 keyA = FixedString128::FromHalves(0, 0);
        FixedString128 keyB = FixedString128::FromHalves(0, 0);
        // Two targets are needed because a draw must not sample the texture it renders into.
        vertix::Ref<video::IRenderTarget> a =
            targets->GetTemporaryRenderTarget(0, targetW, targetH, keyA, kBlurColorKind,
                                              kBlurColorFormat, kBlurDepthKind, kBlurDepthFormat);
        vertix::Ref<video::IRenderTarget> b =
            targets->GetTemporaryRenderTarget(0, targetW, targetH, keyB, kBlurColorKind,
                                              kBlurColorFormat, kBlurDepthKind, kBlurDepthFormat);
        if (!a || !b) {
            compositor.WarnOnce(pass, "the blur's targets could not be made");
            return;
        }
        material->setTechnique(0);
        SetTextureParameter(material.get(), texture0, source);
        driver->pushRenderTarget(a.get());
        DrawScreenQuad(driver, static_cast<float>(targetW), static_cast<float>(targetH),
                       material.get());
        driver->popRenderTarget();

        // A has the same size as B, so the reduction took place in the first draw and this one
        // only filters.
        material->setTechnique(1);
        SetTextureParameter(material.get(), texture0, targets->GetTargetTexture(keyA, keys.color));
        driver->pushRenderTarget(b.get());
        DrawScreenQuad(driver, static_cast<float>(targetW), static_cast<float>(targetH),
                       material.get());
        driver->popRenderTarget();

        // A is finished once B is drawn and can go back to the provider. B is kept, being the next
        // level's source or the pass's result.
        targets->ReleaseTemporaryRenderTarget(keyA);
        output = keyB;
    } while (m > minTarget);
    // The material does not keep the last level's texture alive.
    SetTextureParameter(material.get(), texture0, nullptr);
    compositor.SetResult(pass, output);
}
