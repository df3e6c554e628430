/*
 * Makes the attachments (textures or render buffers) and the render targets that combine them,
 * from a settings file or on request at run time. Loading passes file groups to CreateAttachment
 * and CreateRenderTarget, which record results by name in mAttachments and mTargets; the first
 * record under a name stays. Targets refer to attachments by name, so attachments have to be made
 * first. Temporary targets go through the same two creators and are then pooled for reuse by size
 * and format. Percentage sizes are turned into pixels at creation, so the screen size must be set
 * before that.
 */
#include "render_target_manager.h"

#include "render_utils.h"

#include <vector>

#include "param_group_set.h"
#include "render_target_enums.h"
#include "vertix/core/text_utils.h"
#include "vertix/device.h"
#include "vertix/logger.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace video = vertix::video;

namespace {

// The manager constructed last. It is not owned here, and the destructor resets it.
CRenderTargetManager* gCurrentManager = nullptr;
// The file is read once per process, whichever manager reads it.
bool gLoaded = false;
// Numbers every temporary target the process makes.
uint32_t gTemporaryCounter = 0;

// The largest side the engine makes a texture or a render buffer of; a file
// asking for more (or for nothing) gets no engine object.
constexpr int64_t kMaxSide = 32768;

// A decimal int with an optional sign and nothing else, as a strict lexical
// conversion reads it; anything else is logged as the engine's exception
// and reads as 0.
int32_t LexicalInt(const std::string& text) {
    int32_t value = 0;
    if (ParseDecimalInt(text, value)) {
        return value;
    }
    vertix::logException();
    return 0;
}

// A null fallback gives an empty text, for which the enumeration table has no row. EnumValue
// therefore turns an absent key without a fallback into 0.
std::string StringValue(const CParamBlock& block, const char* key, const char* fallback) {
    std::string value;
    if (!block.GetString(FixedString128(key), value)) {
        return fallback != nullptr ? std::string(fallback) : std::string();
    }
    return value;
}

// The interned name of a string value; no name when the key is absent.
FixedString128 NameValue(const CParamBlock& block, const char* key) {
    std::string value;
    if (!block.GetString(FixedString128(key), value)) {
        return FixedString128::FromHalves(0, 0);
    }
    return FixedString128(value);
}

int32_t EnumValue(const CParamBlock& block, const char* key, const char* fallback) {
    return RenderTargetEnumTable::Value(StringValue(block, key, fallback));
}

bool SideAllowed(int64_t side) {
    return side > 0 && side <= kMaxSide;
}

// A power of two has a single bit set, which subtracting 1 clears: 512 & 511 is 0, while 640 & 639
// is 512.
bool PowerOfTwo(int64_t side) {
    return side > 0 && (side & (side - 1)) == 0;
}

}  // namespace

std::string RandomAlphanumericString(int32_t count) {
    if (count < 1) {
        return std::string();
    }
    return vertix::core::makeRandomString(static_cast<uint32_t>(count));
}

// Requests with equal keys share a pool, so everything that shapes the target goes in. Percent 0,
// 256 by 128, colour kind 1 format 15 and depth kind 0 format 65 give "TMP_RTO_0_256x128_115065".
// The key has no '|', which lets ReleaseTemporaryRenderTarget cut a target's name back to it.
std::string TemporaryRenderTargetKey(int32_t percent, const int32_t size[2], int32_t colorKind,
                                     int32_t colorFormat, int32_t depthKind, int32_t depthFormat) {
    return "TMP_RTO_" + std::to_string(percent) + "_" + std::to_string(size[0]) + "x" +
           std::to_string(size[1]) + "_" + std::to_string(colorKind) + std::to_string(colorFormat) +
           std::to_string(depthKind) + std::to_string(depthFormat);
}

int32_t PercentOfScreen(int32_t screen, int32_t percent) {
    // Single precision in this order: 100 % of 640 gives 639, as on the
    // devices the pipeline files were tuned on.
    const float pixels = (static_cast<float>(screen) * 0.01f) * static_cast<float>(percent);
    // Converting a float outside the int range is undefined; a file asking
    // for that gets nothing.
    if (!(pixels > -2147483648.0f && pixels < 2147483648.0f)) {
        return 0;
    }
    // The cast drops the fraction rather than rounding, which is how a product just under 640
    // becomes 639.
    return static_cast<int32_t>(pixels);
}

CRenderTargetManager::CRenderTargetManager(video::IVideoDriver* driver) : mDriver(driver) {
    enabled = true;
    gCurrentManager = this;
}

