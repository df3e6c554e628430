/*
 * Finds the chapter element's clip and text fields once in Init, then writes each new value
 * straight into them. A field the movie lacks is skipped, while the XP values are still stored for
 * the getters. Hiding goes through HideNow, from Init, a chapter of 0 or the story's end.
 */
#include "hud_chapter.h"

#include <string>

namespace {

void SetNumber(swf::CharacterHandle& text, int32_t value) {
    if (text.isValid()) {
        text.setText(std::to_string(value).c_str());
    }
}

}  // namespace

void CHudChapterWidget::Init() {
    mClip = Find("Chapter");
    mChapterText = Find("Chapter.txt_chapter._txt");
    mNextXpText = Find("Chapter.txt_nextxp._txt");
    mRewardXpText = Find("Chapter.txt_rewardxp._txt");
    HideNow();
}

void CHudChapterWidget::HideNow() {
    SetVisible(false, false);
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudChapterWidget::SetChapter(int32_t chapter) {
    if (mStoryFinished) {
        HideNow();
        return;
    }
    // mChapter starts at 0, so a first call with 0 stops here; Init has already hidden the
    // element.
    if (chapter == mChapter) {
        return;
    }
    mChapter = chapter;
    if (chapter == 0) {
        HideNow();
        return;
    }
    SetNumber(mChapterText, chapter);
    SetVisible(true, false);
    if (mClip.isValid()) {
        mClip.setVisible(true);
    }
}

void CHudChapterWidget::SetStoryFinished(bool finished) {
    mStoryFinished = finished;
    if (finished) {
        HideNow();
    }
}

void CHudChapterWidget::SetNextXp(int32_t value) {
    mNextXp = value;
    SetNumber(mNextXpText, value);
}

void CHudChapterWidget::SetRewardXp(int32_t value) {
    mRewardXp = value;
    SetNumber(mRewardXpText, value);
}
