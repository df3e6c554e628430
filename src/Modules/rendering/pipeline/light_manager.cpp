/*
 * Blends the two day-time keys around the clock time into the sun light, the global shader
 * parameters and the colour table that the final pass samples. LoadLightSettings reads and sorts
 * the keys; Update then picks a span with ChooseDayTimeSpan, mixes the two groups and leaves the
 * results in the sun fields, which ApplySun copies to the light node. Update also stores the
 * camera's projection times view, which ComputeSunScreenPosition needs later, when a material
 * setter asks for the sun's place on the screen. Sky box, sun node and shadow come from the level
 * set-up calls, and the shadow needs the sun node first.
 */
#include "light_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "game_collada_factory.h"
#include "render_utils.h"
#include "shadow_map.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/image.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// The constructors set these pointers and the destructors clear them, so GetInstance returns null
// outside that lifetime. The table has no other owner: the manager's destructor deletes it through
// gDayTimeLut.
CLightManager* gLightManager = nullptr;
CDayTimeLut* gDayTimeLut = nullptr;

constexpr float kPi = std::numbers::pi_v<float>;
// Must stay equal to the ungrouped name in material_params_manager.cpp, or the interpolated values
// land in a group of their own.
constexpr const char* kUngroupedGlobals = "__UNGROUPED__";

float Clamp01(float f) {
    return std::clamp(f, 0.0f, 1.0f);
}

// A typed value of a block, or `fallback` when the key is absent or holds
// another type.
// The keys the frame reads, hashed once: a name made anew hashes its text
// every time.
struct SFrameKeys {
    FixedString128 lut{"LUT"};
    FixedString128 sunColor{"SunColor"};
    FixedString128 sunIntensity{"SunIntensity"};
    FixedString128 sunAngle{"SunAngle"};
    FixedString128 sunAnglePhi{"SunAnglePhi"};
    FixedString128 globalParamSet{"GlobalParamSet"};
    FixedString128 rot{"Rot"};
    FixedString128 radius{"Radius"};
};

// Built on the first call rather than at program start, so hashing the names does not depend on
// the order in which static objects are initialised.
const SFrameKeys& FrameKeys() {
    static const SFrameKeys keys;
    return keys;
}

// The type has to match exactly: an int stored under the key gives the fallback and is not
// converted. The payload is copied out with memcpy, so its address need not be aligned for a
// float.
float BlockFloat(const CParamBlock& block, const FixedString128& key, float fallback) {
    const int32_t offset = block.FindOffset(key);
    if (offset < 0 || block.TypeAt(offset) != kParamFloat) {
        return fallback;
    }
    float value = 0.0f;
    std::memcpy(&value, block.PayloadAt(offset), sizeof value);
    return value;
}

// A missing or mistyped colour reads as 0 in all four bytes and is blended like any other colour,
// so a key without one pulls the result toward zero.
uint32_t BlockColor(const CParamBlock& block, const FixedString128& key) {
    const int32_t offset = block.FindOffset(key);
    if (offset < 0 || block.TypeAt(offset) != kParamColor) {
        return 0;
    }
    uint32_t value = 0;
    std::memcpy(&value, block.PayloadAt(offset), sizeof value);
    return value;
}

vertix::video::CImage* BlockImage(const CParamBlock& block, const FixedString128& key) {
    const int32_t offset = block.FindOffset(key);
    return offset >= 0 ? PeekImage(block, offset) : nullptr;
}

// The type test has to come before the cast, since static_cast does no check of its own. Null
// therefore covers both a missing node and a node that is not a light.
vertix::video::CLight* LightOf(vertix::scene::ISceneNode* node) {
    if (node == nullptr || node->getType() != vertix::scene::kTypeLight) {
        return nullptr;
    }
    return static_cast<vertix::scene::CLightSceneNode*>(node)->getLight();
}

// Float components a global parameter type carries; 0 for types that are
// not interpolated.
int FloatCount(uint32_t type) {
    switch (type) {
        case kParamFloat:
            return 1;
        case kParamVector2d:
            return 2;
        case kParamVector3d:
            return 3;
        case kParamVector4d:
            return 4;
        default:
            return 0;
    }
}

