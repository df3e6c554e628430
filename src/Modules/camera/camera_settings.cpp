#include "camera_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player_camera.h"
#include "settings_manager.h"
#include "states/hero_state.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

using Vec3 = vertix::core::vector3df;

CCameraSettings* gCameraSettings = nullptr;

const FixedString128& KeyFovMin() {
    static const FixedString128 key("FOVMin");
    return key;
}
const FixedString128& KeyFovMax() {
    static const FixedString128 key("FOVMax");
    return key;
}
const FixedString128& KeyOffsetIdle() {
    static const FixedString128 key("Offset_Idle");
    return key;
}
const FixedString128& KeyOffsetMoving() {
    static const FixedString128 key("Offset_Moving");
    return key;
}

}  // namespace

CCameraSettings::CCameraSettings(vertix::scene::CSceneManager* sceneManager,
                                 vertix::io::CFileSystem* fileSystem)
    : CCameraModeStack(sceneManager), mFileSystem(fileSystem), mAnimSceneManager(sceneManager) {
    gCameraSettings = this;
    SetClipPlanes(kNearPlane, kFarPlane);
    enableFovReduction = GetDeviceProfileBool(FixedString128("EnableFovReduction"), false);
    fovReductionFactorGround =
        GetDeviceProfileFloat(FixedString128("FovReductionFactorGround"), 1.0f);
    fovReductionFactorAir = GetDeviceProfileFloat(FixedString128("FovReductionFactorAir"), 1.0f);
    fovReductionMoveBackAmount =
        GetDeviceProfileFloat(FixedString128("FovReductionMoveBackAmount"), 80.0f);
    LoadAnimationList();
}

CCameraSettings::~CCameraSettings() {
    // Controllers outlive the manager (the player camera lives until the
    // process ends): none may keep a pointer to the stack that is going.
    ReleaseAnimations();
    while (ICameraMode* mode = PopMode()) {
        mode->SetStack(nullptr);
    }
    // A camera animation switches the player camera out of the stack
    // without making it forget the stack; a run that ends while one plays
    // would leave it a pointer to this one.
    if (gamecam::CGameCamera* player = gamecam::CGameCamera::ExistingInstance();
        player != nullptr && player->Stack() == this) {
        player->SetStack(nullptr);
    }
    if (gCameraSettings == this) {
        gCameraSettings = nullptr;
    }
}

CCameraSettings* CCameraSettings::GetInstance() {
    return gCameraSettings;
}

void CCameraSettings::LoadCameraSettings(const char* fileName) {
    // Groups are about to be replaced: no pointer into the old ones may stay.
    mBaseCurrent = nullptr;
    mWorkingCurrent = nullptr;
    mCurrentName.clear();
    for (CParamGroupSet* table : {&mBaseTable, &mWorkingTable}) {
        vertix::Ref<vertix::io::IReadFile> file;
        if (mFileSystem != nullptr) {
            file = mFileSystem->createAndOpenFile(fileName);
        }
        // The working table is the same file: its clamped values are named
        // once.
        table->LoadFromXml(file.get(), table == &mBaseTable);
    }
    ApplyFovReduction();
}

void CCameraSettings::ApplyFovReduction() {
    for (size_t i = 0; i < std::size(kReducedGroups); ++i) {
        const std::string name = kReducedGroups[i];
        const float f = i + 1 == std::size(kReducedGroups) ? fovReductionFactorAir
                                                           : fovReductionFactorGround;
        const float d = (4.0f * f - 4.0f) * fovReductionMoveBackAmount;
        const CParamBlock& base = mBaseTable.GetOrCreateGroup(name);
        CParamBlock& working = mWorkingTable.GetOrCreateGroup(name);
        for (const FixedString128* key : {&KeyFovMin(), &KeyFovMax()}) {
            working.SetFloat(*key, GetFloat(&base, *key, 0.0f) * f);
        }
        // The pull-back replaces the offsets' y rather than adding to it.
        for (const FixedString128* key : {&KeyOffsetIdle(), &KeyOffsetMoving()}) {
            const Vec3 v = GetVector(&base, *key);
            const float values[3] = {v.x, d, v.z};
            working.SetFloats(*key, kParamVector3d, values, 3);
        }
    }
    // Creating groups may have moved the blocks of either map: look the
    // current groups up again.
    if (!mCurrentName.empty()) {
        mBaseCurrent = mBaseTable.FindGroup(mCurrentName);
        mWorkingCurrent = mWorkingTable.FindGroup(mCurrentName);
    }
}

