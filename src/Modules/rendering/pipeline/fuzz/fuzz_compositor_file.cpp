// "Compositor" files from arbitrary bytes, run on the null driver: every
// chain the file holds is run twice (blits, blurs with any step and target
// size, unknown delegates), and every pass's source, material and result are
// read back, as the setters would. The render targets are stand-ins of the
// sizes the passes ask for; an attachment's texture is as large as the
// attachment name says (digits times 97, up to the 8192-pixel sides the
// pools take), so blurs run their whole loop over large sources.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compositor.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/render_target.h"

namespace {

namespace video = vertix::video;

// Carries only a size: both bind calls are empty, so a pass can switch targets without touching
// any driver state.
class CFuzzTarget : public video::IRenderTarget {
public:
    CFuzzTarget(video::IVideoDriver* driver, int32_t width, int32_t height)
        : IRenderTarget(driver, vertix::core::dimension2d<int32_t>(width, height)) {}
    void bind() override {}
    void unbind(bool, video::IRenderTarget*) override {}
};

// Ties temporary targets to their textures through mBorrowed: GetTemporaryRenderTarget appends a
// name and size, and GetTargetTexture later answers that name with a texture of the same size.
class CFuzzTargets : public IRenderTargetProvider {
public:
    explicit CFuzzTargets(video::IVideoDriver* driver) : mDriver(driver) {}

    boost::intrusive_ptr<video::ITexture> GetAttachmentTexture(
        const FixedString128& name) override {
        // The height is half the width plus one. For "S99", Side gives 99 * 97 % 8193 = 1410, so
        // the texture is 1410 x 706; a name without digits gives 0 x 1.
        return Texture(Side(name.c_str()), Side(name.c_str()) / 2 + 1);
    }
    boost::intrusive_ptr<video::ITexture> GetTargetTexture(const FixedString128& target,
                                                           const FixedString128&) override {
        for (const SBorrowed& borrowed : mBorrowed) {
            if (borrowed.name == target) {
                return Texture(borrowed.width, borrowed.height);
            }
        }
        // Names from GetRenderTarget are not recorded, so they end here too unless a borrowed
        // target has the same name.
        return nullptr;
    }
    vertix::Ref<video::IRenderTarget> GetRenderTarget(const FixedString128& name) override {
        return vertix::Ref<video::IRenderTarget>(
            new CFuzzTarget(mDriver, Side(name.c_str()), Side(name.c_str())));
    }
    vertix::Ref<video::IRenderTarget> GetTemporaryRenderTarget(int32_t, int32_t width,
                                                               int32_t height, FixedString128& name,
                                                               int32_t, int32_t, int32_t,
                                                               int32_t) override {
        // The pools refuse what no driver could make.
        if (width < 1 || height < 1 || width > 8192 || height > 8192 || mBorrowed.size() > 4096) {
            // The count is tested before the append, so up to 4097 targets can be borrowed; on
            // refusal `name` is left as the caller passed it.
            return nullptr;
        }
        name = FixedString128(("TMP" + std::to_string(mBorrowed.size())).c_str());
        mBorrowed.push_back({name, width, height});
        return vertix::Ref<video::IRenderTarget>(new CFuzzTarget(mDriver, width, height));
    }
    // Entries stay after a release because names come from the list's length: erasing one would
    // hand out a name still in use. A released target's texture can therefore still be found by
    // its key.
    void ReleaseTemporaryRenderTarget(const FixedString128&) override {}
    void ReleaseAllTemporaryRenderTargets() override { mBorrowed.clear(); }

private:
    struct SBorrowed {
        FixedString128 name;
        int32_t width;
        int32_t height;
    };
    static int32_t Side(const char* name) {
        int64_t side = 0;
        for (const char* c = name; *c != '\0'; ++c) {
            if (*c >= '0' && *c <= '9') {
                // Reducing at each digit keeps the value below 8192, so a digit string of any
                // length cannot overflow.
                side = (side * 10 + (*c - '0')) % 8192;
            }
        }
        // The result lies between 0 and 8192, both included.
        return static_cast<int32_t>(side * 97 % 8193);
    }
    boost::intrusive_ptr<video::ITexture> Texture(int32_t width, int32_t height) {
        video::STextureDescription description;
        description.width = static_cast<uint32_t>(width);
        description.height = static_cast<uint32_t>(height);
        return boost::intrusive_ptr<video::ITexture>(
            new video::CNullTexture("fuzz", mDriver, description));
    }

    video::IVideoDriver* mDriver;
    std::vector<SBorrowed> mBorrowed;
};

// A two-technique material with the blur's "texture0" for every request but
// the empty text.
class CFuzzMaterials : public IMaterialFactory {
public:
    vertix::Ref<video::CMaterial> createMaterial(video::IVideoDriver*, const std::string& text,
                                                 const char*) override {
        if (text.empty()) {
            return nullptr;
        }
        return vertix::Ref<video::CMaterial>(new video::CMaterial(mRenderer, 0));
    }

private:
    // Built once by the lambda and shared by every material this factory makes.
    vertix::Ref<video::CMaterialRenderer> mRenderer = [] {
        std::vector<video::SShaderParameterDef> defs(1);
        defs[0].name = "texture0";
        defs[0].valueType = video::ESPVT_SAMPLER2D;
        defs[0].arraySize = 1;
        vertix::Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer(
            std::vector<video::STechnique>(2), std::vector<uint8_t>(1, 0), nullptr));
        renderer->setParameterDefinitions(std::move(defs));
        return renderer;
    }();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::Ref<video::CNullDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    static CFuzzMaterials materials;
    CFuzzTargets targets(driver.get());
    CMtlParamTypeProvider materialTypes(driver.get(), &materials);
    // Declared after the targets and material types it is given pointers to, so it is destroyed
    // before them.
    CCompositor compositor;
    vertix::Ref<vertix::io::IReadFile> file(
        new vertix::io::CMemoryReadFile(data, static_cast<int64_t>(size), "Compositor.xml", false));
    compositor.Load(file.get(), &targets, &materials, {&materialTypes});
    // A compositor starts disabled, and Run would return without running a pass.
    compositor.Enable();

    // Keys are copied out first because running a pass records results, which may change the
    // groups being walked.
    std::vector<FixedString128> chains;
    if (const CParamBlock* ungrouped = compositor.Groups().FindGroup("__UNGROUPED__")) {
        for (const auto& [key, offset] : ungrouped->Keys()) {
            chains.push_back(key);
        }
    }
    // The second round starts with the results the first one recorded, so a pass can meet the
    // output of one that comes later in its chain.
    for (int round = 0; round < 2; ++round) {
        for (const FixedString128& chain : chains) {
            compositor.Run(driver.get(), chain);
        }
    }
    std::vector<std::string> passes;
    // Takes every group name, whether or not a chain ran it, so the getters also meet groups
    // without a source, material or result.
    for (const auto& [name, block] : compositor.Groups().Groups()) {
        passes.push_back(name);
    }
    size_t seen = 0;
    for (const std::string& pass : passes) {
        seen += compositor.GetSourceTexture(pass) ? 1 : 0;
        seen += compositor.GetPassMaterial(pass) ? 1 : 0;
        seen += compositor.GetResultKey(pass).First() & 1;
    }
    // Comes after the read-back, since a source naming a pass result may need the borrowed sizes.
    targets.ReleaseAllTemporaryRenderTargets();
    // Each pass adds at most 3 to `seen`, so this yields 0 in practice while still using what the
    // getters returned.
    return seen == static_cast<size_t>(-1) ? 1 : 0;
}
