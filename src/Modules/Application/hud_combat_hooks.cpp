/*
 * Connects the fight code and the HUD widgets in both directions. Widgets ask the installed world
 * object and hero queries for positions, hit points, coins and tutorial state, while the boss HUD
 * and the bridge classes carry game calls to widgets, which are looked up by index at the time of
 * the call. The gauge, finishing-meter and sight bridges put themselves on file-level lists while
 * they live, and SyncHudCombatBridges brings them into step with their widgets. Those lists have
 * no lock, so bridges must be created, synced and destroyed on one thread.
 */
#include "hud_combat_hooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bosses/boss_hud.h"
#include "combat.h"
#include "dock_manager.h"
#include "dock_point.h"
#include "economy_hooks.h"
#include "game_object.h"
#include "hud_boss_bar.h"
#include "hud_combat_marks.h"
#include "hud_combat_world.h"
#include "hud_combo.h"
#include "hud_energy_bars.h"
#include "hud_manager.h"
#include "hud_panel_hooks.h"
#include "hud_rating.h"
#include "hud_score.h"
#include "hud_sights.h"
#include "hud_status.h"
#include "hud_super_gauge.h"
#include "hud_timed_counters.h"
#include "kqf/app.h"
#include "later_managers.h"
#include "main_character.h"
#include "object_manager.h"
#include "path_node.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "time_scale.h"

namespace {

// Null means that block requests are dropped. RemoveHudCombatHooks does not reset it, so whoever
// set a function withdraws it by passing null to SetHudControlsBlocker.
void (*gControlsBlocker)(bool blocked) = nullptr;

// Looks the widget up afresh on each call, so no bridge keeps a pointer across a rebuild of the
// HUD. A missing manager, a null widget and a widget of a different class all give null, because
// dynamic_cast yields null for the last two.
template <typename T>
T* CombatHudWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

CGameObject* PlayerObject() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr ? objects->GetPlayer() : nullptr;
}

IObjectCamera* ObjectCamera() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr ? objects->Services().camera : nullptr;
}

// Without an app both sizes stay 0, and PullOntoBorder then moves any point to 0,0.
void ScreenSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

// The point pulled along the line from the screen's centre onto its
// border when it lies outside.
void PullOntoBorder(int32_t& x, int32_t& y, int32_t width, int32_t height) {
    // The border itself counts as inside, so a point at x equal to width is left alone.
    if (x >= 0 && x <= width && y >= 0 && y <= height) {
        return;
    }
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double dx = x - cx;
    const double dy = y - cy;
    // The share of the way from the centre to the point that is kept. Each axis can only lower it,
    // so the border crossed first decides, and an axis with no offset is skipped to avoid dividing
    // by zero. On an 800 by 480 screen the point 1200,640 has offsets 800 and 400: x allows
    // 400/800 = 0.5, y allows 240/400 = 0.6, so 0.5 wins and the result is 800,440.
    double t = 1.0;
    if (dx != 0) {
        t = std::min(t, (dx > 0 ? width - cx : -cx) / dx);
    }
    if (dy != 0) {
        t = std::min(t, (dy > 0 ? height - cy : -cy) / dy);
    }
    x = static_cast<int32_t>(std::lround(cx + dx * t));
    y = static_cast<int32_t>(std::lround(cy + dy * t));
}