CRenderTargetManager::~CRenderTargetManager() {
    // Targets first: they hold references to the attachments' objects.
    mTemporaryPools.clear();
    mTargets.clear();
    // A texture leaves the texture manager once nobody but it holds it.
    video::CTextureManager* textures = mDriver != nullptr ? mDriver->getTextureManager() : nullptr;
    for (auto& [name, attachment] : mAttachments) {
        if (textures != nullptr && attachment.texture) {
            textures->removeTexture(attachment.texture);
        }
    }
    mAttachments.clear();
    // A manager constructed later may have taken the pointer over; it must survive the destruction
    // of this one.
    if (gCurrentManager == this) {
        gCurrentManager = nullptr;
    }
}

CRenderTargetManager* CRenderTargetManager::GetInstance() {
    return gCurrentManager;
}

void CRenderTargetManager::ResetLoadedFlagForTests() {
    gLoaded = false;
    // Temporary targets are named from 0 again: their names are interned
    // for the life of the process, and a fuzz run that numbered on made a
    // new entry of the name pool with every input.
    gTemporaryCounter = 0;
}

bool CRenderTargetManager::OnEvent(kqf::CoreEvent& event) {
    (void)event;
    return false;
}

// Only stores the size. Attachments already made from a percentage keep their pixels; the new size
// counts for those created afterwards.
void CRenderTargetManager::SetScreenSize(int32_t width, int32_t height) {
    mScreenWidth = width;
    mScreenHeight = height;
}

void CRenderTargetManager::LoadRenderTargets(vertix::io::IReadFile* file) {
    if (gLoaded) {
        return;
    }
    // Set before reading, so a load that yields nothing is not tried again, and a second manager
    // in the process gets no targets from the file.
    gLoaded = true;
    // The RTA and RTO value types have to be in the table before the file is parsed into it.
    RegisterTypes(mFile);
    mFile.LoadFromXml(file);
    // Groups come in byte order, so every "RTA" group is made before any
    // "RTO" group names its attachments.
    for (const auto& [groupName, block] : mFile.Groups()) {
        if (groupName == "__UNGROUPED__") {
            continue;
        }
        // The second piece alone is the name: "RTA_Scene" defines "Scene", and so does
        // "RTA_Scene_Big". When two groups of a kind share that piece, the first one loaded is
        // kept.
        const std::vector<std::string> pieces = SplitDroppingEmpty(groupName, '_');
        if (pieces.empty() || (pieces[0] != "RTA" && pieces[0] != "RTO")) {
            continue;
        }
        if (pieces.size() < 2) {
            vertix::logf(vertix::ELL_WARNING, "render targets: group %s names nothing",
                         groupName.c_str());
            continue;
        }
        if (pieces[0] == "RTA") {
            LoadAttachmentGroup(pieces[1], block);
        } else {
            LoadTargetGroup(pieces[1], block);
        }
    }
}

// Reads a layout such as "256x128" as pixels and "%50x50" as percentages of the screen: the '%'
// sets the flag and is removed, leaving "50x50" to split into 50 and 50.
void CRenderTargetManager::LoadAttachmentGroup(const std::string& name, const CParamBlock& block) {
    std::string layout = StringValue(block, "RTA_SizeLayout", "");
    int32_t percentage = 0;
    if (!layout.empty() && layout[0] == '%') {
        percentage = 1;
        layout.erase(0, 1);
    }
    const std::vector<std::string> pieces = SplitDroppingEmpty(layout, 'x');
    int32_t size[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i) {
        // A missing number fails the conversion like a malformed one.
        size[i] = LexicalInt(i < pieces.size() ? pieces[i] : std::string());
    }
    // An absent pixel format or type reads as 0, which for the type is ERTAT_RENDER_BUFFER. Absent
    // clamp and filter names become 255, which CreateAttachment takes as "leave the texture's
    // setting alone".
    CreateAttachment(
        FixedString128(name), percentage, size, EnumValue(block, "RTA_PixelFormat", nullptr),
        EnumValue(block, "RTA_Type", nullptr), EnumValue(block, "RTA_Clamp", "ETC_UNKNOWN"),
        EnumValue(block, "RTA_MinFilter", "ETFT_UNKNOWN"),
        EnumValue(block, "RTA_MaxFilter", "ETFT_UNKNOWN"));
}

// A key missing from the group gives no name, and CreateRenderTarget skips that attachment point.
// Without RTO_MSAA the target gets EAA_INHERITED, value 6.
void CRenderTargetManager::LoadTargetGroup(const std::string& name, const CParamBlock& block) {
    CreateRenderTarget(FixedString128(name), NameValue(block, "RTO_ColorName"),
                       NameValue(block, "RTO_DepthName"), NameValue(block, "RTO_StencilName"),
                       NameValue(block, "RTO_DepthStencilName"),
                       EnumValue(block, "RTO_MSAA", "EAA_INHERITED"));
}

