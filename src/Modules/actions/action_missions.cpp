// Graph actions of the quest and mission system: begin, reset and command
// requests left for the quest's update, state bits and counters, the random
// quests' starters and local objects, objective progress, the quest's lists
// of spawned and grouped objects, and the rescue tracker.
#include <ctime>
#include <string>
#include <vector>

#include "action_bodies.h"
#include "action_services.h"
#include "fixed_string128.h"
#include "motion_component.h"
#include "object_actions.h"
#include "object_manager.h"
#include "quest_service.h"
#include "settings_manager.h"

namespace {

// Type ids of the objects some quest lists pick out.
constexpr int32_t kElectricalBoxType = 140000;
// Ids 569 and 570 touch only the quest objects of this type.
constexpr int32_t kQuestPropType = 130002;
// The delay, in quest updates, before a scheduled command runs.
constexpr int32_t kCommandDelay = 30;
// Longest part of the quest name, in characters, that id 551 hands over as waypoint text.
constexpr size_t kWaypointTextLimit = 255;

// Null when either the services or their missions part is absent. Callers test the result, except
// where CountObjective has already proved it.
IActionMissions* Missions() {
    ActionServices* services = GetActionServices();
    return services != nullptr ? services->missions : nullptr;
}

// Called after the state bits of a quest were edited directly in its record, as ids 368, 369 and
// 379 do.
void MarkQuestsChanged() {
    ActionServices* services = GetActionServices();
    if (services != nullptr && services->quests != nullptr) {
        services->quests->MarkChanged();
    }
}

// A name of the object as text; empty when it is not set (an unset interned
// name reads as a placeholder text).
std::string NameText(const CGameObject& self, int32_t index) {
    const FixedString& name = self.names[index];
    return name.IsEmpty() ? std::string() : std::string(name.c_str());
}

bool HasQuestName(const CGameObject& self) {
    return !self.names[2].IsEmpty();
}

// The quest of the object's quest name, created when missing; none when the
// object has no quest name.
QuestState* OwnQuest(CQuestService& records, const CGameObject& self) {
    // GetQuest creates a missing record, so an action that uses this helper can bring a quest into
    // being. Actions that must leave an unknown quest alone call FindQuest instead.
    return HasQuestName(self) ? records.GetQuest(self.QuestName()) : nullptr;
}

// The quest whose objective the object counts for when that is named, else
// the object's own quest; none when neither names one.
QuestState* NamedQuest(CQuestService& records, const CGameObject& self) {
    // Name slot 0 holds the quest the object counts for, slot 2 its own quest. An object of quest
    // "A" that counts for "B" yields the record of "B"; with slot 0 unset it yields "A".
    const std::string objectiveQuest = NameText(self, 0);
    if (CQuestService::IsQuestNameSet(objectiveQuest)) {
        return records.GetQuest(objectiveQuest);
    }
    return OwnQuest(records, self);
}

// Runs `body` on each live object of an id list, skipping the dead ones.
template <typename Body>
void ForEachLive(const std::vector<int32_t>& ids, Body body) {
    // A copy: a body may spawn or remove objects of the quest.
    const std::vector<int32_t> snapshot = ids;
    // The copy holds ids, not pointers, and each is looked up when its turn comes. An object that
    // an earlier body removed is thus skipped.
    for (int32_t objectId : snapshot) {
        if (CGameObject* object = action::ObjectById(objectId)) {
            body(*object);
        }
    }
}

// Sets the active field, the visibility and the active state together. RescueTag writes the field
// alone and so doesn't make its object visible.
void ActivateObject(CGameObject& object) {
    object.active = 1;
    object.SetVisible(true);
    object.SetActiveState(1);
}

// The walk of ids 540 to 542 over a random quest's group list: references
// resolved from the acting object, ending at the first that names none.
template <typename Body>
void WalkGroup(CGameObject& self, CQuestService& records, Body body) {
    // FindQuest is used below, so the walk never creates a quest; without a random quest or its
    // record the body doesn't run at all.
    if (!action::InRandomQuest(self)) {
        return;
    }
    QuestState* quest = records.FindQuest(self.QuestName());
    if (quest == nullptr) {
        return;
    }
    // Copied so that a body which changes the quest's group doesn't disturb the loop.
    const std::vector<int32_t> group = quest->groupObjects;
    for (int32_t reference : group) {
        CGameObject* object = ResolveReference(self, reference);
        // Ends the walk instead of skipping, unlike ForEachLive. For a group of 5, 9 and 12 in
        // which 9 no longer resolves, the body runs on 5 only and 12 is left as it was.
        if (object == nullptr) {
            return;
        }
        body(*object);
    }
}

// Counts one step of an objective that exists; answers whether it did.
bool CountObjective(const std::string& questName, const std::string& objective, bool keyed,
                    int32_t key, int32_t* newCount) {
    CQuestService* records = action::Quests();
    IActionMissions* missions = Missions();
    if (records == nullptr || missions == nullptr) {
        return false;
    }
    QuestState* quest = records->FindQuest(questName);
    // Both the quest and the objective must exist already. The check comes before the count, so a
    // misspelt name adds no progress and leaves newCount unwritten.
    if (quest == nullptr || quest->GetObjective(objective) == nullptr) {
        return false;
    }
    const int32_t count = missions->AddObjectiveProgress(questName, objective, keyed, key);
    if (newCount != nullptr) {
        *newCount = count;
    }
    return true;
}

void ObjectiveProgress(const ActionCall& c) {
    const std::vector<std::string> parts = action::SplitList(c.text, ':');
    std::string quest;
    std::string objective;
    // "questA:boxes" names quest and objective. A lone "boxes" takes the quest from the acting
    // object, provided that it is in a random quest. Three or more parts, or a lone one outside a
    // random quest, do nothing.
    if (parts.size() == 2) {
        quest = parts[0];
        objective = parts[1];
    } else if (parts.size() == 1 && action::InRandomQuest(c.self)) {
        quest = c.self.QuestName();
        objective = parts[0];
    } else {
        return;
    }
    // p1 only says whether the step is keyed, with -1 for no; the key itself is p3. The new count
    // isn't needed, hence the null.
    CountObjective(quest, objective, c.p1 != -1, c.p3, nullptr);
}

void OwnObjectiveProgress(const ActionCall& c) {
    const CGameObject& self = c.self;
    const std::string quest = NameText(self, 0);
    const std::string objective = NameText(self, 1);
    CQuestService* records = action::Quests();
    // Name slots 0 and 1 must both be set, and the object must be marked as counting. The two
    // static checks decide what counts as a set name.
    if (records == nullptr || !CQuestService::IsQuestNameSet(quest) ||
        !CQuestService::IsObjectiveNameSet(objective) || self.countsForObjective == 0) {
        return;
    }
    const QuestState* found = records->FindQuest(quest);
    // While a begin request is pending, as id 374 leaves one, no progress is counted for that
    // quest. A quest without a record passes this test and is refused by CountObjective.
    if (found != nullptr && found->beginRequested != 0) {
        return;
    }
    const int32_t key = self.groupId;
    int32_t count = 0;
    // The group id serves as the key, and -1 means a step without one.
    if (!CountObjective(quest, objective, key != -1, key, &count)) {
        return;
    }
    // Needs no null check: CountObjective answers true only after it found the missions part
    // itself.
    IActionMissions* missions = Missions();
    // Only objects of group 1 feed the counter on the screen, and only while it is shown. The
    // progress itself is already counted by then.
    if (key == 1 && missions->IsGangWarCounterShown()) {
        missions->SetGangWarCount(count);
    }
}

// Id 543: one integer of a "|" list, picked by the game's own generator
// after it is seeded from the clock. The process-wide rand() is not used:
// the streaming worker draws from it too.
void PickLocalValue(const ActionCall& c) {
    CQuestService* records = action::Quests();
    QuestState* quest = records != nullptr ? records->FindQuest(c.self.QuestName()) : nullptr;
    if (quest == nullptr) {
        return;
    }
    const std::vector<std::string> fields = action::SplitList(c.text, '|');
    action::SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    const int32_t index = action::RandomIndex(static_cast<int32_t>(fields.size()));
    // For "3|7|9" an index of 1 stores 7. The result lives in the quest's record, so the next pick
    // for the same quest replaces it.
    quest->localValue = action::FieldInt(fields[static_cast<size_t>(index)]);
}

void TalkDistance(CQuestService& records, const CGameObject& self, int32_t p1) {
    QuestState* quest = OwnQuest(records, self);
    if (quest == nullptr) {
        return;
    }
    int32_t distance = p1;
    // A negative p1 asks for the configured distance. With a setting of 300 the quest gets 300.0;
    // when the setting can't be read, the negative p1 itself is stored. A p1 of 0 or more never
    // looks at the settings.
    if (p1 < 0) {
        CSettingsManager* settings = CSettingsManager::GetInstance();
        int32_t configured = 0;
        if (settings != nullptr && settings->GetInt("QuestArg", FixedString128("TalkDis"),
                                                    configured, FixedString128("QuestConfig"))) {
            distance = configured;
        }
    }
    quest->talkDistance = static_cast<float>(distance);
}

// The text lists references relative to the acting object. They are resolved here because the
// tracker receives ids only.
void RescueStart(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->rescue == nullptr) {
        return;
    }
    std::vector<int32_t> ids;
    for (const std::string& field : action::SplitList(c.text, ',')) {
        CGameObject* object = ResolveReference(c.self, action::FieldInt(field));
        // One reference that names nothing doesn't stop the rest. When none resolves, the tracker
        // is still started, with an empty list.
        if (object == nullptr) {
            continue;
        }
        ActivateObject(*object);
        // Stores the id of the resolved object, not the number from the text, which may be a code
        // that has meaning only for this acting object.
        ids.push_back(object->id);
    }
    services->rescue->Start(ids);
}

