/*
 * Builds the HUD's widgets from a fixed table and passes updates and touches on to them.
 * CreateWidgets asks an optional row maker first and MakeRowWidget second, binds the result to the
 * movie and stores it under its row number, by which GetWidget, ResetMissionWidgets and late
 * server answers find it. Update and OnTouch walk the rows in ascending order, and a touch stops
 * at the first widget that takes it. The manager owns the widgets, so pointers to them end with
 * DestroyWidgets or a replacement through InstallWidget. GetInstance returns the manager
 * constructed last, until that one is destroyed.
 */
#include "hud_manager.h"

#include <json/value.h>

#include "game_state.h"
#include "hud_boss_bar.h"
#include "hud_boss_coming.h"
#include "hud_buttons.h"
#include "hud_chapter.h"
#include "hud_combat_marks.h"
#include "hud_combo.h"
#include "hud_countdown.h"
#include "hud_energy_bars.h"
#include "hud_finish_prompts.h"
#include "hud_item_vials.h"
#include "hud_mail.h"
#include "hud_minimap.h"
#include "hud_mission_text.h"
#include "hud_notices.h"
#include "hud_photo.h"
#include "hud_popups.h"
#include "hud_qte_bar.h"
#include "hud_qte_catapult.h"
#include "hud_qte_circles.h"
#include "hud_qte_panels.h"
#include "hud_qte_sight.h"
#include "hud_qte_swipe.h"
#include "hud_quest_dialog.h"
#include "hud_rating.h"
#include "hud_score.h"
#include "hud_sights.h"
#include "hud_small_panels.h"
#include "hud_status.h"
#include "hud_super_gauge.h"
#include "hud_timed_counters.h"
#include "hud_tips.h"
#include "hud_tutorials.h"
#include "menu_base.h"
#include "state_machine.h"
#include "ui/script_objects/builtin_registry.h"
#include "economy.h"

