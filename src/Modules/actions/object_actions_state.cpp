// Node actions that change objects themselves: script values, flags, the
// active flag and visibility, graphs, scene nodes, effects and skins, and
// the objects they spawn.
#include <algorithm>
#include <string>
#include <vector>

#include "collection_mission_start.h"
#include "enemy_objects.h"
#include "motion_component.h"
#include "object_actions.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_services.h"
#include "progression_objects.h"
#include "world_collection_manager.h"
#include "quest_service.h"
#include "sequence_component.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr int32_t kTobrekType = 40019;
constexpr int32_t kCollectionMissionType = 140018;
constexpr int32_t kQuestSpawnType = 140006;
constexpr int32_t kBossRockType = 40017;
constexpr int32_t kRockThrowerType = 40027;
constexpr int32_t kRockGrabKind = 28;
constexpr int32_t kGoMenuCommand = 11;
// A mask with one bit set, so SetFlags with it leaves the other status bits alone in
// LeaveFormation and SetFormationFlag.
constexpr uint32_t kFormationFlag = 2;
// The length of a model file's extension (".bdae").
constexpr size_t kExtensionLength = 5;

// Stays null until SetCollectionMissionStart is called; StartCollectionMission tests it before
// each use.
CollectionMissionStart gCollectionMissionStart = nullptr;

// Null covers both a missing manager and a failed creation, so callers need one test before they
// use the object.
CGameObject* CreateOfType(int32_t typeId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->CreateObject(typeId) : nullptr;
}

void SetScriptValue(const ActionCall& c) {
    // -1 is settled here as this object and never reaches ResolveReference.
    CGameObject* target = c.p2 == -1 ? &c.self : ResolveReference(c.self, c.p2);
    if (target != nullptr) {
        target->scriptValue = c.p1;
    }
}

void SetStatusFlags(const ActionCall& c) {
    // p1 is taken as a bit mask. A p2 above 0 sets those bits, while 0 or a negative p2 clears
    // them.
    c.self.SetFlags(static_cast<uint32_t>(c.p1), c.p2 > 0);
}

void SpawnClasses(const ActionCall& c) {
    const std::vector<std::string> fields = action::SplitList(c.text, ',');
    // The draw happens once, before the names are looked up, so a name the
    // library lacks still takes its share of the chances.
    const int32_t picked = action::RandomIndex(static_cast<int32_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const int32_t typeId = action::ClassTypeId(fields[i]);
        // With p2 0 only the drawn entry is created: for "A,B,C" and a draw of 1 that is B alone,
        // and nothing at all if B is unknown. With another p2 each name the library knows gives an
        // object.
        if (typeId == -1 || (c.p2 == 0 && static_cast<int32_t>(i) != picked)) {
            continue;
        }
        CGameObject* spawned = CreateOfType(typeId);
        CGameObject* at = ResolveReference(c.self, c.p1);
        if (spawned == nullptr || at == nullptr) {
            continue;
        }
        spawned->PlaceAt(at->position);
        at->SetOrientation(at->forward, at->up, 0);
    }
}

void SetLifetimeOf(const ActionCall& c) {
    if (CGameObject* target = ResolveReference(c.self, c.p2)) {
        // A negative lifetime is raised to 0 before it is set, here and in SetLifetimeOfClasses.
        target->SetLifetime(std::max(c.p1, 0));
    }
}

void SetLifetimeOfClasses(const ActionCall& c) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    std::vector<int32_t> typeIds;
    for (const std::string& field : action::SplitList(c.text, ',')) {
        const int32_t typeId = action::ClassTypeId(field);
        if (typeId != -1) {
            typeIds.push_back(typeId);
        }
    }
    // When no name was recognised the action ends here, so a query without types is never run.
    if (typeIds.empty()) {
        return;
    }
    const CQueryTypeIdList query(std::move(typeIds));
    // The array holds the address of the local query, so the query has to live until FindObjects
    // has returned.
    const CObjectQuery* predicates[] = {&query};
    std::vector<CGameObject*> found;
    // Only a negative p2 is replaced by 99999; a p2 of 0 is passed on as it is.
    manager->FindObjects(found, predicates, 1, nullptr, c.p2 < 0 ? 99999 : c.p2);
    for (CGameObject* object : found) {
        object->SetLifetime(std::max(c.p1, 0));
    }
}

