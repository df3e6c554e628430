/*
 * Connects the HUD panels and the game's managers in both directions. Installing hands the panels
 * tables of small functions that look up a manager, the hero or a control at the moment of the
 * call, so installing does not depend on those objects existing yet. The other way round, the
 * panel routes fetch a widget by its table index, check its class and forward the call to it. A
 * purchase is the one thing remembered between calls: a popup hook records it, and the next
 * per-frame update credits the item and passes the result to the revive panel. A separate pass
 * copies panel outcomes into records that the caller supplies.
 */
#include "hud_panel_hooks.h"

#include <cmath>

#include "application.h"
#include "combat.h"
#include "worlds/game_hud_world.h"
#include "game_trace.h"
#include "geometry_helpers.h"
#include "hud_item_vials.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_mission_text.h"
#include "hud_notices.h"
#include "hud_photo.h"
#include "hud_popups.h"
#include "hud_qte_circles.h"
#include "hud_qte_panels.h"
#include "hud_qte_sight.h"
#include "hud_qte_swipe.h"
#include "hud_quest_dialog.h"
#include "hud_score.h"
#include "hud_tips.h"
#include "hud_tutorials.h"
#include "iap_manager.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "later_managers.h"
#include "later_services.h"
#include "main_character.h"
#include "menu_service.h"
#include "movie_pictures.h"
#include "object_manager.h"
#include "object_services.h"
#include "path_node.h"
#include "progress_service.h"
#include "progression_hooks.h"
#include "random_quest_giver.h"
#include "settings_manager.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "time_scale.h"
#include "trophy_manager.h"
#include "vertix/device.h"
#include "vertix/scene/scene_manager.h"
#include "virtual_pad.h"