const CParamBlock* CCameraSettings::SelectMode(const char* groupName) {
    const CParamBlock* base = mBaseTable.FindGroup(groupName);
    if (base == nullptr) {
        return nullptr;
    }
    mBaseCurrent = base;
    mWorkingCurrent = mWorkingTable.FindGroup(groupName);
    if (mCurrentName != groupName) {
        mCurrentName = groupName;
    }
    return base;
}

const CParamBlock* CCameraSettings::GetModeParams() const {
    return enableFovReduction ? mWorkingCurrent : mBaseCurrent;
}

vertix::core::vector3df CCameraSettings::GetVector(const CParamBlock* group,
                                                   const FixedString128& key, bool* found) {
    static const Vec3 kZero(0.0f, 0.0f, 0.0f);
    const int32_t offset = group != nullptr ? group->FindOffset(key) : -1;
    if (offset < 0 || group->TypeAt(offset) != kParamVector3d) {
        if (found != nullptr) {
            *found = false;
        }
        return kZero;
    }
    float values[3];
    std::memcpy(values, group->PayloadAt(offset), sizeof(values));
    if (found != nullptr) {
        *found = true;
    }
    return Vec3(values[0], values[1], values[2]);
}

float CCameraSettings::GetFloat(const CParamBlock* group, const FixedString128& key,
                                float fallback) {
    float value = fallback;
    if (group != nullptr) {
        group->GetFloat(key, value);
    }
    return value;
}

void CCameraSettings::Update(int32_t frameMs) {
    DetachRetiredAnimations();
    CCameraModeStack::Update(frameMs);
}

float SignedAngleAboutAxis(const Vec3& axis, const Vec3& from, const Vec3& to) {
    constexpr float kTolerance = 0.000001f;
    constexpr float kDegreesPerRadian = 57.29578f;
    const Vec3 a = UnitOrZero(from);
    const Vec3 b = UnitOrZero(to);
    const Vec3 pa = UnitOrZero(a - axis * axis.dotProduct(a));
    const Vec3 pb = UnitOrZero(b - axis * axis.dotProduct(b));
    const float x = pa.dotProduct(pb);
    if (x - kTolerance <= 1.0f && 1.0f <= x + kTolerance) {
        return 0.0f;
    }
    if (x - kTolerance <= -1.0f && -1.0f <= x + kTolerance) {
        return 180.0f;
    }
    const float angle = std::acos(std::clamp(x, -1.0f, 1.0f));
    // Turning the projected "from" by +angle lands on "to" only for a
    // positive turn. The dot is tested with its sign: its magnitude is also
    // near 1 for -90 degrees, where the turn lands on the opposite vector.
    // Double precision keeps a true positive turn within the tolerance.
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const Vec3 k = axis.crossProduct(pa);
    const double along = axis.dotProduct(pa) * (1.0 - c);
    double dot = 0.0;
    const float* pv[3] = {&pa.x, &pa.y, &pa.z};
    const float* kv[3] = {&k.x, &k.y, &k.z};
    const float* av[3] = {&axis.x, &axis.y, &axis.z};
    const float* bv[3] = {&pb.x, &pb.y, &pb.z};
    for (int i = 0; i < 3; ++i) {
        dot += (*pv[i] * c + *kv[i] * s + *av[i] * along) * *bv[i];
    }
    if (std::fabs(dot - 1.0) <= kTolerance) {
        return angle * kDegreesPerRadian;
    }
    return -angle * kDegreesPerRadian;
}

int32_t SplitStringAtChar(const std::string& text, std::vector<std::string>& out, char separator) {
    std::vector<std::string> pieces = SplitKeepingEmpty(text, separator);
    out.insert(out.end(), pieces.begin(), pieces.end());
    return static_cast<int32_t>(out.size());
}
