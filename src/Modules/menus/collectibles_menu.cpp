/*
 * Shows the player's collections as a paged list in a movie, with a box for a set's rewards.
 * ReloadEntries takes the entries from the menu world and goes back to the first page; RefreshList
 * then sends the visible rows to the movie, and the scroll commands reach it through a changed
 * mPageOffset. OnCommand receives all the movie's buttons. Closing is spread over the close
 * button, the movie's "FadeOut" and the next Update, so that the hide animation is seen before the
 * screen is popped.
 */
#include "collectibles_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online_store_menu.h"
#include "swf_movie.h"
#include "text_manager.h"

namespace {

// Gives an empty text when there is no text manager, so callers need no check of their own for
// that.
const char* UiText(const std::string& id) {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetString("UI", id.c_str()) : "";
}

// Without a text manager the number is written ungrouped. The buffer is ample for that: an int32_t
// takes at most 11 characters.
std::string GroupedNumber(int32_t value) {
    char text[32] = {0};
    if (const CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(value));
    } else {
        std::snprintf(text, sizeof(text), "%d", value);
    }
    return text;
}

// Wraps setBool so that a flag can be written in place inside an argument array.
swf::ASValue Flag(bool value) {
    swf::ASValue out;
    out.setBool(value);
    return out;
}

}  // namespace

CCollectiblesMenu::CCollectiblesMenu() {
    SetScreenType(kScreenType);
}

CCollectiblesMenu::~CCollectiblesMenu() = default;

int32_t CCollectiblesMenu::OnEnter() {
    auto* screen = new CCollectiblesScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    // Drops a close left over from an earlier visit, which would otherwise pop the menu on its
    // first update.
    mPendingAction = 0;
    if (CSwfMovie* movie = GetMovie()) {
        mListClip = movie->FindCharacter("Collectibles");
        if (mListClip.isValid()) {
            mListClip.gotoAndPlay("show");
        }
    }
    return 1;
}

void CCollectiblesMenu::OnResume() {
    // The entries may have changed while another screen was on top, so they are fetched again;
    // this also returns the list to its first page.
    ReloadEntries();
    CMenuBase::OnResume();
}

void CCollectiblesMenu::Update(int32_t deltaMs) {
    if (mPendingAction == kActionClose) {
        // Cleared before the pop, so one request pops one screen.
        mPendingAction = 0;
        PopScreen();
    }
    CMenuBase::Update(deltaMs);
}

// Without a movie the call is dropped, which lets the list code run whether or not one is loaded.
void CCollectiblesMenu::Call(const char* function, const swf::ASValue* args, int32_t count) {
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot(function, args, count);
    }
}

void CCollectiblesMenu::ReloadEntries() {
    mEntries = IngameMenuWorld().GetCollectionEntries();
    // The count is kept beside the entries for the paging sums, so both must change together.
    mEntryCount = static_cast<int32_t>(mEntries.size());
    mPageOffset = 0;
    RefreshList();
}

void CCollectiblesMenu::RefreshList() {
    Call("QJ_UpdateLBItemBegin", nullptr, 0);
    // Hiding all rows first keeps a short last page from showing rows of the page before. The rows
    // must be sent between the Begin and End calls.
    Call("QJ_HideAllItem", nullptr, 0);
    // With 7 entries and an offset of 5, at most 2 rows are sent; with the offset at the end, none
    // are.
    const int32_t left = mEntryCount - mPageOffset;
    const int32_t rows = left < kRowsPerPage ? left : kRowsPerPage;
    for (int32_t row = 0; row < rows; ++row) {
        UpdateRow(row);
    }
    UpdateListEnd();
}

void CCollectiblesMenu::UpdateRow(int32_t row) {
    // The row counts from the top of the page and the index from the start of the list. The sum is
    // made in 64 bits so that a large offset cannot overflow it.
    const int64_t index = int64_t{mPageOffset} + row;
    if (row < 0 || index < 0 || index >= static_cast<int64_t>(mEntries.size())) {
        return;
    }
    const CollectionEntryView& entry = mEntries[static_cast<size_t>(index)];
    // The manager builds its entries from its items, so a missing item is
    // a fault of the data: the row is shown empty rather than skipped.
    CollectionItemView item;
    const bool found = IngameMenuWorld().FindCollectionItem(entry.name, item);
    const std::string title = found ? UiText(item.titleId) : "";
    // The movie gets the row's place on the page, not its index in the list. The order of the
    // values is what the movie's function expects, so it must not change on this side alone.
    const swf::ASValue args[7] = {swf::ASValue::number(row),
                                  swf::ASValue::string(title.c_str()),
                                  swf::ASValue::string(entry.name.c_str()),
                                  swf::ASValue::string(item.key.c_str()),
                                  swf::ASValue::number(entry.collected),
                                  swf::ASValue::number(entry.second),
                                  Flag(!item.done)};
    Call("QJ_UpdateItemData", args, 7);
}

