// The game's screen-space post-processing. The "Compositor" pipeline file
// holds passes (groups: a delegate, a material, a source, a target, sizes)
// and compose chains (STR_TOKENS lists of pass names in "__UNGROUPED__").
// Each frame the game scene manager runs the chain the visual manager
// selects; every pass records the target it produced as its "Result" (and in
// "_PREVIOUS_"), where later passes and the compositor's material setters
// find it. One compositor exists per process; the game creates it with its
// managers and deletes it at tear-down.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "material_params_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "render_target_provider.h"
#include "vertix/core/matrix4.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::video {
class CMaterial;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

class CCompositor;

// Runs one pass: the driver, the compositor, the pass name and the user value
// given at registration.
using CompositorDelegateFn = void (*)(vertix::video::IVideoDriver* driver, CCompositor& compositor,
                                      const std::string& pass, uint64_t user);

// The blur material a blur pass without "Material" is given.
constexpr const char* kDefaultBlurMaterialFile = "gauss_5x5_faked.bdae";

class CCompositor : public CMaterialParamsManager::ISetterOwner {
public:
    CCompositor();
    ~CCompositor() override;
    CCompositor(const CCompositor&) = delete;
    CCompositor& operator=(const CCompositor&) = delete;

    // The live compositor, null outside its lifetime.
    static CCompositor* GetInstance();

    // Registers the providers' value types, then PRET, STR_TOKENS and PASS,
    // reads the file (a null file leaves an empty "__UNGROUPED__") and the two
    // built-in delegates. Only the first call does anything.
    void Load(vertix::io::IReadFile* file, IRenderTargetProvider* renderTargets,
              IMaterialFactory* materialFactory, const std::vector<IParamTypeProvider*>& types);
    bool IsLoaded() const { return mLoaded; }

    void Enable() { mEnabled = true; }
    void Disable() { mEnabled = false; }
    bool IsEnabled() const { return mEnabled; }

    // "Compositor_getSource", "Compositor_getResult" and
    // "Compositor_getColorCorrectionMatrix", each with this compositor.
    void RegisterSetters(IMaterialSetterRegistry& registry) override;

    // Runs every pass of the chain stored under `chain` in "__UNGROUPED__",
    // in order; nothing while disabled or for an unknown chain.
    void Run(vertix::video::IVideoDriver* driver, const FixedString128& chain);

    // Whether "__UNGROUPED__" holds a chain under the key.
    bool HasChain(const FixedString128& chain) const;

    // Registering a name again replaces its function and user value.
    void RegisterDelegate(const std::string& name, CompositorDelegateFn function, uint64_t user);

    // The pass's "Material" material; empty when it has none.
    vertix::Ref<vertix::video::CMaterial> GetPassMaterial(const std::string& pass);
    // The texture the pass's "Source" (RTA or PRET) names; empty otherwise.
    boost::intrusive_ptr<vertix::video::ITexture> GetSourceTexture(const std::string& pass);
    // The target key of the pass's "Result"; the zero key when none.
    FixedString128 GetResultKey(const std::string& pass) const;
    // Records `target` as the pass's "Result" and as that of "_PREVIOUS_".
    void SetResult(const std::string& pass, const FixedString128& target);

    // The built-in delegates ("BuiltIn_Blit", "BuiltIn_GaussianBlur").
    static void BlitPass(vertix::video::IVideoDriver* driver, CCompositor& compositor,
                         const std::string& pass, uint64_t user);
    static void GaussianBlurPass(vertix::video::IVideoDriver* driver, CCompositor& compositor,
                                 const std::string& pass, uint64_t user);

    const vertix::core::CMatrix4<float>& GetColorCorrection() const { return mColorCorrection; }
    bool IsColorCorrectionEnabled() const { return mColorCorrectionEnabled != 0; }

    CParamGroupSet& Groups() { return mGroups; }
    IRenderTargetProvider* RenderTargets() const { return mRenderTargets; }
    IMaterialFactory* MaterialFactory() const { return mMaterialFactory; }

private:
    struct SDelegate {
        CompositorDelegateFn function = nullptr;
        uint64_t user = 0;
    };

    // The default blur material, made once and kept as the pass's value.
    vertix::video::CMaterial* CreateDefaultBlurMaterial(vertix::video::IVideoDriver* driver,
                                                        const std::string& pass);
    // Says once per pass and reason that a pass was skipped.
    void WarnOnce(const std::string& pass, const char* why);

    CParamGroupSet mGroups;
    bool mEnabled = false;
    bool mLoaded = false;
    std::map<std::string, SDelegate> mDelegates;
    IRenderTargetProvider* mRenderTargets = nullptr;
    IMaterialFactory* mMaterialFactory = nullptr;
    int32_t mColorCorrectionEnabled = 0;
    vertix::core::CMatrix4<float> mColorCorrection;
    std::set<std::string> mWarned;
};
