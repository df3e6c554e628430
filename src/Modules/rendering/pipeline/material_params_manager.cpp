/*
 * Keeps the tables of material and global shader parameters and copies their values into materials
 * and the driver. Init registers types and setters, reads the files and indexes the groups by
 * pattern. AttachMaterialUpdater then matches a material to a group once and stores the name in
 * its updater, through which UpdateMaterial later writes the group's values parameter by
 * parameter. mTablesLock covers set-up, setter binding and group matching, while mSettersLock
 * covers the setter map and the list of warnings. Where both are taken, mTablesLock comes first,
 * and code holding mSettersLock must not ask for it.
 */
#include "material_params_manager.h"

#include <cmath>
#include <cstring>
#include <set>

#include "material_updater.h"
#include "param_group_set.h"
#include "tex_param_type.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/video_driver.h"

namespace {

CMaterialParamsManager* gInstance = nullptr;
const char kUngroupedName[] = "__UNGROUPED__";

// Copies the bytes out instead of casting the pointer, so the payload needs no alignment for T.
// The caller must have checked the stored type, as nothing here tests it; `at` counts bytes, not
// elements.
template <class T>
T PayloadAs(const CParamBlock& block, int32_t offset, int32_t at = 0) {
    T value;
    std::memcpy(&value, block.PayloadAt(offset) + at, sizeof(T));
    return value;
}

float FloatAt(const CParamBlock& block, int32_t offset, int index) {
    return PayloadAs<float>(block, offset, index * 4);
}

// Writes one value of the tables into a parameter owner (a material or the
// driver's global parameters). Returns false for a type the owner does not
// take, which the callers ignore.
template <class Owner>
void SetColour(Owner& owner, uint16_t id, uint8_t declaredType, uint32_t packed) {
    // The tables keep colours as packed HSV and this is where they become RGB, so a colour written
    // into a table must still be HSV. A three-float parameter loses the alpha.
    float rgba[4];
    PackedHsvToRgba(packed, rgba);
    if (declaredType == vertix::video::ESPVT_FLOAT4) {
        owner.setParameter(id, 0,
                           vertix::core::vector4d<float>(rgba[0], rgba[1], rgba[2], rgba[3]));
    } else if (declaredType == vertix::video::ESPVT_FLOAT3) {
        owner.setParameter(id, 0, vertix::core::vector3d<float>(rgba[0], rgba[1], rgba[2]));
    }
}

// Accepts the ASCII form of a preprocessor name: FOO_2 passes, while 2FOO, A-B and the empty
// string do not.
bool IsIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Returns null both for a missing key and for a pattern that does not compile. FindGroupNameLocked
// treats a null pattern as no match, so such a group is never chosen by pattern.
std::unique_ptr<CRegexValue> CompilePattern(const CParamBlock& block, const char* key) {
    std::string pattern;
    if (!block.GetString(FixedString128(key), pattern)) {
        return nullptr;
    }
    auto compiled = std::make_unique<CRegexValue>(pattern);
    return compiled->IsCompiled() ? std::move(compiled) : nullptr;
}

// The pointer value (type 0) of a creator's key; null when absent.
void* CreatorPointer(const CParamBlock* creator, const char* key) {
    if (creator == nullptr) {
        return nullptr;
    }
    const int32_t offset = creator->FindOffset(FixedString128(key));
    if (offset == -1 || creator->TypeAt(offset) != 0) {
        return nullptr;
    }
    return PayloadAs<void*>(*creator, offset);
}

}  // namespace

