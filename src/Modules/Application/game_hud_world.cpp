/*
 * Connects the in-game HUD to the running game through two world objects and a set of hook tables.
 * One world answers the questions of the HUD screen and the minimap about cutscenes, fades,
 * popups, the hero and nearby objects; the other serves the HUD's menu state by building menus,
 * showing waits and sending online requests. Managers are looked up at the moment of each call,
 * and where one is absent the call is skipped or gives a neutral answer. InstallGameHud hands out
 * the worlds and hooks, and UninstallGameHud takes them back.
 */
#include "game_hud_world.h"

#include <string>
#include <utility>

#include "application.h"
#include "cutscene_manager.h"
#include "game_trace.h"
#include "hero_conditions.h"
#include "hud_buttons.h"
#include "hud_combat_hooks.h"
#include "hud_countdown.h"
#include "hud_fade.h"
#include "hud_tips.h"
#include "ingame_menu.h"
#include "kqf/app.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "main_character.h"
#include "object_manager.h"
#include "online_manager.h"
#include "online_store_menu.h"
#include "progress_service.h"
#include "quest_service.h"
#include "results_menu.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "virtual_pad.h"

namespace {

// The social network the HUD shares on.
constexpr int32_t kFacebook = 4;

// The popup manager's reason bit the HUD's waits hold.
constexpr int32_t kHudWaitingReason = 3;

// A menu of the HUD whose own screen comes later: it says so and goes back
// to the play on its first update.
class CHudLaterMenu final : public CMenuBase {
public:
    // The type is kept twice: SetScreenType gives it to the base class, while mType is what IsType
    // compares against.
    CHudLaterMenu(std::string name, int32_t type) : mName(std::move(name)), mType(type) {
        SetScreenType(type);
    }
    bool IsType(int32_t type) const override { return type == mType; }
    int32_t OnEnter() override {
        GameTrace("%s.Enter", mName.c_str());
        kqf::Console::Println("[hud] %s comes later: back to the play", mName.c_str());
        return 1;
    }
    void Update(int32_t /*ms*/) override {
        // The flag is set before PopScreen, so a further update cannot pop a second time and take
        // away the screen beneath.
        if (!mLeft) {
            mLeft = true;
            PopScreen();
        }
    }
    void Render() override {}

private:
    std::string mName;
    int32_t mType;
    bool mLeft = false;
};

// Gives a request its screen type and log name; kRequestShop, for instance, sets 6 and returns
// "Shop". The type is written on every path: an unknown request sets -1 and returns null, and
// MakeMenu builds no menu from that.
const char* RequestMenuName(int32_t request, int32_t& type) {
    switch (request) {
        case hud::kRequestPauseMap:
            type = 5;
            return "PauseMap";
        case hud::kRequestOptions:
            type = 4;
            return "Options";
        case hud::kRequestSkillTree:
            type = 7;
            return "SkillTree";
        case hud::kRequestSocial:
            type = 9;
            return "Social";
        case hud::kRequestShop:
            type = 6;
            return "Shop";
        case hud::kRequestLeaderboard:
            type = 10;
            return "Leaderboard";
        case hud::kRequestOnlineStore:
            type = 16;
            return "OnlineStore";
        case hud::kRequestBirthDate:
            type = 17;
            return "BirthDate";
        default:
            type = -1;
            return nullptr;
    }
}

CMainCharacter* Hero() {
    return CMainCharacter::Get();
}

// The rules' ability bits the hero's masks decide.
uint32_t HeroAbilities(const CMainCharacter& hero) {
    // Starts with no bits and adds only those of the four listed that the hero has enabled, so no
    // other ability bit can reach the rules.
    uint32_t bits = 0;
    for (uint32_t bit :
         {kHudAbilityCameraDrag, kHudAbilityMove, kHudAbilityJump, kHudAbilityAttack}) {
        if (hero.IsAbilityEnabled(bit)) {
            bits |= bit;
        }
    }
    return bits;
}

// The counter button's gate: the first mission exists and a chapter is
// counted or its bridge fight is won. Only a look-up: the quest is never
// made here.
bool FirstMissionCondition(CQuestService* quests) {
    if (quests == nullptr) {
        return false;
    }
    QuestState* first = quests->FindQuest("MainMission001");
    if (first == nullptr) {
        return false;
    }
    // A missing bridge objective counts as not won, but a counted chapter is enough by itself.
    const QuestObjective* bridge = first->GetObjective("MainMission001_FightOnBridge");
    return quests->HasChapter() || (bridge != nullptr && bridge->IsComplete());
}

// Zeroes both sizes first, so without an app the caller gets 0 by 0 and not whatever its variables
// held before. It is a free function because the tips hooks and the virtual pad take its address
// as well.
void AppScreenSize(int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

// Both worlds have static storage, so the pointers passed to the SetWorld calls stay valid for as
// long as they are installed.
CGameHudWorld gScreenWorld;
CGameHudStateWorld gStateWorld;
bool gInstalled = false;

}  // namespace

// --- The screen's world ---

void CGameHudWorld::Gather(SHudRuleFacts& facts) {
    // The reset matters because the function returns early and skips branches: a fact not gathered
    // this time must hold its default, not the value of an earlier call.
    facts = SHudRuleFacts();
    if (const CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
        facts.cutscene = cutscenes->IsPlaying();
        if (facts.cutscene) {
            // The current name is only asked for while a cutscene plays; otherwise
            // cutsceneSkippable keeps its default.
            facts.cutsceneSkippable = IsCutSceneSkippable(cutscenes->GetCurrentName().c_str());
        }
    }
    if (const CHudFade* fade = CHudFade::GetInstance()) {
        facts.fadeRunning = fade->IsRunning();
        // Dark means the fade is complete: an alpha of 254 still counts as not dark.
        facts.fadeDark = fade->GetAlpha() >= 255.0f;
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        facts.dialogOpen = popups->IsDialogOpen();
    }
    if (const CQuestManager* quests = CQuestManager::GetInstance()) {
        facts.questHasChapter = quests->HasChapter();
    }
    const CMainCharacter* hero = Hero();
    // The facts above hold without a hero, so they are gathered first. Everything below reads the
    // hero or its services and stays at its default when there is none.
    if (hero == nullptr) {
        return;
    }
    facts.hero = true;
    facts.health = CombatHitPoints(*hero);
    facts.status = hero->stateFlags;
    facts.abilities = HeroAbilities(*hero);
    facts.engagedEnemies = hero->HasEngagedEnemies();
    const ObjectServices& services = hero->Services();
    facts.firstMissionCondition = FirstMissionCondition(services.quests);
    // Without a progress service the flag reads as not set.
    facts.tutorialFlag4 = services.progress != nullptr && services.progress->TestTutorialFlags(4);
}

void CGameHudWorld::PlaySound(const char* name) {
    PlayHudSound(name);
}

void CGameHudWorld::OfferTouchToHero(const kqf::CoreEvent& event) {
    if (CMainCharacter* hero = Hero()) {
        // OnInputEvent takes a non-const event, hence the cast. The hero works on the caller's own
        // event, not on a copy.
        hero->OnInputEvent(const_cast<kqf::CoreEvent&>(event));
    }
}

int32_t CGameHudWorld::LastFrameTimeMs() const {
    const CApplication* app = CApplication::PeekInstance();
    // Without an application a frame counts as 33 ms, about 30 frames a second, so the caller
    // never gets a zero step from a missing app.
    return app != nullptr ? app->GetGameDelta() : 33;
}

void CGameHudWorld::GetScreenSize(int32_t& width, int32_t& height) const {
    AppScreenSize(width, height);
}

// Fills the object only when the id is found. On false it is left as the caller passed it, so the
// result must be checked before reading it.
bool CGameHudWorld::FindObject(int32_t id, Object& object) const {
    const CGameObjectManager* objects = CGameObjectManager::GetInstance();
    const CGameObject* found = objects != nullptr ? objects->GetObject(id) : nullptr;
    if (found == nullptr) {
        return false;
    }
    object.position = {found->position.x, found->position.y, found->position.z};
    object.enemy = found->IsEnemy();
    // Only enemies are ever reported dead: one at 0 hit points is, while the hero or a prop at 0
    // is not.
    object.dead = found->IsEnemy() && CombatHitPoints(*found) <= 0.0f;
    object.hero = found->IsPlayer();
    return true;
}

int32_t CGameHudWorld::HeroId() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->id : -1;
}