// Resolves the size, makes the engine object if the kind and driver allow it, and records the
// result. Width and height are 64-bit so that the range check and the log work on the full value.
SRenderTargetAttachment CRenderTargetManager::CreateAttachment(
    const FixedString128& name, int32_t percentage, const int32_t size[2], int32_t pixelFormat,
    int32_t kind, int32_t wrap, int32_t minFilter, int32_t magFilter) {
    int64_t width = size[0];
    int64_t height = size[1];
    if (percentage != 0) {
        width = PercentOfScreen(mScreenWidth, size[0]);
        height = PercentOfScreen(mScreenHeight, size[1]);
    }
    // The first record wins, even one without storage. That includes the placeholder
    // CreateRenderTarget leaves for an undefined name, so an attachment defined after a target
    // that uses it gets no object.
    auto existing = mAttachments.find(name);
    if (existing != mAttachments.end()) {
        return existing->second;
    }

    SRenderTargetAttachment record;
    record.name = name;
    record.kind = kind;
    record.percentage = percentage;
    // The size is kept as requested: for a percentage attachment these are percents, not the
    // pixels computed above.
    record.size[0] = size[0];
    record.size[1] = size[1];
    record.pixelFormat = pixelFormat;

    const bool sizeAllowed = SideAllowed(width) && SideAllowed(height);
    // Just a warning: the branches below make no object for such a size, but the record is still
    // stored at the end.
    if ((kind == kAttachmentTexture || kind == kAttachmentRenderBuffer) && !sizeAllowed) {
        vertix::logf(vertix::ELL_WARNING, "render target attachment %s: no %lld x %lld storage",
                     name.c_str(), static_cast<long long>(width), static_cast<long long>(height));
    }
    if (kind == kAttachmentTexture && mDriver != nullptr) {
        video::CTextureManager* textures = mDriver->getTextureManager();
        // The prefix keeps attachments apart from other textures in the texture manager, which
        // looks them up by name. "Scene" becomes "RTA_Scene".
        const std::string textureName = std::string("RTA_") + name.c_str();
        if (textures == nullptr || textures->findTextureByName(textureName.c_str())) {
            // Someone else's texture holds the name: nothing is made or kept.
            return SRenderTargetAttachment();
        }
        // A driver that takes power-of-two textures only (OpenGL ES 1.1)
        // has no storage for a screen-sized target: the effects drawn into
        // it are off there, which is that driver's limit, not a fault.
        if (sizeAllowed && !mDriver->queryFeature(video::EDF_TEXTURE_NPOT_LIMITED) &&
            (!PowerOfTwo(width) || !PowerOfTwo(height))) {
            vertix::logf(vertix::ELL_INFORMATION,
                         "render target attachment %s: the driver takes no %lld x %lld texture",
                         name.c_str(), static_cast<long long>(width),
                         static_cast<long long>(height));
        } else if (sizeAllowed) {
            video::STextureDescription description;
            description.type = video::ETT_2D;
            description.pixelFormat = static_cast<uint32_t>(pixelFormat);
            description.width = static_cast<uint32_t>(width);
            description.height = static_cast<uint32_t>(height);
            description.depth = 1;
            description.mipmaps = 0;
            description.renderTarget = 1;
            // The result can be null. The record is then stored without a texture, and a target
            // using it counts as incomplete.
            record.texture = textures->addTexture(textureName.c_str(), description, false);
            if (record.texture) {
                // 255 is the value of the table's ETC_UNKNOWN and ETFT_UNKNOWN, not a mode to hand
                // to the engine. Wrap, minification and magnification are each tested on their
                // own, so a file can name one and leave the others.
                if (wrap != 255) {
                    for (uint32_t axis = 0; axis < 3; ++axis) {
                        record.texture->setWrap(axis, static_cast<uint32_t>(wrap));
                    }
                }
                if (minFilter != 255) {
                    record.texture->setMinFilter(static_cast<uint32_t>(minFilter));
                }
                if (magFilter != 255) {
                    record.texture->setMagFilter(static_cast<uint32_t>(magFilter));
                }
            }
        }
    } else if (kind == kAttachmentRenderBuffer && mDriver != nullptr && sizeAllowed) {
        record.renderBuffer = mDriver->createRenderBuffer(
            vertix::core::dimension2d<uint32_t>(static_cast<uint32_t>(width),
                                                static_cast<uint32_t>(height)),
            static_cast<uint32_t>(pixelFormat), false);
    }
    // Stored with or without an engine object, so later calls for this name return the same record
    // instead of trying again and logging again.
    mAttachments[name] = record;
    return record;
}