// Takes hue, saturation, value and alpha from the lowest byte up. Bytes 85, 255, 200 give hue 120,
// sector 2 and a fraction of 0, so red and blue become 0 and green 200 / 255, about 0.78. The
// channels pass through whole bytes on the way, so the results are steps of 1 / 255.
void PackedHsvToRgba(uint32_t packed, float rgba[4]) {
    const uint8_t hueByte = packed & 0xFF;
    const uint8_t satByte = (packed >> 8) & 0xFF;
    const uint8_t valByte = (packed >> 16) & 0xFF;
    const uint8_t alphaByte = (packed >> 24) & 0xFF;
    float hue = static_cast<float>(hueByte) * 360.0f / 255.0f;
    // Hue byte 255 comes out as 360 degrees, which would be sector 6; it is folded back to red so
    // that the sector stays within 0..5.
    if (hue >= 360.0f) {
        hue = 0.0f;
    }
    const float s = static_cast<float>(satByte) / 255.0f;
    const float v = static_cast<float>(valByte) / 255.0f;
    const float sectorF = std::floor(hue / 60.0f);
    const int sector = static_cast<int>(sectorF);
    const float f = hue / 60.0f - sectorF;
    auto toByte = [](float x) { return static_cast<uint8_t>(x * 255.0f); };
    const uint8_t p = toByte(v * (1.0f - s));
    const uint8_t q = toByte(v * (1.0f - s * f));
    const uint8_t t = toByte(v * (1.0f - s * (1.0f - f)));
    // Taken from the byte directly, since a trip through float and the truncating toByte could
    // lose one step.
    const uint8_t V = valByte;
    uint8_t r = V, g = t, b = p;
    switch (sector) {
        case 0:
            r = V, g = t, b = p;
            break;
        case 1:
            r = q, g = V, b = p;
            break;
        case 2:
            r = p, g = V, b = t;
            break;
        case 3:
            r = p, g = q, b = V;
            break;
        case 4:
            r = t, g = p, b = V;
            break;
        // Sector 5, from 300 up to 360 degrees, lands here.
        default:
            r = V, g = p, b = q;
            break;
    }
    rgba[0] = static_cast<float>(r) / 255.0f;
    rgba[1] = static_cast<float>(g) / 255.0f;
    rgba[2] = static_cast<float>(b) / 255.0f;
    rgba[3] = static_cast<float>(alphaByte) / 255.0f;
}

// The counterpart of PackedHsvToRgba, with rounding, so a trip both ways may shift a channel
// slightly. For (255, 128, 0) the hue is about 30.1 degrees and its byte 21, with saturation and
// value both 255. Greys have no hue and get 0.
uint32_t RgbToPackedHsv(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const int maxC = std::max({red, green, blue});
    const int minC = std::min({red, green, blue});
    const int delta = maxC - minC;
    float hue = 0.0f;
    if (delta > 0) {
        if (maxC == red) {
            // Adding 6 before the remainder keeps the hue from going negative when blue exceeds
            // green: (255, 0, 128) gives about 329.9 degrees instead of -30.1.
            hue = 60.0f * std::fmod(static_cast<float>(green - blue) / delta + 6.0f, 6.0f);
        } else if (maxC == green) {
            hue = 60.0f * (static_cast<float>(blue - red) / delta + 2.0f);
        } else {
            hue = 60.0f * (static_cast<float>(red - green) / delta + 4.0f);
        }
    }
    uint32_t hueByte = static_cast<uint32_t>(std::lround(hue * 255.0f / 360.0f));
    if (hueByte >= 255) {
        hueByte = 0;  // 360 degrees is red again, and byte 255 reads as hue 0
    }
    const uint32_t satByte =
        maxC > 0 ? static_cast<uint32_t>(std::lround(255.0 * delta / maxC)) : 0;
    return hueByte | (satByte << 8) | (static_cast<uint32_t>(maxC) << 16) |
           (static_cast<uint32_t>(alpha) << 24);
}

// Turns "A=1,B" into one #define line for A with value 1 and one for B with no value. Parts after
// a second equals sign are dropped, so "A=B=C" defines A as B.
std::string CompileOptionDefinitions(const std::string& text) {
    std::string out;
    for (const std::string& item : SplitDroppingEmpty(text, ',')) {
        const std::vector<std::string> parts = SplitDroppingEmpty(item, '=');
        if (parts.empty()) {
            continue;
        }
        // A line break inside the value would end the directive and turn the rest into shader
        // source of its own, so the item is refused, and the remaining items still go through.
        if (!IsIdentifier(parts[0]) ||
            (parts.size() >= 2 && parts[1].find_first_of("\r\n") != std::string::npos)) {
            vertix::logf(vertix::ELL_WARNING,
                         "compile_opt item \"%s\" refused: not NAME or "
                         "NAME=VALUE on one line",
                         item.c_str());
            continue;
        }
        // The leading line break puts the directive on its own line even when the text it is
        // appended to does not end in one.
        out += "\n#define ";
        out += parts[0];
        if (parts.size() >= 2) {
            out += " ";
            out += parts[1];
        }
        out += "\n";
    }
    return out;
}