// Ids 11 and 12: -1 always names this object, before any quest replacement.
CGameObject* SelfOrQuestLocal(const ActionCall& c) {
    if (c.p1 == -1) {
        return &c.self;
    }
    // Two lookups in a row: QuestLocal turns a local index into an object id when the object
    // belongs to a random quest, then ResolveReference finds the object. The second can still give
    // null, which both callers test.
    return ResolveReference(c.self, action::QuestLocal(c.self, c.p1, action::QuestRef::kLocal));
}

void SetActive(const ActionCall& c) {
    if (CGameObject* target = SelfOrQuestLocal(c)) {
        // The flag is stored as exactly 0 or 1, whatever nonzero value p2 has.
        target->active = c.p2 != 0 ? 1 : 0;
    }
}

void SetVisibleLocal(const ActionCall& c) {
    if (CGameObject* target = SelfOrQuestLocal(c)) {
        target->SetVisible(c.p2 != 0);
    }
}

void PushGraph(const ActionCall& c) {
    if (CGameObject* target = ResolveReference(c.self, c.p1)) {
        target->SetScriptGraph(c.text);
    }
}

void PopGraph(const ActionCall& c) {
    if (CGameObject* target = ResolveReference(c.self, c.p1)) {
        target->PopScriptGraph(c.text);
    }
}

vertix::scene::ISceneNode* NodeOf(CGameObject& object, const std::string& name) {
    // An empty name means the object's root node, which is null for an object without a scene
    // node, so callers test the result.
    if (name.empty()) {
        return object.sceneNode.get();
    }
    return FindChildNodeNoCase(object.sceneNode.get(), name);
}

void ShowOwnNode(const ActionCall& c) {
    if (vertix::scene::ISceneNode* node = NodeOf(c.self, c.text)) {
        // Id 24 shows the node and id 26 hides it; another id registered for this body would hide
        // as well.
        node->setVisible(c.id == 24);
    }
}

void HideNodeOf(const ActionCall& c) {
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (target == nullptr) {
        return;
    }
    // The name goes straight to the search and not through NodeOf, so an empty text is not turned
    // into the root node here.
    if (vertix::scene::ISceneNode* node = FindChildNodeNoCase(target->sceneNode.get(), c.text)) {
        node->setVisible(false);
    }
}

// An object that exists but is no boss is reported as null, so callers handle it like a missing
// one.
CGameObject* BossById(int32_t id) {
    CGameObject* object = action::ObjectById(id);
    return object != nullptr && object->IsBoss() ? object : nullptr;
}

void BlockSummoning(const ActionCall& c) {
    CGameObject* boss = BossById(c.p1);
    if (boss == nullptr || boss->typeId != kTobrekType) {
        return;
    }
    if (auto* tobrek = dynamic_cast<CBossTobrek*>(boss)) {
        tobrek->noFellow = true;
    }
}

void GiveEmptyNode(const ActionCall& c) {
    // An object that already has a node keeps it, so running the action again changes nothing.
    if (c.self.sceneNode != nullptr) {
        return;
    }
    // Setting the node places it at the object's position.
    c.self.SetSceneNode(SceneNodeRef(new vertix::scene::CEmptySceneNode(c.self.id)));
}

void AttachOwnEffects(const ActionCall& c) {
    // Each switch counts as on only for the value 1; a 2 reads as off. RemoveOwnEffects differs in
    // that any nonzero p1 is on.
    c.self.AttachEffects(c.p1 == 1, c.p2 == 1, c.p3 == 1, c.text);
}