namespace {

// Marks a row without a quick-time number; MakeRowWidget tests for it when it chooses between the
// two placeholder classes.
constexpr int32_t kNone = SHudWidgetRow::kNoArgument;

// Consulted for a row before the built-in switch; null, or a null result from it, means the
// built-in widget.
CHudManager::RowMaker gRowMaker = nullptr;

// The widget table: class, root clip, second clip, quick-time number.
constexpr SHudWidgetRow kRows[CHudManager::kWidgetCount] = {
    {"CHudComboWidget", "Combo", nullptr, kNone},
    {"CHudTipsWidget", "Tips", nullptr, kNone},
    {"CHudHurtWidget", "Hurt", nullptr, kNone},
    {"CHudDistanceWidget", "Distance_all", nullptr, kNone},
    {"CHudMissionText", "Briefing", nullptr, kNone},
    {"CHudSkillStateWidget", "MiniMap.SkillState", nullptr, kNone},
    {"CHudSuperGaugeWidget", "PromptEnr", nullptr, kNone},
    {"CHudRatingWidget", "Rate_All", nullptr, kNone},
    {"CHudBossComingGaugeWidget", "BossComing", nullptr, kNone},
    {"CHudBossComingWidget", "BossComing", nullptr, kNone},
    {"CHudScoreWidget", "HudScore", nullptr, kNone},
    {"CHudFinishSwipeWidget", "Up", nullptr, 9},
    {"CHudFinishTapWidget", "Up1", nullptr, -1},
    {"CHudFinishTapWidget", "Up2", nullptr, -1},
    {"CHudFinishTapWidget", "Up3", nullptr, -1},
    // Its circles "QTE.QTE_6" to "QTE.QTE_9" bind themselves.
    {"CHudQteCircleGroupWidget", nullptr, nullptr, kNone},
    {"CHudTapQteWidget", "QTE.QTE_10", nullptr, 10},
    // Drives "Sight" and "Mutual_1" itself, without a root of its own.
    {"CHudSightWidget", nullptr, nullptr, kNone},
    {"CHudQuestDialog", "txt_living", nullptr, kNone},
    {"CHudTargetSightWidget", "Sight_L", nullptr, kNone},
    // Drives "Arrow_down" itself: showing it only raises its flag.
    {"CHudDownArrowWidget", nullptr, nullptr, kNone},
    {"CHudHpRingWidget", "MiniMap.map_circle", nullptr, kNone},
    {"CHudCountdown", "timebar", nullptr, kNone},
    // "Save" or "wrapping" by the bar's flag, which starts clear.
    {"CHudSaveWrapBarWidget", "Save", nullptr, kNone},
    {"CHudQteBarWidget", "QTE.QTE_11", nullptr, 11},
    {"CHudQteCatapultWidget", "QTE.QTE_13", nullptr, 13},
    {"CHudAltimeterWidget", "Altimeter", nullptr, kNone},
    {"CHudQteArrowWidget", "QTE.QTE_arrow", nullptr, 14},
    {"CHudQteSightWidget", "QTE.QTE_15", nullptr, 15},
    {"CHudMailWidget", "Message", nullptr, kNone},
    {"CHudCircleQteWidget", "QTE.QTE_16", nullptr, 16},
    {"CHudRateQteWidget", "QTE.QTE_16", "QTE.QTE_rate", 17},
    {"CHudAimWidget", "Aim", nullptr, kNone},
    {"CHudQteSlotWidget", "QTE.QTE_slot", "QTE.QTE_arrow", 18},
    {"CHudSaveCountdownWidget", "Save", nullptr, kNone},
    {"CHudRaceCountdownWidget", "Countdown", nullptr, kNone},
    {"CHudLifeWidget", "life", nullptr, kNone},
    {"CHudSkillTipWidget", "Skill", nullptr, kNone},
    {"CReviveWidget", "Revive", nullptr, kNone},
    {"CHudConfirmBoxWidget", "ConfirmBox", nullptr, kNone},
    {"CMissionFailedWidget", "Missionfailed", nullptr, kNone},
    {"CHudRecommendWidget", "Recommend", nullptr, kNone},
    {"CHudVpadMoveWidget", "Vpadmove", nullptr, kNone},
    {"CHudHammerWidget", "hammer", nullptr, kNone},
    {"CHudPhotoWidget", "Photo0", "Photo1", kNone},
    {"CHudBlueEnergyBarWidget", "GrooveBule", nullptr, kNone},
    {"CHudEnergyBarWidget", "GrooveRed", nullptr, kNone},
    {"CHudPhotoButtonWidget", "PhotoBtn", nullptr, kNone},
    {"CHudArenaBannerWidget", "Pro_boss", nullptr, kNone},
    {"CHudArenaLevelWidget", "Pro_Level", nullptr, kNone},
    {"CHudArenaScoreWidget", "Hud_score2", nullptr, kNone},
    {"CHudKillCounterWidget", "KillBud", nullptr, kNone},
    {"CHudAimPromptWidget", "PromptYouareaimeo", nullptr, kNone},
    {"CHudTutorialAlibiWidget", "TutorialsAlib", nullptr, kNone},
    {"CHudTutorialPhotoWidget", "TutorialsPhoto", nullptr, kNone},
    {"CHudTutorialWidget", "Tutorial", nullptr, kNone},
    {"CHudBossHealthWidget", "BossBloodBud", nullptr, kNone},
    {"CHudCollectionWidget", "Collection", nullptr, kNone},
    {"CHudCalorieWidget", "Calorie", nullptr, kNone},
    {"CHudMiniMapLeadWidget", "MiniMap.MinimapLead", nullptr, kNone},
    {"CHudRewardWidget", "Reward", nullptr, kNone},
    {"CHudRuckvaneTipsWidget", "RuckvaneTips", nullptr, kNone},
    {"CHudComboBonusWidget", "Combo2", nullptr, kNone},
    {"CHudEventCompleteWidget", "EventComplete", nullptr, kNone},
    {"CHudRadarWidget", "MiniMap.Radar", nullptr, kNone},
    {"CHudItemVialWidget", "RedVial", nullptr, kNone},
    {"CHudSkipWidget", "Skip", nullptr, kNone},
    {"CHudPromptTextWidget", "PromptText", nullptr, kNone},
    {"CHudCoinChangeWidget", "CoinChange.Satisfaction", "CoinChange.Satisfaction1", kNone},
    {"CSideMissionMailWidget", "SideMissionMail", nullptr, kNone},
    {"CHudSideMailWidget", "SideMail", nullptr, kNone},
    {"CHudItemBagWidget", "IconBag", nullptr, kNone},
    {"CPurchasePopWidget", "PurchasePop", nullptr, kNone},
    {"CHudItemVialWidget", "RedVial_1", nullptr, kNone},
};

CHudManager* sHudManager = nullptr;

// The HUD movie's scripts call this native; the HUD's working commands come
// through "FScommand", so it has no effect.
void IgnoreHudFSCommand(swf::FunctionCall&) {}

// The case numbers are positions in kRows, so inserting or moving a row means renumbering the
// cases and the row numbers used elsewhere, such as those in ResetMissionWidgets. The index is not
// checked and must lie between 0 and kWidgetCount - 1; CreateWidgets passes just that range.
std::unique_ptr<CHudWidget> MakeRowWidget(int32_t index) {
    const SHudWidgetRow& row = kRows[index];
    switch (index) {
        case 0:
            return std::make_unique<CHudComboWidget>();
        case 1:
            return std::make_unique<CHudTipsWidget>();
        case 2:
            return std::make_unique<CHudHurtWidget>();
        case 3:
            return std::make_unique<CHudDistanceWidget>();
        case 4:
            return std::make_unique<CHudMissionText>();
        case 5:
            return std::make_unique<CHudSkillStateWidget>();
        case 6:
            return std::make_unique<CHudSuperGaugeWidget>();
        case 7:
            return std::make_unique<CHudRatingWidget>();
        case 8:
            return std::make_unique<CHudBossComingGaugeWidget>();
        case 9:
            return std::make_unique<CHudBossComingWidget>();
        case 10:
            return std::make_unique<CHudScoreWidget>();
        case 11:
            return std::make_unique<CHudFinishSwipeWidget>();
        // One class serves three rows: 12, 13 and 14 pass 0, 1 and 2, so row 13 gets the number 1.
        case 12:
        case 13:
        case 14:
            return std::make_unique<CHudFinishTapWidget>(index - 12);
        case 15:
            return std::make_unique<CHudQteCircleGroupWidget>();
        case 16:
            return std::make_unique<CHudTapQteWidget>();
        case 17:
            return std::make_unique<CHudSightWidget>();
        case 18:
            return std::make_unique<CHudQuestDialog>();
        case 19:
            return std::make_unique<CHudTargetSightWidget>();
        case 20:
            return std::make_unique<CHudDownArrowWidget>();
        case 21:
            return std::make_unique<CHudHpRingWidget>();
        // GetWidget22 and ResetMissionWidgets cast row 22 to this class; with an unrelated type
        // here both of them would find no countdown.
        case 22:
            return std::make_unique<CHudCountdown>();
        case 23:
            return std::make_unique<CHudSaveWrapBarWidget>();
        case 24:
            return std::make_unique<CHudQteBarWidget>();
        case 25:
            return std::make_unique<CHudQteCatapultWidget>();
        case 26:
            return std::make_unique<CHudAltimeterWidget>();
        case 27:
            return std::make_unique<CHudQteArrowWidget>();
        case 28:
            return std::make_unique<CHudQteSightWidget>();
        case 29:
            return std::make_unique<CHudMailWidget>();
        case 30:
            return std::make_unique<CHudCircleQteWidget>();
        // Rows can share a clip: 30 and 31 both name "QTE.QTE_16", and 23 and 34 both name "Save",
        // so a change to such a clip in the movie concerns two widgets.
        case 31:
            return std::make_unique<CHudRateQteWidget>();
        case 32:
            return std::make_unique<CHudAimWidget>();
        case 33:
            return std::make_unique<CHudQteSlotWidget>();
        case 34:
            return std::make_unique<CHudSaveCountdownWidget>();
        case 35:
            return std::make_unique<CHudRaceCountdownWidget>();
        case 36:
            return std::make_unique<CHudLifeWidget>();
        case 37:
            return std::make_unique<CHudSkillTipWidget>();
        case 38:
            return std::make_unique<CReviveWidget>();
        case 39:
            return std::make_unique<CHudConfirmBoxWidget>();
        case 40:
            return std::make_unique<CMissionFailedWidget>();
        case 41:
            return std::make_unique<CHudRecommendWidget>();
        case 42:
            return std::make_unique<CHudVpadMoveWidget>();
        case 43:
            return std::make_unique<CHudHammerWidget>();
        case 44:
            return std::make_unique<CHudPhotoWidget>();
        case 45:
            return std::make_unique<CHudBlueEnergyBarWidget>();
        case 46:
            return std::make_unique<CHudEnergyBarWidget>();
        case 47:
            return std::make_unique<CHudPhotoButtonWidget>();
        case 48:
            return std::make_unique<CHudArenaBannerWidget>();
        case 49:
            return std::make_unique<CHudArenaLevelWidget>();
        case 50:
            return std::make_unique<CHudArenaScoreWidget>();
        case 51:
            return std::make_unique<CHudKillCounterWidget>();
        case 52:
            return std::make_unique<CHudAimPromptWidget>();
        case 53:
            return std::make_unique<CHudTutorialAlibiWidget>();
        case 54:
            return std::make_unique<CHudTutorialPhotoWidget>();
        case 55:
            return std::make_unique<CHudTutorialWidget>();
        case 56:
            return std::make_unique<CHudBossHealthWidget>();
        case 57:
            return std::make_unique<CHudCollectionWidget>();
        case 58:
            return std::make_unique<CHudCalorieWidget>();
        case 59:
            return std::make_unique<CHudMiniMapLeadWidget>();
        case 60:
            return std::make_unique<CHudRewardWidget>();
        case 61:
            return std::make_unique<CHudRuckvaneTipsWidget>();
        case 62:
            return std::make_unique<CHudComboBonusWidget>();
        case 64:
            return std::make_unique<CHudRadarWidget>();
        // Both vials share a class, which tells them apart by this number: 73 selects "RedVial_1",
        // another number "RedVial". The widget also sends the number along with a use request, so
        // it has to equal the row the widget is stored in.
        case 65:
        case 73:
            return std::make_unique<CHudItemVialWidget>(index);
        case 66:
            return std::make_unique<CHudSkipWidget>();
        case 67:
            return std::make_unique<CHudPromptTextWidget>();
        case 68:
            return std::make_unique<CHudCoinChangeWidget>();
        case 69:
            return std::make_unique<CSideMissionMailWidget>();
        case 70:
            return std::make_unique<CHudSideMailWidget>();
        case 71:
            return std::make_unique<CHudItemBagWidget>();
        case 72:
            return std::make_unique<CPurchasePopWidget>();
        default:
            break;
    }
    // Rows without a case still get a widget, so that CreateWidgets has something to bind in each
    // slot. Row 63 is one: it has no quick-time number and gets the plain placeholder, while a row
    // with a number would get the quick-time one.
    if (row.argument != SHudWidgetRow::kNoArgument) {
        return std::make_unique<CHudPlaceholderQteWidget>(row);
    }
    return std::make_unique<CHudPlaceholderWidget>(row);
}

}  // namespace