void CCollectiblesMenu::UpdateListEnd() {
    // The two flags tell whether entries lie before and after this page. When the list fits on one
    // page, the count less the page size is 0 or below, so the second flag is false at offset 0.
    const swf::ASValue args[4] = {swf::ASValue::number(mPageOffset),
                                  swf::ASValue::number(mEntryCount), Flag(mPageOffset > 0),
                                  Flag(int64_t{mPageOffset} < int64_t{mEntryCount} - kRowsPerPage)};
    Call("QJ_UpdateLBItemEnd", args, 4);
}

void CCollectiblesMenu::ShowRewardBox(const char* argument) {
    // The set's index is the sixth character of its name ("Reward3"); a
    // shorter name or an index without a set shows no box.
    if (argument == nullptr || std::strlen(argument) < 6) {
        return;
    }
    const int32_t index = argument[5] - '0';
    CollectionSetView set;
    if (!IngameMenuWorld().GetCollectionSet(index, set)) {
        return;
    }
    const std::string title = UiText(set.titleId);
    // The formatted amounts are held in named strings because the arguments below take pointers
    // into them, which must stay valid through the call.
    std::string amounts[3];
    for (int i = 0; i < 3; ++i) {
        amounts[i] = GroupedNumber(set.rewardAmounts[i]);
    }
    const swf::ASValue args[9] = {swf::ASValue::string(set.key.c_str()),
                                  swf::ASValue::string(title.c_str()),
                                  Flag(false),
                                  swf::ASValue::string(set.rewardNames[0].c_str()),
                                  swf::ASValue::string(amounts[0].c_str()),
                                  swf::ASValue::string(set.rewardNames[1].c_str()),
                                  swf::ASValue::string(amounts[1].c_str()),
                                  swf::ASValue::string(set.rewardNames[2].c_str()),
                                  swf::ASValue::string(amounts[2].c_str())};
    Call("QJ_ShowRewardBox", args, 9);
}

void CCollectiblesMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string name = command;
    // The same button names come from the list and from the reward box; the argument "Reward"
    // marks the box. "btnXPressed" with it hides the box, and without it closes the menu.
    const bool reward = argument != nullptr && std::strcmp(argument, "Reward") == 0;
    IIngameMenuWorld& world = IngameMenuWorld();
    // Tested before the box's commands, as its argument names a set to show.
    if (name == "btnRewardPressed") {
        world.PlaySound("ev_sfx_menu_select");
        ShowRewardBox(argument);
        return;
    }
    if (name == "_btnRewardPressed") {
        world.PlaySound("ev_sfx_menu_back");
        return;
    }
    if (reward) {
        if (name == "btnClaimPressed") {
            ReloadEntries();
        } else if (name == "btnXPressed") {
            Call("QJ_HideRewardBox", nullptr, 0);
        } else if (name == "_btnClaimPressed" || name == "_btnXPressed") {
            world.PlaySound("ev_sfx_menu_back");
        }
        // Leaves for every command marked "Reward", so none of them can reach the menu's own close
        // or paging below.
        return;
    }
    if (name == "FadeOut") {
        // A fade-out without a close request moves 0 and pops nothing.
        mPendingAction = mCloseRequest;
        mCloseRequest = 0;
    } else if (name == "btnXPressed") {
        // Only noted here; the pop waits for the movie to report "FadeOut".
        mCloseRequest = kActionClose;
        if (mListClip.isValid()) {
            mListClip.gotoAndPlay("hide");
        }
    } else if (name == "_btnXPressed") {
        world.PlaySound("ev_sfx_menu_back");
    } else if (name == "LBItemIndexChange" || name == "DoReleseItem") {
        // The movie's step is applied as it comes, but the offset stays
        // inside the list: below 0 or past the end there is no row to show.
        const int64_t offset =
            int64_t{mPageOffset} + (argument != nullptr ? std::atoi(argument) : 0);
        // From offset 4, a step of "-6" gives -2, held at 0. With 12 entries, a step of "50" is
        // held at 12, an empty page. A missing or non-numeric argument is a step of 0 and just
        // redraws.
        mPageOffset =
            static_cast<int32_t>(offset < 0 ? 0 : (offset > mEntryCount ? mEntryCount : offset));
        RefreshList();
    }
}
