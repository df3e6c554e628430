#include "worlds/game_hud_world.h"

#include <climits>
#include <fstream>
#include <string>
#include <utility>

#include "daily_quest_manager.h"
#include "application.h"
#include "birth_date_menu.h"
#include "cutscene_manager.h"
#include "game.h"
#include "game_object_hud.h"
#include "game_save_sections.h"
#include "worlds/game_shop_world.h"
#include "game_sound.h"
#include "game_trace.h"
#include "hero_conditions.h"
#include "hud_buttons.h"
#include "hud_combat_hooks.h"
#include "hud_countdown.h"
#include "hud_fade.h"
#include "hud_panel_hooks.h"
#include "hud_tips.h"
#include "iap_manager.h"
#include "ingame_menu.h"
#include "item_manager.h"
#include "kqf/app.h"
#include "later_managers.h"
#include "later_services.h"
#include "leaderboard_menu.h"
#include "main_character.h"
#include "object_manager.h"
#include "online_manager.h"
#include "online_store_menu.h"
#include "options_menu.h"
#include "player_camera.h"
#include "progress_service.h"
#include "quest_manager.h"
#include "quest_service.h"
#include "results_menu.h"
#include "save_game.h"
#include "session_utilities.h"
#include "shop_menu.h"
#include "skill_tree_menu.h"
#include "social_screen.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"
#include "time_scale.h"
#include "tutorial_manager.h"
#include "virtual_pad.h"
#include "visual_manager.h"
#include "world_collection_manager.h"