// Out-of-range numbers give row 0 instead of failing. The unsigned comparison covers both ends at
// once: -1 becomes 4294967295, which is above the count. The reference stays valid, as the table
// is static.
const SHudWidgetRow& HudWidgetRow(int32_t index) {
    return kRows[static_cast<uint32_t>(index) < static_cast<uint32_t>(CHudManager::kWidgetCount)
                     ? index
                     : 0];
}

// Looks up the clips its row names and does no more. A null name leaves the handle untouched,
// since a row may have no clip or just one.
void CHudPlaceholderWidget::Init() {
    if (mRow.clip != nullptr) {
        mClip = Find(mRow.clip);
    }
    if (mRow.secondClip != nullptr) {
        mSecond = Find(mRow.secondClip);
    }
}

void CHudPlaceholderQteWidget::Init() {
    if (mRow.clip != nullptr) {
        mClip = Find(mRow.clip);
    }
    if (mRow.secondClip != nullptr) {
        mSecond = Find(mRow.secondClip);
    }
}

CHudManager::CHudManager() {
    sHudManager = this;
}

// The widgets go first, while GetInstance can still return this manager to their destructors. The
// pointer is cleared only when it is still ours, so destroying an old manager after a new one was
// made leaves the new one registered.
CHudManager::~CHudManager() {
    DestroyWidgets();
    if (sHudManager == this) {
        sHudManager = nullptr;
    }
}