// Finds the table through the singleton, so the registered user pointer is not needed. Without a
// table or a texture the parameter keeps the value it had.
void SetLutTexture(vertix::video::CMaterial* material, uint16_t parameter,
                   const FixedString128* /*arguments*/, void* /*user*/) {
    CDayTimeLut* lut = CDayTimeLut::GetInstance();
    if (material != nullptr && lut != nullptr && lut->GetTexture() != nullptr) {
        material->setParameter(parameter, 0,
                               boost::intrusive_ptr<vertix::video::ITexture>(lut->GetTexture()));
    }
}

// The user pointer is the manager that RegisterSetters passed in. The call does more than read:
// computing the position also moves the sun node.
void SetSunScreenPosition(vertix::video::CMaterial* material, uint16_t parameter,
                          const FixedString128* /*arguments*/, void* user) {
    auto* manager = static_cast<CLightManager*>(user);
    if (material == nullptr || manager == nullptr) {
        return;
    }
    float uv[2];
    manager->ComputeSunScreenPosition(uv[0], uv[1]);
    material->setParameter(parameter, 0, vertix::core::vector2d<float>(uv[0], uv[1]));
}

}  // namespace

// ---- Keys ----

void SortDayTimeKeys(std::vector<SDayTimeKey>& keys) {
    // Time only breaks ties between equal names, so the group names have to sort in clock order.
    // ChooseDayTimeSpan walks these indices and takes the neighbour as the next key without
    // looking for the nearest time.
    std::stable_sort(keys.begin(), keys.end(), [](const SDayTimeKey& a, const SDayTimeKey& b) {
        const int order = a.name.compare(b.name);
        return order != 0 ? order < 0 : a.Seconds() < b.Seconds();
    });
}

SDayTimeSpan ChooseDayTimeSpan(const std::vector<SDayTimeKey>& keys, int32_t now) {
    SDayTimeSpan span;
    const int32_t count = static_cast<int32_t>(keys.size());
    if (count == 0) {
        return span;
    }
    // Before the first key of the day the search finds nothing and this default stays, meaning the
    // last key of the previous evening still holds.
    span.current = count - 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (keys[size_t(i)].Seconds() <= int64_t(now)) {
            span.current = i;
            break;
        }
    }
    span.next = (span.current + 1) % count;
    float tc = float(keys[size_t(span.current)].Seconds());
    float tn = float(keys[size_t(span.next)].Seconds());
    float at = float(now);
    // Times are unrolled past midnight so the span has a positive length. With keys at 6:00
    // (21600) and 18:00 (64800) and the clock at 3:00 (10800), current is 18:00, tn becomes 108000
    // and at becomes 97200, so the factor is 32400 / 43200 = 0.75.
    if (tc > tn) {
        tn += 86400.0f;
    }
    if (tc > at) {
        at += 86400.0f;
    }
    // A key spanning to itself (or to a key at the same time) has no length:
    // the current key holds.
    span.factor = tn != tc ? (at - tc) / (tn - tc) : 0.0f;
    return span;
}

uint8_t LerpByte(uint8_t a, uint8_t b, float w) {
    // Worked in float, so a falling value (b below a) does not wrap as it would in unsigned bytes.
    // From 10 to 20 at 0.55 the sum is 15.5, which is stored as 15.
    const float value = float(a) + (float(b) - float(a)) * w;
    if (value > 255.0f) {
        return 255;
    }
    // Negative values and a weight that is not a number give 0.
    return value > 0.0f ? static_cast<uint8_t>(value) : 0;
}

uint32_t LerpBytes(uint32_t a, uint32_t b, float w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= uint32_t(LerpByte(uint8_t(a >> shift), uint8_t(b >> shift), w)) << shift;
    }
    return out;
}

// ---- The look-up table ----

