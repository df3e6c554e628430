// Graph actions that change single objects: class flags and values,
// animation, silhouette and alpha, visibility, remaining lifetime, attached
// and free effects, and the spawning and removal of objects.
#include <string>
#include <vector>

#include "action_bodies.h"
#include "action_services.h"
#include "condition_rows.h"
#include "enemy_objects.h"
#include "motion_component.h"
#include "npc_car.h"
#include "object_actions.h"
#include "object_components.h"
#include "object_manager.h"
#include "quest_service.h"

namespace {

// SpawnAtObject falls back on this type when its p1 is below 1.
constexpr int32_t kDefaultSpawnType = 140020;
// Does two jobs for ids 600 and 601: as p3 it selects the quest's local object, and the same
// number is then the index handed to GetLocalObjectId.
constexpr int32_t kQuestLocalIndex = 12002;
// Only id 601 knows this p3 value, and only inside a random quest, where it turns the reference
// into -1.
constexpr int32_t kSelfMarker = 12014;
// SetSilhouette passes it as a float; ConfiguredSilhouette casts it to the integer 5 as the
// default for a negative p3.
constexpr float kSilhouetteSize = 5.0f;
// Node name for effects that hang on no named node: id 417 passes it when p3 is 0, and
// PlayWorldEffect stores it in the entries it records.
const char* const kNoNode = "_NONE_";

// This object for -1, else the live object of that id.
CGameObject* SelfOrId(CGameObject& self, int32_t id) {
    // Only -1 is special here. Every other number goes to the lookup as a plain object id, while
    // ResolveReference takes reference codes as well.
    return id == -1 ? &self : action::ObjectById(id);
}

// The random quest of the object, or none.
QuestState* RandomQuest(CGameObject& self) {
    // Null covers two cases: the object is in no random quest, or no record carries its quest
    // name. Callers treat both alike and fall back on the action's own parameters.
    return action::InRandomQuest(self) ? action::Quests()->FindQuest(self.QuestName()) : nullptr;
}

// Runs `body` on the object of each comma-separated reference of the text.
template <typename Body>
void ForEachListed(CGameObject& self, const std::string& text, Body body) {
    // A field that resolves to no object is skipped and the walk goes on. Each reference is
    // resolved just before its body runs, so what an earlier body did to the objects is already
    // taken into account.
    for (const std::string& field : action::SplitList(text, ',')) {
        if (CGameObject* object = ResolveReference(self, action::FieldInt(field))) {
            body(*object);
        }
    }
}

void PlayClip(const ActionCall& c) {
    // The parameter passes two stages: QuestLocal may first replace it with an object of the
    // acting object's quest, and ResolveReference then turns the result into an object.
    const int32_t reference = action::QuestLocal(c.self, c.p1, action::QuestRef::kLocalThenTarget);
    CGameObject* object = ResolveReference(c.self, reference);
    if (object != nullptr && object->animation != nullptr) {
        // The two flags read their parameters differently: p2 counts as true only when it is
        // exactly 1, while p3 counts as true for everything but -1, so a p3 of 0 turns its flag
        // on.
        object->PlayAnimation(c.text, c.p2 == 1, c.p3 != -1, 0);
    }
}

void SetDirectHits(const ActionCall& c) {
    if (c.p1 == -1) {
        return;
    }
    // dynamic_cast gives null for a null pointer as well as for an object that is no CEnemy, so
    // this single test covers both a dead id and an object of another class.
    if (auto* enemy = dynamic_cast<CEnemy*>(action::ObjectById(c.p1))) {
        enemy->SetDirectHits(true);
    }
}

void SetWayPointFlag(const ActionCall& c) {
    // Here -1 means that no object was given. It doesn't stand for the acting object as it does in
    // SelfOrId.
    if (c.p1 == -1) {
        return;
    }
    // Id 323 sets flag A, and the other id bound to this body, 324, sets flag B. The action can
    // only raise a flag; p2 and p3 are not read.
    if (CGameObject* object = action::ObjectById(c.p1)) {
        (c.id == 323 ? object->wayPointFlagA : object->wayPointFlagB) = 1;
    }
}

void SetSilhouette(const ActionCall& c) {
    CGameObject* object = ResolveReference(c.self, c.p1);
    if (object == nullptr) {
        return;
    }
    // Switching off needs no style, so the colour text is not even split.
    if (c.p2 == 0) {
        object->SetSilhouette(false);
        return;
    }
    // Fewer than three fields leave the colour black; alpha is always opaque.
    uint32_t colour = 0xFF000000u;
    const std::vector<std::string> fields = action::SplitList(c.text, '|');
    if (fields.size() >= 3) {
        // The first field lands in the lowest byte, the next one eight bits higher. The text
        // "255|128|0" gives 0xFF, then 0x8000, then nothing, which together with the opaque alpha
        // makes 0xFF0080FF. Fields after the third are ignored.
        for (uint32_t channel = 0; channel < 3; ++channel) {
            // The cast keeps the low eight bits of the number, so 256 becomes 0 and -1 becomes
            // 255. Without it a large value would spill into the neighbouring channels and the
            // alpha byte.
            const auto byte = static_cast<uint8_t>(action::FieldInt(fields[channel]));
            colour |= static_cast<uint32_t>(byte) << (8 * channel);
        }
    }
    object->SetSilhouette(true);
    object->SetSilhouetteStyle(colour, kSilhouetteSize);
}

void ConfiguredSilhouette(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->missions == nullptr) {
        return;
    }
    // Any negative p3 asks for the default size of 5. A p3 of 0 is a real value and is passed on
    // as it stands.
    const int32_t size = c.p3 < 0 ? static_cast<int32_t>(kSilhouetteSize) : c.p3;
    // Id 363 addresses the quest by name and never reads p1; id 362 goes on below and addresses
    // one object.
    if (c.id == 363) {
        // An unset name would read as a placeholder text, so it is tested first and handed over as
        // an empty string.
        const std::string quest = c.self.names[2].IsEmpty() ? std::string() : c.self.QuestName();
        services->missions->SetQuestTargetSilhouette(quest, c.p2 != 0, c.text, size);
        return;
    }
    const int32_t reference = action::QuestLocal(c.self, c.p1, action::QuestRef::kLocal);
    if (CGameObject* object = ResolveReference(c.self, reference)) {
        services->missions->SetObjectSilhouette(*object, c.p2 != 0, c.text, size);
    }
}