namespace {

// The social network the HUD shares on.
constexpr int32_t kFacebook = 4;

// The popup manager's reason bit the HUD's waits hold.
constexpr int32_t kHudWaitingReason = 3;

// The item a shot costs once the free photos are used up.
constexpr const char* kBattery = "Battery";
// The camera tutorial's step at the photo button, the one after it, and the
// flag that says the step was already taken.
constexpr int32_t kTutorialPhotoStep = 25;
constexpr uint32_t kTutorialNextPhotoStep = 26;
constexpr int32_t kTutorialPhotoDoneFlag = 2048;
// A shared photo larger than this is refused rather than read.
constexpr uint64_t kMaxSharedPhotoBytes = 64ull << 20;

// The HUD state's capture request; answered once a frame was drawn after it.
bool gCaptureRequested = false;

CMainCharacter* Hero() {
    return CMainCharacter::Get();
}

// The rules' ability bits the hero's masks decide.
uint32_t HeroAbilities(const CMainCharacter& hero) {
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
    const QuestObjective* bridge = first->GetObjective("MainMission001_FightOnBridge");
    return quests->HasChapter() || (bridge != nullptr && bridge->IsComplete());
}

void AppScreenSize(int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

CGameHudWorld gScreenWorld;
CGameHudStateWorld gStateWorld;
CGameHudSuperHost gSuperHost;
bool gInstalled = false;

// The table states of the objects' HUD, which the graph conditions read.
HudWidgetState* ObjectHudState(int32_t index, void* /*user*/) {
    IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr ? hud->GetWidgetByIndex(index) : nullptr;
}

// A kept id of the game's sound as the HUD's widgets hold it.
SoundEmitterHandle KeptSound(int64_t id) {
    SoundEmitterHandle handle;
    if (id >= 1 && id <= INT32_MAX) {
        handle.id = static_cast<int32_t>(id);
    }
    return handle;
}

}  // namespace

// --- The widgets' facts ---

int64_t PlayHeldGameHudSound(const char* name) {
    CGameSound* sound = CGameSound::GetInstance();
    if (sound == nullptr || name == nullptr) {
        return 0;
    }
    const SoundEmitterHandle kept = sound->PlayKeptInterfaceSound(name);
    return kept.IsValid() ? kept.id : 0;
}

void StopHeldGameHudSound(int64_t id) {
    const SoundEmitterHandle kept = KeptSound(id);
    if (CGameSound* sound = CGameSound::GetInstance(); sound != nullptr && kept.IsValid()) {
        sound->Stop(kept);
    }
}

int64_t PlayGameHudVoice(const char* event) {
    CGameSound* sound = CGameSound::GetInstance();
    const CMainCharacter* hero = Hero();
    if (sound == nullptr || hero == nullptr || event == nullptr || event[0] == '\0') {
        return CHudTipsWidget::kNoVoice;
    }
    // At the speaker's side, never culled by distance: the line belongs to
    // the conversation, wherever the camera is.
    const vertix::core::vector3df at(hero->position.x, hero->position.y, hero->position.z);
    const SoundEmitterHandle voice = sound->PlaySound(event, at, std::string(), 1, 0);
    return voice.IsValid() ? voice.id : CHudTipsWidget::kNoVoice;
}

void StopGameHudVoice(int64_t id) {
    StopHeldGameHudSound(id);
}

bool IsGameHudInputLocked() {
    const hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
    return state != nullptr && (state->IsModalPanelOpen() || state->IsPhotoMode());
}

void SetHudMiniMapActive(bool active) {
    const hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
    const CIngameHudScreen* screen = state != nullptr ? state->GetHudScreen() : nullptr;
    if (CHudMiniMap* map = screen != nullptr ? screen->GetMiniMap() : nullptr) {
        map->SetActive(active);
    }
}

// --- The screen's world ---

void CGameHudWorld::Gather(SHudRuleFacts& facts) {
    facts = SHudRuleFacts();
    if (const CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
        facts.cutscene = cutscenes->IsPlaying();
        if (facts.cutscene) {
            facts.cutsceneSkippable = IsCutSceneSkippable(cutscenes->GetCurrentName().c_str());
        }
    }
    if (const CHudFade* fade = CHudFade::GetInstance()) {
        facts.fadeRunning = fade->IsRunning();
        facts.fadeDark = fade->GetAlpha() >= 255.0f;
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        facts.dialogOpen = popups->IsDialogOpen();
    }
    if (const CQuestManager* quests = CQuestManager::GetInstance()) {
        facts.questHasChapter = quests->HasChapter();
    }
    const CMainCharacter* hero = Hero();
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
    facts.tutorialFlag4 = services.progress != nullptr && services.progress->TestTutorialFlags(4);
}

void CGameHudWorld::PlaySound(const char* name) {
    PlayHudSound(name);
}

void CGameHudWorld::OfferTouchToHero(const kqf::CoreEvent& event) {
    if (CMainCharacter* hero = Hero()) {
        hero->OnInputEvent(const_cast<kqf::CoreEvent&>(event));
    }
}

namespace {

COptionsSaveSection* HudLayoutSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? dynamic_cast<COptionsSaveSection*>(&save->Section(SAVE_OPTIONS))
                           : nullptr;
}

}  // namespace

// The saved button layout: the HUD takes its controls' own places as the
// layout's positions and defaults the first time it builds them, and moves
// them to the positions the options' editor stored once it has written them.
// The places taken are kept with the options and written with the editor's
// first save: until then they are the HUD's own, taken again at each start.
bool CGameHudWorld::IsLayoutRecording() const {
    const COptionsSaveSection* options = HudLayoutSection();
    return options != nullptr && options->optionA;
}

bool CGameHudWorld::IsLayoutApplyPending() const {
    const COptionsSaveSection* options = HudLayoutSection();
    return options != nullptr && options->runTimeByte != 0;
}

bool CGameHudWorld::FindLayoutEntry(int32_t type, TouchPoint& centre) const {
    COptionsSaveSection* options = HudLayoutSection();
    if (options == nullptr || !options->HasButtonLayout(type)) {
        return false;
    }
    const COptionsSaveSection::ButtonLayout& layout = options->FindButtonLayout(type);
    centre = ToTouchPoint(layout.currentX, layout.currentY);
    return true;
}

