// The title screen the boot leads to and the game returns to between games.
#pragma once

#include <cstdint>

#include "game_state.h"
#include "menu_base.h"

class CMainMenu final : public CMenuBase {
public:
    explicit CMainMenu(int32_t entryMode) : mEntryMode(entryMode) { SetScreenType(kStateMainMenu); }
    bool IsType(int32_t type) const override { return type == kStateMainMenu; }
    void Update(int32_t deltaMs) override { CMenuBase::Update(deltaMs); }
    void Render() override {}
    int32_t EntryMode() const { return mEntryMode; }

private:
    int32_t mEntryMode;
};