void AttachModelEffect(const ActionCall& c) {
    // Id 418 acts on the acting object and reads p1 as a flag, so p1 must not be resolved as a
    // reference there. For id 417 it is the reference.
    CGameObject* object = c.id == 418 ? &c.self : ResolveReference(c.self, c.p1);
    if (object == nullptr) {
        return;
    }
    if (c.id == 418) {
        // The flag needs p1 of at least 1, so -1 leaves it off. The branches for id 417 test p2
        // against 0 instead, and there -1 turns it on.
        object->AttachModelEffect(c.text, false, std::string(), c.p1 >= 1, Vec3());
    } else if (c.p3 != 0) {
        // Any p3 other than 0, -1 included, makes the text "effect|node". With "smoke|head" the
        // effect "smoke" goes to the node "head"; with "smoke" alone the node name is empty, not
        // kNoNode.
        const std::vector<std::string> fields = action::SplitList(c.text, '|');
        object->AttachModelEffect(fields[0], true, fields.size() > 1 ? fields[1] : std::string(),
                                  c.p2 != 0, Vec3());
    } else {
        object->AttachModelEffect(c.text, false, kNoNode, c.p2 != 0, Vec3());
    }
}

void LaunchAttack(const ActionCall& c) {
    // For id 446 the hero attacks, not the acting object, and the attack number is fixed at 1. The
    // hero, its combat component and the target must all be there, or nothing happens.
    if (c.id == 446) {
        CGameObject* hero = CGameObject::Player();
        CGameObject* target = ResolveReference(c.self, c.p1);
        if (hero != nullptr && hero->combat != nullptr && target != nullptr) {
            hero->combat->LaunchAttack(1, target, Vec3());
        }
        return;
    }
    // Id 447 fires for one combination only: p3 exactly 1 and p2 exactly -1. There is no target
    // object then; the attack is aimed at the acting object's stored target point, and p1 is the
    // attack number.
    if (c.p3 == 1 && c.p2 == -1 && c.self.combat != nullptr) {
        c.self.combat->LaunchAttack(c.p1, nullptr, c.self.targetPoint);
    }
}