void CGameHudWorld::StoreLayoutEntry(int32_t type, TouchPoint centre) {
    COptionsSaveSection* options = HudLayoutSection();
    if (options == nullptr || !options->HasButtonLayout(type)) {
        return;
    }
    COptionsSaveSection::ButtonLayout& layout = options->FindButtonLayout(type);
    layout.currentX = layout.initialX = centre.x;
    layout.currentY = layout.initialY = centre.y;
}

void CGameHudWorld::FinishLayoutRecording() {
    if (COptionsSaveSection* options = HudLayoutSection()) {
        options->optionA = false;
    }
}

void CGameHudWorld::FinishLayoutApply() {
    if (COptionsSaveSection* options = HudLayoutSection()) {
        options->runTimeByte = 0;
    }
}

int32_t CGameHudWorld::LastFrameTimeMs() const {
    // The last frame's real duration: the widgets run on it, so a slowed or
    // frozen world (a finisher's slow motion, a tutorial tip's 0 % scale)
    // neither stretches their limits nor stops the panel that waits for
    // the player's tap to unfreeze it.
    const CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetRealDelta() : 33;
}

int32_t HudMovieFrameTime(int32_t gameMs, int32_t realMs) {
    return gameMs > 0 ? gameMs : realMs;
}

int32_t CGameHudWorld::MovieFrameTimeMs() const {
    const CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? HudMovieFrameTime(app->GetGameDelta(), app->GetRealDelta())
                          : CSwfMovie::FrameTimeMs();
}

void CGameHudWorld::GetScreenSize(int32_t& width, int32_t& height) const {
    AppScreenSize(width, height);
}

bool CGameHudWorld::FindObject(int32_t id, Object& object) const {
    const CGameObjectManager* objects = CGameObjectManager::GetInstance();
    const CGameObject* found = objects != nullptr ? objects->GetObject(id) : nullptr;
    if (found == nullptr) {
        return false;
    }
    object.position = {found->position.x, found->position.y, found->position.z};
    object.enemy = found->IsEnemy();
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
        return {0.0f, 1.0f, 0.0f};
    }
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

CMenuBase* CGameHudStateWorld::MakeMenu(const hud::SHudMenuRequest& request) {
    if (request.request == hud::kRequestPauseMap) {
        return new CIngameMenu();
    }
    if (request.request == hud::kRequestOnlineStore) {
        return new COnlineStoreMenu(request.returnType);
    }
    // The arena tips' Go: the leaderboard over the running game (3).
    if (request.request == hud::kRequestLeaderboard) {
        return new CLeaderBoardMenu(3);
    }
    // The three big menus return to the play: the options with the HUD's
    // two values, the skill tree on the skill the tip named, the shop on
    // its items tab and the focus item (a map item's own purchase code).
    if (request.request == hud::kRequestOptions) {
        return new COptionsMenu(request.returnType, request.first, request.second);
    }
    if (request.request == hud::kRequestSkillTree) {
        return new CSkillTreeMenu(request.returnType, request.first, request.second);
    }
    if (request.request == hud::kRequestShop) {
        return new CShopMenu(request.returnType, request.first, request.focusItem);
    }
    // The social screen goes back to the play; the birth-date screen pops
    // itself once the server took the date, whatever it was opened over.
    if (request.request == hud::kRequestSocial) {
        return new GS_Social(request.returnType);
    }
    if (request.request == hud::kRequestBirthDate) {
        return new CBirthDateMenu();
    }
    return nullptr;
}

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
    // Every call is recorded; the revive, mission-failed and camera panels'
    // go to their widgets, the other panels' classes come later.
    GameTrace("Hud.PanelCall(%d, %d, %s)", static_cast<int>(call), number,
              text != nullptr ? text : "");
    HandleHudPanelCall(call, number, text);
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
    return text != nullptr ? text : key;
}

bool CGameHudStateWorld::IsLoggedIn() const {
    const CSnsServerManager* sns = CSnsServerManager::GetInstance();
    return sns != nullptr && sns->IsLoggedIn(4);
}

void CGameHudStateWorld::HudFadeIn(int32_t ms) {
    ::HudFadeIn(CHudFade::GetInstance(), ms);
}