CHudManager* CHudManager::GetInstance() {
    return sHudManager;
}

void CHudManager::CreateWidgets() {
    CSwfMovie* movie = nullptr;
    // The cast gives null both without a current state and for a state that is no menu; the
    // widgets are then bound to a null movie.
    if (auto* top = dynamic_cast<CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState())) {
        movie = top->GetMovie();
    }
    CreateWidgets(movie);
}

void CHudManager::CreateWidgets(CSwfMovie* movie) {
    // Calling this again rebuilds everything: the old widgets are destroyed before mMovie changes,
    // so pointers obtained from GetWidget earlier must not be kept.
    DestroyWidgets();
    mMovie = movie;
    swf::registerNativeFunction("HudFSCommand", IgnoreHudFSCommand);
    for (int32_t i = 0; i < kWidgetCount; ++i) {
        // Slots are filled in ascending order, so while row 10 is being made or bound,
        // GetWidget(11) still returns null.
        mWidgets[i] = gRowMaker != nullptr ? gRowMaker(i) : nullptr;
        if (mWidgets[i] == nullptr) {
            mWidgets[i] = MakeRowWidget(i);
        }
        mWidgets[i]->Bind(movie);
    }
    // The chapter widget stands outside the table, so the loops in Update and OnTouch do not reach
    // it.
    mChapter = std::make_unique<CHudChapterWidget>();
    mChapter->Bind(movie);
}