namespace {

// A revive purchase the store answers at the next frame.
bool gPanelPurchasePending = false;
// Read only while gPanelPurchasePending is set, so a name left over from an earlier purchase has
// no effect. There is room for one purchase at a time.
std::string gPanelPurchaseProduct;

hud::CIngameHudMenu* PanelHudState() {
    return hud::CIngameHudMenu::GetInstance();
}

// Looks the control up on the in-game HUD screen, not in the HUD manager's widget table that
// PanelWidget uses, so the two kinds of index must not be mixed. Null means no HUD state, no
// screen or no such control.
CControlBtn* PanelControl(int32_t index) {
    hud::CIngameHudMenu* state = PanelHudState();
    CIngameHudScreen* screen = state != nullptr ? state->GetHudScreen() : nullptr;
    return screen != nullptr ? screen->GetControl(index) : nullptr;
}

// Null covers three cases at once: no HUD manager, nothing at that index, or a widget of another
// class. That lets each route below make a single test and do nothing when the panel is not the
// one it expects.
template <typename T>
T* PanelWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

// Casts from the type the hero holds its combat part under, so a part of another class gives null
// just as a missing hero does. The hero keeps ownership, so the pointer is for immediate use.
CCharacterCombat* PanelHeroCombat() {
    CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr ? dynamic_cast<CCharacterCombat*>(hero->combat.get()) : nullptr;
}

// Both the popups and the notices receive this function as a hook, so they drive the same flag on
// the HUD state. The vials' hudBlocked hook reads that state back through IsModalPanelOpen.
void SetPanelModal(bool open) {
    if (hud::CIngameHudMenu* state = PanelHudState()) {
        state->SetModalPanelOpen(open);
    }
}

// A text that cannot be found is replaced by its own id, so the player sees the id and the result
// is null only if the id was. As the result may be the caller's own pointer, it must not outlive
// the id.
const char* PanelUiText(const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

}  // namespace

// Serves direct callers and is also installed as the popups' useConsumable hook, so both paths
// spend an item in the same way.
void HudHeroUseConsumable(const char* item, int32_t amount) {
    CMainCharacter* hero = CMainCharacter::Get();
    if (hero == nullptr || item == nullptr) {
        return;
    }
    // The item table's record gives the effect; an item it lacks still
    // counts its use, with the amount used as its effect.
    const CItemManager* items = CItemManager::GetInstance();
    // A known item is applied through its table record, and the early return keeps the stand-alone
    // record below from being applied as well.
    if (const CItemData* data =
            items != nullptr ? items->FindItem(FixedString128(item)) : nullptr) {
        hero->UseConsumable(*data, amount);
        return;
    }
    // This record lives only for the duration of the call. With an amount of 3, its num is 3 and
    // the amount passed beside it is 3 too.
    CItemData data;
    data.name = FixedString128(item);
    data.nameText = item;
    data.num = amount;
    hero->UseConsumable(data, amount);
}

namespace {

// The lambdas capture nothing and fetch their manager on each call, so the table stays usable if a
// manager is created or replaced after installation.
HudTutorialHooks TutorialHooks() {
    HudTutorialHooks hooks;
    hooks.reportStep = [](int32_t step) {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
            GameTrace("CTutorialManager.SetStep(%d)", step);
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    };
    // Without a tutorial manager the step reads as 0, and the two tests that follow answer false.
    hooks.currentStep = [] {
        CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr ? tutorial->GetStep() : 0;
    };
    hooks.testFlags = [](int32_t bits) {
        CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->TestFlags(bits);
    };
    hooks.running = [] {
        CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive();
    };
    // Does the same work as reportStep, so a change to how a step is set belongs in both.
    hooks.setStep = [](int32_t step) {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
            GameTrace("CTutorialManager.SetStep(%d)", step);
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    };
    hooks.controlScheme = [] {
        hud::CIngameHudMenu* state = PanelHudState();
        CIngameHudScreen* screen = state != nullptr ? state->GetHudScreen() : nullptr;
        return screen != nullptr ? screen->GetControlScheme() : 0;
    };
    hooks.control = &PanelControl;
    // Control 8 is expected to be the virtual pad. If the control is missing or has another class,
    // the cast gives null and the deflection reads as 0.
    hooks.padDeflection = [] {
        const auto* pad = dynamic_cast<const CVirtualPad*>(PanelControl(8));
        return pad != nullptr ? pad->GetDeflectionStep() : 0;
    };
    hooks.setHoldEvents = [](bool hold) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->SetHoldEvents(hold);
        }
    };
    // The mode arrives as an integer but is passed on as a yes or no: 0 becomes false, and 1 or 2
    // both become true.
    hooks.setTimeScale = [](int32_t percent, int32_t ms, int32_t mode) {
        SetTimeScale(percent, ms, mode != 0);
    };
    hooks.resetTimeScale = [] { ResetTimeScale(); };
    hooks.replacePicture = [](CSwfMovie* movie, const char* bitmap, const char* picture) {
        return ReplaceMovieBitmap(movie, bitmap, picture);
    };
    return hooks;
}

