#include "demo_results.h"

#include "game_state.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "results_menu.h"
#include "state_machine.h"

namespace {

bool gMadeSocialManager = false;

}  // namespace

bool PushDemoResults() {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr || !top->IsType(kStateHud)) {
        return false;
    }
    if (CSnsServerManager::GetInstance() == nullptr) {
        new CSnsServerManager();
        gMadeSocialManager = true;
    }
    CSnsServerManager::GetInstance()->SetLoggedIn(4, true);
    auto* results = new CResultsMenu(
        12345, 1, 3, 0, [] { kqf::Console::Println("[results] OK: back to the play"); },
        [] { kqf::Console::Println("[results] share on Facebook"); });
    static_cast<CMenuBase*>(top)->PushScreen(results);
    kqf::Console::Println("[results] the chapter result over the play");
    return true;
}

void StopDemoResults() {
    if (gMadeSocialManager) {
        gMadeSocialManager = false;
        DeleteGameGlobal<CSnsServerManager>();
    }
}