void CGameHudStateWorld::SkipCutScene() {
    if (CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
        cutscenes->Skip();
    }
}

// --- The hero's camera ---

int32_t CGameHudStateWorld::FreePhotos() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->photoBatteryOverride : -1;
}

void CGameHudStateWorld::SetFreePhotos(int32_t count) {
    if (CMainCharacter* hero = Hero()) {
        hero->photoBatteryOverride = count;
    }
}

int32_t CGameHudStateWorld::PhotosLeft() const {
    const CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->GetPhotoBatteryCount() : 0;
}

void CGameHudStateWorld::EnterPhotoMode() {
    if (CMainCharacter* hero = Hero()) {
        hero->EnterPhotoMode();
    }
}

void CGameHudStateWorld::LeavePhotoMode(bool discard) {
    if (CMainCharacter* hero = Hero()) {
        hero->LeavePhotoMode(discard);
    }
}

void CGameHudStateWorld::DiscardShot() {
    if (CMainCharacter* hero = Hero()) {
        hero->ResetPhotoResult();
    }
}

std::string CGameHudStateWorld::SaveShot() {
    CMainCharacter* hero = Hero();
    return hero != nullptr ? hero->SavePhoto() : std::string();
}

void CGameHudStateWorld::ProcessCapturedPhoto() {
    if (CMainCharacter* hero = Hero()) {
        hero->TakePhoto();
    }
}

void CGameHudStateWorld::ReportBoughtItem() {
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->ReportItemBought(1, kBattery);
    }
}

void CGameHudStateWorld::SetCaptureRequest(bool on) {
    gCaptureRequested = on;
    if (CGame* game = CGame::GetInstance()) {
        game->screenCaptureRequested = on;
    }
}

bool CGameHudStateWorld::HasCapturedImage() const {
    // The request is made while the state handles a command and read at
    // its next update: the frame between them was drawn, and the hero's
    // capture copies it. Without a hero the request is still answered, so
    // the shutter never waits for a picture nobody takes.
    return gCaptureRequested;
}

bool CGameHudStateWorld::TutorialAtStep25Open() const {
    const CTutorialManager* tutorial = CTutorialManager::GetInstance();
    return tutorial != nullptr && tutorial->IsActive() &&
           tutorial->GetStep() == kTutorialPhotoStep &&
           !tutorial->TestFlags(kTutorialPhotoDoneFlag);
}

void CGameHudStateWorld::TutorialToStep26() {
    if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
        tutorial->SetStep(kTutorialNextPhotoStep);
    }
}

void CGameHudStateWorld::BuyBattery() {
    CItemManager* items = CItemManager::GetInstance();
    const FixedString128 battery(kBattery);
    if (items == nullptr || items->FindItem(battery) == nullptr) {
        // The item manager delivers nothing without a catalogue: answering
        // now keeps the waiting popup from staying up.
        kqf::Console::Println("[hud] no \"%s\" in the item table: no shot", kBattery);
        hud::CIngameHudMenu::OnBatteryBought(CItemManager::kNotSold, false);
        return;
    }
    items->UseItem(
        battery, 1,
        [](int32_t result, const FixedString128& item, int32_t /*amount*/, void* /*user*/) {
            hud::CIngameHudMenu::OnBatteryBought(result, item.c_str()[0] != '\0');
        },
        nullptr);
}

bool CGameHudStateWorld::ReadFile(const std::string& path, std::vector<uint8_t>& data) const {
    data.clear();
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return false;
    }
    const std::streamoff end = file.tellg();
    if (end < 0 || static_cast<uint64_t>(end) > kMaxSharedPhotoBytes) {
        kqf::Console::Println("[hud] the photo '%s' cannot be read whole", path.c_str());
        return false;
    }
    data.resize(static_cast<size_t>(end));
    file.seekg(0);
    return file.read(reinterpret_cast<char*>(data.data()), end).good() || data.empty();
}