CDayTimeLut::CDayTimeLut(vertix::video::IVideoDriver* driver) : mDriver(driver) {
    const vertix::core::dimension2d<uint32_t> size(kWidth, kHeight);
    // The neutral table is the same for every manager: drawn once, copied.
    static const vertix::Ref<vertix::video::CImage> identity = [&size] {
        vertix::Ref<vertix::video::CImage> image(
            new vertix::video::CImage(vertix::video::EPF_R8G8B8, size));
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t rgb[3];
                lut::IdentityTexel(x, y, rgb);
                image->setPixel(x, y, vertix::video::SColor(rgb[0], rgb[1], rgb[2], 255));
            }
        }
        return image;
    }();
    mImage = vertix::Ref<vertix::video::CImage>(
        new vertix::video::CImage(vertix::video::EPF_R8G8B8, size));
    // The sizes are compared because memcpy trusts its length; with a mismatch the new image is
    // left as its constructor made it.
    if (mImage->getDataSize() == identity->getDataSize()) {
        std::memcpy(mImage->getData(), identity->getData(), identity->getDataSize());
    }
    // Without a driver there is no texture, but the image still exists, so Blend works and Upload
    // returns early.
    vertix::video::CTextureManager* textures =
        driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures != nullptr) {
        vertix::video::STextureDescription description;
        description.pixelFormat = vertix::video::EPF_R8G8B8;
        description.width = kWidth;
        description.height = kHeight;
        mTexture = textures->addTexture(kTextureName, description, false);
    }
    if (mTexture != nullptr) {
        mTexture->setMinFilter(vertix::video::ETFT_LINEAR);
        mTexture->setMagFilter(vertix::video::ETFT_LINEAR);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // With linear filtering a repeating wrap would mix the texels at one edge of the table
            // with those at the opposite edge.
            mTexture->setWrap(axis, vertix::video::ETW_CLAMP_TO_EDGE);
        }
        Upload();
    }
    gDayTimeLut = this;
}

CDayTimeLut::~CDayTimeLut() {
    // Cleared only if it still points here, so destroying an older table does not unregister a
    // newer one.
    if (gDayTimeLut == this) {
        gDayTimeLut = nullptr;
    }
    vertix::video::CTextureManager* textures =
        mDriver != nullptr ? mDriver->getTextureManager() : nullptr;
    if (textures != nullptr && mTexture != nullptr) {
        textures->removeTexture(mTexture);
    }
}

CDayTimeLut* CDayTimeLut::GetInstance() {
    return gDayTimeLut;
}

void CDayTimeLut::Blend(const vertix::video::CImage* a, const vertix::video::CImage* b, float w) {
    w = Clamp01(w);
    if (a != nullptr) {
        // Only the table's own cells are written: the pixels of a larger
        // image beyond them are not read at all.
        const uint32_t width = std::min(a->getDimension().width, kWidth);
        const uint32_t height = std::min(a->getDimension().height, kHeight);
        const uint32_t bWidth = b != nullptr ? b->getDimension().width : 0;
        const uint32_t bHeight = b != nullptr ? b->getDimension().height : 0;
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t y = 0; y < height; ++y) {
                const uint32_t pa = a->getPixel(x, y).color;
                // A missing second image, or one smaller than the first, counts as black there: a
                // channel of 200 at weight 0.25 becomes 150.
                const uint32_t pb = x < bWidth && y < bHeight ? b->getPixel(x, y).color : 0u;
                mImage->setPixel(x, y, vertix::video::SColor(LerpBytes(pa, pb, w)));
            }
        }
    }
    // Runs even when nothing was blended, so the texture ends up holding whatever the image holds.
    Upload();
}

// Copies the image row by row, because the two pitches can differ. If a texture row took 2048
// bytes and an image row 1536, 1536 bytes would be copied per row and the texture's padding left
// alone.
void CDayTimeLut::Upload() {
    if (mTexture == nullptr) {
        return;
    }
    auto* texels = static_cast<uint8_t*>(mTexture->map(1, 0, 0));
    if (texels == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "light manager: the LUT texture cannot be mapped");
        return;
    }
    // The rows may be padded differently on each side: copy what both hold.
    const uint64_t rowBytes = std::min<uint64_t>(mTexture->getPitch(), mImage->getPitch());
    const uint64_t textureBytes = mTexture->getLevelSize(0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint64_t target = uint64_t(y) * mTexture->getPitch();
        // Stops before a row that would run past the mapped level, in case the texture holds fewer
        // rows than the table.
        if (target + rowBytes > textureBytes) {
            break;
        }
        std::memcpy(texels + target, mImage->getData() + uint64_t(y) * mImage->getPitch(),
                    size_t(rowBytes));
    }
    mTexture->unmap();
}

