// Pipeline files from arbitrary bytes: the XML is read into a table that has
// all ten pipeline macro types (and the engine's plain types), every stored
// value is written back as text by every type, the groups are merged into a
// second table twice (copies of owned texts and references) and released.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

void Setter(vertix::video::CMaterial*, uint16_t, const FixedString128*, void*) {}

class CFuzzRegistry : public IMaterialSetterRegistry {
public:
    void RegisterSetter(const std::string&, MaterialSetterFn, void*) override {}
    SMaterialSetter FindSetter(const std::string& name) const override {
        return name == "Known" ? SMaterialSetter{Setter, nullptr} : SMaterialSetter{};
    }
};

// Answers a material for every request, so that MTL values hold counted
// references the block must release.
class CFuzzFactory : public IMaterialFactory {
public:
    vertix::Ref<vertix::video::CMaterial> createMaterial(vertix::video::IVideoDriver*,
                                                         const std::string& text,
                                                         const char*) override {
        if (text.empty()) {
            return nullptr;
        }
        return vertix::Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(mRenderer, 0));
    }

private:
    vertix::Ref<vertix::video::CMaterialRenderer> mRenderer{new vertix::video::CMaterialRenderer(
        std::vector<vertix::video::STechnique>(1), std::vector<uint8_t>{}, nullptr)};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzRegistry registry;
    static CFuzzFactory factory;
    std::vector<CParamTypeHandler*> types;
    CParamGroupSet set;
    types.push_back(new CParamType_RenderTargetAttachment());
    types.push_back(new CParamType_RenderTargetObject());
    types.push_back(new CParamType_MtlSetter(&registry));
    types.push_back(new CParamType_Mtl(nullptr, &factory));
    types.push_back(new CParamType_Param());
    types.push_back(new CParamType_PassResult());
    types.push_back(new CParamType_StrTokens());
    types.push_back(new CParamType_Pass());
    types.push_back(new CParamType_DayTime());
    // Without a driver no file is opened: the fuzzer feeds names, not disks.
    types.push_back(new CParamType_Pixels(nullptr));
    for (CParamTypeHandler* type : types) {
        set.RegisterType(type, true);
    }
    vertix::Ref<vertix::io::IReadFile> file(
        new vertix::io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.xml", false));
    set.LoadFromXml(file.get());
    // A second file merged on top rewrites keys in place or with other types.
    file->seek(0);
    set.ParseXml(file.get());

    size_t total = 0;
    CParamBlock merged;
    for (const auto& [name, block] : set.Groups()) {
        for (const auto& [key, offset] : block.Keys()) {
            if (offset == -1) {
                continue;
            }
            for (CParamTypeHandler* type : types) {
                total += type->Format(block, offset).size();
            }
            total += static_cast<size_t>(ReadRenderTargetObject(block, offset).width & 1);
        }
        merged.Merge(block);
        merged.Merge(block);
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
