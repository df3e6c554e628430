/*
 * Runs a demo of the HUD's panels from a behaviour graph and prints what they show and how they
 * end. CDemoHudPanels::Update creates the board object once, then watches the widgets each frame
 * and hands the board its frame numbers. The board's graph calls ExecuteAction and
 * EvaluateCondition; the game's own actions pass through to CGameObject, and the board prints the
 * widget's state afterwards. File-level variables link the two sides: the frame for the printed
 * lines, which panels have started, and the hero's hit points at the start of the fight. Update
 * also sends the notifications that a functional test waits for.
 */
#include "demo_hud_panels.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "daily_goals_menu.h"
#include "daily_quest_manager.h"
#include "worlds/game_daily_world.h"
#include "hud_combat_marks.h"
#include "hud_item_vials.h"
#include "hud_panel_hooks.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_mission_text.h"
#include "hud_popups.h"
#include "hud_qte_catapult.h"
#include "hud_rating.h"
#include "hud_qte_circles.h"
#include "hud_qte_panels.h"
#include "hud_qte_swipe.h"
#include "hud_score.h"
#include "hud_status.h"
#include "hud_timed_counters.h"
#include "hud_tutorials.h"
#include "ingame_hud_state.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "main_character.h"
#include "object_manager.h"
#include "quest.h"
#include "quest_manager.h"
#include "text_manager.h"

namespace {


// Widget indices in the HUD manager. Each is used with one widget class in Widget<T>; an index
// paired with the wrong class yields null, and its lines silently stay away.
constexpr int32_t kArrowWidget = 27;
constexpr int32_t kTapWidget = 16;
constexpr int32_t kMailWidget = 29;
constexpr int32_t kPhotoWidget = 54;
constexpr int32_t kReviveWidget = 38;
constexpr int32_t kVialWidget = 73;
constexpr int32_t kPurchaseWidget = 72;
constexpr int32_t kSlotWidget = 33;
constexpr int32_t kCircleGroupWidget = 15;
constexpr int32_t kCatapultWidget = 25;
constexpr int32_t kMissionTextWidget = 4;

// The board's own requests and questions.
constexpr int32_t kActionRevive = 9004;
// Requests from here to kActionQuestEnd are carried out by the board itself and not passed on to
// CGameObject, so their numbers must not clash with an action the game needs on this object.
constexpr int32_t kActionSeed = 9005;
constexpr int32_t kActionFight = 9006;
constexpr int32_t kActionUseConsumable = 9010;
constexpr int32_t kActionCheckDay = 9011;
constexpr int32_t kActionAcceptDailyGoal = 9012;
constexpr int32_t kActionQuestEnd = 9013;
// The graphs' mission-text actions the board reports on.
constexpr int32_t kActionMissionText = 375;
constexpr int32_t kActionMissionTextClosed = 382;
constexpr int32_t kActionTutorialPopup = 521;
constexpr int32_t kActionMail = 613;
constexpr int32_t kActionQuestCircles = 291;
// The graphs' counter actions the board reports on: the target arrow, the
// score, the progress bar shown and the counter panel shown.
constexpr int32_t kActionWidgetArrow = 72;
constexpr int32_t kActionScore = 267;
constexpr int32_t kActionProgressShown = 270;
constexpr int32_t kActionCounterShown = 274;
constexpr int32_t kScoreWidget = 10;
constexpr int32_t kProgressWidget = 23;
constexpr int32_t kTargetArrowWidget = 32;
constexpr int32_t kCounterWidget = 36;
// The day's reward panel.
constexpr int32_t kRewardWidget = 60;
// The quest the board plays for: its texts' section.
constexpr const char* kBoardQuest = "MainMission001";
// Questions the graph may ask. EvaluateCondition answers these five itself and leaves other
// numbers to CGameObject.
constexpr int32_t kConditionDailyGoal = 485;
constexpr int32_t kConditionFrame = 486;
constexpr int32_t kConditionMailAnswered = 487;
constexpr int32_t kConditionReviveUp = 488;
constexpr int32_t kConditionFramesSinceGoal = 484;
// The board's steps of the day's goal start no earlier than this frame.
constexpr int32_t kFirstGoalFrame = 20;

// Indexed by the arrow widget's direction, 0 to 3; Watch prints "any way" for a value outside that
// range.
const char* const kDirectionNames[] = {"down", "up", "right", "left"};

// Finds a widget by index and checks its class. Null comes back when there is no HUD, when the
// place is empty or when another class stands there, so callers need a single test.
template <typename T>
T* Widget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

// Success is asked first, then failure; a panel that ended with neither is called "finished".
const char* Outcome(const CHudQteWidget& panel) {
    return panel.HasSucceeded() ? "succeeded" : panel.HasFailed() ? "failed" : "finished";
}

// The level frame being played, for the printed lines.
int32_t gFrame = 0;
// Which of the board's panels its graph started.
bool gArrowStarted = false;
// Set by the board's action once the circles are really visible, and read by Watch, which must not
// report an end before a start.
bool gCirclesStarted = false;
// Keeps Watch from reporting a vial that was visible before the board's fight.
bool gFightStarted = false;
// The hero's hit points as the fight began.
float gFightHitPoints = 0.0f;

// The callback receives just the widget, so the frame number comes from gFrame.
void ReviveClosed(CReviveWidget*) {
    kqf::Console::Println("[hud] frame %d: revive offer closed", gFrame);
}

// The fields of a board request's text, split at '|'.
std::vector<std::string> SplitFields(const std::string& text) {
    // The result has at least one field, and empty fields are kept: "a|b" gives "a" and "b", "a|"
    // gives "a" and an empty one, and an empty text gives one empty field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        fields.push_back(
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            return fields;
        }
        // After a bar at the very end, start equals the text's length. Both find and substr accept
        // that position, and the last field comes out empty.
        start = bar + 1;
    }
}