vertix::core::vector3df CGameHudWorld::CameraView() const {
    const CMainCharacter* hero = Hero();
    const IObjectCamera* camera = hero != nullptr ? hero->Services().camera : nullptr;
    if (camera == nullptr) {
        // With no hero or no camera the view points along +Y, the same fallback HeroFacing uses,
        // so the caller gets a usable direction and not a zero vector.
        return {0.0f, 1.0f, 0.0f};
    }
    // The vector runs from the camera to its target and is not normalised. A camera at (0, -10, 5)
    // looking at the origin gives (0, 10, -5).
    const Vec3 look = camera->GetTarget() - camera->GetPosition();
    return {look.x, look.y, look.z};
}

vertix::core::vector3df CGameHudWorld::HeroFacing() const {
    const CMainCharacter* hero = Hero();
    if (hero == nullptr) {
        return {0.0f, 1.0f, 0.0f};
    }
    const Vec3 heading = hero->GetPlanarHeading();
    return {heading.x, heading.y, 0.0f};
}

// --- The state's world ---

void CGameHudStateWorld::PlaySound(const char* name, bool /*firstFlag*/) {
    PlayHudSound(name);
}

// Returns a newly allocated menu, or null for an unknown request. The pause map and the online
// store have real screens and are picked out first; the other known requests get the placeholder
// that returns to the play.
CMenuBase* CGameHudStateWorld::MakeMenu(const hud::SHudMenuRequest& request) {
    if (request.request == hud::kRequestPauseMap) {
        return new CIngameMenu();
    }
    if (request.request == hud::kRequestOnlineStore) {
        return new COnlineStoreMenu(request.returnType);
    }
    int32_t type = -1;
    const char* name = RequestMenuName(request.request, type);
    return name != nullptr ? new CHudLaterMenu(name, type) : nullptr;
}