class CGameHudCombatWorld final : public IHudCombatWorld {
public:
    // The point the hero's dock move aims at; a point that follows an
    // object belongs to it.
    bool GetDockTarget(float position[3], int32_t& ownerId) override {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        auto* hero =
            objects != nullptr ? dynamic_cast<CMainCharacter*>(objects->GetPlayer()) : nullptr;
        CDockManager* docks = CDockManager::GetInstance();
        // An id of -1 stands for no dock target and is never looked up. A player that is not a
        // CMainCharacter ends the same way, with false and both outputs left untouched.
        CDockPoint* point = hero != nullptr && docks != nullptr && hero->dockMoveTargetId != -1
                                ? docks->FindDockPoint(hero->dockMoveTargetId)
                                : nullptr;
        if (point == nullptr) {
            return false;
        }
        position[0] = point->position.x;
        position[1] = point->position.y;
        position[2] = point->position.z;
        auto* moving = dynamic_cast<CMovingDockPoint*>(point);
        // A point that is not a CMovingDockPoint has no owner, reported as -1.
        ownerId = moving != nullptr ? moving->targetId : -1;
        return true;
    }
    bool ObjectExists(int32_t id) override { return FindLiveObject(id) != nullptr; }
    bool IsVehicle(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        return object != nullptr && object->IsVehicle();
    }
    // The HUD's characters are the skinned walkers: the hero, enemies,
    // bosses and pedestrians.
    bool IsCharacter(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        return object != nullptr && (object->IsPlayer() || object->IsEnemy() || object->IsBoss() ||
                                     object->IsPedestrian());
    }
    // On false the position array is not written, so the caller must check the result before
    // reading it.
    bool GetObjectPosition(int32_t id, float position[3]) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return false;
        }
        position[0] = object->position.x;
        position[1] = object->position.y;
        position[2] = object->position.z;
        return true;
    }
    void WorldToScreen(const float position[3], int32_t& x, int32_t& y) override {
        int32_t width = 0;
        int32_t height = 0;
        ScreenSize(width, height);
        IObjectCamera* camera = ObjectCamera();
        if (camera == nullptr ||
            !camera->ProjectToScreen(Vec3(position[0], position[1], position[2]), x, y)) {
            // Behind the camera: the bottom border below the centre.
            x = width / 2;
            // This point already lies on the border and needs no pulling; on an 800 by 480 screen
            // it is 400,480.
            y = height;
            return;
        }
        PullOntoBorder(x, y, width, height);
    }
    bool ProjectRootBone(int32_t id, int32_t& x, int32_t& y) override {
        CGameObject* object = FindLiveObject(id);
        IObjectCamera* camera = ObjectCamera();
        // Cleared first, so a missing object or camera leaves 0,0 rather than stale values. Unlike
        // WorldToScreen, this does not pull the point onto the border: coordinates beyond the
        // screen go back as the camera gave them.
        x = y = 0;
        return object != nullptr && camera != nullptr &&
               camera->ProjectToScreen(object->GetRootBonePosition(), x, y);
    }
    float GetHeroDistance(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        CGameObject* hero = PlayerObject();
        // With the object or the hero missing the distance reads 0, the same as for an object
        // standing exactly at the hero's position.
        if (object == nullptr || hero == nullptr) {
            return 0.0f;
        }
        return static_cast<float>(object->position.getDistanceFrom(hero->position));
    }

    int32_t GetCoins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    int32_t GetXp() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetXP() : 0;
    }
    int32_t GetMaxXp() override {
        const CEconomy* economy = CEconomy::GetInstance();
        // No limit read (-1) is no maximum, as the widgets take 0.
        return economy != nullptr ? std::max(0, economy->GetMaxXP()) : 0;
    }
    void EarnCoins(int32_t amount, int32_t kind, bool keep) override {
        (void)kind;
        (void)keep;
        CEconomy* economy = CEconomy::GetInstance();
        // An amount of 0 makes no request, while a negative one is passed on as it is. The keep
        // argument has no influence on the grant.
        if (economy == nullptr || amount == 0) {
            return;
        }
        // A grant: saved first, then the wallet, whose change the score
        // counter is told of.
        economy->RequestCoinGrant(amount, kind, nullptr, nullptr, true);
    }
    void SetHudControlsBlocked(bool blocked) override {
        if (gControlsBlocker != nullptr) {
            gControlsBlocker(blocked);
        }
    }
    bool IsHudHidden() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr && quests->IsHudHidden();
    }
    int32_t GetTutorialStep() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        // A missing tutorial manager and an inactive tutorial both read as step -1.
        return tutorial != nullptr && tutorial->IsActive() ? tutorial->GetStep() : -1;
    }
    bool TestTutorialFlags(int32_t bits) override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        // Does not ask IsActive first, unlike GetTutorialStep, so the flags are consulted even
        // when the step reads -1.
        return tutorial != nullptr && tutorial->TestFlags(bits);
    }
    // Writes through the reference that GaugeTutorialPending returns, so its other readers see the
    // new value at once.
    void SetGaugeTutorialPending(bool pending) override { GaugeTutorialPending() = pending; }
};