HudPopupHooks PopupHooks() {
    HudPopupHooks hooks;
    hooks.setPopupFlag = &SetPanelModal;
    hooks.pauseSounds = [] {
        if (SonmoSoundManager* sounds = SonmoSoundManager::GetInstance()) {
            sounds->PauseAll();
        }
    };
    hooks.resumeSounds = [] {
        if (SonmoSoundManager* sounds = SonmoSoundManager::GetInstance()) {
            sounds->ResumeAll();
        }
    };
    // Without a store manager the answer is -1, and the setter that follows does nothing.
    hooks.storeLocation = [] {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetEntryPoint() : -1;
    };
    hooks.setStoreLocation = [](int32_t location) {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetEntryPoint(location);
        }
    };
    hooks.internetReachable = [] { return IsInternetReachable(); };
    // Records the purchase and returns without crediting anything. The answer comes from
    // UpdateHudPanelHooks, so the revive panel is not called back in the middle of its own buy
    // call. The product name is copied into a string, so the caller's pointer need not last until
    // then.
    hooks.buyProduct = [](const char* product) {
        GameTrace("CIAPManager.BuyProduct(%s)", product);
        gPanelPurchasePending = true;
        gPanelPurchaseProduct = product;
    };
    hooks.showWaiting = [](bool shown) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            shown ? popups->ShowWaiting(0) : popups->HideWaiting(0);
        }
    };
    // Takes a text id rather than finished text. PanelUiText resolves it in the UI section, and an
    // id with no entry is shown as it stands.
    hooks.showMessage = [](const char* id) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowConfirmBox(PanelUiText(id), CSystemPopupManager::ButtonsOk, nullptr,
                                   nullptr);
        }
    };
    hooks.offerPotionPurchase = [](const char* item) {
        if (hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance()) {
            state->PromptItemPurchase(item != nullptr ? item : "");
        }
    };
    hooks.useConsumable = &HudHeroUseConsumable;
    // On false neither output has been written, so the caller must check the answer before using
    // the hit points or the maximum.
    hooks.heroHitPoints = [](float& hitPoints, float& maximum) {
        const CCharacterCombat* combat = PanelHeroCombat();
        if (combat == nullptr) {
            return false;
        }
        hitPoints = combat->hp;
        maximum = combat->maxHp;
        return true;
    };
    hooks.addHeroHitPoints = [](float amount) {
        if (CCharacterCombat* combat = PanelHeroCombat()) {
            combat->AddHp(amount);
        }
    };
    hooks.addTrophyProgress = [](int32_t trophy, int32_t amount) {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, amount, true);
        }
    };
    // A vial takes no tap while a HUD popup (the purchase prompt, the revive
    // offer) is up or the camera panel is in use.
    hooks.hudBlocked = [] {
        const hud::CIngameHudMenu* state = PanelHudState();
        // With no HUD state nothing can be in the way, so the answer is false and taps go through.
        return state != nullptr && (state->IsModalPanelOpen() || state->IsPhotoMode());
    };
    hooks.film = [] {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr ? hero->GetPhotoBatteryCount() : 0;
    };
    return hooks;
}

HudMailHooks MailHooks() {
    HudMailHooks hooks;
    // The time is the local clock, which on the usual platforms counts whole seconds, widened to
    // 64 bits.
    hooks.serverTime = [] { return static_cast<int64_t>(std::time(nullptr)); };
    hooks.senderExists = [](int32_t sender) {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        return objects != nullptr && objects->GetObject(sender) != nullptr;
    };
    // Setting the sleep time to 0 acts on the sender's object itself. The object is looked up
    // again here because it may have gone since senderExists was asked.
    hooks.wakeSender = [](int32_t sender) {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        if (CGameObject* object = objects != nullptr ? objects->GetObject(sender) : nullptr) {
            object->SetSleepTime(0);
        }
    };
    // Takes the sender off the registry of random quest givers; the object itself is left alone.
    hooks.mailFinished = [](int32_t sender) {
        if (CRandomQuestGiverRegistry* givers = CRandomQuestGiverRegistry::Get()) {
            givers->Unregister(sender);
        }
    };
    return hooks;
}

HudSightHooks SightHooks() {
    HudSightHooks hooks;
    hooks.objectPosition = FindLiveObjectPosition;
    // Walks from the application to the device, the scene manager and the active camera, where a
    // null at any step makes the rest null. One test of the camera therefore covers the whole
    // chain. Both outputs are written on every path, with 0, 0 when there is no camera.
    hooks.worldToScreen = [](float x, float y, float z, int32_t& sx, int32_t& sy) {
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::scene::CSceneManager* scene =
            device != nullptr ? device->getSceneManager() : nullptr;
        vertix::scene::ICameraSceneNode* camera =
            scene != nullptr ? scene->getActiveCamera() : nullptr;
        if (camera == nullptr) {
            sx = 0;
            sy = 0;
            return;
        }
        int32_t width = 0;
        int32_t height = 0;
        // The view is built for the size the quick-time panels report, so the projected point is
        // scaled to that same size.
        HudQteScreenSize(width, height);
        const SScreenView view = MakeScreenView(camera, width, height);
        const float point[3] = {x, y, z};
        // WorldToScreen needs somewhere to write its edge result, but this hook has no output for
        // it, so the value is dropped.
        int32_t edge = 0;
        const SScreenPoint screen = WorldToScreen(view, point, edge, 0, 0);
        sx = screen.x;
        sy = screen.y;
    };
    return hooks;
}

