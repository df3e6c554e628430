// Graph actions that drive the quest owning the object: its flags and bits,
// timer, target, dialogue steps, the hero's facing toward the target, the
// quest's registered objects and the quest manager's lists.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "action_bodies.h"
#include "action_services.h"
#include "game_random.h"
#include "object_actions.h"
#include "quest_service.h"

namespace {

// The quest of the object's quest name, else (created when absent) the quest
// whose objective the object counts for.
QuestState* QuestOrObjectiveQuest(CQuestService& quests, const CGameObject& self) {
    // FindQuest comes first so that an object carrying a known quest name never falls through to
    // GetQuest, which can add a record.
    if (QuestState* quest = quests.FindQuest(self.QuestName())) {
        return quest;
    }
    return quests.GetQuest(self.names[0].IsEmpty() ? std::string() : self.names[0].c_str());
}

// Runs `body` on each live object the quest registered.
template <typename Body>
void ForEachQuestObject(const QuestState& quest, Body body) {
    // An id whose object is gone is skipped, not removed from the list. The loop walks
    // quest.objects itself, so `body` must not add to or remove from that list.
    for (int32_t objectId : quest.objects) {
        if (CGameObject* object = action::ObjectById(objectId)) {
            body(*object);
        }
    }
}

// The quest's ring course: the rings met walking the chain of next way-points
// from `firstId` (way-points that are no rings count for nothing). The walk
// ends at a missing object or at a node it has already visited, so a chain
// that loops without rings ends.
void CollectRingCourse(QuestState& quest, int32_t firstId) {
    // Clearing comes before the walk, so a `firstId` of -1 or of a missing object leaves an empty
    // course, not the previous one.
    quest.ringCourse.clear();
    std::vector<int32_t> visited;
    for (int32_t id = firstId; id != -1;) {
        CGameObject* object = action::ObjectById(id);
        if (object == nullptr ||
            std::find(visited.begin(), visited.end(), id) != visited.end()) {
            break;
        }
        visited.push_back(id);
        // Way-point 5 leading to ring 6, ring 7 and back to 6 gives the course 6, 7: the second
        // visit to 6 ends the walk before it can be added again.
        if (object->IsRingChallenge()) {
            quest.ringCourse.push_back(id);
        }
        id = object->GetNextPathNodeId();
    }
}

// The quick-time keys and animation names are drawn in the game's random
// order: the list is emptied and refilled by moving the element at
// GameRand() % remaining to its end, so a seeded run repeats its order.
template <class T>
void ShuffleByGameRand(std::vector<T>& list) {
    // A moved-from vector has no guaranteed content, so the list is cleared explicitly before it
    // is refilled.
    std::vector<T> pool = std::move(list);
    list.clear();
    while (!pool.empty()) {
        // The loop condition keeps the divisor above zero. One number is drawn per element, even
        // for the last one, where the remainder can only be 0; skipping that draw would shift the
        // random sequence for whatever draws next. With A, B, C and draws 4, 3, 8 the picks are 4
        // % 3 = 1 (B), 3 % 2 = 1 (C), then A.
        const size_t pick = static_cast<size_t>(GameRand()) % pool.size();
        list.push_back(std::move(pool[pick]));
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
    }
}

// Works in two passes over the id: the first switch looks up the quest for the ids that need an
// existing one, the second carries the action out. Without the action services, their quest part
// or the quest records, nothing happens.
void QuestAction(const ActionCall& c) {
    CGameObject& self = c.self;
    const int32_t id = c.id;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    const std::string& text = c.text;
    CQuestService* records = CGameObject::Services().quests;
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->quests == nullptr || records == nullptr) {
        return;
    }
    IActionQuests& quests = *services->quests;
    const std::string& questName = self.QuestName();
    QuestState* found = nullptr;
    // These ids use `found` unchecked in the second switch, so a new case that reads `found` must
    // be listed here too. When the quest does not exist they do nothing and do not create it.
    switch (id) {
        case 113:
        case 155:
        case 231:
        case 238:
        case 239:
        case 257:
        case 258:
            found = records->FindQuest(questName);
            if (found == nullptr) {
                return;
            }
            break;
        default:
            break;
    }
    switch (id) {
        case 69:
            quests.SetScriptFlag(p1 != 0);
            break;
        case 113:
            found->timerRunning = p1 != 0 ? 1 : 0;
            break;
        case 120:
            // GetQuest, unlike the FindQuest above, creates an absent quest, so the values are
            // kept even when this action is the first to name it.
            if (QuestState* quest = records->GetQuest(questName)) {
                quest->promptValues[0] = p1;
                quest->promptValues[1] = p2;
            }
            break;
        case 155:
            // The linked objects and the ring course both start from the object p1, and both
            // counters go back to zero, so progress on an earlier course does not carry over.
            found->linkedIndex = 0;
            quests.CollectLinkedObjects(*found, p1);
            found->failCount = 0;
            CollectRingCourse(*found, p1);
            break;
        case 231:
            ForEachQuestObject(*found, [&](CGameObject& object) {
                // p1 is a type, not an object id: the lifetime p2 goes to each registered object
                // of that type.
                if (object.typeId == p1) {
                    object.SetLifetime(p2);
                }
            });
            break;
        case 236:
        case 237: {
            // Not part of the first lookup, because these two ids may also work on the quest found
            // through the object's first name.
            QuestState& quest = *QuestOrObjectiveQuest(*records, self);
            // p1 is a mask, not a bit number: 3 touches the two lowest bits. 237 with 4 makes bit
            // 4 pending; 236 with 4 then marks it and takes it off the pending bits, leaving the
            // other bits as they were.
            if (id == 236) {
                quest.markBits |= p1;
                quest.pendingBits &= ~p1;
            } else {
                quest.pendingBits |= p1;
            }
            quests.MarkChanged();
            break;
        }
        case 238:
            // -1 has all bits set, so everything is marked at once; the pending bits are not
            // touched.
            found->markBits = -1;
            quests.MarkChanged();
            break;
        case 239:
            found->pendingBits = 0;
            quests.MarkChanged();
            break;
        case 245:
            quests.FaceHeroAndTarget(questName, p1 != 0);
            break;
        case 246:
            if (IHudTipLines* tips = ActionTips()) {
                tips->Clear();
            }
            quests.StartDialog(questName, p1 != 0);
            break;
        case 247:
            quests.ContinueDialog(questName);
            break;
        case 249:
            quests.EndDialog();
            break;
        case 250:
            quests.EndDialogKeepCamera();
            break;
        case 257:
            ForEachQuestObject(*found, [](CGameObject& object) { object.PlayOwnEffect(true); });
            break;
        case 258:
            // Only p1 == 1 switches the objects on; other values, 2 and -1 among them, switch them
            // off.
            ForEachQuestObject(*found,
                               [&](CGameObject& object) { object.active = p1 == 1 ? 1 : 0; });
            break;
        case 266:
        case 286:
            if (QuestState* quest = records->FindQuest(questName)) {
                // 286 makes the calling object itself the target, while 266 resolves p1 through
                // the quest's locals. The tag is overwritten in both cases, even by an empty text.
                quest->targetId =
                    id == 286 ? self.id : action::QuestLocal(self, p1, action::QuestRef::kLocal);
                quest->targetTag = FixedString(text);
            }
            break;
        case 287:
            quests.ShowQuestPanel();
            break;
        case 291:
            quests.ShowHintByIndex(p1, p2 != 0);
            break;
        case 293:
            quests.PlayScriptCue(p1 == 1);
            break;
        case 294:
            quests.HideHintPanel();
            break;
        case 297:
            quests.SetScriptToggle(p1 != 0);
            break;
        case 299:
            quests.SetEscortTarget(questName, p1);
            break;
        case 300:
            quests.ClearEscortTarget(questName);
            break;
        case 305:
            quests.ResetHintPanel();
            break;
        case 306:
        case 307: {
            std::vector<int32_t>& extra = records->extraObjects;
            // -1 stands for an unused slot: 12, -1, 15 appends 12 and 15.
            for (int32_t value : {p1, p2, c.p3}) {
                if (value != -1) {
                    extra.push_back(value);
                }
            }
            // 306 reorders the whole list, including ids added by earlier calls; 307 keeps the
            // order of arrival.
            if (id == 306) {
                ShuffleByGameRand(extra);
            }
            break;
        }
        case 308:
            records->animationNames.clear();
            break;
        case 309:
            records->animationNames.push_back(text);
            // The full list is shuffled again after each name, so the index 310 uses may point to
            // another name once a further one is added. Filling an empty list with three names
            // takes 1 + 2 + 3 = 6 random draws.
            ShuffleByGameRand(records->animationNames);
            break;
        case 310: {
            CGameObject* object = action::ObjectById(p1);
            const std::vector<std::string>& names = records->animationNames;
            // p3 indexes the shuffled names from zero. The sign is tested before the cast to an
            // unsigned type, and an index past the end plays nothing.
            if (object != nullptr && c.p3 >= 0 && static_cast<size_t>(c.p3) < names.size()) {
                object->PlayAnimation(names[static_cast<size_t>(c.p3)], p2 == 1, false, 0);
            }
            break;
        }
        case 313:
            // Here 0 counts as true and only -1 as false; 318 makes the same call with true fixed.
            quests.TurnHeroFromQuestTarget(questName, p1 != -1);
            break;
        case 314:
            // The target is first put at the hero's height and then turned; 317 turns it without
            // placing it and passes false.
            quests.PlaceQuestTargetAtHeroHeight(questName);
            quests.TurnQuestTarget(questName, true);
            break;
        case 315:
            quests.TurnQuestTargetToHero(questName, p1 == 1);
            break;
        case 317:
            quests.TurnQuestTarget(questName, false);
            break;
        case 318:
            quests.TurnHeroFromQuestTarget(questName, true);
            break;
        default:
            break;
    }
}

}  // namespace

void RegisterQuestActions(CActionTable& table) {
    // This list and the cases of QuestAction must be kept in step: an id with no case there
    // reaches the default and does nothing.
    table.Register(
        {69,  113, 120, 155, 231, 236, 237, 238, 239, 245, 246, 247, 249, 250, 257, 258, 266, 286,
         287, 291, 293, 294, 297, 299, 300, 305, 306, 307, 308, 309, 310, 313, 314, 315, 317, 318},
        QuestAction);
}