void CGameHudStateWorld::ShowLogIn() {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowLogIn(
            [](int32_t answer, void* /*user*/) { hud::CIngameHudMenu::OnShareLogInAnswer(answer); },
            nullptr);
    }
}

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
    return online->SendSocialLogIn(kFacebook, [](int32_t code, const Json::Value& answer) {
        hud::CIngameHudMenu::OnSocialRequestDone(
            SocialResultOf(hud::SHudSocialResult::LogIn, code, answer));
    });
}

void CGameHudStateWorld::TrackPause() {
    ::TrackPause();
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->TrackPause();
    }
}

void CGameHudStateWorld::TrackNotEnoughResources(const char* kind, const std::string& item) {
    ::TrackNotEnoughResources(kind != nullptr ? kind : "", item);
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->TrackNotEnoughResources(kind != nullptr ? kind : "", item);
    }
}

hud::SHudSocialResult SocialResultOf(hud::SHudSocialResult::Kind kind, int32_t code,
                                     const Json::Value& answer) {
    hud::SHudSocialResult result;
    result.kind = kind;
    result.code = code;
    if (answer.isObject()) {
        auto flag = [&answer](const char* name) {
            const Json::Value& value = answer[name];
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
    // Active collections are placed once per world and their markers
    // follow the hero every frame.
    if (CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance()) {
        collections->Update();
    }
    CDailyQuestManager::GetInstance().CheckMidnightReset();
    // The store's list may arrive after play started (the offline import
    // runs on the frames): the HUD takes its copy as soon as there is one,
    // or its vials would offer nothing for the whole play.
    hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
    const CIAPManager* store = CIAPManager::GetInstance();
    if (state != nullptr && !state->IsCatalogueLoaded() && store != nullptr &&
        !store->GetShopItems().empty()) {
        state->LoadCatalogue();
    }
}

void CGameHudStateWorld::OnEnterPlay() {
    // A new play has asked for no shot: a request left by a state that
    // went mid-shot would keep the game capturing every frame.
    SetCaptureRequest(false);
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        quests->MakeRandomQuestDirector();
    }
    // The store's catalogue is read at start-up, so it is ready when play
    // starts; the HUD sells from its copy.
    if (hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance()) {
        state->LoadCatalogue();
    }
}

std::vector<hud::SHudCatalogueItem> CGameHudStateWorld::CatalogueItems() const {
    std::vector<hud::SHudCatalogueItem> items;
    const CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr) {
        return items;
    }
    // Category 0, which in the store manager is its whole list. Only the
    // store's coin items are sold for coins: an App Store item is real
    // money (it has no coin price, so it was offered for 0 coins and then
    // sent to the App Store).
    for (const auto& [name, entry] : store->GetShopItems()) {
        if (entry == nullptr) {
            continue;
        }
        hud::SHudCatalogueItem item;
        item.name = name;
        item.currency = entry->paymentKind == 1 ? 1 : 0;
        item.discounted = entry->onSale;
        item.price = static_cast<int32_t>(entry->coinPrice);
        item.discountedPrice = entry->onSale ? static_cast<int32_t>(entry->salePrice) : 0;
        items.push_back(std::move(item));
    }
    return items;
}

void CGameHudStateWorld::Buy(const std::string& item) {
    // The shop's entries follow the catalogue; listing them makes sure the
    // entry exists before it is bought.
    GameShopWorld().GetShopList(0);
    const int32_t result = GameShopBuy(item);
    GameTrace("Hud.Buy(%s) = %d", item.c_str(), result);
    if (result != 0) {
        ShowOkBox(Text("UI", "UI_Request_TimeOut"));
    }
}

void CGameHudStateWorld::SetHudPurchase() {
    GameTrace("CIAPManager.SetHudPurchase");
}

void CGameHudStateWorld::SetCoinShortage() {
    GameTrace("CIAPManager.SetCoinShortage");
}

void CGameHudStateWorld::FailCatalogue() {
    // The store manager keeps its own refresh state: the HUD's copy of the
    // catalogue failing says nothing of the store's, so it is only traced.
    GameTrace("CIAPManager.FailCatalogue");
}