// ---- The manager ----

CLightManager::CLightManager(vertix::scene::CSceneManager* scene, IMaterialFactory* materials)
    : mDriver(scene != nullptr ? scene->getVideoDriver() : nullptr),
      mScene(scene),
      mMaterials(materials) {
    gLightManager = this;
    // The pointer is not kept because the table registers itself in gDayTimeLut, where the
    // destructor picks it up. It uses mDriver, which is initialised from the scene argument and
    // not from mScene, as mScene is declared later and has no value yet at that point.
    new CDayTimeLut(mDriver);
}

CLightManager::~CLightManager() {
    delete CDayTimeLut::GetInstance();
    // The pass is taken out of the scene while mShadow still holds it, so the pointer handed over
    // is valid during the call.
    if (mShadow != nullptr && mScene != nullptr) {
        mScene->removeRenderTargetPass(mShadow.get());
    }
    mShadow = nullptr;
    mSkyBox = nullptr;
    mSunNode = nullptr;
    if (gLightManager == this) {
        gLightManager = nullptr;
    }
}

CLightManager* CLightManager::GetInstance() {
    return gLightManager;
}

// Both entries carry this manager as their user pointer, so it has to outlive the drawing of
// materials that use them. Names have to be registered before the parameter files are read, as
// setter values are resolved while reading.
void CLightManager::RegisterSetters(IMaterialSetterRegistry& registry) {
    registry.RegisterSetter("LightManager_getLUT", SetLutTexture, this);
    registry.RegisterSetter("LightManager_getSunPositionInUVSpace", SetSunScreenPosition, this);
}

// Called for the light file's own set and, through CMaterialParamsManager::Init, for the material
// and global sets, with new type objects made on each call.
void CLightManager::RegisterTypes(CParamGroupSet& set) {
    set.RegisterType(new CParamType_DayTime(), true);
    set.RegisterType(new CParamType_Pixels(mDriver), true);
}

void CLightManager::LoadLightSettings(vertix::io::IReadFile* file) {
    if (mLoaded) {
        return;
    }
    // Set before reading, so a file that is missing or yields no keys is not tried again.
    mLoaded = true;
    // The types have to be known before the file is parsed, since the day-time groups hold values
    // of them.
    RegisterTypes(mFile);
    mFile.LoadFromXml(file);
    mKeys.clear();
    const size_t prefix = std::strlen(kDayTimePrefix);
    for (const auto& [name, block] : mFile.Groups()) {
        if (name.compare(0, prefix, kDayTimePrefix) != 0) {
            continue;
        }
        SDayTimeKey key;
        key.name = name;
        const int32_t offset = block.FindOffset(FixedString128("Time"));
        // A group with no readable time counts as midnight instead of being dropped, so it still
        // takes part in the blend.
        if (offset < 0 || !ReadDayTime(block, offset, key.hours, key.minutes, key.seconds)) {
            key.hours = key.minutes = key.seconds = 0;
        }
        mKeys.push_back(std::move(key));
    }
    SortDayTimeKeys(mKeys);
}

void CLightManager::SetTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds) {
    // The clock wraps at midnight.
    int64_t total = (int64_t(hours) * 3600 + int64_t(minutes) * 60 + int64_t(seconds)) % 86400;
    // The remainder takes the sign of the dividend in C++, so a negative time needs one more day:
    // -1:00:00 gives -3600, then 82800, which is 23:00. Going the other way, 25:30:00 gives 5400,
    // which is 1:30.
    if (total < 0) {
        total += 86400;
    }
    mHours = int32_t(total / 3600);
    mMinutes = int32_t(total / 60 % 60);
    mSeconds = int32_t(total % 60);
}

