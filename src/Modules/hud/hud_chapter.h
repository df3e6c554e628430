// The in-game HUD's chapter element ("Chapter"): the story chapter under
// way, with the experience the chapter's next step needs and the last
// mission's reward experience. It stands apart from the widget table: the
// quest manager shows it when a level starts in a chapter, and nothing
// hides it during play but the end of the story. The HUD manager owns it
// with the movie it is bound to.
#pragma once

#include <cstdint>

#include "hud_widget.h"

class CHudChapterWidget final : public CHudWidget {
public:
    void Init() override;
    // Shows the chapter's number (0 hides the element). The same number
    // again changes nothing; once the story is finished the element hides
    // and stays hidden.
    void SetChapter(int32_t chapter);
    // The story's last chapter is done: the element goes and stays away.
    void SetStoryFinished(bool finished);
    void SetNextXp(int32_t value);
    void SetRewardXp(int32_t value);

    int32_t GetChapter() const { return mChapter; }
    int32_t GetNextXp() const { return mNextXp; }
    int32_t GetRewardXp() const { return mRewardXp; }

private:
    void HideNow();

    swf::CharacterHandle mChapterText;
    swf::CharacterHandle mNextXpText;
    swf::CharacterHandle mRewardXpText;
    int32_t mChapter = 0;
    int32_t mNextXp = 0;
    int32_t mRewardXp = 0;
    bool mStoryFinished = false;
};