// Id 476: removes object p1 once none of the listed objects lives with hit
// points. The removal is immediate; the object manager keeps the memory
// until the frame (or the running graph) is done with it.
void DestroyWhenListDead(const ActionCall& c) {
    for (const std::string& field : action::SplitList(c.text, ',')) {
        // The fields are plain ids, not reference codes, and an id without a live object counts as
        // dead. For "12,15" with 12 gone and 15 at 0 hit points the loop runs through and the
        // removal follows; with 15 at 1 hit point it returns and removes nothing.
        const CGameObject* listed = action::ObjectById(action::FieldInt(field));
        if (listed != nullptr && HitPoints(*listed) > 0) {
            return;
        }
    }
    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        manager->DestroyObject(c.p1);
    }
}

void SpawnAtObject(const ActionCall& c) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* place = ResolveReference(c.self, c.p2);
    if (manager == nullptr || place == nullptr) {
        return;
    }
    // Creation may run the new object's activation, which may move objects:
    // the place's id is looked up again afterwards.
    const int32_t placeId = place->id;
    // A type below 1 is replaced by the default one, so both 0 and -1 are valid ways to leave it
    // out.
    CGameObject* spawned = manager->CreateObject(c.p1 < 1 ? kDefaultSpawnType : c.p1);
    place = action::ObjectById(placeId);
    if (spawned == nullptr || place == nullptr) {
        return;
    }
    spawned->PlaceAt(place->position);
    spawned->ApplyMovement();
    // The quest name of the acting object goes into the new object's name slot 0, which NamedQuest
    // and OwnObjectiveProgress read as the quest an object counts for. The new object's own quest
    // slot, 2, is not touched.
    spawned->names[0] = c.self.names[2];
    spawned->SetVisible(true);
    // The place is only hidden, not removed, so its id keeps working for later actions while the
    // new object is shown in its stead.
    place->SetVisible(false);
}

void StandZone(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->standZones == nullptr) {
        return;
    }
    int32_t id = c.p1;
    // Inside a random quest the quest's target takes precedence over p1. Only a target id of -1,
    // meaning none, lets p1 through.
    if (QuestState* quest = RandomQuest(c.self); quest != nullptr && quest->targetId != -1) {
        id = quest->targetId;
    }
    CGameObject* object = action::ObjectById(id);
    if (object == nullptr) {
        return;
    }
    // Id 580 assigns a zone; the other id bound here, 581, releases it.
    if (c.id == 580) {
        services->standZones->AssignZone(*object);
    } else {
        services->standZones->ReleaseZone(*object);
    }
}

// Attaches "effect" or, split at "|", "effect|node" to the object.
void AttachNamedEffect(CGameObject& target, const std::string& text, bool split, bool loop) {
    // Without the split the whole text is the effect name, even when it contains a "|".
    if (!split) {
        target.AttachEffect(text, false, std::string(), loop, Vec3());
        return;
    }
    const std::vector<std::string> fields = action::SplitList(text, '|');
    target.AttachEffect(fields[0], true, fields.size() > 1 ? fields[1] : std::string(), loop,
                        Vec3());
}

// A free effect at a point, recorded with the object unless it is a one-shot
// that already ended.
void PlayWorldEffect(CGameObject& owner, const std::string& text, const Vec3& where, bool loop) {
    IVisualEffectManager* effects = CGameObject::Services().effects;
    if (effects == nullptr) {
        return;
    }
    const EffectHandle handle = effects->Spawn(EffectFamily::kVisual, text, nullptr, where, loop);
    // A handle of -1 means that nothing was spawned. A looping effect is not asked whether it has
    // finished; a one-shot that is still running is recorded like a loop.
    if (handle == -1 || (!loop && effects->IsFinished(EffectFamily::kVisual, handle))) {
        return;
    }
    // The handle is the key, so a handle that comes back for a later effect overwrites its old
    // entry instead of adding a second one.
    owner.worldEffects[handle] = EffectEntry{kNoNode, text};
}