void RemoveOwnEffects(const ActionCall& c) {
    c.self.RemoveEffects(c.p1 != 0, c.text);
}

void SwitchSequence(const ActionCall& c) {
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (target == nullptr || target->sequencer == nullptr) {
        return;
    }
    CSequenceComponent& sequence = *target->sequencer;
    // Stopping only clears the active flag and leaves step and mode as they are. Starting again
    // still begins at the first step, because the code below resets stepIndex.
    if (c.p2 == 0) {
        sequence.active = 0;
        return;
    }
    sequence.active = 1;
    sequence.stepIndex = 0;
    sequence.mode = CSequenceComponent::kInOrder;
    // The step and mode are set before Reset and Advance run, so that Advance moves on from the
    // beginning in order and not from where an earlier run stopped.
    sequence.Reset();
    sequence.Advance();
    // A currentGroup of 0 after Advance means that no group was started, so the sequence is
    // switched off again instead of staying active with nothing to run.
    if (sequence.currentGroup == 0) {
        sequence.active = 0;
    }
}

void StartCollectionMission(const ActionCall& c) {
    CGameObject* mission = CreateOfType(kCollectionMissionType);
    if (mission == nullptr) {
        return;
    }
    // Without a hero the mission is still set up and started; it just stays at the position it was
    // created with.
    if (CGameObject* player = CGameObject::Player()) {
        mission->PlaceAt(player->position);
    }
    mission->SetScriptGraph("WorldCollection_Script.graphml");
    // The find is recorded under the object that left the collectible, which
    // is what a later placement removes again.
    if (gCollectionMissionStart != nullptr) {
        gCollectionMissionStart(*mission, c.p1, c.text, c.self.id);
    }
    // Activation comes last, once the position, the graph and the start callback are in place.
    mission->active = 1;
}

// The collection mission named by the text starts: its items are placed in
// the world from the next frame on.
void StartWorldCollection(const ActionCall& c) {
    CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
    WorldCollectionEntry* entry = collections != nullptr ? collections->FindEntry(c.text) : nullptr;
    if (entry != nullptr) {
        entry->SetActive(true);
    }
}

void PostGoCommand(const ActionCall&) {
    if (IMenuService* menus = CGameObject::Services().menus) {
        menus->SetPendingCommand(kGoMenuCommand);
    }
}

void EndBossFight(const ActionCall& c) {
    // BossById may return null, and dynamic_cast turns a null pointer into null, so a missing
    // object, one that is no boss and one of another class all end in this single test.
    if (auto* boss = dynamic_cast<CBoss*>(BossById(c.p1))) {
        boss->EndBossFight();
    }
}

void PushBossPair(const ActionCall& c) {
    if (auto* boss = dynamic_cast<CBoss*>(BossById(c.p1))) {
        boss->PushPair(c.p2, c.p3);
    }
}

void ReplaceModel(const ActionCall& c) {
    c.self.ReplaceSceneNode(c.text);
}

void ShowQuestTarget(const ActionCall& c) {
    const int32_t reference = action::QuestLocal(c.self, c.p1, action::QuestRef::kTarget);
    if (CGameObject* target = ResolveReference(c.self, reference)) {
        target->SetVisible(c.p2 != 0);
        target->active = c.p2 != 0 ? 1 : 0;
    }
}

// Ids 151 (visibility and active flag), 152 (active flag) and 153
// (visibility) over a comma list of references.
void SwitchListed(const ActionCall& c) {
    const bool on = c.p1 != 0;
    // The fields are read as numbers, so a field that does not start with one is looked up as
    // reference 0.
    for (const int32_t reference : action::ListInts(c.text, ',')) {
        CGameObject* target = ResolveReference(c.self, reference);
        if (target == nullptr) {
            continue;
        }
        // Id 151 passes both tests, 152 fails this one and changes only the active flag, and 153
        // fails the next and changes only the visibility.
        if (c.id != 152) {
            target->SetVisible(on);
        }
        if (c.id != 153) {
            target->active = on ? 1 : 0;
        }
    }
}