HudQuestDialogHooks QuestDialogHooks() {
    HudQuestDialogHooks hooks;
    // The hero's status flag 1, not its object flag 1 (which every visible
    // object has: read so, it narrowed the bubble to the hero's own lines
    // on every frame and no character ever spoke).
    hooks.heroFlag1 = [] {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr && hero->TestFlags(1, -1);
    };
    // Answers -1 when there is no hero, so the caller still gets a number.
    hooks.heroTalkState = [] {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr ? hero->talkState : -1;
    };
    // No cutscene object is asked: the answer is whether the progress service has a flagged
    // holder, and false without the service.
    hooks.cutsceneActive = [] {
        const CGameProgressService* progress = CGameObject::Services().progress;
        return progress != nullptr && progress->HasFlaggedHolder();
    };
    // False means the object or the hero is missing, and the distance is then left as the caller
    // had it.
    hooks.objectDistance = [](int32_t id, float& distance) {
        const CGameObject* object = FindLiveObject(id);
        const CMainCharacter* hero = CMainCharacter::Get();
        if (object == nullptr || hero == nullptr) {
            return false;
        }
        // The distance is straight-line in all three axes, so a difference in height counts.
        // Offsets of 3, 4 and 0 give the root of 9 + 16 + 0, which is 5.
        const float dx = object->position.x - hero->position.x;
        const float dy = object->position.y - hero->position.y;
        const float dz = object->position.z - hero->position.z;
        distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        return true;
    };
    // Follows the same rule as objectDistance: on false the array is untouched.
    hooks.heroPosition = [](float position[3]) {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return false;
        }
        position[0] = hero->position.x;
        position[1] = hero->position.y;
        position[2] = hero->position.z;
        return true;
    };
    // The voice plays at the hero's side, as the voice tips' lines do.
    hooks.playVoice = [](const char* name, const float*) -> int64_t {
        const int64_t voice = PlayGameHudVoice(name);
        // Two conventions for no voice meet here. PlayGameHudVoice reports it as kNoVoice while
        // this hook reports it as 0, so the value is translated and real voice numbers pass
        // unchanged.
        return voice != CHudTipsWidget::kNoVoice ? voice : 0;
    };
    hooks.stopVoice = &StopGameHudVoice;
    hooks.rangeSetting = [](int32_t& metres) {
        const CSettingsManager* settings = CSettingsManager::GetInstance();
        // The group, key and file names are lookup strings, so changing a single letter would ask
        // for another setting. False tells the caller that no range was obtained from the
        // settings.
        return settings != nullptr &&
               settings->GetInt("QuestArg", FixedString128("RandamQuestDialogCheckDis"), metres,
                                FixedString128("QuestConfig"));
    };
    return hooks;
}

}  // namespace

// Each setter receives a complete table rather than single entries, so a new hook has to be filled
// in before its table is handed over.
void InstallHudPanelHooks() {
    SetHudSightHooks(SightHooks());
    SetHudTutorialHooks(TutorialHooks());
    SetHudPopupHooks(PopupHooks());
    SetHudMailHooks(MailHooks());
    HudNoticeHooks notices;
    // The notices use the popups' own function here, which keeps both on one modal flag.
    notices.setModalPanelOpen = &SetPanelModal;
    SetHudNoticeHooks(notices);
    HudMissionTextHooks mission;
    mission.tutorialStep = [] {
        CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr ? tutorial->GetStep() : 0;
    };
    mission.setMiniMapActive = &SetHudMiniMapActive;
    SetHudMissionTextHooks(mission);
    SetHudQuestDialogHooks(QuestDialogHooks());
}