bool CGameHudStateWorld::ItemTitle(const std::string& item, std::string& titleId) const {
    const CItemManager* items = CItemManager::GetInstance();
    const CItemData* data =
        items != nullptr ? items->FindItem(FixedString128(item.c_str())) : nullptr;
    if (data == nullptr) {
        return false;
    }
    titleId = data->GetTitle().c_str();
    return true;
}

bool CGameHudStateWorld::IsInternetReachable() const {
    return ::IsInternetReachable();
}

void CGameHudStateWorld::ShowOkBox(const std::string& text) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(text.c_str(), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    }
}

void CGameHudStateWorld::ShowCoinShortageBox(const std::string& text) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(
            text.c_str(), CSystemPopupManager::ButtonsYesNo,
            [](int32_t answer, void*) { hud::CIngameHudMenu::OnCoinShortageAnswer(answer); },
            nullptr);
    }
}

// --- Installing ---

void InstallGameHud() {
    if (gInstalled) {
        return;
    }
    gInstalled = true;
    CIngameHudScreen::SetWorld(&gScreenWorld);
    CHudMiniMap::SetWorld(&gScreenWorld);
    hud::CIngameHudMenu::SetWorld(&gStateWorld);
    // The combat and status widgets' world and the bridges from the
    // object and boss HUD calls come with the HUD's own worlds, and so do
    // the panels' hooks and the super state's host.
    InstallHudCombatHooks();
    InstallHudPanelHooks();
    InstallGameHudRows();
    CHudSuperGaugeWidget::SetHost(&gSuperHost);

    HudSoundHooks sounds;
    sounds.play = [](const char* name) {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    };
    sounds.playHeld = &PlayHeldGameHudSound;
    sounds.stopHeld = &StopHeldGameHudSound;
    SetHudSoundHooks(sounds);

    HudPlayHooks play;
    play.cutscenePlaying = [] {
        const CCutsceneManager* cutscenes = CCutsceneManager::GetInstance();
        return cutscenes != nullptr && cutscenes->IsPlaying();
    };
    play.openSkillTree = [](int32_t skillId, int32_t skillType) {
        // The tip's tap is the HUD state's skill-tree request, carried out
        // at its next update.
        if (hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance()) {
            state->SetSkillTreeArguments(skillId, skillType);
            state->SetRequest(hud::kRequestSkillTree);
        }
    };
    play.heroExists = [] { return Hero() != nullptr; };
    play.inputLocked = &IsGameHudInputLocked;
    play.ownedCount = [](const char* item) {
        CItemManager* items = CItemManager::GetInstance();
        return items != nullptr ? items->GetOwnedCount(FixedString128(item)) : 0;
    };
    play.promptPurchase = [](const char* item) {
        if (hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance()) {
            state->PromptItemPurchase(item);
        }
    };
    play.useItem = [](const char* item) {
        if (CItemManager* items = CItemManager::GetInstance()) {
            items->UseItem(
                FixedString128(item), 1,
                [](int32_t code, const FixedString128& /*name*/, int32_t amount, void* /*user*/) {
                    CHudItemBagWidget::OnUseResult(code, amount);
                },
                nullptr);
        }
    };
    // The item manager reports an emptied stock at the delivery itself, so
    // the bag leaves that report to it and only has the hero apply the item.
    play.itemUsed = [](const char* item, int32_t /*amount*/) { HudHeroUseConsumable(item, 1); };
    play.hideWaiting = [] { gStateWorld.HideWaiting(); };
    play.showError = [](const char* textId) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowPopText(gStateWorld.Text("UI", textId).c_str());
        }
    };
    play.stateRunning = [] { return CStateMachine::GetGlobal().GetCurrentState() != nullptr; };
    SetHudPlayHooks(play);

    HudTipsHooks tips;
    tips.text = [](const char* section, const char* id) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
        return std::string(text != nullptr ? text : "");
    };
    tips.textByIndex = [](int32_t index) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetStringByIndex(index) : nullptr;
        return std::string(text != nullptr ? text : "");
    };
    tips.rightToLeft = &IsRightToLeftLanguage;
    tips.heroExists = [] { return Hero() != nullptr; };
    tips.playVoice = &PlayGameHudVoice;
    tips.stopVoice = &StopGameHudVoice;
    tips.setMiniMapActive = &SetHudMiniMapActive;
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
    RemoveHudPanelHooks();
    RemoveGameHudRows();
    CHudSuperGaugeWidget::SetHost(nullptr);
    SetHudSoundHooks(HudSoundHooks());
    SetHudPlayHooks(HudPlayHooks());
    SetHudTipsHooks(HudTipsHooks());
    CVirtualPad::SetEnvironment(CVirtualPad::Environment());
}