void SetActiveLinked(const ActionCall& c) {
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (target == nullptr) {
        return;
    }
    const uint8_t on = c.p2 != 0 ? 1 : 0;
    target->active = on;
    const int32_t linked = target->GetLinkedObjectRef();
    // Only a link of 1 or more is followed, so negative special references such as -1 are not
    // taken as a link.
    if (linked < 1) {
        return;
    }
    // The link belongs to the target, so it is resolved from the target and not from this object.
    // Only one step is taken: a link held by the other object is not followed.
    if (CGameObject* other = ResolveReference(*target, linked)) {
        other->active = on;
    }
}

void SetPercentValue(const ActionCall& c) {
    if (CGameObject* target = ResolveReference(c.self, c.p2)) {
        // p2 picks the object and p1 is the value, which is stored as given. SetBehaviourMode
        // below takes the two the other way round.
        target->distanceValue = c.p1;
    }
}

void SetBehaviourMode(const ActionCall& c) {
    CGameObject* target = c.p1 == -1 ? &c.self : ResolveReference(c.self, c.p1);
    if (target != nullptr) {
        target->behaviourMode = c.p2;
    }
}

void RestoreSkins(const ActionCall& c) {
    for (const int32_t reference : action::ListInts(c.text, ',')) {
        // The cast gives null both for an unresolved reference and for an object that is no enemy,
        // and the loop then goes on with the next one.
        if (auto* enemy = dynamic_cast<CEnemy*>(ResolveReference(c.self, reference))) {
            enemy->RestoreDefaultSkin();
        }
    }
}

void SetSkin(const ActionCall& c) {
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (target == nullptr) {
        return;
    }
    // An empty text asks for the default skin, which only enemies can restore; any other object is
    // left as it is.
    if (c.text.empty()) {
        if (auto* enemy = dynamic_cast<CEnemy*>(target)) {
            enemy->RestoreDefaultSkin();
        }
        return;
    }
    target->SetSkinTexture("Default", c.text, std::string());
}

// Ids 228 (hang) and 229 (release).
void HangOrRelease(const ActionCall& c) {
    const std::vector<std::string> names = action::SplitList(c.text, ':');
    // These are copies because the rock case below may replace both names. The second stays empty
    // when the text has no colon.
    std::string first = names[0];
    std::string second = names.size() > 1 ? names[1] : std::string();

    // In a random quest a p2 of 7 with local id 1234 gives 1234. If p2 and the local id are both
    // -1, the quest's target is used, and if that is -1 too, hungRef stays -1 for
    // ResolveReference.
    int32_t hungRef = c.p2;
    if (action::InRandomQuest(c.self)) {
        const int32_t local = action::QuestLocal(c.self, c.p2, action::QuestRef::kLocal);
        hungRef = local;
        // Only when both the given reference and its local id are -1.
        if ((c.p2 & local) == -1) {
            const int32_t target = action::QuestLocal(c.self, c.p2, action::QuestRef::kTarget);
            if (target != -1) {
                hungRef = target;
            }
        }
    }
    CGameObject* holder = ResolveReference(c.self, c.p1);
    CGameObject* hung = ResolveReference(c.self, hungRef);
    if (holder == nullptr || hung == nullptr) {
        return;
    }
    // The rock thrower's rock hangs on the hero's own rock dummy.
    CGameObject* target = c.self.combat != nullptr ? c.self.combat->GetTarget() : nullptr;
    const auto* rock = dynamic_cast<const CSkillCastItem*>(hung);
    // This test stands before the split into hang and release, so both ids use the same replaced
    // names and a rock hung this way is also released from the same nodes.
    if (holder->IsPlayer() && hung->typeId == kBossRockType && target != nullptr &&
        target->typeId == kRockThrowerType && rock != nullptr && rock->grabKind == kRockGrabKind) {
        first = "dummy_rock";
        second = "Bone001";
    }
    CQuestService* quests = action::Quests();
    if (c.id == 228) {
        // A p3 below 1 means no lift, so a negative value does not lower the object.
        const float lift = c.p3 >= 1 ? static_cast<float>(c.p3) : 0.0f;
        CGameObject::HangOnNode(holder->id, hung->id, first, second, lift);
        // The carried object is reported to the quest service only for this exact pair of names;
        // other pairs hang the object without telling it.
        if (second == "hangpoint" && first == "back" && quests != nullptr) {
            quests->SetCarriedObject(true, hung->id);
        }
        return;
    }
    // p3 has two uses: below 1 it gives keep true and distance 0, while 200 gives keep false and a
    // distance of 200.
    const bool keep = c.p3 < 1;
    const float distance = keep ? 0.0f : static_cast<float>(c.p3);
    CGameObject::ReleaseFromNode(holder->id, hung->id, first, second, keep, distance);
    // The pair that ends carrying differs from the one that starts it, so a release with "back"
    // and "hangpoint" leaves the carried state set.
    if (second == "bottom_npc" && first == "bottom" && quests != nullptr) {
        quests->SetCarriedObject(false, -1);
    }
}

