// The boss's fist and instruments; the satellite is in boss_satellite.cpp.
#include "bosses/boss_objects.h"

#include <cmath>

#include "combat.h"
#include "motion_component.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "states/hero_state.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr int32_t kLineHitKind = 29;
constexpr const char* kFistVoiceStamp = "VO_WEBHIT";
constexpr const char* kFistVoice = "EV_VO_BORAX_WEBHIT";
constexpr const char* kInstrumentGroup = "KorrinInstrument";
constexpr const char* kBossParams = "BossParams";

// Fractions are cut, so a fighter with 0.5 left already counts as having none. An object without a
// combat component reports 0 too, and the callers treat both as dead.
int32_t ObjectHitPoints(const CGameObject& object) {
    if (const auto* full = dynamic_cast<const CCharacterCombat*>(object.combat.get())) {
        return static_cast<int32_t>(full->hp);
    }
    return object.combat != nullptr ? object.combat->GetCombatValue() : 0;
}

// Read each time it is needed: a level may change the master between fights.
bool InstrumentSetting(const char* key, int32_t& value) {
    // The value may be used only when this returns true, so each caller brings its own answer for
    // a missing setting.
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    return settings != nullptr && settings->GetInt(kInstrumentGroup, FixedString128(key), value,
                                                   FixedString128(kBossParams));
}

}  // namespace

// A full fighter is refilled through its setter, while a plain combat component keeps its points
// in combatValue and is written directly.
void RefillHitPoints(CGameObject& object) {
    if (object.combat == nullptr) {
        return;
    }
    if (auto* full = dynamic_cast<CCharacterCombat*>(object.combat.get())) {
        full->SetHp(full->maxHp);
    } else {
        object.combat->combatValue = object.combat->maxHitPoints;
    }
}

// --- CBossFist ---

void CBossFist::SetOwner(int32_t ownerId, const std::string& nodeName) {
    owner = ownerId;
    ownerNode = nodeName;
    // The fist is only a target for the hero: its own model stays unseen.
    for (const char* name : {"Cylinder001", "enemy_brawlers_fist_01"}) {
        if (vertix::scene::ISceneNode* node = FindChildNodeNoCase(sceneNode.get(), name)) {
            node->setVisible(false);
        }
    }
}

// The fist is moved to the owner's node before the base update, so that update already works with
// this frame's place. If the owner is gone or the node is not found, the fist stays where it was.
void CBossFist::Update(int32_t dt) {
    if (owner > 0) {
        if (CGameObject* boss = LiveObjectById(owner)) {
            bool found = false;
            const Vec3 at = CEnemy::ObjectNodePosition(*boss, ownerNode, &found);
            if (found) {
                SetPosition(at);
            }
        }
    }
    CGameObject::Update(dt);
}

// Null covers several cases at once: no such object, not an enemy, no combat component, a busy one
// or no hit points left. The callers then need only one test before they dereference combat.
CEnemy* CBossFist::LiveOwner() const {
    auto* boss = dynamic_cast<CEnemy*>(LiveObjectById(owner));
    if (boss == nullptr || boss->combat == nullptr || boss->combat->busy != 0 ||
        ObjectHitPoints(*boss) <= 0) {
        return nullptr;
    }
    return boss;
}

// The fist's tags play on the boss, so an attack tag in the fist's clip triggers the boss's own
// attack. Without a live owner they are dropped.
void CBossFist::OnAnimationEvent(const std::string& name) {
    if (CEnemy* boss = LiveOwner()) {
        boss->OnAnimationEvent(name);
    }
}