// The boss calls drive their widgets: the bar, the swipe arrow, the save
// bar, the fellow call's hammer, the reticle, the sight and the arrow
// quick-time event.
class CHudCombatBossHud final : public IBossHud {
public:
    // The three boss bar calls go straight to widget 56 and nothing is remembered here. A style or
    // percentage sent while the widget is missing is lost and has to be sent again once it exists.
    void SetBossBarStyle(int32_t style) override {
        if (auto* bar = CombatHudWidget<CHudBossHealthWidget>(56)) {
            bar->SetType(style);
        }
    }
    void SetBossBarPercent(int32_t percent) override {
        if (auto* bar = CombatHudWidget<CHudBossHealthWidget>(56)) {
            bar->SetHealth(percent);
        }
    }
    void ShowBossWidget(bool show) override {
        if (auto* bar = CombatHudWidget<CHudBossHealthWidget>(56)) {
            show ? bar->Show() : bar->Hide();
        }
    }
    void ShowSwipeWidget(int32_t direction, bool show) override {
        HudPanelShowSwipeWidget(direction, show);
    }
    // -1 hit points stand for the bar's default 5000 ms.
    void ShowSaveBar(int32_t hitPoints) override {
        if (auto* save = CombatHudWidget<CHudSaveCountdownWidget>(34)) {
            save->Start(hitPoints == -1 ? 5000 : hitPoints);
        }
    }
    void HideSaveBar() override {
        if (auto* save = CombatHudWidget<CHudSaveCountdownWidget>(34)) {
            save->Stop();
        }
    }
    // The bar counts as shown while its widget is: one that ran out has
    // hidden itself, and a boss that still wants it shows it again.
    bool IsSaveBarShown() const override {
        const auto* save = CombatHudWidget<CHudSaveCountdownWidget>(34);
        return save != nullptr && save->IsVisible();
    }
    void FellowCallWidget(const std::string& frame, int32_t countdownMs, bool show) override {
        auto* hammer = CombatHudWidget<CHudHammerWidget>(43);
        if (hammer == nullptr) {
            return;
        }
        // Hiding comes first, so the frame name and the countdown are ignored when show is false.
        if (!show) {
            hammer->Stop();
            return;
        }
        hammer->SetPicture(frame == "ani1" ? 1 : (frame == "ani2" ? 2 : 0));
        // A negative countdown shows the hammer without starting a timed run; 0 still counts as a
        // countdown and goes to Start.
        if (countdownMs >= 0) {
            hammer->Start(countdownMs);
        } else {
            hammer->ShowFull();
        }
    }
    // The arrow is the reticle (widget 32): its target with the state as
    // the reticle's mode.
    void SetArrowTarget(int32_t objectId, int32_t state) override {
        if (auto* aim = CombatHudWidget<CHudAimWidget>(32)) {
            aim->SetTarget(objectId, state);
        }
    }
    void ShowArrow(bool show) override {
        if (auto* aim = CombatHudWidget<CHudAimWidget>(32)) {
            show ? aim->ShowAnimated(true) : aim->HideAnimated(true);
        }
    }
    // The electric boss's sight is the target sight (widget 19).
    void SetSightWidget(int32_t targetId, bool shown) override {
        auto* sight = CombatHudWidget<CHudTargetSightWidget>(19);
        if (sight == nullptr) {
            return;
        }
        // The target is set before the sight is shown, so it does not appear on the previous
        // target. A call that hides the sight replaces the target as well.
        sight->SetTarget(targetId, false);
        shown ? sight->Show() : sight->Hide();
    }
    // The HUD's table has no second boss bar: the boss bar itself carries
    // the shield segment, so there is nothing more to hide.
    void HideSecondaryBar() override {}
    void ShowQteArrow(int32_t timeLimitMs, int32_t direction) override {
        HudPanelShowQteArrow(timeLimitMs, direction);
    }
};