// The results come by value, so their texts and callbacks can be moved into the menu without
// copying. Kind 1 is built from the four texts, every other kind from the four numbers.
CMenuBase* CGameHudStateWorld::MakeResultsMenu(hud::SHudResults results) {
    // The first button's run is the screen's done callback, the second its
    // share callback.
    if (results.kind == 1) {
        return new CResultsMenu(std::move(results.texts[0]), std::move(results.texts[1]),
                                std::move(results.texts[2]), std::move(results.texts[3]),
                                std::move(results.first), std::move(results.second));
    }
    return new CResultsMenu(results.values[0], results.values[1], results.values[2],
                            results.values[3], std::move(results.first), std::move(results.second));
}

void CGameHudStateWorld::PanelCall(hud::EHudPanelCall call, int32_t number, const char* text) {
    // The panels' classes come later; their calls are recorded.
    GameTrace("Hud.PanelCall(%d, %d, %s)", static_cast<int>(call), number,
              text != nullptr ? text : "");
}

bool CGameHudStateWorld::IsDialogOpen() const {
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    return popups != nullptr && popups->IsDialogOpen();
}

void CGameHudStateWorld::ShowWaiting() {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowWaiting(kHudWaitingReason);
    }
}

// Must pass the same reason as ShowWaiting, since that is what the wait is held under. The
// hideWaiting play hook ends up here too.
void CGameHudStateWorld::HideWaiting() {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->HideWaiting(kHudWaitingReason);
    }
}

int32_t CGameHudStateWorld::Coins() const {
    const CEconomy* economy = CEconomy::GetInstance();
    return economy != nullptr ? economy->GetCoins() : 0;
}

std::string CGameHudStateWorld::Text(const char* section, const char* key) const {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString(section, key) : nullptr;
    // A text that cannot be found is shown as its own key, unlike the tips hooks below, which give
    // an empty string.
    return text != nullptr ? text : key;
}

bool CGameHudStateWorld::IsLoggedIn() const {
    const CSnsServerManager* sns = CSnsServerManager::GetInstance();
    return sns != nullptr && sns->IsLoggedIn(4);
}

// The leading :: in the body selects the free function; a plain HudFadeIn would find this
// one-argument member and not compile.
void CGameHudStateWorld::HudFadeIn(int32_t ms) {
    ::HudFadeIn(CHudFade::GetInstance(), ms);
}

void CGameHudStateWorld::SkipCutScene() {
    if (CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
        cutscenes->Skip();
    }
}

// The returned code tells only how the sending went; the answer arrives later through
// OnSocialRequestDone. With no online manager the offline code is returned and the callback never
// runs. The callback captures nothing, so it does not depend on this object.
int32_t CGameHudStateWorld::SendPhotoShare(std::vector<uint8_t> photo) {
    COnlineManager* online = COnlineManager::GetInstance();
    if (online == nullptr) {
        return ONLINE_RESULT_OFFLINE;
    }
    return online->SendPhotoShare(
        kFacebook, std::move(photo), [](int32_t code, const Json::Value& answer) {
            hud::CIngameHudMenu::OnSocialRequestDone(
                SocialResultOf(hud::SHudSocialResult::PhotoShare, code, answer));
        });
}

int32_t CGameHudStateWorld::SendSocialLogIn() {
    COnlineManager* online = COnlineManager::GetInstance();
    if (online == nullptr) {
        return ONLINE_RESULT_OFFLINE;
    }
    // Takes the same route as the photo share; the LogIn kind is what lets the receiver tell the
    // two answers apart.
    return online->SendSocialLogIn(kFacebook, [](int32_t code, const Json::Value& answer) {
        hud::CIngameHudMenu::OnSocialRequestDone(
            SocialResultOf(hud::SHudSocialResult::LogIn, code, answer));
    });
}

void CGameHudStateWorld::TrackPause() {
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->TrackPause();
    }
}

