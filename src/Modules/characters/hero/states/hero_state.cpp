/*
 * Gives the hero's states their shared helpers: node lookups, vector turns and tuning reads. The
 * node lookups cast the state's node to the record type that carries parameters and fall back to
 * 0, an empty string or -1, so callers need no null test. The vector helpers keep no state, and
 * each setting read goes straight to its named table.
 */
#include "hero_state.h"

#include <algorithm>
#include <cmath>

#include "graph_node_records.h"
#include "main_character.h"
#include "object_manager.h"
#include "progress_service.h"
#include "settings_manager.h"

using vertix::core::quaternion;

int32_t CHeroState::NodeParam(int32_t index) const {
    const auto* common = dynamic_cast<const CGraphNodeCommon*>(node);
    return common != nullptr ? common->ExtraValue(index) : 0;
}

std::string CHeroState::NodeProfileName() const {
    const auto* common = dynamic_cast<const CGraphNodeCommon*>(node);
    const std::string* text = common != nullptr ? common->ExtraText() : nullptr;
    return text != nullptr ? *text : std::string();
}

int32_t CHeroState::NodeType() const {
    return node != nullptr ? node->nodeType : -1;
}

CMainCharacter* CHeroState::Hero(IScriptHost& host) {
    return dynamic_cast<CMainCharacter*>(&host);
}

CStateFightBase::CStateFightBase(const CGraphNodeData* node) : CHeroState(node) {
    combatMoveId = NodeParam(0);
}

CGameObject* LiveObjectById(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr && id != -1 ? manager->GetObject(id) : nullptr;
}

Vec3 UnitOrZero(Vec3 v) {
    if (v.getLengthSQ() > 0.0f) {
        v.normalize();
    }
    return v;
}

// Rodrigues' formula; a longer axis would scale the result too. With v = (1,0,0), the axis +z and
// a quarter turn, c is 0 and s is 1, which leaves axis × v = (0,1,0).
Vec3 RotateAbout(const Vec3& v, const Vec3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return v * c + axis.crossProduct(v) * s + axis * (axis.dotProduct(v) * (1.0f - c));
}

Vec3 RotateVectorBetween(const Vec3& v, const Vec3& from, const Vec3& to) {
    const vertix::core::quaternion q = RotateTowardsVector(from, to);
    const Vec3 axis(q.x, q.y, q.z);
    // Applies the quaternion without building a matrix: v + 2w(q×v) + 2q×(q×v), where t holds the
    // doubled first cross product.
    const Vec3 t = axis.crossProduct(v) * 2.0f;
    return UnitOrZero(v + t * q.w + axis.crossProduct(t));
}

bool IsPositiveTurn(Vec3 a, Vec3 b, float* angleOut) {
    a.z = 0.0f;
    b.z = 0.0f;
    float angle = 0.0f;
    // A nearly vertical direction has no usable heading once z is dropped; 0.1 squared is a length
    // of about 0.32.
    if (a.getLengthSQ() <= 0.1f || b.getLengthSQ() <= 0.1f) {
        if (angleOut != nullptr) {
            *angleOut = 0.0f;
        }
        return true;
    }
    a.normalize();
    b.normalize();
    const quaternion q = RotateTowardsVector(b, a);
    const float axisLength = Vec3(q.x, q.y, q.z).getLength();
    // Parallel vectors give no axis, so the angle stays 0 and the answer is false, unlike the
    // short-vector case above. The range test on w keeps acos from returning NaN after rounding.
    if (axisLength > 1e-6f && q.w >= -1.0f && q.w <= 1.0f) {
        angle = 2.0f * std::acos(q.w);
        // The axis points along +z or -z, since both inputs are flat; its sign gives the angle's
        // sign. From b = (1,0,0) to a = (0,1,0) is +π/2.
        if (q.z / axisLength < 0.0f) {
            angle = -angle;
        }
    }
    if (angleOut != nullptr) {
        *angleOut = angle;
    }
    return angle > 0.0f;
}

float HeroSettingFloat(const char* group, const char* key) {
    return RequiredSettingFloat("MCSettings", group, key);
}

float HeroCameraSetting(const char* group, const char* key) {
    return RequiredSettingFloat("CameraGlobalSetting", group, key);
}

int32_t HeroSettingInt(const char* group, const char* key) {
    return RequiredSettingInt("MCSettings", group, key);
}

float HeroCombatSettingFloat(const char* group, const char* key) {
    return RequiredSettingFloat("MCCombatSettings", group, key);
}

int32_t HeroCombatSettingInt(const char* group, const char* key) {
    return RequiredSettingInt("MCCombatSettings", group, key);
}

bool HeroSettingBool(const char* group, const char* key) {
    return RequiredSettingBool("MCSettings", group, key);
}

int32_t HeroSkillLevel(int32_t skillId) {
    const CGameProgressService* progress = CGameObject::Services().progress;
    int32_t level = 0;
    if (progress == nullptr || !progress->GetUnlockedSkillLevel(skillId, level)) {
        return 0;
    }
    return std::clamp(level, 0, 3);
}
