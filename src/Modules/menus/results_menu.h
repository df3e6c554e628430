// The results screen (state type 12) that closes a stage of play, with two
// faces in one movie: the chapter result ("Result": chapter number, a
// grouped number, a multiplier and a chapter-complete text) and the arena
// result ("Result2": four texts the arena hands in, and a higher bar-3
// score carried over into bar 2). Both have OK and Share, which posts the
// frame drawn after the player's latest touch to Facebook; the chapter
// face also has Cancel, which leaves for the main menu. Made by the screen
// factory and by the HUD's show-results operations, which push it over the
// play. What it asks of the game (music, capture, files, the social
// services) goes through IResultsWorld, the rest through the pause menu's
// IIngameMenuWorld. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "menu_base.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

namespace vertix::video {
class CImage;
class ITexture;
}  // namespace vertix::video

class CResultsScreen final : public CSwfScreen {
public:
    CResultsScreen(CMenuBase* owner, int32_t mode) : CSwfScreen(owner), mMode(mode) {}
    void Load() override { LoadMovie("%s_Result.swf"); }
    int32_t Mode() const { return mMode; }

private:
    int32_t mMode;
};

// A finished social request of the results screen.
struct ResultsSocialAnswer {
    static constexpr int32_t kPhotoPost = 85;
    static constexpr int32_t kLogIn = 96;
    int32_t opcode = 0;
    int32_t code = 0;
    bool isFirst = false;
    bool isReward = false;
    bool isNeedReload = false;
};

class IResultsWorld {
public:
    virtual ~IResultsWorld() = default;
    // The music is kept by its emitter id (-1 none).
    virtual int32_t PlayMusic(const char* name) {
        (void)name;
        return -1;
    }
    virtual void StopMusic(int32_t emitter) { (void)emitter; }
    // The texture of that name, or null.
    virtual vertix::video::ITexture* FindTexture(const char* name) {
        (void)name;
        return nullptr;
    }
    // The whole frame just drawn in the engine's pixel format 15, with one
    // reference for the caller; null without a driver.
    virtual vertix::video::CImage* CaptureScreen() { return nullptr; }
    // Says that the next frame presented is the one CaptureScreen reads, so
    // that a run which leaves unread frames undrawn draws it.
    virtual void ExpectScreenCapture() {}
    // The texture manager's PNG writer and the engine file system's read.
    virtual bool WriteImage(vertix::video::CImage* image, const std::string& path) {
        (void)image;
        (void)path;
        return false;
    }
    virtual bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
        (void)path;
        (void)data;
        return false;
    }
    virtual std::string CacheFolder() { return std::string(); }
    virtual bool SaveToPhotoAlbum(const std::string& path) {
        (void)path;
        return false;
    }
    // Facebook (social type 4). The queue calls answer 0 when queued; the
    // answer comes to CResultsMenu::OnSocialRequestDone. The photo post
    // owns its bytes until it ends.
    virtual bool IsLoggedIn() { return false; }
    virtual int32_t QueueLogIn() { return -1; }
    virtual int32_t QueuePhotoPost(std::vector<uint8_t> photo) {
        (void)photo;
        return -1;
    }
    // A login that asks for a reload: the online services' reset, the game
    // flow restarted from the loading screen, the save's reload flag and
    // its sync.
    virtual void ReloadAfterLogIn() {}
    virtual void ClearTutorialPopup() {}
};

class CResultsMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 12;
    static constexpr int32_t kActionMainMenu = 1;
    static constexpr int32_t kActionClose = 21;
    static constexpr int32_t kTouchBegan = 216;
    static constexpr const char* kPhotoName = "Photo_ShareResult_Temp.png";

    using Callback = std::function<void()>;

    CResultsMenu();
    CResultsMenu(int32_t number, int32_t chapter, int32_t multiplier, int32_t unused, Callback done,
                 Callback share);
    CResultsMenu(std::string levelText, std::string defeatedText, std::string bar2Text,
                 std::string bar3Text, Callback done, Callback share);
    ~CResultsMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override;
    int32_t OnEnter() override;
    void Update(int32_t deltaMs) override;
    void Render() override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    void Share();
    void SharePhoto();
    static void OnLogInChoice(int32_t choice, void* user);
    static void OnSocialRequestDone(const ResultsSocialAnswer& answer);
    static void SetWorld(IResultsWorld* world);

    // The texture names of the language's loading logo ("en" for the
    // languages without one of their own).
    static std::string LogoName(int32_t language);

    int32_t Mode() const { return mMode; }
    int32_t PendingAction() const { return mPendingAction; }
    int32_t QueuedAction() const { return mQueuedAction; }
    int32_t WaitingCount() const { return mWaitingCount; }
    int32_t Bar2Score() const { return mBar2Score; }
    int32_t Bar3Score() const { return mBar3Score; }
    bool CaptureRequested() const { return mCaptureRequested; }
    vertix::video::CImage* Screenshot() const { return mScreenshot; }

private:
    void Init();
    void EnterChapter(CSwfMovie* movie);
    void EnterArena(CSwfMovie* movie);
    void ChooseAction(int32_t action);
    void SetWaiting(int32_t change);

    int32_t mPendingAction = 0;
    int32_t mQueuedAction = 0;
    int32_t mMode = 0;
    swf::CharacterHandle mRoot;
    Callback mDone;
    Callback mShare;
    int32_t mMusic = -1;
    bool mEnglish = false;
    int32_t mNumber = 0;
    int32_t mChapter = 0;
    int32_t mMultiplier = 0;
    std::string mLevelText;
    std::string mDefeatedText;
    std::string mBar2Text;
    std::string mBar3Text;
    int32_t mBar3Score = 0;
    int32_t mBar2Score = 0;
    vertix::video::CImage* mScreenshot = nullptr;
    bool mCaptureRequested = false;
    int32_t mWaitingCount = 0;
};