void SpawnQuestObject(const ActionCall& c) {
    CGameObject* spawned = CreateOfType(kQuestSpawnType);
    if (spawned == nullptr) {
        return;
    }
    spawned->active = 1;
    if (action::InRandomQuest(c.self)) {
        // Quests() needs no null test here because InRandomQuest has just returned true. Outside a
        // random quest the object is created but not added to any quest.
        action::Quests()->AddQuestObject(c.self.QuestName(), spawned->id);
    }
}

void PlayOwnEffectOf(const ActionCall& c) {
    if (CGameObject* target = ResolveReference(c.self, c.p1)) {
        target->PlayOwnEffect(c.p2 == 0);
    }
}

void PlayOwnEffectListed(const ActionCall& c) {
    for (const int32_t id : action::ListInts(c.text, '|')) {
        // These are plain object ids, not references. An empty text or field reads as 0, which
        // ObjectById refuses, so it has no effect.
        if (CGameObject* target = action::ObjectById(id)) {
            target->PlayOwnEffect(c.p2 == 0);
        }
    }
}

// The own model effect is filed under its file name less the extension. A
// file name shorter than the extension names no effect.
void RemoveOwnModelEffect(CGameObject& object) {
    const std::string& file = object.OwnEffectFile();
    if (file.size() < kExtensionLength) {
        return;
    }
    // The last five characters are cut whatever they are: "fx.bdae" becomes "fx", and a name of
    // exactly five characters becomes an empty one.
    object.RemoveEffectB(file.substr(0, file.size() - kExtensionLength));
}

void RemoveOwnEffect(CGameObject& object) {
    object.RemoveEffect(object.OwnEffectName());
}

// Ids 261 (model effect) and 262 (visual effect) over a list of object ids.
void RemoveOwnEffectsListed(const ActionCall& c) {
    for (const int32_t id : action::ListInts(c.text, '|')) {
        if (CGameObject* target = action::ObjectById(id)) {
            if (c.id == 261) {
                RemoveOwnModelEffect(*target);
            } else {
                RemoveOwnEffect(*target);
            }
        }
    }
}

// Ids 263 (visual effect) and 264 (model effect) of one reference.
void RemoveOwnEffectOf(const ActionCall& c) {
    CGameObject* target = ResolveReference(c.self, c.p1);
    if (target == nullptr) {
        return;
    }
    // The order of the ids is the reverse of the list action: here the higher id removes the model
    // effect, there the lower one does.
    if (c.id == 264) {
        RemoveOwnModelEffect(*target);
    } else {
        RemoveOwnEffect(*target);
    }
}