CMaterialParamsManager::CMaterialParamsManager() {
    gInstance = this;
}

CMaterialParamsManager::~CMaterialParamsManager() {
    // An older manager being destroyed must not clear the pointer of a newer one.
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

CMaterialParamsManager* CMaterialParamsManager::GetInstance() {
    return gInstance;
}

// Only the first call does anything; later calls return before looking at their arguments. The
// order inside is fixed: value types, then setters, then the files, then the group index, as each
// step uses what the earlier ones put in place.
void CMaterialParamsManager::Init(vertix::video::IVideoDriver* driver,
                                  IRenderTargetProvider* renderTargets,
                                  const std::vector<IParamTypeProvider*>& typeProviders,
                                  const std::vector<ISetterOwner*>& setterOwners,
                                  vertix::io::IReadFile* globalFile,
                                  vertix::io::IReadFile* materialFile,
                                  vertix::io::IReadFile* compositorFile) {
    if (mInitialised) {
        return;
    }
    mInitialised = true;
    // Held until Init returns. The providers and owners called below must not call back into
    // BindSetter or FindGroupName, which would wait for this same lock; RegisterSetter is fine
    // because it takes mSettersLock.
    std::unique_lock<std::shared_mutex> lock(mTablesLock);
    mDriver = driver;
    mRenderTargets = renderTargets;
    for (IParamTypeProvider* provider : typeProviders) {
        if (provider != nullptr) {
            provider->RegisterTypes(mMaterialGroups);
            provider->RegisterTypes(mGlobalGroups);
        }
    }
    for (CParamGroupSet* set : {&mMaterialGroups, &mGlobalGroups}) {
        set->RegisterType(new CParamType_MtlSetter(this), true);
        set->RegisterType(new CTexParamType(driver), true);
    }
    // Setters first: a MTL_SETTER value looks its setter up while it is read.
    for (ISetterOwner* owner : setterOwners) {
        if (owner != nullptr) {
            owner->RegisterSetters(*this);
        }
    }
    if (globalFile != nullptr) {
        mGlobalGroups.LoadFromXml(globalFile);
        ApplyGlobalParams();
    }
    if (materialFile != nullptr) {
        mMaterialGroups.LoadFromXml(materialFile);
    }
    if (compositorFile != nullptr) {
        // Goes into the same set as the material file, so compositor groups are matched by the
        // same index and have to be in place before it is built.
        mMaterialGroups.ParseXml(compositorFile);
    }
    if (!mMaterialGroups.Groups().empty()) {
        BuildGroupIndex();
    }
}

// Does nothing for an unknown group. The setter is looked up now, so it has to be registered
// already; an unknown name yields an empty function, which ApplyValue later skips with a warning.
void CMaterialParamsManager::BindSetter(const std::string& group, const std::string& parameter,
                                        const std::string& setterName) {
    std::unique_lock<std::shared_mutex> lock(mTablesLock);
    CParamBlock* block = mMaterialGroups.FindGroup(group);
    if (block == nullptr) {
        return;
    }
    ReplaceWithSetter(*block, FixedString128(parameter), "MTL_SETTER(" + setterName + ")",
                      FindSetter(setterName));
}

// Takes no lock, because Init calls it while holding mTablesLock and a shared_mutex cannot be
// taken twice by one thread. It walks all global groups, whatever their names, so if two groups
// share a key, the one visited later sets the final value.
void CMaterialParamsManager::ApplyGlobalParams() {
    vertix::video::CGlobalMaterialParameterManager* globals =
        mDriver != nullptr ? mDriver->getGlobalParameters() : nullptr;
    if (globals == nullptr) {
        return;
    }
    for (const auto& [name, block] : mGlobalGroups.Groups()) {
        for (const auto& [key, offset] : block.Keys()) {
            if (offset == -1) {
                continue;
            }
            const uint16_t id = globals->getId(key.c_str());
            // A name the driver does not know as a global parameter is passed over in silence.
            if (id == vertix::video::kInvalidParameterId) {
                continue;
            }
            switch (block.TypeAt(offset)) {
                case kParamInt:
                    globals->setParameter(id, 0, PayloadAs<int32_t>(block, offset));
                    break;
                case kParamFloat:
                    globals->setParameter(id, 0, PayloadAs<float>(block, offset));
                    break;
                case kParamVector3d:
                    globals->setParameter(id, 0,
                                          vertix::core::vector3d<float>(FloatAt(block, offset, 0),
                                                                        FloatAt(block, offset, 1),
                                                                        FloatAt(block, offset, 2)));
                    break;
                case kParamVector4d:
                    globals->setParameter(id, 0,
                                          vertix::core::vector4d<float>(FloatAt(block, offset, 0),
                                                                        FloatAt(block, offset, 1),
                                                                        FloatAt(block, offset, 2),
                                                                        FloatAt(block, offset, 3)));
                    break;
                case kParamMatrix: {
                    float values[16];
                    std::memcpy(values, block.PayloadAt(offset), sizeof(values));
                    globals->setParameter(id, 0, vertix::core::CMatrix4<float>(values));
                    break;
                }
                case kParamColor:
                    // The driver's declaration decides whether three or four floats are sent, as
                    // the packed value has the same form for both.
                    SetColour(*globals, id, globals->getDefinition(id).valueType,
                              PayloadAs<uint32_t>(block, offset));
                    break;
                case kParamTexture:
                    globals->setParameter(id, 0,
                                          PayloadAs<vertix::video::ITexture*>(block, offset));
                    break;
                case kParamRenderTargetAttachment:
                    if (mRenderTargets != nullptr) {
                        FixedString128 attachment;
                        ReadAttachmentKey(block, offset, attachment);
                        // The texture is the one the provider returns at this moment; if it
                        // returns another one later, the globals have to be applied again.
                        globals->setParameter(id, 0,
                                              mRenderTargets->GetAttachmentTexture(attachment));
                    }
                    break;
                default:
                    break;
            }
        }
    }
}

// Compiles the patterns once, so that matching a material does not have to. The ungrouped block is
// left out and cannot be picked for a material.
void CMaterialParamsManager::BuildGroupIndex() {
    for (const auto& [name, block] : mMaterialGroups.Groups()) {
        if (name == kUngroupedName) {
            continue;
        }
        GroupIndexEntry& entry = mGroupIndex[name];
        entry.source = CompilePattern(block, "bdae");
        entry.material = CompilePattern(block, "material");
    }
}

// The caller must hold mTablesLock, which is why this is separate from FindGroupName. Both
// patterns have to match, and the first such entry in the index's own order wins, so overlapping
// patterns are settled by that order. An empty string means no group.
std::string CMaterialParamsManager::FindGroupNameLocked(const char* sourceKey,
                                                        const char* materialName) const {
    if (sourceKey == nullptr || materialName == nullptr) {
        return std::string();
    }
    for (const auto& [name, entry] : mGroupIndex) {
        if (entry.source != nullptr && entry.material != nullptr &&
            entry.source->Match(sourceKey) != -1 && entry.material->Match(materialName) != -1) {
            return name;
        }
    }
    return std::string();
}

std::string CMaterialParamsManager::FindGroupName(const char* sourceKey,
                                                  const char* materialName) const {
    std::shared_lock<std::shared_mutex> lock(mTablesLock);
    return FindGroupNameLocked(sourceKey, materialName);
}

// Binds a material to its group by name and gives it an updater. A material without a group, or
// without a renderer, still gets one, but with no update function or owner filled in here.
void CMaterialParamsManager::AttachMaterialUpdater(vertix::video::CMaterial& material,
                                                   const char* sourceKey,
                                                   const CParamBlock* creator) {
    const vertix::video::CMaterialRenderer* renderer = material.getRenderer();
    SMaterialGroupBinding binding;
    binding.hasBoneMatrices = renderer != nullptr && renderer->getParameterID("BoneMatrices") !=
                                                         vertix::video::kInvalidParameterId;
    {
        std::shared_lock<std::shared_mutex> lock(mTablesLock);
        binding.groupName =
            FindGroupNameLocked(sourceKey, renderer != nullptr ? renderer->getName() : nullptr);
        const CParamBlock* group =
            binding.groupName.empty() ? nullptr : mMaterialGroups.FindGroup(binding.groupName);
        std::string technique;
        if (group != nullptr && renderer != nullptr &&
            group->GetString(FixedString128("Technique"), technique)) {
            const uint8_t index = renderer->getTechniqueIndex(technique.c_str());
            // The value 255 is treated as an unknown technique name, and the material then keeps
            // its technique.
            if (index != 255) {
                const uint8_t shift = renderer->getTechniqueShift() & 31;
                // The index goes above the lowest `shift` bits and those bits are kept. With shift
                // 2, index 3 and a current technique of 5, low is 1 and the result is 13. From
                // shift 8 on, the index falls outside the byte and the technique stays as it was.
                const uint8_t low = shift >= 8 ? material.getTechnique()
                                               : material.getTechnique() & ((1u << shift) - 1);
                material.setTechnique(static_cast<uint8_t>((index << shift) | low));
            }
        }
    }
    if (!binding.groupName.empty()) {
        binding.update = &CMaterialParamsManager::UpdateMaterial;
        binding.owner = this;
        void* custom = CreatorPointer(creator, "CustomMaterialUpdater");
        // The creator's block stores the function as a plain pointer, and static_cast cannot turn
        // a void pointer into a function pointer, so the bits are copied. A missing key gives
        // null, which UpdateMaterial tests before calling.
        std::memcpy(&binding.customUpdater, &custom, sizeof(custom));
        binding.customUserData = CreatorPointer(creator, "CustomMaterialUpdaterUD");
    }
    // Built after the technique change above, so the updater receives the new value and not the
    // one the material arrived with. The binding is moved in before the material takes ownership
    // of the updater.
    auto updater =
        std::make_unique<CCustomMaterialUpdater>(nullptr, nullptr, material.getTechnique());
    updater->Group() = std::move(binding);
    material.setAttachedObject(std::move(updater));
}

// The option text is copied out under the shared lock and turned into directives after its
// release. The source stays untouched when no group matches or the group has no options.
void CMaterialParamsManager::AppendCompileOptions(std::string& source, const char* sourceKey,
                                                  const char* materialName) {
    std::string options;
    {
        std::shared_lock<std::shared_mutex> lock(mTablesLock);
        const std::string name = FindGroupNameLocked(sourceKey, materialName);
        const CParamBlock* group = name.empty() ? nullptr : mMaterialGroups.FindGroup(name);
        if (group == nullptr || !group->GetString(FixedString128("compile_opt"), options)) {
            return;
        }
    }
    source += CompileOptionDefinitions(options);
}

void CMaterialParamsManager::RegisterSetter(const std::string& name, MaterialSetterFn function,
                                            void* user) {
    std::lock_guard<std::mutex> lock(mSettersLock);
    // A repeated name replaces the earlier entry. Setter values read before that keep what they
    // were resolved to, since the lookup happens while a value is read.
    mSetters[name] = SMaterialSetter{function, user};
}

// Returns a copy, so the caller can use it after the lock is gone. An unknown name gives an entry
// with no function instead of an error.
SMaterialSetter CMaterialParamsManager::FindSetter(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mSettersLock);
    auto found = mSetters.find(name);
    return found != mSetters.end() ? found->second : SMaterialSetter{};
}

