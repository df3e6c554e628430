// The game's side of the in-game HUD: what the HUD screen's control rules
// read of the hero, the cut-scenes, the fade and the popups; the hero and
// the camera as the minimap sees them; the menus, texts, coins and popups
// the HUD state asks for; and the hooks of the HUD's widgets (sounds, the
// item bag's play, the voice tips, the movement pad's surroundings). The
// game installs them once its managers exist and removes them before they
// go. Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hud_minimap.h"
#include "hud_super_gauge.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"

class CGameHudWorld final : public IIngameHudWorld, public IMiniMapWorld {
public:
    // IIngameHudWorld.
    void Gather(SHudRuleFacts& facts) override;
    void PlaySound(const char* name) override;
    void OfferTouchToHero(const kqf::CoreEvent& event) override;
    bool IsLayoutRecording() const override;
    bool IsLayoutApplyPending() const override;
    bool FindLayoutEntry(int32_t type, TouchPoint& centre) const override;
    void StoreLayoutEntry(int32_t type, TouchPoint centre) override;
    void FinishLayoutRecording() override;
    void FinishLayoutApply() override;
    int32_t LastFrameTimeMs() const override;
    int32_t MovieFrameTimeMs() const override;
    void GetScreenSize(int32_t& width, int32_t& height) const override;

    // IMiniMapWorld.
    bool FindObject(int32_t id, Object& object) const override;
    int32_t HeroId() const override;
    vertix::core::vector3df CameraView() const override;
    vertix::core::vector3df HeroFacing() const override;
};

class CGameHudStateWorld final : public hud::IIngameHudStateWorld {
public:
    void PlaySound(const char* name, bool firstFlag) override;
    // The menus of the requests come with later issues: each is a menu that
    // goes back to the play on its first update.
    CMenuBase* MakeMenu(const hud::SHudMenuRequest& request) override;
    CMenuBase* MakeResultsMenu(hud::SHudResults results) override;
    void PanelCall(hud::EHudPanelCall call, int32_t number, const char* text) override;
    bool IsDialogOpen() const override;
    void ShowWaiting() override;
    void HideWaiting() override;
    int32_t Coins() const override;
    std::string Text(const char* section, const char* key) const override;
    bool IsLoggedIn() const override;
    void HudFadeIn(int32_t ms) override;
    void SkipCutScene() override;
    void OnEnterPlay() override;
    // The play's managers of the HUD's frame that the game's own frame does
    // not run: the quest manager's step.
    void UpdatePlay(int32_t ms) override;
    // The online session's social requests on Facebook (network 4) and its
    // analytics reports.
    int32_t SendPhotoShare(std::vector<uint8_t> photo) override;
    int32_t SendSocialLogIn() override;
    void TrackPause() override;
    void TrackNotEnoughResources(const char* kind, const std::string& item) override;
    // The HUD's potion purchase: the store manager's catalogue, bought with
    // coins through the shop's coin purchase (paid and delivered in one
    // save), and the boxes it opens.
    std::vector<hud::SHudCatalogueItem> CatalogueItems() const override;
    void Buy(const std::string& item) override;
    void SetHudPurchase() override;
    void SetCoinShortage() override;
    void FailCatalogue() override;
    bool ItemTitle(const std::string& item, std::string& titleId) const override;
    bool IsInternetReachable() const override;
    void ShowOkBox(const std::string& text) override;
    void ShowCoinShortageBox(const std::string& text) override;
    // The hero's camera: its free photos are the hero's fixed film count
    // (-1 once they are used up, then its Battery items count), and its
    // operations open, judge, save and close the shot.
    int32_t FreePhotos() const override;
    void SetFreePhotos(int32_t count) override;
    int32_t PhotosLeft() const override;
    void EnterPhotoMode() override;
    void LeavePhotoMode(bool discard) override;
    void DiscardShot() override;
    std::string SaveShot() override;
    // The captured frame is the hero's own screen capture, taken with the
    // shot's judgement.
    void ProcessCapturedPhoto() override;
    void ReportBoughtItem() override;
    // A request is answered at the state's next update, after the frame
    // it asked for was drawn; the game's capture flag follows it.
    void SetCaptureRequest(bool on) override;
    bool HasCapturedImage() const override;
    bool TutorialAtStep25Open() const override;
    void TutorialToStep26() override;
    // One "Battery" spent through the item manager, answered at its next
    // update; an item the catalogue lacks is answered at once.
    void BuyBattery() override;
    bool ReadFile(const std::string& path, std::vector<uint8_t>& data) const override;
    // The Facebook log-in popup a share opens while the player is logged out.
    void ShowLogIn() override;
};

// What the super-energy gauge's super state does to the hero, the player
// camera and the picture: the hero's effect and status flag, the tone and
// twist of the visual manager, the camera's shake and field of view and the
// world's time scale. The hero's body effect, material pulse and slow-motion
// profile have no game code yet: they are traced.
class CGameHudSuperHost final : public IHudSuperHost {
public:
    void SpawnHeroEffect(const char* name) override;
    void RaiseHeroFlags(uint32_t flags) override;
    void ClearHeroFlags(uint32_t flags) override;
    void SetHeroBodyEffect(float a, float b, float c, float d) override;
    void ClearHeroBodyEffect() override;
    void StartHeroMaterialPulse(int32_t ms, float strength, float scale) override;
    void PlayHeroSlowMotion(const char* profile) override;
    void ShakeCamera(int32_t ms, float strength, float frequency, int32_t mode) override;
    void BlendCameraFov(float degrees, int32_t ms) override;
    void StartColorBlend(uint32_t first, uint32_t second, int32_t ms) override;
    void StartTimedBlend(int32_t ms, int32_t flag) override;
    void EnableTwist(const char* effect, float a, float b) override;
    void RestoreNormalCompose(int32_t fadeMs) override;
    void SetTimeScale(int32_t percent, int32_t ms, int32_t mode) override;
};

// A social request's answer as the HUD state reads it: the server's members
// "isFirst", "isReward" and "isNeedReload" count only as true booleans of an
// answer object.
hud::SHudSocialResult SocialResultOf(hud::SHudSocialResult::Kind kind, int32_t code,
                                     const Json::Value& answer);

// The HUD movie's time for a frame of `gameMs` world time and `realMs`
// real time: the world's, so its clips slow down with a slow motion as the
// world does, but the real time while the world stands frozen, so a panel
// hidden meanwhile leaves the screen.
int32_t HudMovieFrameTime(int32_t gameMs, int32_t realMs);

// Installs the worlds and hooks above with the combat widgets' and the
// panels' hooks (hud_combat_hooks.h, hud_panel_hooks.h) and the super host,
// once, and takes them out again.
void InstallGameHud();
void UninstallGameHud();

// The HUD's facts of the play that its widgets ask through hooks: a sound
// held under a number until its widget stops it (0: none played), a voice
// line played at the hero without distance culling (-1: none), the HUD
// state's input lock (a popup panel up or the photo mode) and the
// minimap's own active flag. Quiet without a sound manager or HUD state.
int64_t PlayHeldGameHudSound(const char* name);
void StopHeldGameHudSound(int64_t sound);
int64_t PlayGameHudVoice(const char* event);
void StopGameHudVoice(int64_t voice);
bool IsGameHudInputLocked();
void SetHudMiniMapActive(bool active);

// Once a frame, after the HUD's update and before the world's objects run:
// the store's answer to a revive purchase of the frame before, then the
// panels' outcomes copied into the objects' HUD widget states that the
// behaviour graphs read, and the gauge and finishing-prompt bridges
// following their widgets. Nothing without a HUD.
void UpdateGameHudPanels();
