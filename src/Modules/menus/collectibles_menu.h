// The collectibles list (state type 14): one row for each entry of the
// world collections with its title, key, counts and a done mark, eight rows
// a page, and a reward box with the three rewards of a collection set. The
// pause menu pushes it over itself; it pops itself after the list's hide
// animation. The movie draws the list and the box; the menu fills them
// through the root functions "QJ_*". Owns its CCollectiblesScreen. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ingame_menu_world.h"
#include "menu_base.h"
#include "ui/script/character_handle.h"

class CCollectiblesMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 14;
    static constexpr int32_t kRowsPerPage = 8;
    static constexpr int32_t kActionClose = 21;

    CCollectiblesMenu();
    ~CCollectiblesMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override {
        CMenuBase::OnEvent(event);
        return false;
    }
    int32_t OnEnter() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    void ReloadEntries();
    void RefreshList();
    void UpdateRow(int32_t row);
    void UpdateListEnd();
    void ShowRewardBox(const char* argument);

    int32_t PageOffset() const { return mPageOffset; }
    int32_t EntryCount() const { return mEntryCount; }
    int32_t PendingAction() const { return mPendingAction; }

private:
    void Call(const char* function, const swf::ASValue* args, int32_t count);

    int32_t mPendingAction = 0;
    int32_t mCloseRequest = 0;
    swf::CharacterHandle mListClip;
    std::vector<CollectionEntryView> mEntries;
    int32_t mPageOffset = 0;
    int32_t mEntryCount = 0;
};
