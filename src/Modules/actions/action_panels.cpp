// Graph actions of the HUD's panels and touch controls, the mission text, the
// minimap's target, areas and markers, the tutorial flags, side-mission mail
// and the world's collectibles.
#include <algorithm>
#include <cstdio>

#include "action_bodies.h"
#include "action_services.h"
#include "menu_service.h"
#include "object_actions.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"
#include "text_manager.h"

namespace {

// Widget indexes of the HUD manager's table.
constexpr int32_t kArrowQuickTimeWidget = 27;
constexpr int32_t kCircleQuickTimeWidget = 30;
constexpr int32_t kArrowSlotQuickTimeWidget = 33;
constexpr int32_t kPhotoWidget = 47;
constexpr int32_t kGangWarWidget = 51;
constexpr int32_t kBossBarWidget = 56;
// Exclusive upper bound for the index that id 624 passes: 73 is the last index accepted and 74 is
// already ignored.
constexpr int32_t kHudWidgetCount = 74;

// Mode argument of ShowMissionText for ids 381 and 383. Timed is chosen for 381 with p2 of at
// least 1; 383 uses fixed whatever p2 holds.
constexpr int32_t kMissionTextTimed = 2;
constexpr int32_t kMissionTextFixed = 3;
// The touch control the graphs lock while the hero may not act.
constexpr int32_t kLockedControl = 8;
// Each side-mission notice carries this same number, so it cannot tell two notices apart; the
// object id does that.
constexpr int32_t kMailNumber = 510108;
constexpr int32_t kDefaultMailTime = 3;
// A skill whose stored state, when set, turns a tutorial step into its flag.
constexpr int32_t kTutorialSkill = 13;
constexpr int32_t kTutorialSkillStep = 43;
constexpr uint32_t kTutorialSkillFlag = 64;

// Saturates instead of wrapping. The countdown cases compute in 64 bits and narrow here, so a
// product of 3000000000 becomes 2147483647 rather than a negative time.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The localised text of a formatted mail name, through its text id. The name
// is formatted with snprintf into the 256-byte buffer, so a long quest name
// is cut rather than written past it.
std::string MailText(IActionConstants* constants, const char* format, const std::string& quest) {
    char name[256] = {};
    std::snprintf(name, sizeof(name), format, quest.c_str());
    if (constants == nullptr) {
        return std::string();
    }
    // The formatted name is an entry of the strID enum. Its value is the text index, so the lookup
    // has to come before the text manager is asked. With no constants or no text manager the text
    // stays empty.
    const int32_t textId = constants->GetEnumValue("strID", name);
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? std::string(texts->GetStringByIndex(textId)) : std::string();
}

// Mail kind 2 for the moth and terminal missions, 3 for Lennox Hale's.
int32_t MailKind(const std::string& quest) {
    // These are substring matches and the first hit wins, so a quest name that contained both
    // GreyMoth and LennoxHale would get kind 2. Matching is case-sensitive.
    if (quest.find("GreyMoth") != std::string::npos ||
        quest.find("072Terminal1") != std::string::npos) {
        return 2;
    }
    if (quest.find("LennoxHale") != std::string::npos) {
        return 3;
    }
    return 0;
}

// Fills one notice from the quest's name and posts it under the acting object's id. Id 614 removes
// a notice by that same id, so both actions have to run on the same object to meet.
void PostSideMissionMail(const ActionCall& c, IMenuService& menus, ActionServices& services,
                         const QuestState& quest) {
    MailNotice notice;
    notice.objectId = c.self.id;
    // Any p1 below 1, the -1 of an unset parameter included, falls back to the default; p1 = 1 is
    // the smallest value taken as given.
    notice.timeMs = c.p1 >= 1 ? c.p1 : kDefaultMailTime;
    notice.kind = MailKind(quest.name);
    notice.number = kMailNumber;
    // Title and body differ in the suffix alone: a quest named Q1 asks for UI_Q1_Mail_Name and
    // UI_Q1_Mail_Text. A new side mission needs both entries under its exact quest name.
    notice.title = MailText(services.constants, "UI_%s_Mail_Name", quest.name);
    notice.body = MailText(services.constants, "UI_%s_Mail_Text", quest.name);
    menus.PostMailNotice(notice);
}

// The HUD widget of an index: the quick-time panels take their values
// before they are shown; indexes outside the table (negative ones
// included) are ignored.
void ShowWidgetByIndex(const ActionCall& c, IMenuService& menus, IActionPanels* panels) {
    const int32_t index = c.p1;
    // Showing needs exactly 1; every other p2, such as 0 or -1, hides the widget.
    const bool show = c.p2 == 1;
    if (index < 0 || index >= kHudWidgetCount) {
        return;
    }
    if (!show) {
        menus.HideWidget(index, true);
        return;
    }
    // The arrow panel takes its time and flag before it shows; the other two
    // quick-time panels show first and then take their values.
    if (index == kArrowQuickTimeWidget && panels != nullptr) {
        // Must stay ahead of ShowWidget, unlike the values of the other two panels, which are set
        // further down.
        panels->SetQuickTimeValues(index, 10000, 1);
    }
    // The widget is shown even when there is no panel interface; in that case just the quick-time
    // values are left out.
    menus.ShowWidget(index, true);
    if (panels == nullptr) {
        return;
    }
    if (index == kArrowSlotQuickTimeWidget) {
        panels->SetQuickTimeValues(index, 15000, 10);
    } else if (index == kCircleQuickTimeWidget) {
        // A p3 of -1 stands for "not given" and becomes 5. A p3 of 0 is a given value and is
        // passed on as 0.
        panels->SetQuickTimeValues(index, c.p3 == -1 ? 5 : c.p3, 0);
    }
}

// The object the minimap tracks for the quest (id 554).
void TrackQuestTarget(const ActionCall& c, IActionPanels& panels, IActionQuestFacts* facts,
                      const QuestState* quest) {
    // An object without a quest is treated like kind 0, so tracking still works for it and gets
    // the same two flags as such a quest.
    const int32_t kind = quest != nullptr ? quest->kind : 0;
    int32_t id = c.p1;
    const std::string& name = c.self.QuestName();
    if (c.p1 == -1) {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        if (facts == nullptr || manager == nullptr) {
            return;
        }
        // A p1 of -1 means the target is looked up by object class instead of by id. If the quest
        // lists no objective classes the loop does not run, and id stays -1 when it reaches the
        // panel.
        for (const std::string& className : facts->ObjectiveGroupClasses(name)) {
            const CQueryTypeId query(action::ClassTypeId(className));
            const CObjectQuery* predicates[] = {&query};
            std::vector<CGameObject*> found;
            manager->FindObjects(found, predicates, 1, nullptr, 999999);
            id = found.empty() ? -1 : found.front()->id;
        }
    } else if (action::InRandomQuest(c.self) && quest != nullptr) {
        // In a random quest p3 picks the source of the id: 1 takes the destination object stored
        // in the quest, anything else goes through QuestTargetOr with p1. Outside a random quest
        // p1 is used unchanged.
        id = c.p3 == 1 ? quest->destinationObjectId : QuestTargetOr(c.self, c.p1);
    }
    // The two flags follow the quest kind: kind 0 gives 1 and true, kind 1 gives 0 and true, every
    // other kind gives 0 and false.
    panels.SetTrackedTarget(id, kind == 0 ? 1 : 0, kind == 0 || kind == 1);
}

// Handles ids 432, 659 and 660, which work on the bit mask in the progress record. The tutorial
// interface may be absent; the mask is still updated then, without a save being marked.
void TutorialAction(const ActionCall& c, ActionServices& services) {
    CGameProgressService* progress = CGameObject::Services().progress;
    IActionTutorials* tutorials = services.tutorials;
    if (progress == nullptr) {
        // Without the progress record no skill is known to be learnt, so a
        // step still reaches the tutorial; the flags have nowhere to go.
        if (c.id == 659 && tutorials != nullptr) {
            tutorials->Update(c.p1);
        }
        return;
    }
    // Adds bits and leaves the ones already set alone, so setting a flag twice is harmless. The
    // save is marked on each call, even if no bit changed.
    auto setFlags = [&](uint32_t bits) {
        progress->tutorialFlags |= bits;
        if (tutorials != nullptr) {
            tutorials->MarkForSave();
        }
    };
    switch (c.id) {
        case 432:
            // p1 is a bit mask and not a flag number: 5 sets the flags 1 and 4 together, and -1
            // would set all 32 bits.
            setFlags(static_cast<uint32_t>(c.p1));
            return;
        case 659:
            // Just the low byte of the skill state counts, so a state of 0x100 reads as not set.
            // When it is set, step 43 becomes flag 64 and Update is not called; otherwise the step
            // takes the normal path.
            if (c.p1 == kTutorialSkillStep &&
                (progress->GetSkillState(kTutorialSkill) & 0xFF) != 0) {
                setFlags(kTutorialSkillFlag);
            } else if (tutorials != nullptr) {
                tutorials->Update(c.p1);
            }
            return;
        case 660: {
            // This test has to precede the masking below, because here -1 is a request to reset
            // the whole mask.
            if (c.p1 == -1) {
                progress->tutorialFlags = 0;
                return;
            }
            // Narrowing to the bits that are really set keeps the XOR from turning any flag on.
            // With flags 6 and p1 = 3, set is 2 and the flags become 4. If none of the bits is
            // set, nothing changes and no save is marked.
            const uint32_t set = progress->tutorialFlags & static_cast<uint32_t>(c.p1);
            if (set != 0) {
                progress->tutorialFlags ^= set;
                if (tutorials != nullptr) {
                    tutorials->MarkForSave();
                }
            }
            return;
        }
        default:
            return;
    }
}

// The one body behind all ids registered below. It does nothing without the service table and the
// menus, tutorial ids included. The other services are optional, so each case checks those it uses
// before calling them.
void PanelAction(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    IMenuService* menus = ActionMenus();
    if (services == nullptr || menus == nullptr) {
        return;
    }
    // These ids need neither the quest nor the screen, so they leave before the lookups that the
    // switch relies on.
    if (c.id == 432 || c.id == 659 || c.id == 660) {
        TutorialAction(c, *services);
        return;
    }
    CGameObject& self = c.self;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    const int32_t p3 = c.p3;
    IActionPanels* panels = services->panels;
    IActionQuestFacts* facts = services->questFacts;
    IActionMiniMap* miniMap = services->miniMap;
    CQuestService* quests = action::Quests();
    const std::string& questName = self.QuestName();
    // Null when there is no quest service or the acting object's quest is not found. Cases that
    // read the quest must test it first.
    QuestState* found = quests != nullptr ? quests->FindQuest(questName) : nullptr;
    IngameHudScreenFlags* screen = menus->GetIngameHudScreen();
    switch (c.id) {
        case 375: {
            // The text has the form quest|text: the first field is the quest name for the lookup
            // and the second the text itself. With fewer than two fields nothing is shown, and
            // further fields are ignored.
            const std::vector<std::string> fields = action::SplitList(c.text, '|');
            if (panels != nullptr && fields.size() >= 2) {
                panels->ShowMissionText(ActionText(fields[0], fields[1]), p2, p3);
            }
            return;
        }
        case 380:
            if (panels != nullptr) {
                panels->StopCutscene();
            }
            return;
        case 381:
        case 383:
            if (panels != nullptr && found != nullptr) {
                // The condition reads as (383 or p2 below 1), then fixed, else timed. A p1 below 1
                // is passed on as -1, so id 381 with p1 = 0 and p2 = 1 shows the text timed with a
                // duration of -1.
                const int32_t mode = c.id == 383 || p2 < 1 ? kMissionTextFixed : kMissionTextTimed;
                panels->ShowMissionText(ActionText(found->name, c.text), p1 < 1 ? -1 : p1, mode);
            }
            return;
        case 382:
            if (panels != nullptr) {
                panels->HideMissionText();
            }
            return;
        case 386:
            if (CGameObject* character = action::ObjectById(p1);
                character != nullptr && panels != nullptr && miniMap != nullptr) {
                const std::string objectiveQuest = character->names[0].c_str();
                const std::string objective = character->names[1].c_str();
                // The old marker is removed under the kind still stored in the character, so this
                // call has to come before markerKind is overwritten; afterwards the old kind would
                // be lost and its marker could not be named.
                panels->RemoveMiniMapMarker(character->id, character->markerKind, objectiveQuest);
                character->markerKind = p2;
                miniMap->SetObjectMarker(character->id, p2, objectiveQuest, objective, 0);
            }
            return;
        case 438:
            // The highlight applies only while the ingame HUD is the top state. With another
            // screen on top the action is dropped and not kept for later.
            if (IGameScreen* top = menus->GetCurrentState();
                top != nullptr && top->IsType(IGameScreen::kIngameHudType)) {
                if (CControlBtn* control = top->GetHudControl(p1)) {
                    control->SetHighlight(p2 != 0);
                }
            }
            return;
        case 453:
            if (panels != nullptr) {
                // Adds p1 to the time left, with p2 as the ceiling: 20000 left plus p1 = 5000
                // under p2 = 22000 restarts the countdown at 22000. The sum is widened first so
                // that it cannot overflow.
                const int64_t extended = static_cast<int64_t>(p1) + panels->CountdownRemaining();
                menus->StartCountdown(ClampToInt32(std::min<int64_t>(p2, extended)));
            }
            return;
        case 463:
            if (panels != nullptr) {
                panels->ShowRatingMissBar(p1);
            }
            return;
        case 473:
            if (p1 == 1) {
                menus->ShowWidget(kPhotoWidget, true);
            } else {
                menus->HideWidget(kPhotoWidget, true);
            }
            return;
        case 474:
            if (panels != nullptr) {
                panels->SetPhotoHighlight(p1 == 1);
            }
            return;
        case 495:
            // Hiding goes through the menus and works without panels. Any other p1 does not show
            // the bar here; it just sets the style p2.
            if (p1 == 0) {
                menus->HideWidget(kBossBarWidget, true);
            } else if (panels != nullptr) {
                panels->SetBossBarStyle(p2);
            }
            return;
        case 514:
        case 515:
            if (panels != nullptr) {
                // Ids 514 and 516 share area 1, and 515 and 517 share area 2, so the numbers here
                // must match those in the show case below.
                panels->HideMiniMapArea(c.id == 514 ? 1 : 2);
            }
            return;
        case 516:
        case 517:
            if (CGameObject* object = ResolveReference(self, p1);
                object != nullptr && panels != nullptr) {
                // Only id 517 hands p3 on; for 516 the last argument is fixed at 0, so a p3 in
                // such a graph has no effect.
                panels->ShowMiniMapArea(c.id == 516 ? 1 : 2, object->position, p2,
                                        c.id == 516 ? 0 : p3);
            }
            return;
        case 518:
            // The random-quest handler gets the first chance, and a true result means it dealt
            // with the action. Otherwise the ordinary countdown below applies.
            if (services->missions != nullptr &&
                services->missions->RandomQuestAction(questName, c.id, p1, p2)) {
                return;
            }
            if (found != nullptr && facts != nullptr) {
                // The travel time is multiplied by p1, with anything below 1 counted as 1: a time
                // of 30000 gives 90000 for p1 = 3 and 30000 for p1 = -1. The cast comes before the
                // product to keep it in 64 bits.
                const int64_t ms =
                    static_cast<int64_t>(facts->TravelTime(questName)) * std::max(p1, 1);
                menus->StartCountdown(ClampToInt32(ms));
            }
            return;
        case 521:
            menus->ShowTutorialPopup(p1, ActionText(questName, c.text));
            return;
        case 522:
            // With p1 of at least 1 the graph supplies all three values. Otherwise the quest's
            // time limit is used, with 0 and the number of its group objects, and without a quest
            // no counter starts.
            if (p1 >= 1) {
                menus->StartGangWarCounter(p1, p2, p3);
            } else if (found != nullptr) {
                menus->StartGangWarCounter(found->timeLimit, 0,
                                           static_cast<int32_t>(found->groupObjects.size()));
            }
            return;
        case 523:
            menus->HideWidget(kGangWarWidget, true);
            return;
        case 537:
            if (panels == nullptr) {
                return;
            }
            // In a random quest a p1 of 1 stands for the thief and not for object 1, so this test
            // must come before the reference is resolved.
            if (action::InRandomQuest(self) && p1 == 1) {
                if (facts != nullptr) {
                    panels->SetTrackedTarget(facts->ThiefId(questName), 0, false);
                }
            } else if (CGameObject* object = ResolveReference(self, p1)) {
                const bool mainLine = found != nullptr && (found->kind == 0 || found->kind == 1);
                panels->SetTrackedTarget(object->id, 0, mainLine);
            }
            return;
        case 538:
            if (panels != nullptr) {
                panels->SetTrackedTarget(-1, 0, false);
            }
            return;
        case 554:
            if (panels != nullptr) {
                TrackQuestTarget(c, *panels, facts, found);
            }
            return;
        case 555:
            if (panels != nullptr) {
                panels->ClearTrackedTarget();
            }
            return;
        case 566: {
            if (miniMap == nullptr) {
                return;
            }
            // After the quest-local translation -1 means the acting object itself, which is why it
            // is checked before ResolveReference is called.
            const int32_t reference = action::QuestLocal(self, p1, action::QuestRef::kTarget);
            CGameObject* object = reference == -1 ? &self : ResolveReference(self, reference);
            if (object != nullptr) {
                miniMap->SetObjectMarker(object->id, p2, questName, c.text, 0);
            }
            return;
        }
        case 567:
            if (CGameObject* object =
                    ResolveReference(self, action::QuestLocal(self, p1, action::QuestRef::kTarget));
                object != nullptr && panels != nullptr) {
                // The marker is named by object, kind and quest together, so p2 and the acting
                // object's quest have to be those given to id 566 when it was set.
                panels->RemoveMiniMapMarker(object->id, p2, questName);
            }
            return;
        case 568:
            if (panels != nullptr && facts != nullptr) {
                // The kind is looked up with the giver's own quest name, while the marker is
                // removed under the acting object's quest.
                if (CGameObject* giver = action::ObjectById(facts->QuestGiverId())) {
                    panels->RemoveMiniMapMarker(giver->id, facts->MarkerKind(giver->QuestName()),
                                                questName);
                }
            }
            return;
        case 582:
        case 583:
            if (CControlBtn* control = menus->GetIngameHudControl(kLockedControl)) {
                control->enabled = c.id == 583 ? 1 : 0;
            }
            return;
        case 584:
            if (CControlBtn* control = menus->GetIngameHudControl(p1)) {
                // The sound belongs to four controls and plays on the step from disabled to
                // enabled. The check reads the old state, so it must run before enabled is written
                // below; enabling an enabled control stays silent.
                const bool soundControl = p1 == 0 || p1 == 2 || p1 == 3 || p1 == 18;
                if (p2 == 1 && control->enabled == 0 && soundControl) {
                    if (IObjectSoundManager* sound = CGameObject::Services().sound) {
                        sound->PlaySound("ev_sfx_ui_interaction", Vec3(), std::string(), 1, 1);
                    }
                }
                control->enabled = p2 == 1 ? 1 : 0;
            }
            return;
        case 585:
        case 586:
            if (screen != nullptr) {
                screen->turningArrowsOn = c.id == 585 ? 1 : 0;
            }
            return;
        case 587:
            if (screen != nullptr) {
                screen->turningArrowMode = p1;
            }
            return;
        case 613:
            if (found != nullptr) {
                PostSideMissionMail(c, *menus, *services, *found);
            }
            return;
        case 614:
            menus->RemoveMailNotice(self.id);
            return;
        case 624:
            ShowWidgetByIndex(c, *menus, panels);
            return;
        case 625:
        case 626:
            if (panels != nullptr) {
                panels->SetMiniMapLight(c.id == 626);
            }
            return;
        case 627:
            if (screen != nullptr) {
                screen->dailyGoalsFlag = p1 != 0 ? 1 : 0;
            }
            return;
        case 668:
            if (services->tutorials != nullptr) {
                services->tutorials->SetCollected(c.text);
            }
            return;
        default:
            return;
    }
}

}  // namespace

void RegisterPanelActions(CActionTable& table) {
    // This list and the cases above must be kept in step: an id listed without a case ends in the
    // default and does nothing, and a case whose id is not listed is not reached through this
    // registration.
    table.Register({375, 380, 381, 382, 383, 386, 432, 438, 453, 463, 473, 474, 495, 514, 515,
                    516, 517, 518, 521, 522, 523, 537, 538, 554, 555, 566, 567, 568, 582, 583,
                    584, 585, 586, 587, 613, 614, 624, 625, 626, 627, 659, 660, 668},
                   PanelAction);
}