void RemoveModelEffectNamed(const ActionCall& c) {
    // The text is used as it stands. No extension is cut here, unlike in RemoveOwnModelEffect, so
    // the script has to give the name in the form the effect is filed under.
    c.self.RemoveEffectB(c.text);
}

void LeaveFormation(const ActionCall& c) {
    auto* enemy = dynamic_cast<CEnemy*>(action::ObjectById(c.p1));
    if (enemy == nullptr) {
        return;
    }
    enemy->ShowTeamAttackPrompt();
    CGameObject* player = CGameObject::Player();
    // Slot and membership are given up only if the hero has a formation. The flag and the velocity
    // below are cleared either way, so the enemy does not go on with its formation movement.
    if (player != nullptr && player->formation != nullptr) {
        player->formation->ReleaseSlot(enemy->id);
        player->formation->RemoveMember(enemy->id);
    }
    enemy->SetFlags(kFormationFlag, false);
    if (enemy->motion != nullptr) {
        enemy->motion->SetVelocity(Vec3());
    }
}

void SetFormationFlag(const ActionCall& c) {
    if (CGameObject* target = action::ObjectById(c.p1)) {
        // Only a p2 of exactly 1 sets the flag; every other value clears it.
        target->SetFlags(kFormationFlag, c.p2 == 1);
    }
}

}  // namespace

void SetCollectionMissionStart(CollectionMissionStart start) {
    // The pointer is kept for the whole program and each call replaces the last. Passing null
    // makes action 90 skip the callback while it still creates the mission.
    gCollectionMissionStart = start;
}

void RegisterStateActions(CActionTable& table) {
    // Where several ids share a body, that body may test ActionCall::id, so a further id in such a
    // list needs a look at its branches first; most of them treat an unknown id as their else
    // case.
    table.Register({6, 61}, SetScriptValue);
    table.Register(7, SetStatusFlags);
    table.Register(8, SpawnClasses);
    table.Register(9, SetLifetimeOf);
    table.Register(10, SetLifetimeOfClasses);
    table.Register(11, SetActive);
    table.Register(12, SetVisibleLocal);
    table.Register(13, PushGraph);
    table.Register(14, PopGraph);
    table.Register({24, 26}, ShowOwnNode);
    table.Register(25, HideNodeOf);
    table.Register(48, BlockSummoning);
    table.Register(63, GiveEmptyNode);
    table.Register(73, AttachOwnEffects);
    table.Register(74, RemoveOwnEffects);
    table.Register(88, SwitchSequence);
    table.Register(90, StartCollectionMission);
    table.Register(93, PostGoCommand);
    table.Register(106, EndBossFight);
    table.Register(125, PushBossPair);
    table.Register(147, ReplaceModel);
    table.Register(150, ShowQuestTarget);
    table.Register({151, 152, 153}, SwitchListed);
    table.Register(154, SetActiveLinked);
    table.Register(191, SetPercentValue);
    table.Register(208, SetBehaviourMode);
    table.Register(217, RestoreSkins);
    table.Register(218, SetSkin);
    table.Register({228, 229}, HangOrRelease);
    table.Register(230, SpawnQuestObject);
    table.Register(259, PlayOwnEffectOf);
    table.Register(260, PlayOwnEffectListed);
    table.Register({261, 262}, RemoveOwnEffectsListed);
    table.Register({263, 264}, RemoveOwnEffectOf);
    table.Register(265, RemoveModelEffectNamed);
    table.Register(303, LeaveFormation);
    table.Register(304, SetFormationFlag);
    // Id 662 lies in a gap of kNoOpIds, between 661 and the range 663 to 667. Merging those
    // entries would make the assert in Register fail.
    table.Register(662, StartWorldCollection);
}