void AttachChosenEffect(const ActionCall& c) {
    const bool loop = c.p1 == 1;
    if (QuestState* quest = RandomQuest(c.self)) {
        int32_t id = c.p3;
        // Inside a random quest p3 picks one of the quest's objects: 2 the spot object, 12002 the
        // local object, 0 or -1 the destination, 1 the target. Any other value stays a plain
        // object id. Id 601 numbers its choices differently (there 1 is the spot object), so a p3
        // can't be carried from one action to the other.
        if (c.p3 == 2) {
            id = quest->spotObjectId;
        } else if (c.p3 == kQuestLocalIndex) {
            id = quest->GetLocalObjectId(kQuestLocalIndex);
        } else if (c.p3 == 0 || c.p3 == -1) {
            id = quest->destinationObjectId;
        } else if (c.p3 == 1) {
            id = quest->targetId;
        }
        CGameObject* target = action::ObjectById(id);
        if (target == nullptr) {
            return;
        }
        const std::vector<std::string> fields = action::SplitList(c.text, '|');
        // Exactly two fields mean "effect|node", whatever p2 says. Any other number of fields
        // leaves the text whole, and p2 only decides the flag.
        if (fields.size() == 2) {
            target->AttachEffect(fields[0], true, fields[1], loop, Vec3());
        } else {
            target->AttachEffect(c.text, c.p2 == 1, std::string(), loop, Vec3());
        }
        return;
    }
    // Outside a random quest a p3 below 1 means the acting object, and only values from 1 up are
    // looked up as ids.
    if (c.p3 < 1) {
        AttachNamedEffect(c.self, c.text, c.p2 == 1, loop);
        return;
    }
    CGameObject* target = action::ObjectById(c.p3);
    if (target == nullptr) {
        return;
    }
    // With p2 at 1 the effect is attached to the target. Otherwise it is spawned free at the
    // position the target has at this moment, and it is recorded with the acting object, not with
    // the target.
    if (c.p2 == 1) {
        AttachNamedEffect(*target, c.text, true, loop);
    } else {
        PlayWorldEffect(c.self, c.text, target->position, loop);
    }
}

void RemoveChosenEffect(const ActionCall& c) {
    // Outside a random quest p1 alone decides and p3 is not read. Inside one, every branch of the
    // switch replaces p1.
    int32_t reference = c.p1;
    if (QuestState* quest = RandomQuest(c.self)) {
        switch (c.p3) {
            case 0:
                reference = quest->destinationObjectId;
                break;
            case 1:
                reference = quest->spotObjectId;
                break;
            case kSelfMarker:
                reference = -1;
                break;
            case kQuestLocalIndex:
                reference = quest->GetLocalObjectId(kQuestLocalIndex);
                break;
            // Every p3 without a case of its own, -1 included, means the quest's target.
            default:
                reference = quest->targetId;
                break;
        }
    }
    if (CGameObject* object = ResolveReference(c.self, reference)) {
        object->RemoveEffect(c.text);
    }
}

