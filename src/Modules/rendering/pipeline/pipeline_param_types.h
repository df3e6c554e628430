// The render pipeline's value types for settings tables. Each is a macro: a
// value declared "string" whose text is TOKEN(arguments). They let pipeline
// files refer to things the game builds: named material setters, materials
// from scene files, render targets and their attachments, compositor pass
// results, images kept in memory, times of day and lists of names.
//
// The payloads live in a CParamBlock slot (codes 11 to 20); the readers below
// are the one place that knows their layout besides the block, which only
// releases what they own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "material_setter.h"
#include "param_group_set.h"
#include "vertix/ref_counted.h"

namespace vertix::video {
class CImage;
class CMaterial;
class IVideoDriver;
}  // namespace vertix::video

// The material face of the game's scene-node factory: a material built from a
// short text (a scene file and a material in it), with the binding name its
// updater matches the material groups' "bdae" patterns against.
class IMaterialFactory {
public:
    virtual ~IMaterialFactory() = default;
    virtual vertix::Ref<vertix::video::CMaterial> createMaterial(
        vertix::video::IVideoDriver* driver, const std::string& materialText,
        const char* bindingName) = 0;
};

// Something that adds the value types it reads to a settings table.
class IParamTypeProvider {
public:
    virtual ~IParamTypeProvider() = default;
    virtual void RegisterTypes(CParamGroupSet& set) = 0;
};

// Splits macro arguments at ',' and ' ', a run of separators counting as one;
// a separator at the very start or end gives an empty first or last item, and
// the empty text one empty item.
std::vector<std::string> SplitMacroArguments(const std::string& text);

// Reads a whole decimal integer with an optional sign; false for anything
// else (empty, trailing characters, out of the 32-bit range).
bool ParseDecimalInt(const std::string& text, int32_t& value);

// ---- Value types ----

// A macro type: matches ("string", its token) and nothing else.
class CPipelineParamType : public CParamTypeHandler {
public:
    explicit CPipelineParamType(const char* token) : mToken(token) {}
    bool Accepts(const std::string& typeName, const std::string& qualifier) const override {
        return typeName == "string" && qualifier == mToken;
    }
    const char* Token() const { return mToken; }

protected:
    // The value as written: token, "(", the argument text, ")".
    std::string MacroText(const std::string& arguments) const {
        return std::string(mToken) + "(" + arguments + ")";
    }
    // The stored macro text of a slot of `code`; empty for another type.
    static std::string StoredMacroText(const CParamBlock& block, int32_t offset, uint32_t code);

private:
    const char* mToken;
};

