#include "game.h"

#include <ctime>

#include "game_services.h"
#include "state_machine.h"

namespace {

CGame::Maker gMaker = nullptr;
CGame* gGame = nullptr;

int32_t SecondsSinceLocalMidnight() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

void CGame::SetMaker(Maker maker) {
    gMaker = maker;
}

CGame* CGame::Create() {
    if (gGame == nullptr && gMaker != nullptr) {
        gGame = gMaker();
    }
    if (gGame != nullptr) {
        ApplicationFlags().launchTimeOfDay = SecondsSinceLocalMidnight();
    }
    return gGame;
}

CGame* CGame::GetInstance() {
    return gGame;
}

void CGame::Destroy() {
    CGame* game = gGame;
    if (game == nullptr) {
        return;
    }
    game->Shutdown();
    gGame = nullptr;
    delete game;
    CStateMachine::DestroyGlobal();
}