float CLightManager::SkyBoxFloat(const FixedString128& key, float fallback) const {
    const CParamBlock* sky = mFile.FindGroup(kSkyBoxGroup);
    return sky != nullptr ? BlockFloat(*sky, key, fallback) : fallback;
}

// The camera matrices are refreshed here because the scene has not animated yet this frame and the
// stored view would otherwise be the previous one. When no camera is active, the last product
// stays in use.
void CLightManager::Update(int32_t /*frameMs*/) {
    vertix::scene::ICameraSceneNode* camera =
        mScene != nullptr ? mScene->getActiveCamera() : nullptr;
    if (camera != nullptr) {
        mCameraSeen = true;
        camera->recomputeAbsoluteTransform(true, false);
        camera->updateView();
        mSunProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
    }

    const SDayTimeSpan span = ChooseDayTimeSpan(mKeys, TimeOfDaySeconds());
    // Without keys there is nothing to interpolate: the sun, the globals and
    // the table keep what they hold.
    if (span.current >= 0) {
        const float f = span.factor;
        // Bytes are blended with the limited weight and floats with the raw factor. The factor can
        // leave 0..1 when names do not follow the clock: with 12:00 sorted before 6:00 and the
        // clock at 18:00, it is 43200 / 21600 = 2.
        const float w = Clamp01(f);
        const CParamBlock& a = mFile.GetOrCreateGroup(mKeys[size_t(span.current)].name);
        const CParamBlock& b = mFile.GetOrCreateGroup(mKeys[size_t(span.next)].name);
        const SFrameKeys& keys = FrameKeys();
        // The table is blended on the first frame that has keys and not again, so a later
        // SetTimeOfDay moves the sun and the globals but not the table.
        if (!mLutDone) {
            if (CDayTimeLut* lut = CDayTimeLut::GetInstance()) {
                lut->Blend(BlockImage(a, keys.lut), BlockImage(b, keys.lut), w);
            }
            mLutDone = true;
        }
        // Converted to RGB before mixing, since blending hue numbers between two reds on either
        // side of hue 0 would pass through cyan.
        mSunColor = LerpBytes(HsvToRgb(BlockColor(a, keys.sunColor)),
                              HsvToRgb(BlockColor(b, keys.sunColor)), w);
        const float ia = BlockFloat(a, keys.sunIntensity, 0.0f);
        mSunIntensity = ia + (BlockFloat(b, keys.sunIntensity, 0.0f) - ia) * f;
        const float pa = BlockFloat(a, keys.sunAngle, 0.0f);
        mSunAngle = std::clamp(pa + (BlockFloat(b, keys.sunAngle, 0.0f) - pa) * f, 0.0f, 180.0f);
        const float za = BlockFloat(a, keys.sunAnglePhi, 0.0f);
        // The angle is blended as a plain number and does not take the short way round: 350 to 10
        // at 0.5 gives 180.
        mSunAnglePhi =
            std::clamp(za + (BlockFloat(b, keys.sunAnglePhi, 0.0f) - za) * f, 0.0f, 360.0f);
        ApplyGlobalParams(a, b, f);
    }

    if (mSkyBox != nullptr) {
        // A quaternion takes half the angle, hence 360 and not 180: a Rot of 90 degrees gives r =
        // pi / 4. This step also runs when there are no day-time keys.
        const float r = SkyBoxFloat(FrameKeys().rot, 0.0f) * kPi / 360.0f;
        mSkyBox->setRotation(vertix::core::quaternion(0.0f, 0.0f, std::sin(r), std::cos(r)));
    }
    if (span.current >= 0) {
        ApplySun();
    }
}

void CLightManager::ApplySun() {
    vertix::video::CLight* light = LightOf(mSunNode.get());
    if (light == nullptr) {
        return;
    }
    light->diffuse = vertix::video::SColorf(
        float(mSunColor & 0xFF) / 255.0f, float((mSunColor >> 8) & 0xFF) / 255.0f,
        float((mSunColor >> 16) & 0xFF) / 255.0f, float(mSunColor >> 24) / 255.0f);
    light->intensity = mSunIntensity;
    // Both are half angles. The quaternion is the product of a turn about z by the phi angle and a
    // turn about y by the sun angle less 90 degrees; with angle 90 and phi 0 it is (0, 0, 0, 1),
    // no turn at all.
    const float a = (mSunAngle - 90.0f) * kPi / 360.0f;
    const float b = mSunAnglePhi * kPi / 360.0f;
    mSunNode->setRotation(
        vertix::core::quaternion(-std::sin(a) * std::sin(b), std::sin(a) * std::cos(b),
                                 std::sin(b) * std::cos(a), std::cos(b) * std::cos(a)));
}