void RescueTag(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // Without a source object the self and combat-target codes name none.
    if (services == nullptr || services->rescue == nullptr || manager == nullptr || c.p1 == 0 ||
        c.p1 == -1 || c.p1 == 2) {
        return;
    }
    // Resolved with no source object, so the outcome doesn't depend on who runs the action. The
    // codes 0, -1 and 2 were turned away above for that reason.
    if (CGameObject* object = manager->ResolveObjectRef(nullptr, c.p1)) {
        services->rescue->Tag(*object);
        object->active = 1;
    }
}

void MissionAction(const ActionCall& c) {
    CGameObject& self = c.self;
    CQuestService* records = action::Quests();
    // Without the quest records no case runs, not even those that would need only another service.
    if (records == nullptr) {
        return;
    }
    // Taken once for all cases and empty when the object has no quest name. Cases that must not
    // act on an empty name test HasQuestName or go through OwnQuest.
    const std::string questName = NameText(self, 2);
    ActionServices* services = GetActionServices();
    IActionMissions* missions = Missions();
    IActionScriptObjects* scripts = services != nullptr ? services->scriptObjects : nullptr;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    // A random quest answers its own actions first.
    const bool randomAction = (c.id >= 507 && c.id <= 513) || c.id == 539;
    // When the random quest answers true the action is finished. On false, or without the missions
    // part, the same id goes on to its case in the switch, so those cases are the fallback.
    if (randomAction && missions != nullptr &&
        missions->RandomQuestAction(questName, c.id, p1, p2)) {
        return;
    }
    switch (c.id) {
        case 319:
            if (services != nullptr && services->quests != nullptr) {
                services->quests->TurnQuestTarget(questName, true);
            }
            break;
        case 320:
            // Works on the quest's target, not on the acting object; a target that isn't alive
            // ends the action.
            if (CGameObject* target = action::ObjectById(records->GetQuestTargetId(questName))) {
                ActivateObject(*target);
                if (target->motion != nullptr) {
                    // The fall starts from speed 0, with p1 as the acceleration. A target without
                    // a motion component is activated all the same.
                    target->motion->SetFallSpeedAndAcceleration(0, p1);
                }
            }
            break;
        case 368:
        case 369:
        case 379:
            if (QuestState* found = records->FindQuest(questName)) {
                const uint32_t bits = static_cast<uint32_t>(p1);
                // Id 368 clears every bit, 369 adds those of p1 and 379 removes them. With bits 6
                // and a p1 of 3, id 369 gives 7 and id 379 gives 4.
                found->stateBits = c.id == 368   ? 0u
                                   : c.id == 369 ? (found->stateBits | bits)
                                                 : (found->stateBits & ~bits);
                MarkQuestsChanged();
            }
            break;
        case 371:
        case 533:
            if (missions != nullptr && HasQuestName(self)) {
                // The two ids read p1 differently: for 371 only 1 means on, for 533 everything but
                // 0 does, -1 included.
                if (c.id == 371) {
                    missions->SetRunning(questName, p1 == 1);
                } else {
                    missions->Activate(questName, p1 != 0);
                }
            }
            break;
        case 372:
            if (QuestState* quest = OwnQuest(*records, self)) {
                ForEachLive(quest->objects, [p1](CGameObject& object) {
                    // Objects that answer as quest objects keep their state; the action switches
                    // only the others. Any p1 other than 1 hides and deactivates them.
                    if (!object.IsQuestObject()) {
                        object.SetVisible(p1 == 1);
                        object.active = p1 == 1 ? 1 : 0;
                    }
                });
            }
            break;
        case 373: {
            QuestState* quest = OwnQuest(*records, self);
            CGameObject* hero = CGameObject::Player();
            if (quest != nullptr && hero != nullptr) {
                ForEachLive(quest->groupObjects, [hero](CGameObject& object) {
                    // Hero position minus object position is the vector from the object to the
                    // hero, so each object of the group turns towards the hero.
                    object.FaceDirection(action::Horizontal(hero->position - object.position), 0);
                    object.ApplyMovement();
                });
            }
            break;
        }
        case 374:
            // Uses NamedQuest, as ids 376 and 377 do, so an object that counts for another quest
            // begins that one and not its own.
            if (QuestState* quest = NamedQuest(*records, self)) {
                // Only leaves a request in the record. The handled mark is cleared with it, so
                // that a mark from an earlier begin doesn't stand against the new request. Until
                // the request is taken back, OwnObjectiveProgress counts nothing for this quest.
                quest->beginRequested = 1;
                quest->beginHandled = 0;
                // Only -1 gives 0 here; a p1 of 0 keeps the quest alive.
                quest->keepAlive = p1 != -1 ? 1 : 0;
            }
            break;
        case 376:
            if (QuestState* quest = NamedQuest(*records, self)) {
                quest->resetRequested = 1;
            }
            break;
        case 377:
            if (QuestState* quest = NamedQuest(*records, self)) {
                quest->beginOption = p1 != 0 ? 1 : 0;
            }
            break;
        case 401:
        case 403:
            if (missions != nullptr && HasQuestName(self)) {
                if (c.id == 401) {
                    missions->HideBriefing(questName);
                } else {
                    missions->ClearBriefing(questName);
                }
            }
            break;
        case 507:
            if (QuestState* found = records->FindQuest(questName)) {
                // Not every quest has a street mission, so the pointer is tested even when the
                // record was found.
                if (IStreetMission* mission = found->StreetMission()) {
                    mission->SetObjectCode(p1, p2);
                }
            }
            break;
        case 513:
            if (QuestState* found = records->FindQuest(questName)) {
                if (IStreetMission* mission = found->StreetMission()) {
                    mission->ClearObjectCodes();
                }
            }
            break;
        case 508:
        case 509:
        case 510:
        case 511:
        case 512:
        case 539:
            // The quest has to exist already. FindQuest doesn't create one, so these starters do
            // nothing for an unknown name.
            if (missions == nullptr || records->FindQuest(questName) == nullptr) {
                break;
            }
            if (c.id == 508) {
                missions->StartSpotThief(questName, p1, p2);
            } else if (c.id == 509 || c.id == 512) {
                // Ids 509 and 512 make the same call and differ only in the number they pass, 3 or
                // 2.
                missions->StartCarryToHospital(questName, c.id == 509 ? 3 : 2);
            } else if (c.id == 510) {
                missions->StartAutoGraph(questName);
            } else if (c.id == 511) {
                missions->SpawnSpotThief(questName, p1, p2);
            } else {
                missions->MarkSpotThief(questName);
            }
            break;
        case 525: {
            QuestState* quest = OwnQuest(*records, self);
            const std::string objectiveQuest = NameText(self, 0);
            // The order is the reverse of NamedQuest: the object's own quest comes first, and the
            // quest it counts for is asked only when there is none.
            if (quest == nullptr && CQuestService::IsQuestNameSet(objectiveQuest)) {
                quest = records->GetQuest(objectiveQuest);
            }
            if (quest != nullptr) {
                quest->objectsRefreshRequested = p1 == 1 ? 1 : 0;
            }
            break;
        }
        case 534:
        case 551:
            // The missions part is tested before OwnQuest runs, so no quest record is created when
            // the waypoint couldn't be set anyway.
            if (QuestState* quest = missions != nullptr ? OwnQuest(*records, self) : nullptr) {
                // Id 534 sends the spot object's id as decimal text, id 551 the quest name cut to
                // the limit above.
                const std::string text = c.id == 534 ? std::to_string(quest->spotObjectId)
                                                     : questName.substr(0, kWaypointTextLimit);
                missions->SetWaypoint(questName, p1, -1, text);
            }
            break;
        case 535:
            if (QuestState* quest = missions != nullptr ? OwnQuest(*records, self) : nullptr) {
                // The last argument is true only for quests of kind 0 or 1.
                missions->SetMissionMarker(p1, 2, quest->kind == 0 || quest->kind == 1);
                missions->SetWaypointObject(questName, p1);
            }
            break;
        case 540:
            // Unlike id 372, this follows the group list and switches every object it reaches,
            // quest objects too, up to the first reference that fails.
            WalkGroup(self, *records, [p1](CGameObject& object) {
                object.SetVisible(p1 == 1);
                object.active = p1 == 1 ? 1 : 0;
            });
            break;
        case 541:
            WalkGroup(self, *records, [p1](CGameObject& object) {
                // Changes only the flag for running the graph; visibility and the active field
                // stay as they are.
                object.SetFlags(object_flags::kRunGraph, p1 == 1);
            });
            break;
        case 542:
            if (services != nullptr && services->miniMap != nullptr) {
                IActionMiniMap* miniMap = services->miniMap;
                WalkGroup(self, *records, [miniMap](CGameObject& object) {
                    miniMap->SetObjectMarker(object.id, 29, std::string(), std::string(), 0);
                });
            }
            break;
        case 552:
        case 553:
            if (missions != nullptr) {
                missions->ActivateGroupObjects(questName, 3);
            }
            break;
        case 560:
            if (QuestState* found = records->FindQuest(questName)) {
                found->hudValue = p1;
            }
            break;
        case 564:
            if (QuestState* quest = OwnQuest(*records, self)) {
                quest->nextQuestName = FixedString(c.text);
            }
            break;
        case 565:
            if (QuestState* found = records->FindQuest(questName)) {
                ForEachLive(found->objects, [p2](CGameObject& object) {
                    // Picks the objects of one type out of the quest's list. The new marker kind
                    // comes from p2, and the object is made active whatever its state was.
                    if (object.typeId == kElectricalBoxType) {
                        object.markerKind = p2;
                        object.active = 1;
                    }
                });
            }
            break;
        case 569:
        case 570:
            if (QuestState* quest = OwnQuest(*records, self)) {
                const int32_t id = c.id;
                const std::string& text = c.text;
                ForEachLive(quest->objects, [id, &text](CGameObject& object) {
                    if (object.typeId != kQuestPropType) {
                        return;
                    }
                    if (id == 569) {
                        // Goes through the lifetime rather than a removal call, so this body
                        // itself destroys nothing while it walks the list.
                        object.SetLifetime(1);
                    } else {
                        object.RemoveEffect(text);
                    }
                });
            }
            break;
        case 589:
            TalkDistance(*records, self, p1);
            break;
        case 591:
            if (QuestState* quest = OwnQuest(*records, self)) {
                quest->pendingCommand = p1;
                // The command is stored for every p1, but the delay changes only for some: 0 sets
                // it to -1, and 1 to 3 start the wait of 30 updates. A p1 of 4 leaves the delay at
                // its former value.
                if (p1 == 0) {
                    quest->commandDelay = -1;
                } else if (p1 >= 1 && p1 <= 3) {
                    quest->commandDelay = kCommandDelay;
                }
            }
            break;
        case 593:
        case 594:
            if (scripts != nullptr) {
                // Ids 593 and 594 share the call; 593 passes true and 594 false.
                scripts->SetQuestObjectFlags(questName, p1, c.id == 593);
            }
            break;
        case 595:
            if (scripts != nullptr) {
                scripts->StartGraphObject(c.text, 1);
            }
            break;
        case 596:
        case 597:
            if (scripts != nullptr) {
                scripts->SetObjectFlags(self.id, p1);
            }
            break;
        case 598:
            // OwnQuest also makes sure that the record exists, created if need be, before the
            // quest is saved by name.
            if (missions != nullptr && OwnQuest(*records, self) != nullptr) {
                missions->SaveQuest(questName);
            }
            break;
        case 670:
        case 671:
        case 672:
            // Counts for whichever quest is running, not for the quest of the acting object. With
            // none running, nothing is counted.
            if (QuestState* running = records->GetRunningQuest()) {
                // The counters don't follow the order of the ids: 672 raises counter 0, 670
                // counter 1 and 671 counter 2.
                running->runningCounters[c.id == 672 ? 0 : c.id == 670 ? 1 : 2] += 1;
                // The third counter is the ring course's fail count.
                running->failCount += c.id == 671 ? 1 : 0;
            }
            break;
        case 682:
            if (services != nullptr && services->rescue != nullptr) {
                services->rescue->Finish();
            }
            break;
        case 685:
            // Belongs to the quest service as a whole, not to one quest, so it is reset for all.
            records->campWaveLimit = 0;
            break;
        default:
            break;
    }
}

// The calls of ids 400, 506 and 519 have no effect; the ids keep bodies of
// their own so that they are not mistaken for ignored ids.
void NoEffect(const ActionCall&) {}

}  // namespace

// Binds the ids to their bodies. The ids 507 to 513 and 539 appear in three places that must
// agree: this list, the randomAction test and the switch.
void RegisterMissionActions(CActionTable& table) {
    table.Register(
        {319, 320, 368, 369, 371, 372, 373, 374, 376, 377, 379, 401, 403, 507, 508, 509, 510,
         511, 512, 513, 525, 533, 534, 535, 539, 540, 541, 542, 551, 552, 553, 560, 564, 565,
         569, 570, 589, 591, 593, 594, 595, 596, 597, 598, 670, 671, 672, 682, 685},
        MissionAction);
    table.Register({400, 506, 519}, NoEffect);
    table.Register(543, PickLocalValue);
    table.Register(638, ObjectiveProgress);
    table.Register(639, OwnObjectiveProgress);
    table.Register(681, RescueStart);
    table.Register(683, RescueTag);
}