void CGameHudStateWorld::TrackNotEnoughResources(const char* kind, const std::string& item) {
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->TrackNotEnoughResources(kind != nullptr ? kind : "", item);
    }
}

hud::SHudSocialResult SocialResultOf(hud::SHudSocialResult::Kind kind, int32_t code,
                                     const Json::Value& answer) {
    hud::SHudSocialResult result;
    result.kind = kind;
    result.code = code;
    // Looking up a name is only valid on an object, so any other answer leaves the three flags at
    // their defaults; kind and code are filled in regardless.
    if (answer.isObject()) {
        auto flag = [&answer](const char* name) {
            const Json::Value& value = answer[name];
            // Only a real JSON boolean counts: a missing member, the number 1 or the string "true"
            // all read as false.
            return value.isBool() && value.asBool();
        };
        result.isFirst = flag("isFirst");
        result.isReward = flag("isReward");
        result.isNeedReload = flag("isNeedReload");
    }
    return result;
}

void CGameHudStateWorld::UpdatePlay(int32_t ms) {
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->Update(ms);
    }
}

void CGameHudStateWorld::OnEnterPlay() {
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->MakeRandomQuestDirector();
    }
}

// --- Installing ---

void InstallGameHud() {
    // A repeated install does nothing until UninstallGameHud clears the flag.
    if (gInstalled) {
        return;
    }
    gInstalled = true;
    CIngameHudScreen::SetWorld(&gScreenWorld);
    CHudMiniMap::SetWorld(&gScreenWorld);
    hud::CIngameHudMenu::SetWorld(&gStateWorld);
    // The combat and status widgets' world and the bridges from the
    // object and boss HUD calls come with the HUD's own worlds.
    InstallHudCombatHooks();

    // These hooks capture nothing and find their manager on each call, so they may be installed
    // before the managers exist.
    HudSoundHooks sounds;
    sounds.play = [](const char* name) {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    };
    SetHudSoundHooks(sounds);

    HudPlayHooks play;
    play.cutscenePlaying = [] {
        const CCutsceneManager* cutscenes = CCutsceneManager::GetInstance();
        return cutscenes != nullptr && cutscenes->IsPlaying();
    };
    play.heroExists = [] { return Hero() != nullptr; };
    play.ownedCount = [](const char* item) {
        CItemManager* items = CItemManager::GetInstance();
        return items != nullptr ? items->GetItemCount(item) : 0;
    };
    play.promptPurchase = [](const char* item) {
        if (hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance()) {
            state->PromptItemPurchase(item);
        }
    };
    // Using an item goes through BuyItem with a count of 1, and the outcome reaches the item bag
    // through its static OnUseResult.
    play.useItem = [](const char* item) {
        if (CItemManager* items = CItemManager::GetInstance()) {
            items->BuyItem(
                item, 1,
                [](int32_t code, const std::string& /*name*/, int32_t amount, void* /*user*/) {
                    CHudItemBagWidget::OnUseResult(code, amount);
                },
                nullptr);
        }
    };
    play.hideWaiting = [] { gStateWorld.HideWaiting(); };
    play.showError = [](const char* textId) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            // The string from Text is a temporary that lives until this call returns. An unknown
            // id is shown as the id itself.
            popups->ShowPopText(gStateWorld.Text("UI", textId).c_str());
        }
    };
    play.stateRunning = [] { return CStateMachine::GetGlobal().GetCurrentState() != nullptr; };
    SetHudPlayHooks(play);

    HudTipsHooks tips;
    tips.text = [](const char* section, const char* id) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
        // Building a std::string from a null pointer is undefined, so a missing text becomes an
        // empty one.
        return std::string(text != nullptr ? text : "");
    };
    tips.textByIndex = [](int32_t index) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetStringByIndex(index) : nullptr;
        return std::string(text != nullptr ? text : "");
    };
    tips.heroExists = [] { return Hero() != nullptr; };
    tips.screenSize = &AppScreenSize;
    SetHudTipsHooks(tips);

    CVirtualPad::Environment pad;
    pad.screenSize = &AppScreenSize;
    CVirtualPad::SetEnvironment(pad);
}

void UninstallGameHud() {
    if (!gInstalled) {
        return;
    }
    gInstalled = false;
    CIngameHudScreen::SetWorld(nullptr);
    CHudMiniMap::SetWorld(nullptr);
    hud::CIngameHudMenu::SetWorld(nullptr);
    RemoveHudCombatHooks();
    // Default-made tables replace the installed ones, which drops every lambda set by
    // InstallGameHud.
    SetHudSoundHooks(HudSoundHooks());
    SetHudPlayHooks(HudPlayHooks());
    SetHudTipsHooks(HudTipsHooks());
    CVirtualPad::SetEnvironment(CVirtualPad::Environment());
}