// Writes into the material manager's global table; the driver receives the values when
// CMaterialParamsManager::ApplyGlobalParams walks that table. If the first key names no existing
// set, the globals keep their earlier values.
void CLightManager::ApplyGlobalParams(const CParamBlock& a, const CParamBlock& b, float f) {
    std::string nameA;
    std::string nameB;
    a.GetString(FrameKeys().globalParamSet, nameA);
    b.GetString(FrameKeys().globalParamSet, nameB);
    const CParamBlock* sa = nameA.empty() ? nullptr : mFile.FindGroup(nameA);
    if (sa == nullptr) {
        return;
    }
    // A set that names no group, or a key the other set lacks, holds the
    // first set's value.
    const CParamBlock* sb = nameB.empty() ? nullptr : mFile.FindGroup(nameB);
    CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance();
    if (materials == nullptr) {
        return;
    }
    const float w = Clamp01(f);
    // Kept in a local so the lock lasts through the whole loop of writes.
    auto lock = materials->WriteLock();
    CParamBlock& globals = materials->GlobalGroups().GetOrCreateGroup(kUngroupedGlobals);
    for (const auto& [key, offset] : sa->Keys()) {
        const uint32_t type = sa->TypeAt(offset);
        const uint8_t* pa = sa->PayloadAt(offset);
        // Starting from the first set's own payload makes the difference zero, so a key without a
        // partner of the same type keeps its value at any factor.
        const uint8_t* pb = pa;
        if (sb != nullptr) {
            const int32_t other = sb->FindOffset(key);
            if (other >= 0 && sb->TypeAt(other) == type) {
                pb = sb->PayloadAt(other);
            }
        }
        if (type == kParamInt) {
            int32_t ia = 0;
            int32_t ib = 0;
            std::memcpy(&ia, pa, 4);
            std::memcpy(&ib, pb, 4);
            // Double holds each 32-bit integer exactly and the difference cannot overflow as it
            // could in int32_t. The result is cut toward zero, so 10 to 20 at 0.37 gives 13.
            globals.SetInt(key, static_cast<int32_t>(double(ia) + (double(ib) - double(ia)) * f));
        } else if (type == kParamColor) {
            uint32_t ca = 0;
            uint32_t cb = 0;
            std::memcpy(&ca, pa, 4);
            std::memcpy(&cb, pb, 4);
            // Stored as packed bytes with no HsvToRgb step, because SetColour converts colours
            // when the globals reach the driver.
            globals.SetColor(key, LerpBytes(ca, cb, w));
        } else if (const int count = FloatCount(type); count > 0) {
            float va[4] = {};
            float vb[4] = {};
            std::memcpy(va, pa, size_t(count) * 4);
            std::memcpy(vb, pb, size_t(count) * 4);
            float out[4] = {};
            for (int i = 0; i < count; ++i) {
                out[i] = va[i] + (vb[i] - va[i]) * f;
            }
            if (type == kParamFloat) {
                globals.SetFloat(key, out[0]);
            } else {
                globals.SetFloats(key, type, out, count);
            }
        }
    }
}

// Needs LoadLightSettings to have run, as the mesh name comes from that file. With no mesh named,
// the current sky box stays; once a build fails there is none, and the sun then reads as off
// screen.
void CLightManager::LoadSkyBox() {
    const CParamBlock* sky = mFile.FindGroup(kSkyBoxGroup);
    std::string mesh;
    if (sky == nullptr || !sky->GetString(FixedString128("Mesh"), mesh) || mesh.empty() ||
        mScene == nullptr) {
        return;
    }
    if (mSkyBox != nullptr) {
        mSkyBox->remove();
    }
    mSkyBox = BuildGameScene(mDriver, mesh.c_str());
    if (mSkyBox == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "light manager: sky box %s cannot be built",
                     mesh.c_str());
        return;
    }
    mScene->getRootSceneNode()->addChild(mSkyBox.get());
}