// Whole hit points, the fraction dropped, held to 32 bits.
int32_t WholePoints(float value) {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0 along with zero and negative values. A value of 0.5 passes this test but is cut to 0
    // by the cast below.
    if (!(value > 0.0f)) {
        return 0;
    }
    // As a float this constant rounds up to 2147483648, one more than INT32_MAX. Converting a
    // float that large to int32_t is undefined, so such values, infinity included, are held at the
    // limit before the cast.
    return value >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(value);
}

// Returns false in two ways: without a hero or a CCharacterCombat the outputs are untouched, while
// a maximum below one whole point fails after both have been written. A caller that gets true can
// divide by the maximum.
bool HeroHitPoints(int32_t& points, int32_t& maximum) {
    CGameObject* hero = PlayerObject();
    auto* combat = hero != nullptr ? dynamic_cast<CCharacterCombat*>(hero->combat.get()) : nullptr;
    if (combat == nullptr) {
        return false;
    }
    points = WholePoints(combat->hp);
    maximum = WholePoints(combat->maxHp);
    return maximum > 0;
}

bool HeroHeight(float& z) {
    CGameObject* hero = PlayerObject();
    if (hero == nullptr) {
        return false;
    }
    z = hero->position.z;
    return true;
}

// Status 2048 is the hero's super state.
bool HeroInSuperState() {
    CGameObject* hero = PlayerObject();
    return hero != nullptr && hero->HasFlags(2048);
}

CGameHudCombatWorld gCombatWorld;
CHudCombatBossHud gCombatBossHud;

}  // namespace

// The world and the boss HUD are handed over as pointers to objects with static lifetime, so they
// stay valid for as long as a widget or boss may hold them. The two hero structs start from their
// defaults and only the queries named here are filled in.
void InstallHudCombatHooks() {
    InstallEconomyListener();
    SetHudCombatWorld(&gCombatWorld);
    SetHudTimeScaleQuery(GetTimeScalePercent);
    SetBossHud(&gCombatBossHud);
    HudHeroQuery hero;
    hero.hitPoints = HeroHitPoints;
    hero.heightCm = HeroHeight;
    SetHudHeroQuery(hero);
    HudComboHero combo;
    combo.inSuperState = HeroInSuperState;
    SetHudComboHero(combo);
}

void SetHudControlsBlocker(void (*blocker)(bool blocked)) {
    gControlsBlocker = blocker;
}

// Takes back what the setters installed. The economy listener and the controls blocker are not
// touched here.
void RemoveHudCombatHooks() {
    SetHudCombatWorld(nullptr);
    SetHudTimeScaleQuery(nullptr);
    SetBossHud(nullptr);
    SetHudHeroQuery(HudHeroQuery());
    SetHudComboHero(HudComboHero());
}

// ---- the object HUD's bridges ----

void CHudRingBar::SetPercent(int32_t percent, int32_t newFullLength) {
    // The base class is called whether or not the ring widget exists, so the object side's own bar
    // keeps working without a HUD; the widget then gets the same two values.
    CHudBar::SetPercent(percent, newFullLength);
    if (auto* ring = CombatHudWidget<CHudHpRingWidget>(21)) {
        ring->SetPercent(percent, newFullLength);
    }
}

void CHudRingBar::PlayHealAnimation() {
    CHudBar::PlayHealAnimation();
    if (auto* ring = CombatHudWidget<CHudHpRingWidget>(21)) {
        ring->RequestRefill();
    }
}

