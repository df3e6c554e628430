/*
 * Drives the boss health bar and the timed arena banners. The bar is a clip whose frames stand for
 * percentages: SetType binds the clip, SetHealth and SetShield choose a target frame, and Update
 * walks towards it. Health and shield share one timeline, so mHealthActive records which segment
 * the bar is in. The banners fill their text, show themselves and hide again when their time runs
 * out.
 */
#include "hud_boss_bar.h"

#include "swf_movie.h"
#include "text_format.h"
#include "text_manager.h"

namespace {

// Each segment runs backwards from its base: 100 percent is on the base frame and 0 percent is 100
// frames later.
struct SBossBarType {
    const char* root;
    bool shield;
    int32_t healthBase;
    int32_t shieldBase;
    int32_t shieldEntry;
};

// Type 1 keeps its shield on frames 1 to 101 and its health on 118 to 218.
constexpr SBossBarType kBossBars[8] = {
    {"BossBloodBud", true, 118, 1, 100}, {"BossBloodBud1", false, 1, 0, 0},
    {"BossBloodBud2", false, 1, 0, 0},   {"BossBloodBud3", false, 1, 0, 0},
    {"BossBloodBud4", false, 1, 0, 0},   {"BossBloodBud5", false, 1, 0, 0},
    {"BossBloodBud6", false, 1, 0, 0},   {"BossBloodBud7", true, 1, 0, 0},
};

// Never returns null, so callers may build a std::string from the result or use it as a format.
const char* UiText(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : "";
}

}  // namespace

// ---- boss health bar ----

void CHudBossHealthWidget::Init() {
    mClip = Find("BossBloodBud");
    mBar = Find("BossBloodBud.BloodBud");
    mType = 0;
    mHasShield = mHealthActive = mAnimating = false;
    mHealth = mShield = 0;
}

void CHudBossHealthWidget::SetType(int32_t type) {
    if (type == mType) {
        return;
    }
    mType = type;
    const char* root = nullptr;
    if (type >= 1 && type <= 8) {
        const SBossBarType& bar = kBossBars[type - 1];
        root = bar.root;
        mHasShield = bar.shield;
        mHealthBase = bar.healthBase;
        mShieldBase = bar.shieldBase;
        mShieldEntry = bar.shieldEntry;
    }
    // The old clip must be hidden before mClip is bound again, since its handle is lost after that
    // and the previous bar would stay on screen.
    mVisible = false;
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    if (root == nullptr) {
        // Types outside 1 to 8 have no bar; with mBar invalid, Update does nothing.
        mClip = mBar = mLight = swf::CharacterHandle();
    } else {
        const std::string name = root;
        mClip = Find(name.c_str());
        mBar = Find((name + ".BloodBud").c_str());
        mLight = Find((name + ".BloodBud.light").c_str());
    }
    CHudWidget::Show();
}

void CHudBossHealthWidget::SetHealth(int32_t p) {
    if (!mHealthActive && mBar.isValid()) {
        // Back from the shield segment to where health last stood.
        mBar.gotoAndStop(mHealthBase + 100 - mHealth);
    }
    if (p == mHealth) {
        return;
    }
    mHealthActive = true;
    mAnimating = true;
    mHealth = p;
    // For type 1, health 75 gives 118 + 100 - 75 = frame 143, which is 25 updates away from a full
    // bar on 118.
    mTarget = mHealthBase + 100 - p;
    if (mLight.isValid()) {
        mLight.gotoAndStop(0);
    }
    CHudWidget::Show();
}

void CHudBossHealthWidget::SetShield(int32_t p) {
    if (!mHasShield || p == mShield) {
        return;
    }
    // Jumps straight into the shield segment, so that the walk does not cross health frames. For
    // type 1, a shield of 40 enters at frame 100 and walks back to 61.
    if (mHealthActive && mBar.isValid()) {
        mBar.gotoAndStop(mShieldEntry);
    }
    mHealthActive = false;
    mAnimating = true;
    mShield = p;
    mTarget = mShieldBase + 100 - p;
    if (mLight.isValid()) {
        mLight.gotoAndPlay("show");
    }
    CHudWidget::Show();
}

// Moves one frame per call in either direction and ignores the elapsed time, so the bar's speed
// follows the update rate.
void CHudBossHealthWidget::Update(int32_t) {
    if (!mAnimating || !mBar.isValid()) {
        return;
    }
    const int32_t frame = mBar.getCurrentFrame();
    const int32_t next = frame + (mTarget > frame ? 1 : -1);
    mBar.gotoAndStop(next);
    if (next == mTarget) {
        mAnimating = false;
    }
}

// ---- arena banners ----

std::string ArenaWaveText(int32_t wave) {
    char text[256];
    FormatLocalisedText(text, sizeof text, UiText("UI_Arena_Wave"), "d", wave);
    return text;
}

void CHudArenaBannerWidget::Init() {
    mClip = Find(mRoot);
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mDuration = kShowMs;
}

// Each show starts the full duration again.
void CHudArenaBannerWidget::OnShow() {
    mTimeLeft = mDuration;
}

void CHudArenaBannerWidget::Update(int32_t ms) {
    if (mTimeLeft <= 0) {
        return;
    }
    mTimeLeft -= ms;
    if (mTimeLeft <= 0) {
        mTimeLeft = 0;
        CHudWidget::Hide();
    }
}

void CHudArenaBannerWidget::ShowText(const char* text) {
    const std::string root = mRoot;
    for (const char* field :
         {".txt._txt1", ".txt._txt2", ".txt1._txt1", ".txt1._txt2", ".txt2._txt1", ".txt2._txt2"}) {
        swf::CharacterHandle clip = Find((root + field).c_str());
        // Fields the banner's clip does not have are skipped, so one list serves different
        // banners.
        if (clip.isValid()) {
            clip.setText(text != nullptr ? text : "");
        }
    }
    CHudWidget::Show();
}

// Level 3 and stage 2 give the localised word followed by " 3-2".
void CHudArenaLevelWidget::ShowLevel(int32_t level, int32_t stage) {
    const std::string text = std::string(UiText("UI_Arena_Level")) + " " + std::to_string(level) +
                             "-" + std::to_string(stage);
    ShowText(text.c_str());
}