void CHudManager::DestroyWidgets() {
    // Resetting leaves null slots rather than removing them, which is why Update and OnTouch test
    // for null; a second call finds nothing to do.
    for (std::unique_ptr<CHudWidget>& widget : mWidgets) {
        widget.reset();
    }
    mChapter.reset();
}

// Suspension stops the updates alone; OnTouch does not look at mSuspended.
void CHudManager::Update(int32_t ms) {
    if (mSuspended) {
        return;
    }
    for (std::unique_ptr<CHudWidget>& widget : mWidgets) {
        if (widget != nullptr) {
            widget->UpdateIfVisible(ms);
        }
    }
}

// Lower rows have priority: with both vials visible, row 65 is asked before 73, and later rows do
// not see a touch that was taken.
bool CHudManager::OnTouch(const kqf::CoreEvent& event) {
    for (std::unique_ptr<CHudWidget>& widget : mWidgets) {
        if (widget != nullptr && widget->OnTouchIfVisible(event)) {
            return true;
        }
    }
    return false;
}

// Null means a number out of range or a slot that is not filled, so callers have to test the
// result. The pointer is borrowed and dies with the widget.
CHudWidget* CHudManager::GetWidget(int32_t index) const {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kWidgetCount)) {
        return nullptr;
    }
    return mWidgets[index].get();
}

CHudCountdown* CHudManager::GetWidget22() const {
    return dynamic_cast<CHudCountdown*>(mWidgets[22].get());
}

// Has no effect on widgets already built; the maker is asked at the next CreateWidgets. Passing
// null brings back the built-in widgets.
void CHudManager::SetRowMaker(RowMaker maker) {
    gRowMaker = maker;
}

// Takes ownership and destroys the widget that held the row. Nothing is bound here, so that is
// left to the caller, and a null widget empties the slot. With a number out of range the passed
// widget is destroyed with the parameter.
void CHudManager::InstallWidget(int32_t index, std::unique_ptr<CHudWidget> widget) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kWidgetCount)) {
        mWidgets[index] = std::move(widget);
    }
}

// Hides the countdown, save bar, altimeter, life and target sight widgets; empty slots are
// skipped, so it may run before the widgets exist.
void CHudManager::ResetMissionWidgets() {
    if (auto* countdown = dynamic_cast<CHudCountdown*>(mWidgets[22].get())) {
        countdown->Hide();
    }
    // The progress bar's hide clears its time.
    for (int32_t index : {23, 26, 36, 19}) {
        if (CHudWidget* widget = mWidgets[index].get()) {
            widget->Hide();
        }
    }
}

void CHudManager::OnCashResult(int32_t code, const Json::Value& object) {
    // isObject comes first because JsonCpp accepts isMember just for objects and null. comNum has
    // to be present although its value is not used.
    const bool complete = object.isObject() && object.isMember("cash") && object.isMember("comNum");
    if (!complete) {
        return;
    }
    if (code == 0 || code == -25000) {
        // The wallet takes the value as its new total (the combo end sends
        // the inventory's total, not an amount).
        // A value that is no number in range would empty the wallet, so it
        // changes nothing.
        const Json::Value& cash = object["cash"];
        CEconomy* economy = CEconomy::GetInstance();
        // JsonCpp would turn null into 0, which isNumeric prevents, and 3000000000 is a number but
        // does not fit an int, which isConvertibleTo prevents. With cash at 1200 the wallet is set
        // to 1200, whatever it held before.
        if (economy != nullptr && cash.isNumeric() && cash.isConvertibleTo(Json::intValue)) {
            economy->SetCoins(cash.asInt());
        }
    }
    // Code 1 hands the combo count to the server's report, which does
    // nothing and answers 0; other codes do nothing either.
}