// Creates the target, attaches what the names refer to and clears it once if nothing is missing.
// An existing name returns its old record and ignores the other arguments; a call without any
// attachment name stores nothing.
SRenderTargetObject CRenderTargetManager::CreateRenderTarget(
    const FixedString128& name, const FixedString128& color, const FixedString128& depth,
    const FixedString128& stencil, const FixedString128& depthStencil, int32_t antialiasing) {
    auto existing = mTargets.find(name);
    if (existing != mTargets.end()) {
        return existing->second;
    }
    if (IsNoName(color) && IsNoName(depth) && IsNoName(stencil) && IsNoName(depthStencil)) {
        return SRenderTargetObject();
    }
    SRenderTargetObject record;
    record.name = name;
    if (mDriver != nullptr) {
        // The driver receives the enumerator, not a sample count: EAA_4X arrives as 2.
        record.renderTarget =
            mDriver->createRenderTargetWithSamples(static_cast<uint32_t>(antialiasing));
    }
    // Null when there is no driver or the target is not an offscreen one. The attachment names are
    // still recorded then, but nothing is attached.
    auto* target = dynamic_cast<video::IOffscreenRenderTarget*>(record.renderTarget.get());
    constexpr uint8_t kAppend = video::IOffscreenRenderTarget::kAppend;
    bool complete = true;
    auto attach = [&](const FixedString128& attachment, uint32_t point) {
        // An undefined name leaves an empty render-buffer entry behind and
        // the point unattached.
        const SRenderTargetAttachment& entry = mAttachments[attachment];
        if (IsNoName(entry.name)) {
            mAttachments[attachment].name = attachment;
        }
        if (target == nullptr) {
            return;
        }
        if (entry.kind == kAttachmentTexture && entry.texture) {
            target->setTexture(point, entry.texture.get(), 0, 0, kAppend);
        } else if (entry.kind == kAttachmentRenderBuffer && entry.renderBuffer) {
            target->setRenderBuffer(point, entry.renderBuffer.get(), kAppend, true);
        } else {
            // The name is known but has no engine object of its kind, for instance because its
            // size was refused. The target stays recorded, but is not cleared below.
            complete = false;
        }
    };
    if (!IsNoName(color)) {
        attach(color, video::EAT_COLOR);
        // The name is recorded even if attaching failed; GetTargetTexture finds the texture
        // through it later.
        record.color = color;
    }
    if (!IsNoName(depth)) {
        attach(depth, video::EAT_DEPTH);
        record.depth = depth;
    }
    // Depth and depth-stencil together keep the depth alone; a stencil named
    // beside them is dropped as well.
    if (IsNoName(depth) || IsNoName(depthStencil)) {
        // Reached with at most one of depth and depth-stencil named. Depth with stencil attaches
        // both; stencil with depth-stencil but no depth attaches the stencil alone.
        if (!IsNoName(stencil)) {
            attach(stencil, video::EAT_STENCIL);
            record.stencil = stencil;
        } else if (!IsNoName(depthStencil)) {
            attach(depthStencil, video::EAT_DEPTH_STENCIL);
            record.depthStencil = depthStencil;
        }
    }
    // A target missing an attachment is not bound to be cleared: the driver
    // would refuse it as incomplete.
    if (record.renderTarget && complete) {
        PrimeRenderTarget(record.renderTarget.get());
    }
    mTargets[name] = record;
    return record;
}

// Gives a new target a first clear so that it doesn't start with undefined contents. Needs a
// driver, which holds because the caller passes only a target the driver made.
void CRenderTargetManager::PrimeRenderTarget(video::IRenderTarget* target) {
    mDriver->pushRenderTarget(target);
    mDriver->clearBuffers(0xFFFFFFFFu);
    // Has to come before the pop: a clear still pending must run while this target is the current
    // one.
    FlushRecordedClear(mDriver);
    mDriver->popRenderTarget();
}

void CRenderTargetManager::RegisterTypes(CParamGroupSet& table) {
    table.RegisterType(new CParamType_RenderTargetAttachment(), true);
    table.RegisterType(new CParamType_RenderTargetObject(), true);
}

// Null for an unknown name, and also for a known attachment without a texture, such as a render
// buffer.
RenderTexturePtr CRenderTargetManager::GetAttachmentTexture(const FixedString128& name) {
    auto found = mAttachments.find(name);
    return found != mAttachments.end() ? found->second.texture : RenderTexturePtr();
}