void StartFight() {
    gFightStarted = true;
    // A hurt hero in a fight that only the run ends: the hero's own frame
    // shows the vials while it fights.
    const HudPopupHooks& hooks = GetHudPopupHooks();
    // Both stay 0, and are printed as 0, when the hooks are not set or the first one answers
    // false.
    float hitPoints = 0.0f;
    float maximum = 0.0f;
    if (hooks.heroHitPoints != nullptr && hooks.addHeroHitPoints != nullptr &&
        hooks.heroHitPoints(hitPoints, maximum)) {
        // Takes off half of the maximum, not half of what is left: with a maximum of 100, a hero
        // at 100 is sent to 50 and one at 80 to 30.
        hooks.addHeroHitPoints(-maximum / 2.0f);
        // Read again, so that the printed line and the baseline below hold what the hero really
        // has after the change.
        hooks.heroHitPoints(hitPoints, maximum);
    }
    // Watch compares against this value once the vial shows, so a change made between the fight's
    // start and the vial's appearance is printed too.
    gFightHitPoints = hitPoints;
    if (CMainCharacter* hero = CMainCharacter::GetInstance()) {
        // Set before the fight is entered, so that the automatic exit is already off when combat
        // begins.
        hero->autoCombatExitOff = true;
        hero->EnterCombat(true);
    }
    CItemManager* items = CItemManager::GetInstance();
    kqf::Console::Println(
        "[hud] frame %d: the hero fights at %d of %d hit points, %d potions owned", gFrame,
        int32_t(hitPoints), int32_t(maximum),
        items != nullptr ? items->GetOwnedCount(FixedString128("Tarrow_gene")) : 0);
}