namespace {

// The bridges alive: the objects' HUD owns them, the frame syncs them.
std::vector<CHudGaugeBridge*> gGaugeBridges;
std::vector<CHudFinishMeterBridge*> gMeterBridges;
std::vector<CHudSightBridge*> gSightBridges;

// Removes every entry equal to the given pointer and keeps the order of the rest; a pointer that
// is not listed changes nothing. The destructors rely on it, since the lists hold plain pointers
// and the next sync would otherwise call into a destroyed bridge.
template <typename T>
void Forget(std::vector<T*>& list, T* bridge) {
    list.erase(std::remove(list.begin(), list.end(), bridge), list.end());
}

}  // namespace

CHudGaugeBridge::CHudGaugeBridge() {
    // Registration happens only in this constructor. A copied bridge would bypass it and never be
    // followed, which the deleted copy operations rule out.
    gGaugeBridges.push_back(this);
}

CHudGaugeBridge::~CHudGaugeBridge() {
    Forget(gGaugeBridges, this);
}

void CHudGaugeBridge::AddEnergy(int32_t amount, int32_t unused) {
    auto* gauge = CombatHudWidget<CHudSuperGaugeWidget>(6);
    // Only one side counts the credit: the widget when there is one, otherwise the base class.
    // Calling Follow straight after the widget's credit makes the new energy and super state
    // readable in this frame instead of at the next sync.
    if (gauge == nullptr) {
        CHudSuperGauge::AddEnergy(amount, unused);
        return;
    }
    gauge->AddEnergy(amount);
    Follow();
}

void CHudGaugeBridge::Follow() {
    // Without the widget the fields keep their values, so energy counted by the base class is not
    // wiped by the frame sync.
    if (const auto* gauge = CombatHudWidget<CHudSuperGaugeWidget>(6)) {
        visible = gauge->IsVisible();
        superActive = gauge->IsSuperActive();
        energy = gauge->GetEnergy();
    }
}

CHudFinishMeterBridge::CHudFinishMeterBridge() {
    gMeterBridges.push_back(this);
}

CHudFinishMeterBridge::~CHudFinishMeterBridge() {
    Forget(gMeterBridges, this);
}

void CHudFinishMeterBridge::Sync() {
    auto* prompt = CombatHudWidget<CHudQteWidget>(12);
    // A request made while the widget is missing is not lost: state.visible still differs from
    // mWrittenVisible and is acted on by the first sync that finds the widget.
    if (prompt == nullptr) {
        return;
    }
    // A byte that differs from the one written last frame is the world's
    // request; the widget's own show runs a new tap run from 0.
    if (state.visible != mWrittenVisible) {
        // For example, the world sets visible to 1 while the last written value is 0, so Show is
        // called once. If the widget is then visible, both values become 1, and the next frame
        // finds no difference and does not restart the taps.
        if (state.visible != 0) {
            prompt->Show();
        } else {
            prompt->Hide();
        }
    }
    // Read back from the widget after the request is handled, so a prompt that hid itself is
    // reported as 0 to the world.
    state.visible = prompt->IsVisible() ? 1 : 0;
    state.gaugeValue = prompt->GetValue();
    // Has to follow the read-back above. If it kept the older value, a prompt that closed by
    // itself would look like a hide request from the world on the next frame.
    mWrittenVisible = state.visible;
}

CHudSightBridge::CHudSightBridge() {
    gSightBridges.push_back(this);
}

CHudSightBridge::~CHudSightBridge() {
    Forget(gSightBridges, this);
}

// Works one way only, unlike the finishing meter: whatever the world writes into these two fields
// is overwritten at the next sync and never reaches the widget.
void CHudSightBridge::Sync() {
    const auto* sight = CombatHudWidget<CHudSightWidget>(17);
    state.visible = sight != nullptr && sight->IsVisible() ? 1 : 0;
    state.widgetFlagA = sight != nullptr && sight->IsTapped() ? 1 : 0;
}

