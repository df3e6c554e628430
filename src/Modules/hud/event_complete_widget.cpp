/*
 * Fills a banner of three item slots from a caller's rewards and keeps it up for a set time.
 * ShowRewards drops unusable rewards, spreads the rest over the slots and has FillItem write each
 * one before the widget is shown. Update then counts mTimeLeft down and hides the banner at zero;
 * OnHide runs the caller's callback and a pending tutorial step.
 */
#include "event_complete_widget.h"

#include <cstdio>
#include <string>

#include "text_manager.h"

namespace {

constexpr int32_t kItemSlots = 3;

std::string ItemPath(int32_t slot, const char* rest) {
    return "EventComplete.Item" + std::to_string(slot) + rest;
}

// Without a text manager the result is 0, which ShowRewards treats as English.
int32_t CurrentLanguage() {
    const CTextManager* text = CTextManager::GetInstance();
    return text != nullptr ? text->GetLanguage() : 0;
}

// A whole number in the language's number format, in the 32-byte text the
// banner's fields take.
void FormatWhole(char (&out)[32], int32_t value) {
    if (const CTextManager* text = CTextManager::GetInstance()) {
        text->FormatNumber(out, sizeof(out), 0, static_cast<float>(value));
    } else {
        std::snprintf(out, sizeof(out), "%d", value);
    }
}

}  // namespace

void CEventCompleteWidget::Init() {
    mClip = Find("EventComplete");
    for (int32_t slot = 0; slot < kItemSlots; ++slot) {
        Find(ItemPath(slot, ".Event_txt._txt").c_str()).setText("");
        Find(ItemPath(slot, "").c_str()).setVisible(false);
    }
}

void CEventCompleteWidget::ShowRewards(const Reward (&rewards)[3], int32_t displayMs,
                                       ClosedFn onClosed) {
    const bool english = CurrentLanguage() == 0;
    Find("EventComplete.txtimage.Title_en").setVisible(english);
    Find("EventComplete.txtimage.txt_EventComplete").setVisible(!english);
    mOnClosed = std::move(onClosed);

    // These point into the caller's array and are used only during this call. Packing them to the
    // front lets the count choose the layout, whichever entries were empty.
    const Reward* kept[kItemSlots] = {};
    int32_t count = 0;
    for (const Reward& reward : rewards) {
        if (reward.amount != 0 && !reward.name.empty()) {
            kept[count++] = &reward;
        }
    }
    if (count == 0) {
        return;
    }
    // One item sits in the middle, two on the outer slots.
    static constexpr int32_t kSlotsFor[kItemSlots + 1][kItemSlots] = {
        {-1, -1, -1}, {1, -1, -1}, {0, 2, -1}, {0, 1, 2}};
    // With two rewards the row is {0, 2, -1}: slots 0 and 2 are filled and slot 1 is hidden, even
    // if an earlier banner had used it.
    bool placed[kItemSlots] = {};
    for (int32_t k = 0; k < count; ++k) {
        placed[kSlotsFor[count][k]] = true;
    }
    for (int32_t slot = 0; slot < kItemSlots; ++slot) {
        if (!placed[slot]) {
            Find(ItemPath(slot, "").c_str()).setVisible(false);
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        FillItem(kSlotsFor[count][k], *kept[k]);
    }
    // Zero means no countdown, because Update returns at once for it.
    mTimeLeft = displayMs < 1 ? 0 : displayMs;
    CHudWidget::Show();
}

void CEventCompleteWidget::FillItem(int32_t slot, const Reward& reward) {
    char number[32];
    char text[32];
    // With an amount of 10 and a bonus of 30 the animated texts read "+ 20", the item's own text
    // "x 10" and the bonus text "x 30", before any language formatting.
    const int64_t gain = int64_t{reward.bonus} - reward.amount;
    FormatWhole(number, static_cast<int32_t>(gain));
    if (gain >= 1) {
        std::snprintf(text, sizeof(text), "+ %s", number);
    } else {
        std::snprintf(text, sizeof(text), "%s", number);
    }
    for (const char* anim : {".Anim_1._txt", ".Anim_2._txt", ".Anim_3._txt"}) {
        Find(ItemPath(slot, anim).c_str()).setText(text);
    }
    Find(ItemPath(slot, ".ItemIcon").c_str()).gotoAndStop(reward.name.c_str());
    FormatWhole(number, reward.amount);
    std::snprintf(text, sizeof(text), "x %s", number);
    Find(ItemPath(slot, ".Event_txt._txt").c_str()).setText(text);
    swf::CharacterHandle item = Find(ItemPath(slot, "").c_str());
    item.setVisible(true);
    if (reward.bonus != 0) {
        FormatWhole(number, reward.bonus);
        std::snprintf(text, sizeof(text), "x %s", number);
        Find(ItemPath(slot, ".Event_txt1._txt").c_str()).setText(text);
        item.gotoAndPlay("_start");
    }
}

void CEventCompleteWidget::Update(int32_t ms) {
    if (mTimeLeft <= 0) {
        return;
    }
    mTimeLeft -= ms;
    if (mTimeLeft <= 0) {
        CHudWidget::Hide();
    }
}

void CEventCompleteWidget::OnHide() {
    if (mOnClosed) {
        mOnClosed(*this);
    }
    if (mTutorial != nullptr && mTutorial->IsBannerStepPending()) {
        mTutorial->Update(kTutorialStep);
        mTutorial->ClearBannerStepPending();
    }
    // Stops the countdown when the banner is hidden early, so Update does not hide it a second
    // time.
    mTimeLeft = 0;
}