// Runs after CGameObject has carried out the action, so it prints the result and not the request.
// A missing widget prints nothing, and a hidden one gets a line only in the arrow's case.
void ReportCounter(int32_t actionId) {
    if (actionId == kActionWidgetArrow) {
        const auto* aim = Widget<CHudAimWidget>(kTargetArrowWidget);
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        if (aim != nullptr && !aim->IsVisible()) {
            kqf::Console::Println("[hud] frame %d: target arrow hidden", gFrame);
        } else if (aim != nullptr) {
            // Without a hero the target counts as "another object".
            kqf::Console::Println(
                "[hud] frame %d: target arrow on %s, mode %d", gFrame,
                hero != nullptr && aim->GetTarget() == hero->id ? "the hero" : "another object",
                aim->GetMode());
        }
    } else if (actionId == kActionScore) {
        if (const auto* score = Widget<CHudScoreWidget>(kScoreWidget);
            score != nullptr && score->IsVisible()) {
            kqf::Console::Println("[hud] frame %d: score counter shown", gFrame);
        }
    } else if (actionId == kActionProgressShown) {
        if (const auto* bar = Widget<CHudSaveWrapBarWidget>(kProgressWidget);
            bar != nullptr && bar->IsVisible()) {
            kqf::Console::Println("[hud] frame %d: progress bar shown, %d of %d ms", gFrame,
                                  bar->GetRemaining(), bar->GetTotal());
        }
    } else if (actionId == kActionCounterShown) {
        if (const auto* counter = Widget<CHudLifeWidget>(kCounterWidget);
            counter != nullptr && counter->IsVisible()) {
            kqf::Console::Println("[hud] frame %d: counter panel shown with %d icons", gFrame,
                                  counter->GetLives());
        }
    }
}

}  // namespace

