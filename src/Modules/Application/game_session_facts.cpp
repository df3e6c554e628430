/*
 * Answers the online session's questions about the running game by looking up the state machine or
 * a manager at the moment of each call. Installing passes one file-local object to SetSessionGame;
 * removing passes null in its place.
 */
#include "game_session_facts.h"

#include "iap_manager.h"
#include "later_managers.h"
#include "menu_base.h"
#include "session_utilities.h"
#include "state_machine.h"
#include "text_manager.h"

namespace {

// Holds nothing: every answer asks the manager that knows it, so a manager
// already gone gives the fallback.
class CGameSessionFacts final : public ISessionGame {
public:
    bool IsArenaModeRunning() const override {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    }
    bool HasCurrentScreen() const override {
        return CStateMachine::GetGlobal().GetCurrentState() != nullptr;
    }
    bool IsCurrentScreenOfType(int32_t type) const override {
        const CGameState* state = CStateMachine::GetGlobal().GetCurrentState();
        return state != nullptr && state->IsType(type);
    }
    bool IsStoreOnline() const override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsStoreReady();
    }
    bool IsGangWarNotificationWanted() const override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr && quests->IsGangWarNotificationWanted();
    }
    int32_t GetCurrentLanguage() const override {
        const CTextManager* text = CTextManager::GetInstance();
        // Without a text manager the answer is language 0, not an error value.
        return text != nullptr ? text->GetLanguage() : 0;
    }
    // A dynamic_cast of a null state gives null, so the one test covers both no current screen and
    // a screen that is not a menu.
    void NotifyCurrentScreenOfPromotion() override {
        // Only menus have the hook; the other states have nothing to show.
        if (auto* menu = dynamic_cast<CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState()))
            menu->OnPromoNotification();
    }
};

// Static storage keeps the pointer given to SetSessionGame valid between install and remove, with
// nothing to allocate or free.
CGameSessionFacts gGameSessionFacts;

}  // namespace

void InstallGameSessionFacts() {
    SetSessionGame(&gGameSessionFacts);
}

void RemoveGameSessionFacts() {
    SetSessionGame(nullptr);
}