// Default-constructed tables take the place of the installed ones, so the panels no longer reach
// the functions above. A table added to the install needs its counterpart here.
void RemoveHudPanelHooks() {
    SetHudSightHooks(HudSightHooks());
    SetHudTutorialHooks(HudTutorialHooks());
    SetHudPopupHooks(HudPopupHooks());
    SetHudMailHooks(HudMailHooks());
    SetHudNoticeHooks(HudNoticeHooks());
    SetHudMissionTextHooks(HudMissionTextHooks());
    SetHudQuestDialogHooks(HudQuestDialogHooks());
    // Drops a purchase still waiting, so a later update does not credit or answer it. The product
    // name may stay, since nothing reads it while the flag is clear.
    gPanelPurchasePending = false;
}

// Answers at most one purchase per call. The flag is cleared before the work starts and the revive
// panel is told last, so if that result leads to another purchase, the new flag and product
// survive and are handled by the next call.
void UpdateHudPanelHooks() {
    if (!gPanelPurchasePending) {
        return;
    }
    // Until the store's server exists a purchase is taken at once: one item
    // credited to the saved stock, then the answer.
    gPanelPurchasePending = false;
    // Crediting decides the outcome: only when one item was credited is the purchase tracked and
    // reported as a success. Otherwise the revive panel gets the failure result and nothing is
    // tracked.
    if (CreditShopItem(gPanelPurchaseProduct, 1)) {
        GameTrace("CIAPManager.BuyProduct(%s) answered", gPanelPurchaseProduct.c_str());
        // Taken locally, without the store's server.
        TrackPurchase(gPanelPurchaseProduct, 1, false);
        CReviveWidget::OnRevivePurchaseResult("BuyRevive_Success");
        return;
    }
    CReviveWidget::OnRevivePurchaseResult("BuyRevive_Failed");
}

// Updates records the caller owns, field by field, and never clears them first. A field not
// written for a given widget keeps what it held before.
void WriteHudPanelStates(HudStateLookup stateOf, void* user) {
    CHudManager* hud = CHudManager::GetInstance();
    if (hud == nullptr || stateOf == nullptr) {
        return;
    }
    for (int32_t index : {16, 24, 25, 27, 28, 30, 31, 33}) {
        auto* panel = dynamic_cast<CHudQteWidget*>(hud->GetWidget(index));
        HudWidgetState* state = stateOf(index, user);
        // Both sides must exist: a widget of the quick-time base class and a record for its index.
        // If either is missing, the record is not touched.
        if (panel == nullptr || state == nullptr) {
            continue;
        }
        state->visible = panel->IsVisible() ? 1 : 0;
        state->qteResult = panel->HasSucceeded() ? 1 : 0;
        state->qteFlag = panel->HasFailed() ? 1 : 0;
        state->qteDone = panel->IsFinished() ? 1 : 0;
        // Only these two classes have a count to report: circles for one, swipes for the other.
        // For the other quick-time panels widgetValue is left alone.
        if (auto* circles = dynamic_cast<CHudCircleQteWidget*>(panel)) {
            state->widgetValue = circles->GetCircleCount();
        } else if (auto* slot = dynamic_cast<CHudQteSlotWidget*>(panel)) {
            state->widgetValue = slot->GetCount();
        }
    }
    // The circle group is read through its own class, and its outcome goes into two bytes instead
    // of the quick-time fields. A visible group that finished without success gives visible 1,
    // then bytes 0 and 1.
    if (auto* group = dynamic_cast<CHudQteCircleGroupWidget*>(hud->GetWidget(15))) {
        if (HudWidgetState* state = stateOf(15, user)) {
            state->visible = group->IsVisible() ? 1 : 0;
            state->stateBytes[0] = group->IsSucceeded() ? 1 : 0;
            state->stateBytes[1] = group->IsFinished() ? 1 : 0;
        }
    }
    if (auto* mail = dynamic_cast<CHudMailWidget*>(hud->GetWidget(29))) {
        if (HudWidgetState* state = stateOf(29, user)) {
            // The answer stays readable here until HudPanelRemoveMail clears it, so repeated
            // passes report the same text.
            state->text = mail->GetAnswer();
        }
    }
    // For these widgets visibility is the one thing copied, so the base class is enough and no
    // cast is needed.
    for (int32_t index : {4, 38, 40, 44, 47, 52, 53, 54, 55, 61, 65, 67, 69, 72, 73}) {
        CHudWidget* widget = hud->GetWidget(index);
        HudWidgetState* state = stateOf(index, user);
        if (widget != nullptr && state != nullptr) {
            state->visible = widget->IsVisible() ? 1 : 0;
        }
    }
}

