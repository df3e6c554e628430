/*
 * Turns step numbers into calls on the world and keeps the record of finished tutorials. SetStep
 * is the centre: it checks the top menu, runs one case of its switch, then stores the step and
 * prints what was noted. Starting steps look at the tutorial's bit in flags and return if it is
 * set; ending steps go through Finish, which sets the bit and saves. Update polls the world each
 * frame and calls SetStep when a fight tip's conditions hold, with active keeping it from starting
 * one tip over another.
 */
#include "tutorial_manager.h"

#include <cstdio>

#include "kqf/console.h"
#include "mem_stream.h"

namespace {

// The menus a step may drive: the in-game HUD menu, the in-game menu, the
// shop and the skill tree.
bool IsDrivenMenu(int32_t type) {
    return type == 3 || type == 4 || type == 6 || type == 7;
}

// A ready-fight tip freezes the world briefly; the others until their end.
constexpr int32_t kShortFreeze = 50000;
// Freeze takes milliseconds, so this is 10,000 seconds, long enough that the ending step's
// Unfreeze is what normally releases the world.
constexpr int32_t kLongFreeze = 10000000;

}  // namespace

CTutorialManager::CTutorialManager() {
    // The newest manager becomes the published one, even while an older one still lives.
    sInstance = this;
}