void StateAction(const ActionCall& c) {
    CGameObject& self = c.self;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    // Ids here differ in how they read p1: ResolveReference accepts reference codes, ObjectById
    // takes plain ids only, and SelfOrId adds -1 for the acting object. Swapping one for another
    // changes which objects existing graphs reach.
    switch (c.id) {
        case 325:
            if (CGameObject* object = ResolveReference(self, p1)) {
                // Both flags change together. Only a p2 of -1 clears them, so a p2 of 0 sets them.
                object->classFlagA = object->classFlagC = p2 != -1 ? 1 : 0;
            }
            break;
        case 356:
            if (CGameObject* object = action::ObjectById(p1); object && object->motion) {
                object->motion->fallTimeMs = p2;
            }
            break;
        case 357: {
            // The parameters are the other way round here: p2 names the object, after the quest's
            // target had its chance, and p1 is the value.
            CGameObject* object = ResolveReference(self, QuestTargetOr(self, p2));
            if (object != nullptr && object->combat != nullptr) {
                object->combat->scriptCounter = p1;
            }
            break;
        }
        case 393:
            if (CGameObject* object = ResolveReference(self, p1); object && object->motion) {
                object->motion->carryLock = p2 != 0;
            }
            break;
        case 394:
            if (CGameObject* object = ResolveReference(self, p1)) {
                object->scriptFlagA = 1;
                object->SetFlags(object_flags::kPlayerTarget, true);
            }
            break;
        case 398:
            // An NPC car takes the value as the way it explodes when hit.
            ForEachListed(self, c.text, [p1](CGameObject& object) {
                object.scriptInt = p1;
                // The static_cast below is not checked at run time, so it is valid only behind
                // this test.
                if (object.IsNpcCar()) {
                    static_cast<CNpcCar&>(object).explosionMode = p1;
                }
            });
            break;
        case 402:
            if (CGameObject* object = action::ObjectById(p1)) {
                object->classFlagB = 1;
            }
            break;
        case 405:
            if (CGameObject* object = ResolveReference(self, p1); object && object->sceneNode) {
                // Switches the scene node itself and does not go through the object's SetVisible,
                // which other actions use.
                object->sceneNode->setVisible(p2 != 0);
            }
            break;
        case 414:
            if (CGameObject* object = action::ObjectById(p1)) {
                object->scriptFlagC = 1;
            }
            break;
        case 429:
            if (CGameObject* object = ResolveReference(self, p1)) {
                // p2 is taken as a bit pattern, so -1 becomes all ones. Any p3 other than 0 sets
                // the flags; only 0 clears them.
                object->SetFlags(static_cast<uint32_t>(p2), c.p3 != 0);
            }
            break;
        case 439:
            // Id 439 carries the lifetime in p1 and its objects in the text, whereas id 440 names
            // one object by p1 and carries the lifetime in p2.
            ForEachListed(self, c.text, [p1](CGameObject& object) { object.SetLifetime(p1); });
            break;
        case 440:
            if (CGameObject* object = ResolveReference(self, QuestTargetOr(self, p1))) {
                object->SetLifetime(p2);
            }
            break;
        case 466:
            if (CGameObject* object = action::ObjectById(p1)) {
                object->defeated = p2 != 0 ? 1 : 0;
            }
            break;
        case 524:
            if (CGameObject* object = SelfOrId(self, p1)) {
                object->RemoveByScript();
            }
            break;
        case 526:
            // For this id -1 stands for the player, not for the acting object.
            if (CGameObject* object = p1 == -1 ? CGameObject::Player() : action::ObjectById(p1)) {
                object->renderVariantName = c.text;
                object->renderVariantIndex = 254;
            }
            break;
        case 579:
            if (CGameObject* object = action::ObjectById(p1)) {
                object->markerKind = p2;
            }
            break;
        case 588:
            if (CGameObject* object = ResolveReference(self, p1)) {
                // p2 is given in percent. The cast comes before the division, so 50 gives 0.5;
                // dividing as integers would turn everything below 100 into 0.
                object->StartAlphaFade(c.p3, static_cast<float>(p2) / 100.0f);
            }
            break;
        case 590:
            if (CGameObject* object = SelfOrId(self, p1)) {
                object->SnapToGround();
            }
            break;
        case 602:
            // The false makes it a one-shot, so PlayWorldEffect records nothing when the effect
            // has already ended.
            PlayWorldEffect(self, c.text, self.position, false);
            break;
        case 618:
            self.scriptFlagD = p1 != 0 ? 1 : 0;
            break;
        case 654: {
            int32_t reference = p1;
            // The quest's target wins over p1 under the same rule as in StandZone, but p1 may be a
            // reference code here.
            if (QuestState* quest = RandomQuest(self); quest != nullptr && quest->targetId != -1) {
                reference = quest->targetId;
            }
            if (CGameObject* object = ResolveReference(self, reference)) {
                object->scriptFlagE = p2 != 0 ? 1 : 0;
            }
            break;
        }
        case 657:
            if (CGameObject* object = action::ObjectById(p1)) {
                object->scriptFloat = static_cast<float>(p2);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Binds each id to its body. A StateAction id needs both a case in the switch and an entry in the
// last list: a listed id without a case reaches the default and does nothing.
void RegisterLookActions(CActionTable& table) {
    table.Register(321, PlayClip);
    table.Register(322, SetDirectHits);
    // Bodies that serve two ids tell them apart by c.id, and they test for one id only. A third id
    // added to such a pair would silently behave like the untested one.
    table.Register({323, 324}, SetWayPointFlag);
    table.Register(361, SetSilhouette);
    table.Register({362, 363}, ConfiguredSilhouette);
    table.Register({417, 418}, AttachModelEffect);
    table.Register({446, 447}, LaunchAttack);
    table.Register(476, DestroyWhenListDead);
    table.Register(562, SpawnAtObject);
    table.Register({580, 581}, StandZone);
    table.Register(600, AttachChosenEffect);
    table.Register(601, RemoveChosenEffect);
    table.Register({325, 356, 357, 393, 394, 398, 402, 405, 414, 429, 439,
                    440, 466, 524, 526, 579, 588, 590, 602, 618, 654, 657},
                   StateAction);
}