// The meaning of the first value depends on the widget: a time limit for the arrow (27) and the
// swipe slot (33), but a number of rounds for the circles (30). So 30 with a first value of 5 sets
// five rounds. Any other index is ignored.
void HudPanelSetQuickTimeValues(int32_t widget, int32_t first, int32_t second) {
    (void)second;
    if (widget == 27) {
        if (auto* arrow = PanelWidget<CHudQteArrowWidget>(27)) {
            arrow->timeLimit = first;
        }
    } else if (widget == 33) {
        if (auto* slot = PanelWidget<CHudQteSlotWidget>(33)) {
            slot->timeLimit = first;
        }
    } else if (widget == 30) {
        if (auto* circles = PanelWidget<CHudCircleQteWidget>(30)) {
            circles->SetRounds(first);
        }
    }
}

// The widget reset here is the circle group, the same one whose outcome WriteHudPanelStates
// reports in its two bytes.
void HudPanelResetHintWidget() {
    if (auto* group = PanelWidget<CHudQteCircleGroupWidget>(15)) {
        group->Reset();
    }
}

// Adds one page to the texts the panel already has; nothing here shows the panel or clears its
// earlier pages.
void HudPanelAppendTextList(const std::string& text) {
    if (auto* alibi = PanelWidget<CHudTutorialAlibiWidget>(53)) {
        alibi->AddPageText(text);
    }
}

// Section and key are passed on as text ids, so the widget receives no finished wording from here.
void HudPanelShowPromptText(const std::string& section, const std::string& key, int32_t duration) {
    if (auto* prompt = PanelWidget<CHudPromptTextWidget>(67)) {
        prompt->ShowPrompt(section.c_str(), key.c_str(), duration);
    }
}

void HudPanelShowTutorialPopup(int32_t kind, const std::string& text) {
    if (auto* photo = PanelWidget<CHudTutorialPhotoWidget>(54)) {
        photo->ShowPhoto(kind, text);
    }
}

void HudPanelSetPhotoHighlight(bool on) {
    if (auto* button = PanelWidget<CHudPhotoButtonWidget>(47)) {
        on ? button->StartHint() : button->StopHint();
    }
}

void HudPanelShowMissionText(const std::string& text, int32_t timeMs, int32_t mode) {
    if (auto* mission = PanelWidget<CHudMissionText>(4)) {
        mission->Show(text, timeMs, mode, nullptr, nullptr);
    }
}

void HudPanelHideMissionText() {
    if (auto* mission = PanelWidget<CHudMissionText>(4)) {
        mission->Close();
    }
}

void HudPanelPostMail(const MailNotice& notice) {
    // The notice carries the mail in the graph action's order: the kind in
    // its time, the portrait frame in its kind, the unused extra in its
    // number and the sender's name in its title.
    if (auto* mail = PanelWidget<CHudMailWidget>(29)) {
        mail->AddMail(notice.objectId, notice.timeMs, notice.kind, notice.number, notice.title,
                      notice.text, notice.secondText, notice.body);
    }
}

// The answer is cleared together with the mails. Otherwise WriteHudPanelStates would go on copying
// the old answer into the record that the graph conditions read.
void HudPanelRemoveMail(int32_t sender) {
    if (auto* mail = PanelWidget<CHudMailWidget>(29)) {
        mail->RemoveMails(sender);
        mail->ClearAnswer();
    }
}