void CBossFist::OnHurt(const CHitInfo& hit) {
    // The refill comes before the owner is looked up, so the fist recovers even when nobody takes
    // the damage.
    RefillHitPoints(*this);
    CEnemy* boss = LiveOwner();
    if (boss == nullptr) {
        return;
    }
    // The damage goes to the boss as a whole number: 12.7 takes 12 points.
    boss->combat->AddHp(-static_cast<int32_t>(hit.damage));
    // Only the boss that has hurt points flashes them; any other owner
    // still takes the damage.
    if (auto* borax = dynamic_cast<CBossBorax*>(boss)) {
        borax->FlashHurtPoint(Vec3(1.0f, 0.0f, 0.0f), 4.0f);
        borax->hurtFlashTimer = kHurtFlashMs;
    }
    // The kind is tested first, so other hits do not touch the throttle and cannot delay the
    // voice.
    if (hit.kind == kLineHitKind &&
        CSoundThrottle::Global().CanPlay(kFistVoiceStamp, kVoiceRepeatMs)) {
        if (IObjectSoundManager* sound = Services().sound) {
            sound->PlaySound(kFistVoice, position, std::string(), 0, 0);
        }
    }
}

// --- CBossInstrument ---

CBossInstrument::~CBossInstrument() {
    // The node hangs under the scene root, not under the instrument, so it does not leave the
    // scene with the instrument's own node.
    if (linkNode != nullptr) {
        linkNode->remove();
    }
}

void CBossInstrument::Init() {
    CEnemy::Init();
    if (motion != nullptr) {
        motion->GetIgnoredIds().push_back(kPlayerObjectId);
    }
    linkNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
    linkNode->setName(kLinkNodeName);
    if (vertix::scene::ISceneNode* root = Services().sceneRoot) {
        root->addChild(linkNode.get());
    }
}

// The id is read and looked up on every call, so the result must not be stored across frames. It
// is null when the setting is absent or the object is no longer live.
CGameObject* CBossInstrument::Master() const {
    int32_t masterId = -1;
    if (!InstrumentSetting("MasterId", masterId)) {
        return nullptr;
    }
    return LiveObjectById(masterId);
}

void CBossInstrument::Update(int32_t dt) {
    if (active == 0) {
        return;
    }
    // The mode is switched off once, on the step that crosses zero: 100 ms with steps of 60 goes
    // to 40, then to -20. After that the block is skipped, so a mode set by a later action stays.
    if (cooldown > 0) {
        cooldown -= dt;
        if (cooldown <= 0) {
            mode = kOff;
        }
    }
    CGameObject::Update(dt);
    if (mode == kLinked) {
        UpdateLink();
    } else if (!linkEffect.empty()) {
        RemoveModelEffect(linkEffect);
        linkEffect.clear();
    }
}

void CBossInstrument::UpdateLink() {
    if (linkNode == nullptr) {
        return;
    }
    // A filled name marks the beam as started. It is set before the spawn, so a failed spawn is
    // not tried again each frame. The start of the beam is also read only here and does not follow
    // the bone afterwards.
    if (linkEffect.empty()) {
        linkEffect = kLinkEffect;
        bool found = false;
        const Vec3 bone = CEnemy::ObjectNodePosition(*this, "Bone001", &found);
        linkNode->setPosition(found ? bone : position);
        if (IVisualEffectManager* effects = Services().effects) {
            const EffectHandle handle = effects->Spawn(
                EffectFamily::kModel, linkEffect, linkNode.get(), linkNode->getPosition(), true);
            // The spawn went straight to the effect manager, so the handle is entered here by
            // hand, under the effect name that Update later passes for removal.
            if (handle != -1) {
                modelEffects[handle] = EffectEntry{kLinkNodeName, linkEffect};
            }
        }
    }
    CGameObject* master = Master();
    if (master == nullptr) {
        return;
    }
    // The beam is still laid out for this frame. The next update sees the mode and removes it.
    if (ObjectHitPoints(*master) <= 0) {
        mode = kOff;
    }
    const Vec3 from = linkNode->getPosition();
    const Vec3 toMaster = master->position - from;
    const float d = toMaster.getLength();
    // A master exactly at the node gives no direction to turn to.
    if (d > 0.0f) {
        linkNode->setRotation(RotateTowardsVector(Vec3(0.0f, -1.0f, 0.0f), toMaster));
    }
    // The beam lies along its y axis, so only y is stretched: a master two beam lengths away gives
    // a scale of 2, and the thickness stays at 0.5.
    linkNode->setScale(Vec3(0.5f, d / kBeamLength, 0.5f));
}