// Goes from target to attachment name to texture, so the result is null if any step finds nothing.
// Only "Color" and "Depth" are understood; a stencil can't be reached this way.
RenderTexturePtr CRenderTargetManager::GetTargetTexture(const FixedString128& target,
                                                        const FixedString128& which) {
    static const FixedString128 kColor("Color");
    static const FixedString128 kDepth("Depth");
    auto found = mTargets.find(target);
    if (found == mTargets.end()) {
        return RenderTexturePtr();
    }
    if (which == kColor) {
        return GetAttachmentTexture(found->second.color);
    }
    if (which == kDepth) {
        return GetAttachmentTexture(found->second.depth);
    }
    return GetAttachmentTexture(FixedString128::FromHalves(0, 0));
}

RenderTargetPtr CRenderTargetManager::GetRenderTarget(const FixedString128& name) {
    auto found = mTargets.find(name);
    return found != mTargets.end() ? found->second.renderTarget : RenderTargetPtr();
}

// Hands out a free target of the same key, or makes one, and returns its name through `name`; the
// caller needs that name to release it. With a nonzero percent, width and height are percentages
// of the screen.
RenderTargetPtr CRenderTargetManager::GetTemporaryRenderTarget(
    int32_t percent, int32_t width, int32_t height, FixedString128& name, int32_t colorKind,
    int32_t colorFormat, int32_t depthKind, int32_t depthFormat) {
    const int32_t size[2] = {width, height};
    const std::string key =
        TemporaryRenderTargetKey(percent, size, colorKind, colorFormat, depthKind, depthFormat);
    std::list<SPoolEntry>& pool = mTemporaryPools[key];
    for (SPoolEntry& entry : pool) {
        // A reused target is not cleared here, so the caller must not count on its contents.
        if (entry.free) {
            entry.free = false;
            name = entry.name;
            return GetRenderTarget(name);
        }
    }
    // The counter runs across all pools, so each name is new: the first target of the key above is
    // "TMP_RTO_0_256x128_115065|0", and its attachments add "_color" and "_depth".
    const std::string text = key + "|" + std::to_string(gTemporaryCounter++);
    const FixedString128 none = FixedString128::FromHalves(0, 0);
    FixedString128 color = none;
    FixedString128 depth = none;
    if (colorKind != kAttachmentNone) {
        color = FixedString128(text + "_color");
        // The last three arguments are ETC_CLAMP_TO_EDGE (2) and ETFT_LINEAR (1) for both filters.
        CreateAttachment(color, percent, size, colorFormat, colorKind, 2, 1, 1);
    }
    if (depthKind != kAttachmentNone) {
        depth = FixedString128(text + "_depth");
        CreateAttachment(depth, percent, size, depthFormat, depthKind, 2, 1, 1);
    }
    name = FixedString128(text);
    // 6 is EAA_INHERITED. If both kinds were none, no target is recorded and the lookup below
    // returns null.
    CreateRenderTarget(name, color, depth, none, none, 6);
    pool.push_back(SPoolEntry{name, false});
    return GetRenderTarget(name);
}

// Marks the target free for the next request with its key; nothing is destroyed. The pool is found
// by cutting the name at its last '|', so "TMP_RTO_0_256x128_115065|3" leads to the pool
// "TMP_RTO_0_256x128_115065". Names that belong to no pool are ignored.
void CRenderTargetManager::ReleaseTemporaryRenderTarget(const FixedString128& name) {
    const std::string text = name.c_str();
    const size_t bar = text.rfind('|');
    auto pool = mTemporaryPools.find(bar == std::string::npos ? text : text.substr(0, bar));
    if (pool == mTemporaryPools.end()) {
        return;
    }
    for (SPoolEntry& entry : pool->second) {
        if (entry.name == name) {
            entry.free = true;
            return;
        }
    }
}

// Frees entries still in use as well. A caller that keeps such a target may find it handed to
// someone else by the next request.
void CRenderTargetManager::ReleaseAllTemporaryRenderTargets() {
    for (auto& [key, pool] : mTemporaryPools) {
        for (SPoolEntry& entry : pool) {
            entry.free = true;
        }
    }
}

// Copies the record out, and resets `out` to a default one on failure so that no old values
// remain. True means only that a record exists; it may have neither texture nor render buffer.
bool CRenderTargetManager::FindAttachment(const FixedString128& name,
                                          SRenderTargetAttachment& out) const {
    auto found = mAttachments.find(name);
    if (found == mAttachments.end()) {
        out = SRenderTargetAttachment();
        return false;
    }
    out = found->second;
    return true;
}