// True means the call belongs to one of these panels, even when its widget is missing and nothing
// happened. False tells the caller to look for another handler, so a new case must return true on
// every path.
bool HandleHudPanelCall(hud::EHudPanelCall call, int32_t number, const char* text) {
    switch (call) {
        case hud::EHudPanelCall::CoinText:
            if (auto* counter = PanelWidget<CHudScoreWidget>(10)) {
                counter->SetCoinText(number);
            }
            return true;
        case hud::EHudPanelCall::PurchasePromptShow:
            // The prompt's icon is the item's own frame label.
            if (auto* prompt = PanelWidget<CPurchasePopWidget>(72)) {
                const hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
                prompt->Show(state != nullptr ? state->PurchaseItem().c_str() : nullptr, text);
            }
            return true;
        case hud::EHudPanelCall::MissionRetry:
        case hud::EHudPanelCall::MissionSkip:
        case hud::EHudPanelCall::MissionClose:
            if (auto* failed = PanelWidget<CMissionFailedWidget>(40)) {
                // The case labels admit only three calls, so whatever is neither retry nor skip is
                // the close.
                call == hud::EHudPanelCall::MissionRetry  ? failed->OnRetry()
                : call == hud::EHudPanelCall::MissionSkip ? failed->OnSkip()
                                                          : failed->OnClose();
            }
            return true;
        case hud::EHudPanelCall::Revive:
        case hud::EHudPanelCall::ReviveDecline:
            if (auto* revive = PanelWidget<CReviveWidget>(38)) {
                call == hud::EHudPanelCall::Revive ? revive->UseRevive() : revive->Close();
            }
            return true;
        case hud::EHudPanelCall::PhotoButtonToggle:
        case hud::EHudPanelCall::PhotoButtonRefresh:
            if (auto* button = PanelWidget<CHudPhotoButtonWidget>(47)) {
                call == hud::EHudPanelCall::PhotoButtonToggle ? button->ToggleShowHide()
                                                              : button->RefreshEnabled();
            }
            return true;
        case hud::EHudPanelCall::PhotoExitCamera:
        case hud::EHudPanelCall::PhotoReenterCamera:
        case hud::EHudPanelCall::PhotoHideReview:
        case hud::EHudPanelCall::PhotoTakeShot:
            if (auto* photo = PanelWidget<CHudPhotoWidget>(44)) {
                // A second switch picks the action once the widget is known to exist. Its default
                // stands for PhotoTakeShot, the only label left, so a call added to the outer
                // labels needs its own case here or it would take a picture.
                switch (call) {
                    case hud::EHudPanelCall::PhotoExitCamera:
                        photo->ExitCameraMode();
                        break;
                    case hud::EHudPanelCall::PhotoReenterCamera:
                        photo->ReenterCameraMode();
                        break;
                    case hud::EHudPanelCall::PhotoHideReview:
                        photo->HideReview();
                        break;
                    default:
                        photo->TakeShot();
                        break;
                }
            }
            return true;
        default:
            return false;
    }
}

// Direction and mode are set before Show, so the arrow already has them when it appears. Hiding
// changes neither field here.
void HudPanelShowSwipeWidget(int32_t direction, bool show) {
    auto* arrow = PanelWidget<CHudQteArrowWidget>(27);
    if (arrow == nullptr) {
        return;
    }
    if (!show) {
        arrow->Hide();
        return;
    }
    arrow->displayOnly = true;
    arrow->forcedDirection = direction;
    arrow->Show();
}

// Shares its widget with HudPanelShowSwipeWidget, which sets displayOnly and does not clear it
// itself. The flag must therefore be reset here, or a quick-time arrow could inherit the
// display-only mode of an earlier swipe.
void HudPanelShowQteArrow(int32_t timeLimitMs, int32_t direction) {
    if (auto* arrow = PanelWidget<CHudQteArrowWidget>(27)) {
        arrow->displayOnly = false;
        arrow->timeLimit = timeLimitMs;
        arrow->forcedDirection = direction;
        arrow->Show();
    }
}
