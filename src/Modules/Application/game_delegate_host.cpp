// The game's answers to the application delegate: its pause state, its
// texts and the gift marker. The delegate can ask before the game exists
// (a push at launch), so each answer looks the game up when asked.
#include "game_delegate_host.h"

#include "GameDelegate/GameDelegateHost.h"
#include "game.h"
#include "later_services.h"
#include "text_manager.h"

namespace {

class CGameDelegateHost final : public IGameDelegateHost {
public:
    bool IsGamePaused() override {
        CGame* game = CGame::GetInstance();
        return game != nullptr && game->IsPaused();
    }
    void PauseGame() override {
        if (CGame* game = CGame::GetInstance()) {
            game->PauseGame();
        }
    }
    void ResumeGame() override {
        if (CGame* game = CGame::GetInstance()) {
            game->ResumeGame();
        }
    }
    // The game fetches the gift once it has started.
    void OnGiftPending() override { LaunchMarkers().receivedGiftPending = true; }
    int32_t GetDeviceLanguageIndex() override { return ::GetDeviceLanguageIndex(); }
    bool HasTextManager() override { return CTextManager::GetInstance() != nullptr; }
    std::string GetString(const char* group, const char* key) override {
        const CTextManager* text = CTextManager::GetInstance();
        const char* value = text != nullptr ? text->GetString(group, key) : nullptr;
        return value != nullptr ? std::string(value) : std::string();
    }
};

}  // namespace

void InstallGameDelegateHost() {
    static CGameDelegateHost host;
    SetGameDelegateHost(&host);
}
