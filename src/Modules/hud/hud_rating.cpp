/*
 * Drives two result panels. The rating panel shows one of three banners at a time: each show
 * method goes through BeginShow, which hides the others, and Update watches the clips' frames to
 * pay out a pending score and close the panel. The reward panel fills in an item's text, icon and
 * counts before it appears, and blocks the HUD controls for as long as it is up.
 */
#include "hud_rating.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hud_combat_world.h"
#include "text_format.h"
#include "text_manager.h"

namespace {

void ShowRatingClip(swf::CharacterHandle& clip, bool shown) {
    if (clip.isValid()) {
        clip.setVisible(shown);
    }
}

bool OnLastFrame(swf::CharacterHandle& clip) {
    // Frames count from 0, so a clip of 10 frames is at its end on frame 9. A missing clip is
    // never at its end.
    return clip.isValid() && clip.getCurrentFrame() == clip.getFrameCount() - 1;
}

void SetRatingText(swf::CharacterHandle clip, const char* text) {
    if (clip.isValid()) {
        clip.setText(text);
    }
}

}  // namespace

// ---- rating ----

void CHudRatingWidget::Init() {
    mClip = Find("Rate_All");
    mRateBar = Find("Rate_All.RateBar");
    mRatebg = Find("Rate_All.RateBar.Ratebg");
    mRatebg1 = Find("Rate_All.RateBar.Ratebg_1");
    mRateFight = Find("Rate_All.Rate_Fight");
    mMissBar = Find("Rate_All.MissBar");
    // Needs the handles found above, so it comes after them.
    HideBanners();
    // Its banners animate; the panel itself comes and goes at once.
    mAnimatedShow = false;
    ShowRatingClip(mClip, false);
}

void CHudRatingWidget::HideBanners() {
    ShowRatingClip(mRateFight, false);
    ShowRatingClip(mMissBar, false);
    ShowRatingClip(mRateBar, false);
    for (const char* path : {"Rate_All.Failed", "Rate_All.Complete"}) {
        swf::CharacterHandle clip = Find(path);
        ShowRatingClip(clip, false);
    }
}

// Must come first in each show method: it reads the language afresh, which the callers use to
// decide on pictures, and it hides the banners, so it would undo anything shown before it.
void CHudRatingWidget::BeginShow() {
    mEnglish = HudLanguage() == 0;
    SetVisible(true, false);
    HideBanners();
}

void CHudRatingWidget::ShowPraise() {
    BeginShow();
    // The banners' pictures carry English words.
    ShowRatingClip(mRateBar, mEnglish);
    // Played even when hidden. In another language no banner is then visible, and the next Update
    // takes the panel down again.
    if (mRateBar.isValid()) {
        mRateBar.gotoAndPlay("show");
    }
    const int32_t frames = mRatebg.isValid() ? mRatebg.getFrameCount() : 0;
    // One pick serves both backgrounds so that they show the same picture. The test for 0 avoids
    // dividing by zero when the clip is missing.
    const int32_t pick = frames != 0 ? std::rand() % frames : std::rand();
    for (swf::CharacterHandle* clip : {&mRatebg, &mRatebg1}) {
        if (clip->isValid()) {
            clip->gotoAndStop(pick);
        }
    }
}

void CHudRatingWidget::ShowFightScore(int32_t score) {
    BeginShow();
    // Unlike the other two banners this one shows in every language, because the score needs no
    // words; just its word pictures below depend on English.
    ShowRatingClip(mRateFight, true);
    if (mRateFight.isValid()) {
        mRateFight.gotoAndPlay("show");
    }
    for (const char* path : {"Rate_All.Rate_Fight.Ratebg_2", "Rate_All.Rate_Fight.Ratebg_1",
                             "Rate_All.Rate_Fight.Ratebg"}) {
        swf::CharacterHandle clip = Find(path);
        ShowRatingClip(clip, mEnglish);
    }
    SetRatingText(Find("Rate_All.Rate_Fight.RateScore._txt"), std::to_string(score).c_str());
    // A score not yet handed over is replaced, never added.
    mPendingScore = score;
}

void CHudRatingWidget::ShowMissResult(int32_t result) {
    BeginShow();
    ShowRatingClip(mMissBar, mEnglish);
    if (mMissBar.isValid()) {
        mMissBar.gotoAndPlay("show");
    }
    swf::CharacterHandle back0 = Find("Rate_All.MissBar.Missbg_0");
    swf::CharacterHandle back1 = Find("Rate_All.MissBar.Missbg_1");
    const int32_t frames = back0.isValid() ? back0.getFrameCount() : 0;
    // With 5 frames, results 0 to 3 pick their own frame, while 4, anything larger and any
    // negative result land on the last, 4. Without frames this gives -1, which the next line
    // raises to 0.
    int32_t frame = result >= 0 && result < frames - 1 ? result : frames - 1;
    frame = frame < 0 ? 0 : frame;
    for (swf::CharacterHandle* clip : {&back0, &back1}) {
        if (clip->isValid()) {
            clip->gotoAndStop(frame);
        }
    }
}