// A static function, since the updater stores it as a plain callback; the manager comes back
// through binding.owner. The block is looked up by name on each run, so no pointer into the tables
// is kept between runs.
void CMaterialParamsManager::UpdateMaterial(CCustomMaterialUpdater& updater,
                                            vertix::video::CMaterial& material) {
    SMaterialGroupBinding& binding = updater.Group();
    auto* owner = static_cast<CMaterialParamsManager*>(binding.owner);
    if (owner == nullptr) {
        return;
    }
    const CParamBlock* block = owner->mMaterialGroups.FindGroup(binding.groupName);
    const vertix::video::CMaterialRenderer* renderer = material.getRenderer();
    if (block == nullptr || renderer == nullptr) {
        return;
    }
    const uint16_t count = renderer->getParameterCount();
    for (uint16_t i = 0; i < count; ++i) {
        // Each parameter name is looked up once per binding, and -1 is remembered too, so a
        // parameter absent from the group costs no further search. A key's offset must therefore
        // stay the same after the first update, and a key added later is not noticed.
        auto cached = binding.parameterOffsets.find(i);
        if (cached == binding.parameterOffsets.end()) {
            const std::string& name = renderer->getParameterDef(i).name;
            const int32_t offset = name.empty() ? -1 : block->FindOffset(FixedString128(name));
            cached = binding.parameterOffsets.emplace(i, offset).first;
        }
        if (cached->second != -1) {
            owner->ApplyValue(material, i, *block, cached->second);
        }
    }
    // Runs after the table values are written, so the custom function can override them.
    if (binding.customUpdater != nullptr) {
        binding.customUpdater(material, *block);
    }
}