void SyncHudCombatBridges() {
    // The loops walk the live lists, so Follow and Sync must not create or destroy a bridge:
    // push_back or erase would invalidate the iterators in use.
    for (CHudGaugeBridge* gauge : gGaugeBridges) {
        gauge->Follow();
    }
    for (CHudFinishMeterBridge* meter : gMeterBridges) {
        meter->Sync();
    }
    for (CHudSightBridge* sight : gSightBridges) {
        sight->Sync();
    }
}

// In the combo calls the base class goes first and runs without a widget too, so the object side's
// combo carries on while the HUD is missing. The widget gets the same hits separately and keeps
// its own count.
void CHudComboBridge::AddHits(int32_t count) {
    CHudCombo::AddHits(count);
    if (auto* combo = CombatHudWidget<CHudComboWidget>(0)) {
        combo->AddHits(count);
    }
}

void CHudComboBridge::ShowHitNumber(int32_t number) {
    CHudCombo::ShowHitNumber(number);
    if (auto* combo = CombatHudWidget<CHudComboWidget>(0)) {
        combo->ShowHitBurst(number);
    }
}

void CHudComboBridge::SetVisible(bool on, bool animated) {
    CHudCombo::SetVisible(on, animated);
    if (auto* combo = CombatHudWidget<CHudComboWidget>(0)) {
        combo->SetVisible(on, animated);
    }
}

// Unlike the combo bridge, these overrides never call their base class, so without widget 46 a
// call leaves no trace and is not replayed later.
void CHudEnergyBarBridge::Start(int32_t timeMs, bool restart) {
    (void)restart;
    if (auto* bar = CombatHudWidget<CHudEnergyBarWidget>(46)) {
        bar->Start(timeMs);
    }
}

void CHudEnergyBarBridge::SetSavedTotal(int32_t count) {
    if (auto* bar = CombatHudWidget<CHudEnergyBarWidget>(46)) {
        bar->SetSaveCount(count);
    }
}

void CHudEnergyBarBridge::SetInfectedTotal(int32_t count) {
    if (auto* bar = CombatHudWidget<CHudEnergyBarWidget>(46)) {
        bar->SetInfectedCount(count);
    }
}

void CHudEnergyBarBridge::EndWave() {
    if (auto* bar = CombatHudWidget<CHudEnergyBarWidget>(46)) {
        bar->Pause();
    }
}

void CHudEnergyBarBridge::AllInfected() {
    if (auto* bar = CombatHudWidget<CHudEnergyBarWidget>(46)) {
        bar->Finish();
    }
}

void CHudEnergyBarBridge::Hide() {
    if (auto* bar = CombatHudWidget<CHudEnergyBarWidget>(46)) {
        bar->Close();
    }
}

// ---- the menu service's fight calls ----

void HudSetComboFrozen(bool frozen) {
    if (auto* combo = CombatHudWidget<CHudComboWidget>(0)) {
        combo->SetFrozen(frozen);
    }
}

void HudStartGangWarCounter(int32_t timeMs, int32_t count, int32_t total) {
    if (auto* counter = CombatHudWidget<CHudKillCounterWidget>(51)) {
        counter->Start(timeMs, count, total);
    }
}

// Passes on only the count; the time and the total are given by HudStartGangWarCounter, which
// therefore belongs before it.
void HudSetGangWarCount(int32_t count) {
    if (auto* counter = CombatHudWidget<CHudKillCounterWidget>(51)) {
        counter->SetKills(count);
    }
}

void HudShowFightRatingScore(int32_t score) {
    if (auto* rating = CombatHudWidget<CHudRatingWidget>(7)) {
        rating->ShowFightScore(score);
    }
}

// The result reaches the widget without a range check, so the caller is responsible for passing
// one that the miss bar has a frame for.
void HudShowRatingMissResult(int32_t result) {
    if (auto* rating = CombatHudWidget<CHudRatingWidget>(7)) {
        rating->ShowMissResult(result);
    }
}

// Takes no score or grade, so which praise appears is left to the widget.
void HudShowFightRatingLabel() {
    if (auto* rating = CombatHudWidget<CHudRatingWidget>(7)) {
        rating->ShowPraise();
    }
}