void CHudRatingWidget::Update(int32_t ms) {
    (void)ms;
    // The coins are paid when the banner's animation ends, not when the score is shown.
    if (mPendingScore > 0 && OnLastFrame(mRateFight)) {
        const int32_t score = mPendingScore;
        // Cleared before the payment, so a clip resting on its last frame cannot pay the same
        // score twice.
        mPendingScore = 0;
        HudCombatWorld().EarnCoins(score, kFightScoreReward, true);
        SetVisible(false, false);
    }
    if (OnLastFrame(mMissBar)) {
        HideBanners();
        SetVisible(false, false);
    }
    const auto shown = [](swf::CharacterHandle& clip) {
        return clip.isValid() && clip.isVisible();
    };
    // Praise has no last-frame test of its own, so this is what closes its panel, as it does when
    // a banner was kept hidden for its language.
    if (mVisible && !shown(mRateBar) && !shown(mRateFight) && !shown(mMissBar)) {
        SetVisible(false, false);
    }
}

// ---- reward ----

void CHudRewardWidget::Init() {
    mClip = Find("Reward");
    mDescription = Find("Reward.Reward_bar.bewrite.txt_Bewrite");
    mIcon = Find("Reward.Reward_bar.ItemW.ItemIcon");
    mCount = Find("Reward.Reward_bar.ItemW.Event_txt._txt");
}

void CHudRewardWidget::OnShow() {
    // Paired with OnHide: each show must end in a hide, or the controls stay blocked.
    HudCombatWorld().SetHudControlsBlocked(true);
}

void CHudRewardWidget::OnHide() {
    HudCombatWorld().SetHudControlsBlocked(false);
}

void CHudRewardWidget::Show(const char* section, const char* textId, const char* iconLabel,
                            int32_t amount, int32_t value, int32_t total) {
    mAnimatedShow = true;
    const CTextManager* texts = CTextManager::GetInstance();
    // Without a text manager or a section, the text id itself serves as the text; a null result
    // becomes an empty description.
    const char* format = texts != nullptr && section != nullptr && textId != nullptr
                             ? texts->GetString(section, textId)
                             : textId;
    // The description is a translation: its conversions must be the one
    // number passed, or it is shown as it stands.
    char description[512];
    FormatLocalisedText(description, sizeof description, format != nullptr ? format : "", "d",
                        value);
    SetRatingText(mDescription, description);
    if (mIcon.isValid() && iconLabel != nullptr) {
        mIcon.gotoAndStop(iconLabel);
    }
    SetRatingText(mCount, ("x" + std::to_string(amount)).c_str());
    swf::CharacterHandle item = Find("Reward.Reward_bar.ItemW");
    // For amount 3 and total 10 the item reads "x3", the second text "x 10" and the three animated
    // ones "+ 7". When total equals amount the difference is 0 and is shown without the plus.
    if (total != 0) {
        char text[48];
        std::snprintf(text, sizeof text, "x %s", HudFormatNumber(total).c_str());
        SetRatingText(Find("Reward.Reward_bar.ItemW.Event_txt1._txt"), text);
        // Widened first so that the subtraction cannot overflow.
        const int64_t more = int64_t{total} - amount;
        const std::string number = HudFormatNumber(static_cast<int32_t>(more));
        std::snprintf(text, sizeof text, more >= 1 ? "+ %s" : "%s", number.c_str());
        for (const char* path :
             {"Reward.Reward_bar.ItemW.Anim_1._txt", "Reward.Reward_bar.ItemW.Anim_2._txt",
              "Reward.Reward_bar.ItemW.Anim_3._txt"}) {
            SetRatingText(Find(path), text);
        }
        if (item.isValid()) {
            item.gotoAndPlay("_start");
        }
    } else if (item.isValid()) {
        // Parks the item on its first frame, so an animation started by an earlier reward does not
        // carry on.
        item.gotoAndStop(0);
    }
    // Called last, so the panel appears already filled. The class name is needed because this
    // overload hides the base one.
    CHudWidget::Show();
}

void CHudRewardWidget::Close() {
    // Makes the panel leave at once; the next Show turns the animation back on.
    mAnimatedShow = false;
    Hide();
}