// The type stored in the table picks the overload, not the type the shader declares; colours are
// the exception and look at both. The offset must be a valid one, as the caller has already
// filtered out -1.
void CMaterialParamsManager::ApplyValue(vertix::video::CMaterial& material, uint16_t index,
                                        const CParamBlock& block, int32_t offset) const {
    switch (block.TypeAt(offset)) {
        case kParamInt:
            material.setParameter(index, 0, PayloadAs<int32_t>(block, offset));
            break;
        case kParamFloat:
            material.setParameter(index, 0, PayloadAs<float>(block, offset));
            break;
        case kParamVector2d:
            material.setParameter(index, 0,
                                  vertix::core::vector2d<float>(FloatAt(block, offset, 0),
                                                                FloatAt(block, offset, 1)));
            break;
        case kParamVector3d:
            material.setParameter(
                index, 0,
                vertix::core::vector3d<float>(FloatAt(block, offset, 0), FloatAt(block, offset, 1),
                                              FloatAt(block, offset, 2)));
            break;
        case kParamVector4d:
            material.setParameter(index, 0,
                                  vertix::core::vector4d<float>(
                                      FloatAt(block, offset, 0), FloatAt(block, offset, 1),
                                      FloatAt(block, offset, 2), FloatAt(block, offset, 3)));
            break;
        case kParamColor:
            SetColour(material, index, material.getParameterDef(index).valueType,
                      PayloadAs<uint32_t>(block, offset));
            break;
        case kParamTexture:
            material.setParameter(index, 0, PayloadAs<vertix::video::ITexture*>(block, offset));
            break;
        case kParamRenderTargetAttachment:
            if (mRenderTargets != nullptr) {
                FixedString128 attachment;
                ReadAttachmentKey(block, offset, attachment);
                // Fetched again on each update, so a material follows the provider when its
                // texture for that name changes.
                material.setParameter(index, 0, mRenderTargets->GetAttachmentTexture(attachment));
            }
            break;
        case kParamMaterialSetter: {
            SMaterialSetterValue setter;
            ReadMaterialSetter(block, offset, setter);
            if (setter.function != nullptr) {
                // The function gets the parameter index and the user pointer it was registered
                // with, and writes the parameter itself or leaves it alone.
                setter.function(&material, index, setter.arguments, setter.user);
            } else {
                WarnUnresolvedSetter(block, offset);
            }
            break;
        }
        default:
            break;
    }
}

