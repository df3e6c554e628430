/*
 * Registers a quest on a ring course, sets it running and then reports how it and the HUD's
 * counter change. Start prepares what Update watches: it shifts two rings, registers and activates
 * the quest, and names it on the first ring before that ring runs its action. Update is called per
 * frame and prints differences from the values last seen; on two set frames it also brings a
 * launch point and a quest giver to the hero. The ids remembered from those frames switch on the
 * later checks, which stay idle while an id is -1.
 */
#include "demo_ring_quest.h"

#include <string>

#include "attribute_records_quest.h"
#include "game_object.h"
#include "hud_manager.h"
#include "hud_status.h"
#include "kqf/console.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest.h"
#include "quest_manager.h"
#include "random_quest_giver.h"
#include "skill_manager.h"
#include "waypoint_ring.h"

namespace {

constexpr int32_t kRingQuestLaunchSkill = 15;
constexpr int32_t kRingQuestLaunchType = 20024;
// The HUD's counter panel, which the course's graph brings up with its
// fails.
constexpr int32_t kRingQuestCounterWidget = 36;

// East is positive x. The changed copy goes through PlaceAt instead of being written into the
// object's position directly; an id without an object is passed over silently.
void MoveRingEast(CGameObjectManager& objects, int32_t id, float offset) {
    if (CGameObject* ring = objects.GetObject(id)) {
        Vec3 at = ring->position;
        at.x += offset;
        ring->PlaceAt(at);
        kqf::Console::Println("[props] ring quest: ring %d moved %.0f east", id, double(offset));
    }
}

}  // namespace

void CDemoRingQuest::TraceMovingRings(CGameObjectManager& objects) {
    for (const int32_t id : kMovingRingIds) {
        const CWaypointRing* ring = AsRing(objects.GetObject(id));
        // A missing ring, one without a motion record and one without a motion component all end
        // in the same line. The test also guards the dereference of the record below.
        if (ring == nullptr || !ring->motionRecord || ring->motion == nullptr) {
            kqf::Console::Println("[props] ring quest: ring %d does not move", id);
            continue;
        }
        const CAttributeRecord1071800164& m = *ring->motionRecord;
        // A firstValue of 1 prints as swinging and any other value as orbiting.
        kqf::Console::Println("[props] ring quest: %s ring %d at (%.0f, %.0f, %.0f)",
                              m.firstValue == 1 ? "swinging" : "orbiting", id,
                              double(ring->position.x), double(ring->position.y),
                              double(ring->position.z));
    }
}

void CDemoRingQuest::Start(CGameObjectManager& objects) {
    // Traced before the shifts, so the printed positions are those the rings had on entry.
    TraceMovingRings(objects);
    MoveRingEast(objects, kGoodRingId, kGoodOffset);
    MoveRingEast(objects, kMissedRingId, kMissedOffset);
    CQuestManager* quests = CQuestManager::GetInstance();
    CGameObject* first = objects.GetObject(kFirstRingId);
    // The two rings have already been shifted here and stay so even when the quest cannot be set
    // up.
    if (quests == nullptr || first == nullptr) {
        kqf::Console::Println("[props] ring quest: no quest manager or no first ring");
        return;
    }
    CLevelQuestRecord record;
    record.name = kQuestName;
    record.textSection = kQuestName;
    record.kind = 1;
    record.despawnDistance = 10000;
    record.percentage = 100;
    record.objectiveLinking = 1;
    quests->AddQuest(record);
    // Fetched back by name because the steps below work on the registered quest, not on the local
    // record; null means the registration did not take.
    CQuest* quest = quests->GetQuest(std::string(kQuestName));
    if (quest == nullptr) {
        kqf::Console::Println("[props] ring quest: %s was not registered", kQuestName);
        return;
    }
    // The server would offer the quest; this run has none, so the quest is
    // made the running one directly.
    quests->ActivateQuest(*quest);
    quest->SetRunning(true);
    // The ring carries the quest's name in slot 2 before it runs action 155, and the ring course
    // is read only after that action.
    first->names[2] = FixedString(std::string(kQuestName));
    first->ExecuteAction(nullptr, 155, kFirstRingId, 0, 0, std::string());
    std::string course;
    for (const int32_t id : quest->ringCourse) {
        // Each id brings its own leading space, so ids 7 and 9 follow the colon as " 7 9"; the "
        // none" used for an empty course does the same.
        course += " " + std::to_string(id);
    }
    kqf::Console::Println("[props] ring quest: %s runs and holds the ring course:%s", kQuestName,
                          course.empty() ? " none" : course.c_str());
}