void UpdateGameHudPanels() {
    UpdateHudPanelHooks();
    SyncGameObjectHuds();
    WriteHudPanelStates(&ObjectHudState, nullptr);
    SyncHudCombatBridges();
}

// --- The super state's host ---

void CGameHudSuperHost::SpawnHeroEffect(const char* name) {
    if (CMainCharacter* hero = Hero(); hero != nullptr && name != nullptr) {
        hero->SpawnEffect(name);
    }
}

void CGameHudSuperHost::RaiseHeroFlags(uint32_t flags) {
    // The status flags the combo counter reads the super state from.
    if (CMainCharacter* hero = Hero()) {
        hero->SetFlags(flags, true);
    }
}

void CGameHudSuperHost::ClearHeroFlags(uint32_t flags) {
    if (CMainCharacter* hero = Hero()) {
        hero->SetFlags(flags, false);
    }
}

void CGameHudSuperHost::SetHeroBodyEffect(float a, float b, float c, float d) {
    GameTrace("Hero.SetBodyEffect(%g, %g, %g, %g)", a, b, c, d);
}

void CGameHudSuperHost::ClearHeroBodyEffect() {
    GameTrace("Hero.ClearBodyEffect");
}

void CGameHudSuperHost::StartHeroMaterialPulse(int32_t ms, float strength, float scale) {
    GameTrace("Hero.StartMaterialPulse(%d, %g, %g)", ms, strength, scale);
}

void CGameHudSuperHost::PlayHeroSlowMotion(const char* profile) {
    GameTrace("Hero.PlaySlowMotion(%s)", profile != nullptr ? profile : "");
}

void CGameHudSuperHost::ShakeCamera(int32_t ms, float strength, float frequency, int32_t mode) {
    gamecam::CGameCamera::GetInstance().Shake(ms, static_cast<int32_t>(strength),
                                              static_cast<int32_t>(frequency), mode != 0);
}

void CGameHudSuperHost::BlendCameraFov(float degrees, int32_t ms) {
    gamecam::CGameCamera::GetInstance().BlendFov(degrees, ms);
}

void CGameHudSuperHost::StartColorBlend(uint32_t first, uint32_t second, int32_t ms) {
    // The pair the blend starts from is saved, so the timed blend can go
    // back to it.
    if (CVisualManager* visual = CVisualManager::GetInstance()) {
        visual->BlendNearGain(first, second, false, static_cast<float>(ms));
    }
}

void CGameHudSuperHost::StartTimedBlend(int32_t ms, int32_t flag) {
    if (CVisualManager* visual = CVisualManager::GetInstance()) {
        visual->StartTimedBlend(flag != 0, static_cast<float>(ms));
    }
}

void CGameHudSuperHost::EnableTwist(const char* effect, float a, float b) {
    if (CVisualManager* visual = CVisualManager::GetInstance(); visual != nullptr && effect) {
        visual->EnableTwist(effect, a, b);
    }
}

void CGameHudSuperHost::RestoreNormalCompose(int32_t fadeMs) {
    if (CVisualManager* visual = CVisualManager::GetInstance()) {
        visual->RestoreNormalCompose(static_cast<float>(fadeMs));
    }
}

void CGameHudSuperHost::SetTimeScale(int32_t percent, int32_t ms, int32_t mode) {
    ::SetTimeScale(percent, ms, mode != 0);
}