void CMaterialParamsManager::WarnUnresolvedSetter(const CParamBlock& block, int32_t offset) const {
    // A setter nobody registered stays unresolved for good; say so once,
    // not on every draw.
    CParamType_MtlSetter reader(nullptr);
    const std::string text = reader.Format(block, offset);
    std::lock_guard<std::mutex> lock(mSettersLock);
    // The insert reports true only the first time a text is seen. The key is the formatted value,
    // so two values that format differently are each reported once.
    if (mWarnedSetters.insert(text).second) {
        vertix::logf(vertix::ELL_WARNING, "material setter %s is not registered; skipped",
                     text.c_str());
    }
}

// Walks the node and its descendants depth first and returns the number of updaters attached.
// Empty material slots are not counted, while a material used in two slots is handled and counted
// twice. The same source key goes to the whole tree, and no creator block is passed, so no custom
// updater is bound.
int AttachModelMaterialUpdaters(IMaterialParamBinder& binder, vertix::scene::ISceneNode* root,
                                const char* sourceKey) {
    if (root == nullptr) {
        return 0;
    }
    int attached = 0;
    const uint32_t count = root->getMaterialCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (vertix::Ref<vertix::video::CMaterial> material = root->getMaterial(i)) {
            binder.AttachMaterialUpdater(*material, sourceKey, nullptr);
            ++attached;
        }
    }
    for (vertix::scene::ISceneNode* child : root->getChildren()) {
        attached += AttachModelMaterialUpdaters(binder, child, sourceKey);
    }
    return attached;
}