// The quest, counter and ring reports come first because they need no hero; the launch, the offer
// and their follow-up checks come after the hero test.
void CDemoRingQuest::Update(CGameObjectManager& objects, int32_t frame) {
    CQuestManager* quests = CQuestManager::GetInstance();
    CQuest* quest = quests != nullptr ? quests->GetQuest(std::string(kQuestName)) : nullptr;
    if (quest != nullptr && quest->failCount != mFails) {
        kqf::Console::Println("[props] frame %d: the ring course's fail count %d -> %d", frame,
                              mFails, quest->failCount);
        mFails = quest->failCount;
    }
    CHudManager* hud = CHudManager::GetInstance();
    const auto* counter = hud != nullptr ? dynamic_cast<const CHudLifeWidget*>(
                                               hud->GetWidget(kRingQuestCounterWidget))
                                         : nullptr;
    // Packs both numbers into one value so that a single comparison notices a change in either: 3
    // lives with 1 lost gives 301. The packing stays unambiguous while the lost count is from 0 to
    // 99. A missing or hidden widget gives -1.
    const int32_t shown = counter != nullptr && counter->IsVisible()
                              ? counter->GetLives() * 100 + counter->GetLost()
                              : -1;
    if (shown != mCounterShown) {
        mCounterShown = shown;
        if (shown == -1) {
            kqf::Console::Println("[props] frame %d: the HUD's counter is away", frame);
        } else {
            // The counter cannot be null here, since a missing widget would have given -1.
            kqf::Console::Println("[props] frame %d: the HUD's counter shows %d marks, %d lost",
                                  frame, counter->GetLives(), counter->GetLost());
        }
    }
    for (const int32_t traced : kMotionTraceFrames) {
        if (frame != traced) {
            continue;
        }
        for (const int32_t id : kMovingRingIds) {
            if (const CGameObject* ring = objects.GetObject(id)) {
                kqf::Console::Println("[props] frame %d: moving ring %d at (%.0f, %.0f, %.0f)",
                                      frame, id, double(ring->position.x),
                                      double(ring->position.y), double(ring->position.z));
            }
        }
    }
    CGameObject* hero = objects.GetPlayer();
    // Without a hero the rest of the call is skipped. If that happens on the launch or offer
    // frame, that step does not take place later, as each is tied to its exact frame number.
    if (hero == nullptr) {
        return;
    }
    if (frame == kLaunchFrame) {
        const CQueryTypeId pointType(kRingQuestLaunchType);
        const CObjectQuery* predicates[] = {&pointType};
        std::vector<CGameObject*> points;
        // The predicate array points at a local object, which stays alive throughout the search.
        // The first match is the one used.
        objects.FindObjects(points, predicates, 1, nullptr, 1);
        CSkillManager* skills = CSkillManager::GetInstance();
        if (points.empty() || skills == nullptr) {
            kqf::Console::Println("[props] frame %d: no launch point or no skills", frame);
            // Leaves the whole call, so the offer and the follow-up checks are skipped for this
            // frame too, not just the launch.
            return;
        }
        CGameObject* point = points.front();
        // Remembering the id switches on the readiness check at the end of this method, which can
        // already succeed in this same frame.
        mLaunchPointId = point->id;
        skills->GetSkill(kRingQuestLaunchSkill).owned = true;
        // Beside him means 100 units along x: a hero at x 2500 puts the point at 2600, with y and
        // z unchanged.
        point->PlaceAt(Vec3(hero->position.x + 100.0f, hero->position.y, hero->position.z));
        point->LoadGraph(kLaunchGraph);
        // The level made the point without a class, so it is neither filed
        // in the grid (which updates the objects near the hero) nor runs a
        // graph.
        point->SetFlags(object_flags::kRunGraph | object_flags::kGridFiled, true);
        // Done after the move and the flag change, so that the point is filed with its new place
        // and flags.
        objects.SetGridMembership(*point);
        point->active = 1;
        kqf::Console::Println(
            "[props] frame %d: the hero owns skill %d, and launch point %d beside him at "
            "(%.0f, %.0f) runs %s",
            frame, kRingQuestLaunchSkill, point->id, double(point->position.x), double(point->position.y),
            point->graph != nullptr ? kLaunchGraph : "no graph");
    }
    if (frame == kOfferFrame) {
        CRandomQuestGiverRegistry* givers = CRandomQuestGiverRegistry::Get();
        // What MakeFirstGiver returns is used as the key for Find; a missing registry and a failed
        // lookup both leave the giver null.
        CRandomQuestGiver* giver =
            givers != nullptr ? givers->Find(givers->MakeFirstGiver()) : nullptr;
        if (giver == nullptr) {
            kqf::Console::Println("[props] frame %d: no random-quest giver", frame);
        } else {
            // The first giver is made for the random quests, unseen and out
            // of the grid: it runs its offer's graph once filed beside the
            // hero.
            mGiverId = giver->id;
            // Same order as for the launch point: place, graph, flags, grid, then active. The
            // giver stands exactly at the hero's position.
            giver->PlaceAt(hero->position);
            giver->LoadGraph(kGiverGraph);
            giver->SetFlags(object_flags::kRunGraph | object_flags::kGridFiled, true);
            objects.SetGridMembership(*giver);
            giver->active = 1;
            // Comes last, when the graph is loaded and the giver is filed and active.
            giver->ExecuteAction(nullptr, 612, 0, 0, 0, std::string());
            kqf::Console::Println("[props] frame %d: giver %d offers the bomb quest by mail", frame,
                                  giver->id);
        }
    }
    if (mGiverId != -1) {
        // Not through the registry: the answered mail unregisters its sender.
        const auto* giver = dynamic_cast<const CRandomQuestGiver*>(objects.GetObject(mGiverId));
        // A change of variant is taken as the acceptance. Storing the new value keeps the line
        // from repeating each frame, and a giver that has gone is skipped.
        if (giver != nullptr && giver->variant != mGiverVariant) {
            mGiverVariant = giver->variant;
            CQuest* offered =
                quests != nullptr ? quests->GetQuest(std::string(CRandomQuestGiver::kBombQuest))
                                  : nullptr;
            // Separates three outcomes: no quest of that name in the level, a quest that runs, and
            // one that exists but does not run.
            kqf::Console::Println("[props] frame %d: giver %d's offer accepted (variant %d), and %s",
                                  frame, mGiverId, mGiverVariant,
                                  offered == nullptr ? "the level has no quest of that name"
                                  : offered->running ? "its quest runs"
                                                     : "its quest does not run");
        }
    }
    // Polled each frame until the main character's launch object is the remembered point; the flag
    // then ends the check, so readiness is printed once.
    if (mLaunchPointId != -1 && !mLaunchReady) {
        const CMainCharacter* main = CMainCharacter::GetInstance();
        if (main != nullptr && main->launchObjectId == mLaunchPointId) {
            mLaunchReady = true;
            kqf::Console::Println("[props] frame %d: launch point %d readies the hero's launch",
                                  frame, mLaunchPointId);
        }
    }
}