void CBossInstrument::OnAnimationEvent(const std::string& name) {
    CGameObject* hero = Player();
    // The strike lands only within 200 units of the hero, measured with height. The tag goes on to
    // the base class whether or not it struck.
    if (name == "attack" && hero != nullptr && hero->combat != nullptr &&
        position.getDistanceFrom(hero->position) < 200.0f) {
        CHitInfo strike;
        strike.category = 2;
        strike.kind = 11;
        strike.damage = 10.0f;
        strike.targetId = hero->id;
        strike.singleTarget = 1;
        strike.attackerId = id;
        strike.team = 2;
        strike.range = 200.0f;
        strike.arc = 180.0f;
        strike.height = 150.0f;
        strike.position = position;
        strike.direction = UnitOrZero(hero->position - position);
        hero->combat->ApplyHit(strike);
    }
    CGameObject::OnAnimationEvent(name);
}

void CBossInstrument::OnHurt(const CHitInfo& /*hit*/) {
    // Clearing the flag is how a beaten instrument is marked. Action 46 raises it again together
    // with the hit points.
    if (ObjectHitPoints(*this) <= 0) {
        SetFlags(object_flags::kInitialised, false);
    }
}

int32_t CBossInstrument::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                           const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 49:
            return cooldown <= 0 ? 1 : 0;
        case 51:
            // A missing argument answers 0 instead of reading from an empty list.
            return !arguments.empty() && mode == arguments.front().ToInt() ? 1 : 0;
        default:
            return CEnemy::EvaluateCondition(state, conditionId, arguments);
    }
}

EffectHandle CBossInstrument::StartNodeEffect(const std::string& text) {
    // The text has the form effect|node and is split at the first bar: "glow|Bone001" starts glow
    // at Bone001. Without a bar nothing starts and -1 comes back.
    const size_t bar = text.find('|');
    if (bar == std::string::npos) {
        return -1;
    }
    const std::string effect = text.substr(0, bar);
    const std::string node = text.substr(bar + 1);
    const bool sceneFile = effect.find(".bdae") != std::string::npos;
    const EffectHandle handle = sceneFile ? AttachModelEffect(effect, true, node, true, Vec3())
                                          : AttachEffect(effect, true, node, true, Vec3());
    CGameObject* master = Master();
    if (handle == -1 || master == nullptr || sceneFile) {
        // A scene-file effect keeps the rotation it started with.
        return handle;
    }
    const auto* korrin = dynamic_cast<const CBossKorrin*>(master);
    // For this kind of boss the effect aims at the point the boss publishes, and for any other
    // master at the master itself. The height difference is dropped below, so the effect turns
    // only in the plane.
    const Vec3 aim = korrin != nullptr ? korrin->blackHolePoint : master->position;
    Vec3 along = aim - CEnemy::ObjectNodePosition(*this, node, nullptr);
    along.z = 0.0f;
    vertix::scene::ISceneNode* effectNode = GetEffectSceneNode(handle);
    if (effectNode != nullptr && along.getLengthSQ() > 0.0f) {
        effectNode->setRotation(RotateTowardsVector(Vec3(0.0f, -1.0f, 0.0f), UnitOrZero(along)));
    }
    return handle;
}

void CBossInstrument::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                    int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 34:
            StartNodeEffect(text);
            return;
        case 43:
            // A value below 1 ends the wait at once, without the change of mode that Update makes
            // when the time runs out. Otherwise the length comes from the settings, and a missing
            // entry means no wait.
            if (param1 < 1) {
                cooldown = 0;
            } else {
                int32_t time = 0;
                cooldown = InstrumentSetting("CoolDownTime", time) ? time : 0;
            }
            return;
        case 45:
            mode = param1;
            return;
        case 46:
            // Points, flag and mode are restored together, since OnHurt clears the flag when the
            // points reach zero.
            RefillHitPoints(*this);
            SetFlags(object_flags::kInitialised, true);
            mode = kOn;
            return;
        default:
            CEnemy::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}