CTutorialManager::~CTutorialManager() {
    // Withdraws only its own pointer: if A is built, then B, destroying A leaves B published.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

// Saves even when the bits were already set, unlike ClearFlags. Without a world the word changes
// in memory only. The current step and active are not touched, so a running tip goes on.
void CTutorialManager::SetFlags(int32_t mask) {
    flags |= static_cast<uint32_t>(mask);
    if (mWorld != nullptr) {
        mWorld->SaveTutorial();
    }
}

void CTutorialManager::ClearFlags(int32_t mask) {
    const uint32_t bits = static_cast<uint32_t>(mask);
    if ((flags & bits) == 0) {
        return;
    }
    // Cleared, not toggled: a mask naming a bit that is not set must not set
    // it (0x3 on 0x1 would otherwise mark tutorial 0x2 finished).
    flags &= ~bits;
    if (mWorld != nullptr) {
        mWorld->SaveTutorial();
    }
}

// Called from SetStep alone, which has already returned if there is no world, so mWorld is used
// unchecked. The bit must be set before the save, or the written word would lack it.
void CTutorialManager::Finish(uint32_t bit) {
    active = false;
    flags |= bit;
    // With two eight-digit values the text is 39 characters, so it fits.
    char note[64];
    std::snprintf(note, sizeof note, "bit 0x%x set, the word 0x%x", static_cast<unsigned>(bit),
                  static_cast<unsigned>(flags));
    Note(note);
    mWorld->SaveTutorial();
}

void CTutorialManager::Note(const std::string& what) {
    if (!mNote.empty()) {
        mNote += ", ";
    }
    mNote += what;
}

void CTutorialManager::SaveWord(MemStream& out) const {
    out.WriteInt32(static_cast<int32_t>(flags));
}

void CTutorialManager::LoadWord(MemStream& in, bool hasChapter, bool skipped) {
    // Returns before the read, so the stream position stays where it was as well.
    if (skipped) {
        return;
    }
    // Read even without a chapter, so the stream moves past the word in both cases.
    const int32_t word = in.ReadInt32();
    flags = hasChapter && !in.Failed() ? static_cast<uint32_t>(word) : 0;
}

// A step that is refused, skipped or unknown returns from the middle and leaves step and active as
// they were. One that runs leaves its case with break and is stored at the end.
void CTutorialManager::SetStep(uint32_t requested) {
    if (mWorld == nullptr || !IsDrivenMenu(mWorld->TopMenuType())) {
        return;
    }
    ITutorialWorld& w = *mWorld;
    // What the step did, printed once it has run: the console shows each
    // tip's course.
    mNote.clear();
    auto panelNote = [&](uint32_t panel, bool shown) {
        Note("panel " + std::to_string(panel) + (shown ? " shown" : " hidden"));
    };
    // A tip that starts: its name, panel, freeze and the world's flag.
    auto startTip = [&](const char* name, uint32_t panel, int32_t freeze) {
        w.SetTipName(name);
        w.ShowPanel(panel, true);
        Note(name);
        panelNote(panel, true);
        // Zero means the world keeps running, as in the swing tip of step 10.
        if (freeze > 0) {
            w.Freeze(freeze);
            Note("the world frozen for " + std::to_string(freeze) + " ms");
        }
        w.SetWorldFlag(true);
        active = true;
    };
    // Undoes startTip and finishes last, so the save comes after the flag, the freeze and the
    // panel have been put back.
    auto endTip = [&](const char* name, uint32_t panel, uint32_t bit, bool unfreeze) {
        w.SetTipName(name);
        Note(name);
        w.SetWorldFlag(false);
        if (unfreeze) {
            w.Unfreeze();
            Note("the world unfrozen");
        }
        w.ShowPanel(panel, false);
        panelNote(panel, false);
        Finish(bit);
    };
    // A start without a tip name or world flag. It adds no note, so the console shows just the
    // step number unless the case notes something itself.
    auto panelTip = [&](uint32_t panel) {
        active = true;
        w.ShowPanel(panel, true);
        w.Freeze(kLongFreeze);
    };
    // Finish comes first here, so the save is made before the world is released, the reverse of
    // endTip.
    auto panelEnd = [&](uint32_t panel, uint32_t bit) {
        Finish(bit);
        w.Unfreeze();
        w.ShowPanel(panel, false);
    };
    auto ui = [&](const char* key) { return w.Text("UI", key); };

    const int32_t number = static_cast<int32_t>(requested);
    // A panel's mask and its tutorial's completion bit are the same number, written in decimal or
    // hex: panel 256 goes with 0x100, 2048 with 0x800, 8192 with 0x2000.
    switch (requested) {
        // No completion check, so the intro starts again whenever this step is set. Step 1 does
        // not show the hidden element again; step 11 does.
        case 0:
            w.ShowPanel(1, true);
            w.SetIntroElementHidden(true);
            w.SetNinthControlFlag(true);
            active = true;
            break;
        case 1:
            w.ShowPanel(1, false);
            w.SetNinthControlFlag(false);
            Finish(0x1);
            break;
        case 2:
            if (Skip(0x2))
                return;
            startTip("TeachReadyFight", 2, kShortFreeze);
            break;
        case 3:
            endTip("TeachReadyFightFinish", 2, 0x2, true);
            break;
        case 4:
            if (Skip(0x4))
                return;
            startTip("TeachBattle", 4, kLongFreeze);
            break;
        case 5:
            endTip("TeachBattleFinish", 4, 0x4, true);
            break;
        case 6:
            if (Skip(0x8))
                return;
            startTip("TeachAvoid", 8, kLongFreeze);
            break;
        case 7:
            endTip("TeachAvoidFinish", 8, 0x8, true);
            break;
        case 8:
            if (Skip(0x10))
                return;
            startTip("TeachJump", 16, kLongFreeze);
            break;
        case 9:
            endTip("TeachJumpFinish", 16, 0x10, true);
            break;
        case 10:
            if (Skip(0x20))
                return;
            startTip("TeachSwing", 32, 0);
            break;
        case 11:
            // Written out instead of using endTip because the intro element has to reappear before
            // the save. There is no Unfreeze, since step 10 froze nothing.
            w.SetTipName("TeachSwingFinish");
            w.SetWorldFlag(false);
            w.ShowPanel(32, false);
            w.SetIntroElementHidden(false);
            Finish(0x20);
            break;
        case 12:
            if (Skip(0x20000))
                return;
            startTip("TeachSkyReadyFight", 0x20000, kShortFreeze);
            break;
        case 13:
            endTip("TeachSkyReadyFightFinish", 0x20000, 0x20000, true);
            break;
        case 16:
            if (Skip(0x40000))
                return;
            startTip("TeachSkyAvoid", 0x40000, kLongFreeze);
            break;
        case 17:
            endTip("TeachSkyAvoidFinish", 0x40000, 0x40000, true);
            break;
        case 18:
            if (Skip(0x100))
                return;
            panelTip(256);
            // Sent when the tip starts, and again on each later start until step 19 sets the bit.
            w.TrackEvent("TUTORIAL_COMPLETE");
            break;
        case 19:
            w.Unfreeze();
            w.ShowPanel(256, false);
            Finish(0x100);
            break;
        case 20:
            if (Skip(0x200))
                return;
            // Map tips neither freeze the world nor show a panel, but active still holds back the
            // tips of Update.
            active = true;
            w.SetMapTip(1, w.TextById(3978));
            break;
        case 21:
            Finish(0x200);
            w.SetMapTip(1, "");
            break;
        case 22:
            if (Skip(0x400))
                return;
            active = true;
            w.SetMapTip(2, w.TextById(3980));
            break;
        case 23:
            Finish(0x400);
            w.SetMapTip(2, "");
            break;
        case 24:
            // Changes the HUD only; the current step stays.
            w.SetHudTipSwitches(false, true, false, w.TextById(3979));
            w.SetHudMenuState(3);
            return;
        // Steps 25 to 30 are one tutorial on bit 0x800. Step 25 freezes the world and switches the
        // control off, 26 hides the panel and switches it on again, 27 to 29 show and hide the
        // panel. The world stays frozen and active stays true until step 30 finishes.
        case 25:
            if (Skip(0x800))
                return;
            panelTip(2048);
            w.SetHudMenuControl(false);
            break;
        case 26:
            w.ShowPanel(2048, false);
            w.SetHudMenuControl(true);
            break;
        case 27:
        case 29:
            if (Skip(0x800))
                return;
            w.ShowPanel(2048, true);
            break;
        case 28:
            w.ShowPanel(2048, false);
            break;
        case 30:
            panelEnd(2048, 0x800);
            break;
        case 31:
            if (Skip(0x1000))
                return;
            panelTip(4096);
            break;
        case 32:
            panelEnd(4096, 0x1000);
            break;
        case 33:
            if (Skip(0x2000))
                return;
            panelTip(8192);
            break;
        case 34:
            panelEnd(8192, 0x2000);
            break;
        // Steps 35 to 42 share bit 0x4000 across the HUD panel, the map and the shop. Step 36
        // releases the world but sets no bit, so the tutorial stays open; once 38 or 42 has set
        // it, steps 35, 37, 39 and 41 return at once.
        case 35:
            if (Skip(0x4000))
                return;
            panelTip(0x4000);
            w.SetWorldFlag(true);
            break;
        case 36:
            w.ShowPanel(0x4000, false);
            w.Unfreeze();
            w.SetWorldFlag(false);
            break;
        case 37:
            if (Skip(0x4000))
                return;
            w.SetMapTip(3, w.TextById(4149));
            break;
        case 38:
            Finish(0x4000);
            w.SetMapTip(3, "");
            // Repeats the release from step 36, so the freeze and flag of step 35 end here even if
            // 36 did not run.
            w.Unfreeze();
            w.SetWorldFlag(false);
            break;
        case 39:
            if (Skip(0x4000))
                return;
            w.SetShopTip(1, w.TextById(4150));
            break;
        case 40:
            w.SetShopTip(1, "");
            break;
        case 41:
            if (Skip(0x4000))
                return;
            w.SetShopTip(2, w.TextById(4151));
            break;
        case 42:
            Finish(0x4000);
            w.SetShopTip(2, "");
            break;
        // Steps 43 to 50 belong to bit 0x40 and steps 51 to 60 to bit 0x80. Where both show the
        // same skill tree tip they share a case and pick the bit by number: 45 tests 0x40, 55
        // tests 0x80.
        case 43:
            if (Skip(0x40))
                return;
            w.SetHudMenuValue(2000);
            active = true;
            w.ShowHudSkillTip(13);
            w.ShowPanel(64, true);
            w.Freeze(kLongFreeze);
            break;
        case 44:
        case 52:
            // Closes the panel and releases the world without finishing: active stays true until
            // step 50 or 60 sets the bit.
            w.ShowPanel(requested == 44 ? 64 : 128, false);
            w.Unfreeze();
            break;
        case 45:
        case 55:
            if (Skip(requested == 45 ? 0x40 : 0x80))
                return;
            w.SetSkillTreeTip(1, ui("UI_TUTO_SKILL1"));
            break;
        case 46:
        case 56:
            w.SetSkillTreeTip(1, "");
            break;
        case 47:
        case 57:
            if (Skip(requested == 47 ? 0x40 : 0x80))
                return;
            // The key's number is not the tip's: tip 2 reads UI_TUTO_SKILL3, while tips 3 and 4
            // read UI_TUTO_SKILL2.
            w.SetSkillTreeTip(2, ui("UI_TUTO_SKILL3"));
            break;
        case 48:
        case 58:
            w.SetSkillTreeTip(2, "");
            break;
        case 49:
            if (Skip(0x40))
                return;
            w.SetSkillTreeTip(3, ui("UI_TUTO_SKILL2"));
            break;
        case 50:
            Finish(0x40);
            w.SetSkillTreeTip(3, "");
            // Zero hides the widget tip that step 43 showed.
            w.ShowHudSkillTip(0);
            break;
        case 51:
            if (Skip(0x80))
                return;
            panelTip(128);
            break;
        case 53:
            if (Skip(0x80))
                return;
            w.SetComboTip("Combo Tutorial");
            break;
        case 54:
            w.SetComboTip("");
            break;
        case 59:
            if (Skip(0x80))
                return;
            w.SetSkillTreeTip(4, ui("UI_TUTO_SKILL2"));
            break;
        case 60:
            Finish(0x80);
            w.SetSkillTreeTip(4, "");
            break;
        case 61:
            if (Skip(0x8000))
                return;
            panelTip(0x8000);
            break;
        case 62:
            panelEnd(0x8000, 0x8000);
            break;
        case 63:
            if (Skip(0x10000))
                return;
            panelTip(0x10000);
            break;
        case 64:
            panelEnd(0x10000, 0x10000);
            break;
        case 65:
            if (Skip(0x80000))
                return;
            // Held until step 66, which sets the bit and saves but leaves the HUD menu's state and
            // tip values alone.
            active = true;
            w.SetHudMenuTipValues(17, 1);
            w.SetHudMenuState(6);
            break;
        case 66:
            Finish(0x80000);
            break;
        default:
            // 14, 15 and 67 on are no steps.
            return;
    }
    step = number;
    // For step 3 on an empty word this prints "step 3: TeachReadyFightFinish, the world unfrozen,
    // panel 2 hidden, bit 0x2 set, the word 0x2".
    kqf::Console::Println("[tutorial] step %d%s%s", number, mNote.empty() ? "" : ": ",
                          mNote.c_str());
}

// At most one tip starts per frame, because the SetStep that starts it sets active and the later
// blocks then fail their test. If the top menu makes SetStep refuse, nothing has changed and the
// next frame tries again.
void CTutorialManager::Update(int32_t frameMs) {
    (void)frameMs;
    if (mWorld == nullptr || !mWorld->HasHero()) {
        return;
    }
    ITutorialWorld& w = *mWorld;
    // Each tip's own conditions first; then the prologue, without which the
    // frame's checks end.
    auto prologue = [&] { return w.QuestChapter() == 0; };
    bool inAir = false;
    if (!Skip(0x2) && !active) {
        if (!prologue()) {
            return;
        }
        // TargetIsEnemy fills inAir, so it has to stand before the test of inAir in the condition.
        if (w.HeroEngaged() && w.TargetIsEnemy(inAir) && !inAir) {
            SetStep(2);
        }
    }
    // Needs step 3 to be the last step stored; another step stored in between keeps this tip from
    // starting.
    if (!Skip(0x4) && !active && step == 3) {
        if (!prologue()) {
            return;
        }
        // The kick query counts only in this one hero state, and is not asked when an attacker is
        // already ready.
        const bool attacked =
            w.AttackerReady() ||
            (w.HeroStateName() == "ground_fight_enter_kicking_to_end" && w.HeroKickQuery());
        if (attacked && w.TargetIsEnemy(inAir) && !inAir) {
            SetStep(4);
        }
    }
    // Does not depend on the two tips above being finished, so it can start before them if its own
    // conditions hold first.
    if (!Skip(0x8) && !active) {
        if (!prologue()) {
            return;
        }
        if (w.FirstMissionAllowsAvoid() && w.TargetIsEnemy(inAir) && !inAir) {
            SetStep(6);
        }
    }
    if (!Skip(0x20000) && !active) {
        if (!prologue()) {
            return;
        }
        // The opposite flight test to step 2: with an empty word and an engaged hero, a flying
        // enemy starts step 12 and one on the ground starts step 2.
        if (w.HeroEngaged() && w.TargetIsEnemy(inAir) && inAir) {
            SetStep(12);
        }
    }
}