// MTL_SETTER(setter, a, b, c, d): a shader parameter computed by a named
// setter. The setter is looked up while the value is parsed.
class CParamType_MtlSetter final : public CPipelineParamType {
public:
    explicit CParamType_MtlSetter(const IMaterialSetterRegistry* registry)
        : CPipelineParamType("MTL_SETTER"), mRegistry(registry) {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;

private:
    const IMaterialSetterRegistry* mRegistry;
};

// DAY_TIME(hours, minutes, seconds).
class CParamType_DayTime final : public CPipelineParamType {
public:
    CParamType_DayTime() : CPipelineParamType("DAY_TIME") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// MTL(binding, scene file spec): a material built by the scene-node factory.
class CParamType_Mtl final : public CPipelineParamType {
public:
    CParamType_Mtl(vertix::video::IVideoDriver* driver, IMaterialFactory* factory)
        : CPipelineParamType("MTL"), mDriver(driver), mFactory(factory) {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;

private:
    vertix::video::IVideoDriver* mDriver;
    IMaterialFactory* mFactory;
};

// PARAM(name): a name kept for the block's readers, never applied to shaders.
class CParamType_Param final : public CPipelineParamType {
public:
    CParamType_Param() : CPipelineParamType("PARAM") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// PIXELS(file): an image kept in memory for pixel reads.
class CParamType_Pixels final : public CPipelineParamType {
public:
    explicit CParamType_Pixels(vertix::video::IVideoDriver* driver)
        : CPipelineParamType("PIXELS"), mDriver(driver) {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;

private:
    vertix::video::IVideoDriver* mDriver;
};

// PASS(name): stored as a plain string value.
class CParamType_Pass final : public CPipelineParamType {
public:
    CParamType_Pass() : CPipelineParamType("PASS") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// PRET(pass, attachment): a texture of a compositor pass's result.
class CParamType_PassResult final : public CPipelineParamType {
public:
    CParamType_PassResult() : CPipelineParamType("PRET") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// RTA(name): an attachment defined by name in the render-target file.
class CParamType_RenderTargetAttachment final : public CPipelineParamType {
public:
    CParamType_RenderTargetAttachment() : CPipelineParamType("RTA") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// RTO(name), or RTO(name, size, colour, depth) for an anonymous target.
class CParamType_RenderTargetObject final : public CPipelineParamType {
public:
    CParamType_RenderTargetObject() : CPipelineParamType("RTO") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// STR_TOKENS(a, b, ...): a list of names.
class CParamType_StrTokens final : public CPipelineParamType {
public:
    CParamType_StrTokens() : CPipelineParamType("STR_TOKENS") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};

// Adds MTL (with the driver and factory) and then PARAM to a set.
class CMtlParamTypeProvider final : public IParamTypeProvider {
public:
    CMtlParamTypeProvider(vertix::video::IVideoDriver* driver, IMaterialFactory* factory)
        : mDriver(driver), mFactory(factory) {}
    void RegisterTypes(CParamGroupSet& set) override;

private:
    vertix::video::IVideoDriver* mDriver;
    IMaterialFactory* mFactory;
};

// ---- Reading stored values ----
// Each reader takes a slot offset (as CParamBlock::FindOffset gives it) and
// answers false, or the default, when the slot is absent or of another type.

// A render-target object (code 12). Not held: the default object.
struct SRenderTargetObjectDesc {
    std::string text;
    FixedString128 key = FixedString128::FromHalves(0, 0);
    bool relative = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorType = 3;
    int32_t depthType = 3;
    int32_t colorFormat = 72;
    int32_t depthFormat = 72;
    int32_t defined = 0;
};
SRenderTargetObjectDesc ReadRenderTargetObject(const CParamBlock& block, int32_t offset);
// Writes a render-target reference (code 12, not defined) to `target` under
// the key, every other field at its default; overwrites what the key held.
void WriteRenderTargetReference(CParamBlock& block, const FixedString128& key,
                                const FixedString128& target);

// The attachment key of an RTA (code 11) or PRET (code 14) value.
bool ReadAttachmentKey(const CParamBlock& block, int32_t offset, FixedString128& key);
// The pass name of a PRET value.
bool ReadPassName(const CParamBlock& block, int32_t offset, std::string& pass);

// A material-setter value (code 13).
struct SMaterialSetterValue {
    MaterialSetterFn function = nullptr;
    void* user = nullptr;
    FixedString128 arguments[4] = {
        FixedString128::FromHalves(0, 0), FixedString128::FromHalves(0, 0),
        FixedString128::FromHalves(0, 0), FixedString128::FromHalves(0, 0)};
};
bool ReadMaterialSetter(const CParamBlock& block, int32_t offset, SMaterialSetterValue& value);
// Writes a material-setter value under the key: the key's old payload is
// released and the new value appended, the key pointing at it.
void ReplaceWithSetter(CParamBlock& block, const FixedString128& key, const std::string& text,
                       const SMaterialSetter& setter);

// Hours, minutes, seconds of a DAY_TIME value (code 19).
bool ReadDayTime(const CParamBlock& block, int32_t offset, int32_t& hours, int32_t& minutes,
                 int32_t& seconds);
// The material (code 17) or image (code 18), not grabbed; null when empty.
vertix::video::CMaterial* PeekMaterial(const CParamBlock& block, int32_t offset);
vertix::video::CImage* PeekImage(const CParamBlock& block, int32_t offset);
// Writes a material value (code 17) with its macro text under the key; the
// block takes a reference to the material.
void WriteMaterialValue(CParamBlock& block, const FixedString128& key, const std::string& text,
                        vertix::video::CMaterial* material);
// The name of a PARAM value (code 20).
bool ReadParamName(const CParamBlock& block, int32_t offset, std::string& name);
// The list of a STR_TOKENS value (code 16).
bool ReadTokens(const CParamBlock& block, int32_t offset, std::vector<std::string>& tokens);