void CDemoPanelBoard::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                    int32_t param2, int32_t param3, const std::string& text) {
    // The board's frame was set one ahead by the last Update: after Update(19) it is 20, and the
    // graph then runs within frame 20. Lines printed from here thus carry the same number as those
    // Watch prints later in that frame.
    gFrame = frame;
    switch (actionId) {
        case kActionMail:
            // The graph's own mail action, through the game's menu service;
            // the board says who the notifier's mail is from.
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            // The queue is read after the action has run, and its last entry is taken as the
            // newest mail.
            if (auto* mail = Widget<CHudMailWidget>(kMailWidget); mail != nullptr) {
                if (mail->Queue().empty()) {
                    kqf::Console::Println("[hud] frame %d: no mail posted", gFrame);
                } else {
                    const auto& posted = mail->Queue().back();
                    kqf::Console::Println("[hud] frame %d: mail posted by %s \"%s\": \"%s\"",
                                          gFrame, posted.sender == id ? "the board" : "another",
                                          posted.name.c_str(), posted.content.c_str());
                }
            }
            return;
        case kActionTutorialPopup:
            // The graph's own tutorial-picture action, through the game's
            // menu service; the board only says whether the picture came up.
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            // The opening is reported here, at once, because a picture that was refused can only
            // be noticed right after the request. Watch reports the closing.
            if (auto* photo = Widget<CHudTutorialPhotoWidget>(kPhotoWidget)) {
                kqf::Console::Println("[hud] frame %d: tutorial photo %s", gFrame,
                                      photo->IsVisible() ? "shown" : "refused");
            }
            return;
        case kActionRevive:
            if (auto* revive = Widget<CReviveWidget>(kReviveWidget)) {
                // The offer stays up after this call, and its end is reported through
                // ReviveClosed. The graph can ask whether it is still up with kConditionReviveUp.
                revive->Show(0, ReviveClosed, nullptr, nullptr);
                kqf::Console::Println("[hud] frame %d: revive offer shown", gFrame);
            }
            return;
        case kActionSeed:
            // The arrow's direction and the circle group's places are drawn
            // from the C library's numbers; a fixed seed keeps them where
            // the macro swipes and taps.
            std::srand(static_cast<unsigned>(param1));
            // The seed has to be set before the panels draw their numbers. Another call of rand()
            // in between would move the arrow and the circles away from the macro's taps.
            return;
        case kActionQuestCircles:
            // The graph's own quick-time action, through the game's quest
            // actions; the board says where the circles came up.
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            if (auto* group = Widget<CHudQteCircleGroupWidget>(kCircleGroupWidget);
                group != nullptr && group->IsVisible()) {
                // Set only when the group came up, so a refused request does not make Watch report
                // an end.
                gCirclesStarted = true;
                std::string places;
                for (const int32_t place : group->Places()) {
                    places += " (" + std::to_string(group->PlaceX(place)) + ", " +
                              std::to_string(group->PlaceY(place)) + ")";
                }
                kqf::Console::Println("[hud] frame %d: qte %d shown, %d circles at%s", gFrame,
                                      kCircleGroupWidget,
                                      static_cast<int32_t>(group->Places().size()), places.c_str());
            }
            return;
        case kActionFight:
            // The gene vial's potion is the demo catalogue's own coin item.
            StartFight();
            return;
        case kActionWidgetArrow:
        case kActionScore:
        case kActionProgressShown:
        case kActionCounterShown:
            // The graph's own actions on the HUD's counters; the board says
            // what the widgets then show.
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            ReportCounter(actionId);
            return;
        case kActionMissionText:
        case kActionMissionTextClosed:
            // The graph's own mission-text actions, carried out by the game's
            // panels; the board only says what the widget then shows.
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            if (auto* line = Widget<CHudMissionText>(kMissionTextWidget)) {
                // The closing is printed whatever the widget shows, while a new line is printed
                // only if it is visible.
                if (actionId == kActionMissionTextClosed) {
                    kqf::Console::Println("[hud] frame %d: mission line closed", gFrame);
                } else if (line->IsVisible()) {
                    kqf::Console::Println("[hud] frame %d: mission line \"%s\"", gFrame,
                                          line->CurrentText().c_str());
                }
            }
            return;
        case kActionUseConsumable:
            // Printed before the call, so that this line stands ahead of whatever using the item
            // prints.
            kqf::Console::Println("[collection] the hero uses %s", text.c_str());
            HudHeroUseConsumable(text.c_str(), param1);
            return;
        case kActionCheckDay:
            kqf::Console::Println("[daily] the day's check");
            CDailyQuestManager::GetInstance().CheckDay();
            return;
        case kActionAcceptDailyGoal:
            // The goal is switched on first and the manager's count read afterwards: exactly one
            // counted goal prints "is accepted", any other number "not accepted".
            GameDailyGoalsSource().SetActivated(true);
            kqf::Console::Println("[daily] goal %s accepted",
                                  CDailyQuestManager::GetInstance().GetCount() == 1 ? "is" : "not");
            return;
        case kActionQuestEnd: {
            const std::vector<std::string> fields = SplitFields(text);
            // The text is either "list|name" or just a name. "day|Quest01" gives list "day" and
            // quest "Quest01"; a text with no bar, or with two or more, is taken whole as the
            // name, with an empty list.
            const std::string list = fields.size() == 2 ? fields[0] : std::string();
            const std::string name = fields.size() == 2 ? fields[1] : text;
            CQuestManager* quests = CQuestManager::GetInstance();
            CQuest* quest = quests != nullptr ? quests->GetQuest(name) : nullptr;
            // Covers a missing quest manager as well, so quests may be used without another test
            // below.
            if (quest == nullptr) {
                kqf::Console::Println("[daily] no quest %s", name.c_str());
                return;
            }
            kqf::Console::Println("[daily] %s ends (server id %d, list %s)",
                                  name.c_str(), quests->GetServerId(quest->GetNameRef()),
                                  list.c_str());
            quests->ReportMissionEnd(*quest, list, param1);
            return;
        }
        // Actions the board does not know keep their normal effect; without this, the graph's
        // ordinary actions would do nothing.
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}

int32_t CDemoPanelBoard::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                           const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case kConditionFrame:
            return frame;
        case kConditionDailyGoal:
            // Answers straight from the manager and does not wait for kFirstGoalFrame, unlike the
            // frame count below.
            return CDailyQuestManager::GetInstance().HasGoal() ? 1 : 0;
        case kConditionFramesSinceGoal:
            // 0 means that the goal has not started; the goal's own frame counts as 1. If Update
            // notes the goal at frame 40, it also sets the board's frame to 41, so the graph reads
            // 41 - 40 + 1 = 2 on its next run.
            return goalFrame < 0 ? 0 : frame - goalFrame + 1;
        case kConditionMailAnswered: {
            const auto* mail = Widget<CHudMailWidget>(kMailWidget);
            return mail != nullptr && !mail->GetAnswer().empty() ? 1 : 0;
        }
        case kConditionReviveUp: {
            const auto* revive = Widget<CReviveWidget>(kReviveWidget);
            return revive != nullptr && revive->IsVisible() ? 1 : 0;
        }
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

// A functional test's macro can wait for the day's start ("wait 96
// daily.goal") as the board does, and a run can count its screenshot from
// the day's reward panel ("daily.reward", which follows the server's reply
// to the stage) and end once the stage's report is answered
// ("daily.answered"): each is sent every frame while it holds, so that a
// wait that starts late still ends.
static void Notify(const char* name) {
    // Ordinary runs send nothing; the notifications exist for macros and test runs.
    if (!kqf::IsFunctionalTest()) {
        return;
    }
    CApplication* app = CApplication::PeekInstance();
    kqf::EventManager* events = app != nullptr ? app->GetEventManager() : nullptr;
    if (events == nullptr) {
        return;
    }
    kqf::NotificationEvent note{};
    note.type = kqf::NOTIFICATION;
    // Bounded by the event's own name field: a longer name is cut and still ends with a zero.
    std::snprintf(note.name, sizeof note.name, "%s", name);
    events->SendEvent(note);
}

// Called once per frame with that frame's number. The goal is noted and notifications go out
// first, then the board is made if needed, the widgets are watched, and the board gets its numbers
// for the next frame.
void CDemoHudPanels::Update(int32_t frame) {
    gFrame = frame;
    // The day's start: the steps of a run played on the day's goal count
    // their frames from here, however long the server took with the goal.
    if (mGoalFrame < 0 && frame >= kFirstGoalFrame && CDailyQuestManager::GetInstance().HasGoal()) {
        // Written once and then kept, so the frame count keeps running and "daily.goal" keeps
        // being sent even if the manager no longer reports a goal.
        mGoalFrame = frame;
    }
    if (mGoalFrame >= 0) {
        Notify("daily.goal");
    }
    if (const auto* reward = Widget<CHudRewardWidget>(kRewardWidget);
        reward != nullptr && reward->IsVisible()) {
        Notify("daily.reward");
    }
    if (CDailyQuestManager::GetInstance().StageReportsAnswered() > 0) {
        Notify("daily.answered");
    }
    if (!mBoardTried) {
        // Set before the attempt, so a failed start is not repeated, with its message, on every
        // frame.
        mBoardTried = true;
        StartBoard();
    }
    Watch();
    // The board's graph runs with the objects of the next frame.
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    // The board is looked up by id each frame and no pointer is kept, so a board that was removed,
    // or never made, is simply skipped.
    if (auto* board = objects != nullptr
                          ? dynamic_cast<CDemoPanelBoard*>(objects->GetObject(mBoardId))
                          : nullptr) {
        board->frame = frame + 1;
        board->goalFrame = mGoalFrame;
    }
}

// Creates the board, loads its graph and sets it running. Each failure prints one line and leaves
// mBoardId as it was, so Update does not take a half-made board for a working one.
void CDemoHudPanels::StartBoard() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CMainCharacter* hero = CMainCharacter::GetInstance();
    CGameObject* board =
        objects != nullptr ? objects->CreateObject(CDemoPanelBoard::kTypeId) : nullptr;
    if (board == nullptr || hero == nullptr) {
        kqf::Console::Println("[hud] the panels' board could not be made: no panel comes up");
        return;
    }
    // Beside the hero, where the level's objects run their graphs, as an
    // object of the main mission, whose section its graph's texts are in.
    board->PlaceAt(hero->position);
    board->names[2] = FixedString(kBoardQuest);
    board->LoadGraph(mGraph);
    if (board->graph == nullptr) {
        kqf::Console::Println("[hud] %s did not load: no panel comes up", mGraph);
        return;
    }
    // Switched on only after the graph has loaded, so the object is not asked to run a graph it
    // does not have.
    board->SetFlags(object_flags::kRunGraph, true);
    // State 0 is taken as no state entered yet. A graph that already chose a state while loading
    // keeps it.
    if (board->stateId == 0) {
        board->SetActiveState(1);
    }
    // Stored last, when the board is complete; from here on Update feeds it frame numbers.
    mBoardId = board->id;
}