void CLightManager::AdoptSunLight() {
    if (mScene == nullptr) {
        return;
    }
    vertix::Ref<vertix::scene::ISceneNode> node = mScene->findNodeByName(kSunNodeName);
    vertix::video::CLight* light = LightOf(node.get());
    // A level without a light node keeps the sun it had.
    if (light == nullptr) {
        return;
    }
    // Replaces the level's own light settings with a white directional light of intensity 1.
    // Colour and intensity hold until the next Update with keys writes its own.
    light->type = vertix::video::ELT_DIRECTIONAL;
    light->diffuse = vertix::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
    light->intensity = 1.0f;
    // The comparison matters when the level gives the same node again: removing it would detach
    // the very node being adopted.
    if (mSunNode != nullptr && mSunNode != node) {
        mSunNode->remove();
    }
    mSunNode = node;
}

// Removes the old pass first, so the scene does not keep two. The new pass is built for the light
// adopted at this moment, so this has to follow AdoptSunLight and be repeated when another node is
// adopted.
void CLightManager::CreateSunShadow(float mapSize) {
    if (mShadow != nullptr && mScene != nullptr) {
        mScene->removeRenderTargetPass(mShadow.get());
    }
    mShadow = nullptr;
    vertix::video::CLight* light = LightOf(mSunNode.get());
    if (light != nullptr) {
        mShadow = InstallSunShadow(mScene, light, mDriver, static_cast<int32_t>(mapSize));
    }
}

void CLightManager::SetSkyBoxPosition(const vertix::core::vector3df& position) {
    if (mSkyBox != nullptr) {
        mSkyBox->setPosition(position);
    }
}

void CLightManager::ComputeSunScreenPosition(float& u, float& v) {
    mSunWorldPosition = {kOffScreen, kOffScreen, kOffScreen};
    u = kOffScreen;
    v = kOffScreen;
    vertix::video::CLight* light = LightOf(mSunNode.get());
    if (light == nullptr || !mCameraSeen || mSkyBox == nullptr) {
        mSunScreen[0] = u;
        mSunScreen[1] = v;
        return;
    }
    const vertix::core::vector3df reference = mSkyBox->getSortPosition();
    const vertix::core::matrix4* m = light->getTransformation();
    // Elements 8 to 10 are the light's local z axis in world space, taken as the direction in
    // which it shines. The sun is then placed against that direction, one sky radius away from the
    // sky box.
    vertix::core::vector3df direction = m != nullptr
                                            ? vertix::core::vector3df((*m)[8], (*m)[9], (*m)[10])
                                            : vertix::core::vector3df(0.0f, 0.0f, 1.0f);
    const float length = direction.getLength();
    if (length > 0.0f) {
        direction = direction * (1.0f / length);
    }
    mSunWorldPosition = reference - direction * SkyBoxFloat(FrameKeys().radius, kDefaultSkyRadius);
    const vertix::core::vector4d<float> clip =
        mSunProjection.transformVect(vertix::core::vector4d<float>(
            mSunWorldPosition.x, mSunWorldPosition.y, mSunWorldPosition.z, 1.0f));
    // Screen y points up and v points down, hence the minus sign: x/w = 0.5 and y/w = 0.5 give u =
    // 0.75 and v = 0.25. The result v is held to 0..1, while u may run outside it.
    if (!(clip.z / clip.w > 1.001f)) {
        u = 0.5f + 0.5f * clip.x / clip.w;
        const float y = clip.y / clip.w;
        v = y > 1.0f ? 0.0f : 0.5f - 0.5f * std::max(y, -1.0f);
    }
    // Done even when the sun failed the depth test above, so the node follows the sun whether or
    // not it is on screen.
    mSunNode->setPosition(mSunWorldPosition);
    mSunScreen[0] = u;
    mSunScreen[1] = v;
}