// Compares each widget with what was last reported and prints only the changes. The quick-time
// panels use a pair of flags, one for shown and one for reported, so each prints its start and its
// end once. The photo, purchase popup and vial use a single flag that follows their visibility and
// can switch again. A new panel needs its own flags, or its line would repeat every frame.
void CDemoHudPanels::Watch() {
    // The panels the graph shows by their index say what they ask for as
    // they come up.
    if (auto* arrow = Widget<CHudQteArrowWidget>(kArrowWidget);
        arrow != nullptr && !mArrowShown && arrow->IsVisible()) {
        mArrowShown = true;
        gArrowStarted = true;
        const int32_t direction = arrow->GetDirection();
        kqf::Console::Println("[hud] frame %d: qte %d shown, swipe %s", gFrame, kArrowWidget,
                              direction >= 0 && direction < 4 ? kDirectionNames[direction]
                                                              : "any way");
    }
    if (auto* taps = Widget<CHudTapQteWidget>(kTapWidget);
        taps != nullptr && !mTapShown && taps->IsVisible()) {
        mTapShown = true;
        kqf::Console::Println("[hud] frame %d: qte %d shown, tap 20 times in 5 s", gFrame,
                              kTapWidget);
    }
    if (auto* slot = Widget<CHudQteSlotWidget>(kSlotWidget);
        slot != nullptr && !mSlotShown && slot->IsVisible()) {
        mSlotShown = true;
        kqf::Console::Println("[hud] frame %d: qte %d shown, swipe left and right %d times", gFrame,
                              kSlotWidget, CHudQteSlotWidget::kRequiredSwipes);
    }
    if (auto* catapult = Widget<CHudQteCatapultWidget>(kCatapultWidget);
        catapult != nullptr && !mCatapultShown && catapult->IsVisible()) {
        mCatapultShown = true;
        kqf::Console::Println("[hud] frame %d: qte %d shown, fill both bars", gFrame,
                              kCatapultWidget);
    }
    // Ends are tested after the starts, so a panel that appears and finishes before the same check
    // still prints both lines in the right order. The started flag prevents an end without a
    // start.
    if (auto* arrow = Widget<CHudQteArrowWidget>(kArrowWidget);
        arrow != nullptr && !mArrowReported && gArrowStarted && arrow->IsFinished()) {
        mArrowReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s", gFrame, kArrowWidget, Outcome(*arrow));
    }
    if (auto* taps = Widget<CHudTapQteWidget>(kTapWidget);
        taps != nullptr && !mTapReported && mTapShown && taps->IsFinished()) {
        mTapReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s", gFrame, kTapWidget, Outcome(*taps));
    }
    // An empty answer means none was given yet; the first one that is not empty is printed, once.
    if (auto* mail = Widget<CHudMailWidget>(kMailWidget);
        mail != nullptr && !mMailReported && !mail->GetAnswer().empty()) {
        mMailReported = true;
        kqf::Console::Println("[hud] frame %d: mail answer %s", gFrame, mail->GetAnswer().c_str());
    }
    if (auto* slot = Widget<CHudQteSlotWidget>(kSlotWidget);
        slot != nullptr && !mSlotReported && mSlotShown && slot->IsFinished()) {
        mSlotReported = true;
        // The number printed is one less than the widget's counter: a counter of 11 is reported as
        // 10 swipes.
        kqf::Console::Println("[hud] frame %d: qte %d %s after %d swipes", gFrame, kSlotWidget,
                              Outcome(*slot), slot->GetCount() - 1);
    }
    if (auto* group = Widget<CHudQteCircleGroupWidget>(kCircleGroupWidget);
        group != nullptr && !mCirclesReported && gCirclesStarted && group->IsFinished()) {
        mCirclesReported = true;
        std::string ratings;
        for (int32_t slot = 0; slot < CHudQteCircleGroupWidget::kCircleCount; ++slot) {
            // A circle that is absent or not finished adds no word, so a group that ended early
            // may list fewer ratings than it has circles. A finished circle that is neither
            // excellent nor good counts as missed.
            const CHudQteCircleWidget* circle = group->Circle(slot);
            if (circle != nullptr && circle->IsFinished()) {
                ratings += circle->GetRating() == CHudQteCircleWidget::kExcellent ? " excellent"
                           : circle->GetRating() == CHudQteCircleWidget::kGood    ? " good"
                                                                                  : " missed";
            }
        }
        kqf::Console::Println("[hud] frame %d: qte %d %s:%s", gFrame, kCircleGroupWidget,
                              group->IsSucceeded() ? "succeeded"
                              : group->IsFailed()  ? "failed"
                                                   : "finished",
                              ratings.c_str());
    }
    if (auto* catapult = Widget<CHudQteCatapultWidget>(kCatapultWidget);
        catapult != nullptr && !mCatapultReported && mCatapultShown && catapult->IsFinished()) {
        mCatapultReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s, bars %d and %d", gFrame, kCatapultWidget,
                              Outcome(*catapult), catapult->GetValue(0), catapult->GetValue(1));
    }
    if (auto* photo = Widget<CHudTutorialPhotoWidget>(kPhotoWidget); photo != nullptr) {
        if (!mPhotoShown && photo->IsVisible()) {
            // No line here, because the board's action already printed the opening; the flag is
            // only needed to notice the closing.
            mPhotoShown = true;
        } else if (mPhotoShown && !photo->IsVisible()) {
            mPhotoShown = false;
            kqf::Console::Println("[hud] frame %d: tutorial photo closed", gFrame);
        }
    }
    if (auto* purchase = Widget<CPurchasePopWidget>(kPurchaseWidget); purchase != nullptr) {
        if (!mPurchaseShown && purchase->IsVisible()) {
            mPurchaseShown = true;
            kqf::Console::Println("[hud] frame %d: purchase offered", gFrame);
        } else if (mPurchaseShown && !purchase->IsVisible()) {
            mPurchaseShown = false;
            kqf::Console::Println("[hud] frame %d: purchase popup closed", gFrame);
        }
    }
    if (auto* vial = Widget<CHudItemVialWidget>(kVialWidget);
        vial != nullptr && gFightStarted && !mVialShown && vial->IsVisible()) {
        mVialShown = true;
        // Starts from the points at the fight's beginning and not from the present ones, so an
        // earlier change shows up as the first difference below.
        mHitPoints = gFightHitPoints;
        kqf::Console::Println("[hud] frame %d: vial %d shown", gFrame, kVialWidget);
    }
    if (mVialShown) {
        const HudPopupHooks& hooks = GetHudPopupHooks();
        float hitPoints = 0.0f;
        float maximum = 0.0f;
        // Whole numbers are compared, as printed. From 50.2 to 50.9 no line goes out and the old
        // value stays; at 51.1 the line reads "50 -> 51". Comparing the floats would print lines
        // with two equal numbers.
        if (hooks.heroHitPoints != nullptr && hooks.heroHitPoints(hitPoints, maximum) &&
            int32_t(hitPoints) != int32_t(mHitPoints)) {
            kqf::Console::Println("[hud] frame %d: the hero's hit points %d -> %d", gFrame,
                                  int32_t(mHitPoints), int32_t(hitPoints));
            mHitPoints = hitPoints;
        }
    }
    // Tested after the hit points, so a change made by the potion in the frame that hides the vial
    // is still printed, ahead of the "hidden" line.
    if (auto* vial = Widget<CHudItemVialWidget>(kVialWidget);
        vial != nullptr && mVialShown && !vial->IsVisible()) {
        mVialShown = false;
        kqf::Console::Println("[hud] frame %d: vial %d hidden", gFrame, kVialWidget);
    }
}
