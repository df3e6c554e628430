/*
 * Runs the skill tree screen between the movie, which sends text commands, and the world, which
 * answers for store, skills, tutorial and coins. Entering loads the movie and asks for the
 * catalogue; OnStoreRefreshed then fills the entries that pricing, buying and icon updates look up
 * by item name. Commands and popup answers that lead to another screen only set a pending action,
 * and the next Update carries it out. Tutorial progress is spread over entering, touches, skill
 * selection and Update, each moving on only from the exact step it expects. The world pointer is
 * shared by all of this and may be null, so its users check it first.
 */
#include "skill_tree_menu.h"

#include <cstdio>
#include <cstring>

#include "ingame_menu.h"
#include "kqf/event.h"
#include "multi_touch_tracker.h"
#include "online_store_menu.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/player/player.h"

namespace {

// Set through SetWorld and not owned here. It is static because the popup callback has no menu
// pointer and must reach the world too.
ISkillTreeWorld* gSkillTreeWorld = nullptr;

constexpr int32_t kSkillTouchDown = 216;
// Bits handed to TutorialFlag. SkillTutorialAt lets a tutorial run only while its bit is still
// clear.
constexpr uint32_t kSkillFirstTutorial = 64;
constexpr uint32_t kSkillSecondTutorial = 128;
constexpr uint32_t kSkillReminderTutorial = 0x80000;

// Picks between the movie's plain note clips and their "_AR" twins. Without a text manager the
// plain ones are used.
bool SkillTreeArabic() {
    CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr && texts->GetLanguage() == 12;
}

// Falls back to the id itself, so a missing text shows up on screen as its key rather than as a
// blank.
std::string SkillTreeText(const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

// An index has no readable form, so a missing string gives empty text here, unlike SkillTreeText.
std::string SkillTreeString(int32_t index) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetStringByIndex(index) : nullptr;
    return text != nullptr ? text : "";
}

// The text manager formats the number when there is one; otherwise plain digits are printed. Both
// write into the same 32-byte buffer, whose size is passed along.
std::string SkillTreeNumber(int32_t value) {
    char text[32];
    if (CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(value));
    } else {
        std::snprintf(text, sizeof(text), "%d", value);
    }
    return text;
}

// The screen price: the sale price while on sale, truncated toward zero and
// held to 32 bits.
int32_t SkillScreenPrice(const CShopItem& entry) {
    // The test is written as "not greater" so that NaN, which fails every comparison, also lands
    // in this branch and becomes 0. A price of 499.9 gives 499. Converting an out-of-range double
    // to int32_t is undefined, which is why both ends are held before the cast.
    const double price = entry.m_onSale ? entry.m_salePrice : entry.m_price;
    if (!(price > -2147483648.0)) {
        return price != price ? 0 : INT32_MIN;
    }
    return price >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(price);
}

int32_t SkillTruncated(double value) {
    if (value != value) {
        return 0;
    }
    return value >= 2147483647.0    ? INT32_MAX
           : value <= -2147483648.0 ? INT32_MIN
                                    : static_cast<int32_t>(value);
}

// True only when a tutorial is active, this one's flag is clear and it stands at exactly this
// step. It accepts a null world, so callers may use the world without another check once it
// returns true.
bool SkillTutorialAt(ISkillTreeWorld* world, uint32_t flag, int32_t step) {
    return world != nullptr && world->TutorialActive() && !world->TutorialFlag(flag) &&
           world->TutorialStep() == step;
}

}  // namespace

void CSkillTreeScreen::Load() {
    LoadMovie("%s_SkillTree.swf");
}

// The text goes into the panel's child field before the panel is made visible; "Tutorial_Skill2"
// gives the path "Tutorial_Skill2.Tips._txt". Null text empties the field. Field and clip are
// checked separately, so a panel without a text field still appears.
void CSkillTreeScreen::ShowPanel(const char* panel, const char* text) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    char path[64];
    std::snprintf(path, sizeof(path), "%s.Tips._txt", panel);
    swf::CharacterHandle field = movie->FindCharacter(path);
    if (field.isValid()) {
        field.setText(text != nullptr ? text : "");
    }
    swf::CharacterHandle clip = movie->FindCharacter(panel);
    if (clip.isValid()) {
        clip.setVisible(true);
    }
}

void CSkillTreeScreen::HidePanel(const char* panel) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter(panel);
        if (clip.isValid()) {
            clip.setVisible(false);
        }
    }
}

void CSkillTreeMenu::SetWorld(ISkillTreeWorld* world) {
    gSkillTreeWorld = world;
}

ISkillTreeWorld* CSkillTreeMenu::World() {
    return gSkillTreeWorld;
}

// Starts with one empty field and opens another at each bar, so the result is never empty: null
// gives one empty field, "13||5" gives "13", "" and "5", and a trailing bar adds an empty field at
// the end.
std::vector<std::string> CSkillTreeMenu::SplitFields(const char* argument) {
    std::vector<std::string> fields(1);
    for (const char* c = argument != nullptr ? argument : ""; *c != '\0'; ++c) {
        if (*c == '|') {
            fields.emplace_back();
        } else {
            fields.back().push_back(*c);
        }
    }
    return fields;
}

int32_t CSkillTreeMenu::FieldNumber(const std::vector<std::string>& fields, size_t index) {
    if (index >= fields.size()) {
        return 0;
    }
    const std::string& field = fields[index];
    size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    // The digits build up as a positive 64-bit value capped at 2147483648, one above INT32_MAX, so
    // that INT32_MIN can still be formed after negation. "-2147483648" comes out exactly,
    // "9999999999" ends as 2147483647, "12ab" as 12, and a lone sign as 0.
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        // Held as it goes, so a long run of digits cannot overflow.
        value = value * 10 + (field[i] - '0');
        if (value > int64_t{INT32_MAX} + 1) {
            value = int64_t{INT32_MAX} + 1;
        }
    }
    value = negative ? -value : value;
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

CSkillTreeMenu::CSkillTreeMenu(int32_t origin, int32_t focusSkill, int32_t focusLevel)
    : m_origin(origin) {
    SetScreenType(kScreenType);
    // A focus skill of -1 means none; the level is then ignored and both fields keep their
    // defaults.
    if (focusSkill != -1) {
        m_focusSkill = focusSkill;
        m_focusLevel = focusLevel;
    }
}

CSkillTreeMenu::~CSkillTreeMenu() = default;

// The cast relies on OnEnter being the place that sets this menu's screen, and it sets a
// CSkillTreeScreen. The result is null when there is no screen.
CSkillTreeScreen* CSkillTreeMenu::GetSkillTreeScreen() const {
    return static_cast<CSkillTreeScreen*>(GetScreen());
}

// Every call into the movie's script from this menu passes through here, so without a movie they
// all quietly do nothing.
void CSkillTreeMenu::CallRoot(const char* function, const swf::ASValue* args, int32_t count) {
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot(function, args, count);
    }
}

void CSkillTreeMenu::CallRootBool(const char* function, bool value) {
    swf::ASValue arg;
    arg.setBool(value);
    CallRoot(function, &arg, 1);
}

void CSkillTreeMenu::CallRootNumbers(const char* function, double a, double b) {
    const swf::ASValue args[2] = {swf::ASValue::number(a), swf::ASValue::number(b)};
    CallRoot(function, args, 2);
}

void CSkillTreeMenu::SetVisible(const char* path, bool visible) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.setVisible(visible);
        }
    }
}

// The previous code is overwritten only on a real change. Coming back from the coin store with
// 111830 current, this stores 111830 as previous and 156760 as current; claiming again then leaves
// both alone, so the earlier code is not lost.
void CSkillTreeMenu::ClaimTrackingCode(int32_t code) {
    if (gSkillTreeWorld == nullptr) {
        return;
    }
    int32_t& current = gSkillTreeWorld->TrackingCode();
    if (current != code) {
        gSkillTreeWorld->PreviousTrackingCode() = current;
        current = code;
    }
}

// Sets up the movie, the catalogue and the gesture tracker, then lets a waiting tutorial or the
// requested focus decide where the tree is centred. World and movie may each be missing; the steps
// that need them are skipped. The tracking code is claimed last.
int32_t CSkillTreeMenu::OnEnter() {
    ISkillTreeWorld* world = gSkillTreeWorld;
    auto* screen = new CSkillTreeScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    if (world != nullptr) {
        // This may call OnStoreRefreshed before it returns, and that calls into the movie, so the
        // screen must be set and loaded by now.
        world->RequestSkillCatalogue(*this);
    }
    CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent();
    // A tracker that already exists is shared. One is made only when there is none, and
    // m_ownTracker being set later tells OnExit that there is one to destroy.
    if (tracker == nullptr) {
        m_ownTracker = std::make_unique<CMultiTouchTracker>();
        tracker = m_ownTracker.get();
    }
    tracker->Init();
    m_trackerOn = true;

    const bool arabic = SkillTreeArabic();
    CSwfMovie* movie = GetMovie();
    if (movie != nullptr) {
        m_rootClip = movie->FindCharacter("Skill_tree");
        m_confirmBoxClip = movie->FindCharacter("ConfirmBox");
    }
    // Both notes start hidden; they belong to a chosen skill.
    SetVisible("Skill_tree.NoteBar", false);
    SetVisible("Skill_tree.Note", false);
    if (movie != nullptr) {
        m_skillBarClip = movie->FindCharacter("Skill_tree.Skill_Bar");
    }
    CallRoot("QJ_ShowSkillTree", nullptr, 0);
    CallRootBool("QJ_RegisterNoteHandle", arabic);
    if (m_skillBarClip.isValid()) {
        m_skillBarClip.setVisible(true);
    }
    if (m_rootClip.isValid()) {
        m_rootClip.setVisible(true);
    }

    // At most one branch runs. The first two centre the skill that the tutorial is about, 13 or 19
    // at level 1, stop the movie's mouse move and go on from 44 to 45 or from 54 to 55, where
    // OnEvent waits for a touch. The third stays at 65 until a touch hides its panel. A tutorial
    // at its step takes precedence over the focus passed to the constructor.
    if (SkillTutorialAt(world, kSkillFirstTutorial, 44)) {
        CallRootNumbers("QJ_IconsToCenter", 13, 1);
        CallRootBool("QJ_EnableMouseMove", false);
        world->TutorialUpdate(45);
    } else if (SkillTutorialAt(world, kSkillSecondTutorial, 54)) {
        CallRootNumbers("QJ_IconsToCenter", 19, 1);
        CallRootBool("QJ_EnableMouseMove", false);
        world->TutorialUpdate(55);
    } else if (SkillTutorialAt(world, kSkillReminderTutorial, 65)) {
        const std::string device = world->DeviceClass();
        if (m_skillBarClip.isValid()) {
            m_skillBarClip.setY(device == "Iphone5" ? -335.0f
                                : device == "Ipad"  ? -400.0f
                                                    : -340.0f);
        }
        screen->ShowTutorialSkill4(SkillTreeText("UI_ruck_vane_skill_reminder").c_str());
    } else if (m_focusSkill == -1) {
        // With no focus skill the movie is given 0, 0.
        CallRootNumbers("QJ_IconsToCenter", 0, 0);
    } else {
        CallRootNumbers("QJ_IconsToCenter", m_focusSkill, m_focusLevel);
    }

    if (m_rootClip.isValid()) {
        m_rootClip.gotoAndPlay("show");
    }
    if (m_skillBarClip.isValid()) {
        m_skillBarClip.gotoAndPlay("show");
    }
    if (world != nullptr && world->TutorialActive()) {
        const int32_t step = world->TutorialStep();
        std::vector<std::string> only;
        // Ranges are used because the step may already have moved from 44 to 45 or from 54 to 55
        // above. The list holds the one skill icon the tutorial needs and the upgrade button of
        // both note clips in the current language. At other steps it stays empty.
        // UpdateTutorialNote enables the whole tree again after the purchase.
        if (step >= 54 && step <= 59) {
            only.emplace_back("Skill_tree.Skill_Bar.Red_Item_10");
        } else if (step >= 44 && step <= 49) {
            only.emplace_back("Skill_tree.Skill_Bar.Blue_Item_8");
        }
        if (!only.empty()) {
            if (arabic) {
                only.emplace_back("Skill_tree.Note_AR.btnUpgrade");
                only.emplace_back("Skill_tree.NoteBar_AR.Note.btnUpgrade");
            } else {
                only.emplace_back("Skill_tree.Note.btnUpgrade");
                only.emplace_back("Skill_tree.NoteBar.Note.btnUpgrade");
            }
        }
        EnableOnly(only);
    }
    if (arabic && movie != nullptr) {
        swf::CharacterHandle label =
            movie->FindCharacter("Skill_tree.blackBar.STR_UI_UI_Button_Skill");
        if (label.isValid()) {
            label.setX(-600.0f);
        }
    }
    ClaimTrackingCode(kCodeSkillTree);
    return 1;
}

// Brings the screen back in line with a world that may have changed while another screen was on
// top: background, sale badge, coins and tracking code. A pending action left from before is
// dropped first, so it cannot fire on the next Update.
void CSkillTreeMenu::OnResume() {
    m_pendingAction = 0;
    CMenuBase::OnResume();
    ISkillTreeWorld* world = gSkillTreeWorld;
    const bool arena = world != nullptr && world->IsArenaActive();
    SetVisible("Skill_tree.bg", !arena);
    SetVisible("Skill_tree.Result2bg", !arena);
    SetVisible("Skill_tree.bg2", arena);
    if (arena) {
        // A background that does not load keeps the movie's own picture.
        CSwfMovie* movie = GetMovie();
        vertix::video::ITexture* texture = world->FindTexture("NA_QuillionusBG.png");
        if (texture != nullptr && movie != nullptr && movie->GetPlayer() != nullptr) {
            movie->GetPlayer()->replaceBitmap("NA_Skill_bg.png", texture, nullptr);
        }
    }
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle add = movie->FindCharacter("Skill_tree.Add.btnAdd");
        swf::CharacterHandle sale = movie->FindCharacter("Skill_tree.Add.sale");
        // The sale badge follows the add button: it shows only while that button is there and
        // visible and promotion row 3 is active.
        if (sale.isValid()) {
            sale.setVisible(add.isValid() && add.isVisible() && world != nullptr &&
                            world->IsPromotionActive(3));
        }
    }
    if (CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent()) {
        tracker->Reset();
    }
    m_coins = world != nullptr ? world->GetCoins() : 0;
    SetCoinText(m_coins);
    // The coin store wish has been served or dropped by now. Left set, it would send a later plain
    // press on the add button to the coin store entry too.
    m_coinStoreRequested = false;
    ClaimTrackingCode(kCodeSkillTree);
}

void CSkillTreeMenu::OnExit() {
    CMenuBase::OnExit();
    // Switching the flag off stops OnEvent and Update from using any tracker, including one that
    // belongs to another screen and stays alive. Only the tracker made here is destroyed.
    m_trackerOn = false;
    m_ownTracker.reset();
    m_confirmBoxClip = swf::CharacterHandle();
    m_rootClip = swf::CharacterHandle();
    m_skillBarClip = swf::CharacterHandle();
    // Drops the pointers only; the items belong to the world.
    m_entries.clear();
}

bool CSkillTreeMenu::OnEvent(kqf::CoreEvent& event) {
    ISkillTreeWorld* world = gSkillTreeWorld;
    const bool down = event.type == kSkillTouchDown;
    // A touch at a waiting step only moves the tutorial on. It returns true before the tracker and
    // the base menu see the event, so the same touch cannot also press something in the tree.
    // Steps 56 and 57 are handed over one after the other, and at 57 ShowSkillInfo takes over.
    if (down && SkillTutorialAt(world, kSkillSecondTutorial, 55)) {
        world->TutorialUpdate(56);
        world->TutorialUpdate(57);
        return true;
    }
    if (down && SkillTutorialAt(world, kSkillFirstTutorial, 45)) {
        world->TutorialUpdate(46);
        world->TutorialUpdate(47);
        return true;
    }
    if (down && SkillTutorialAt(world, kSkillReminderTutorial, 65)) {
        if (CSkillTreeScreen* screen = GetSkillTreeScreen()) {
            screen->HideTutorialSkill4();
        }
        world->TutorialUpdate(66);
        return true;
    }
    CMultiTouchTracker* tracker = CMultiTouchTracker::GetCurrent();
    // The tracker gets no touches while a tutorial is active, so new finger moves cannot zoom the
    // tree away from the skill being taught.
    if (tracker != nullptr && m_trackerOn && (world == nullptr || !world->TutorialActive())) {
        tracker->OnEvent(event);
    }
    CMenuBase::OnEvent(event);
    return false;
}

// Works in a fixed order: the purchase answer for the tutorial, then zoom gestures, then a pending
// screen change, and only if there is none the base update and the tracker's own. Both screen
// changes return at once, so nothing more is done for a menu that has just been popped, replaced
// or covered.
void CSkillTreeMenu::Update(int32_t deltaMs) {
    UpdateTutorialNote();
    CMultiTouchTracker* tracker = m_trackerOn ? CMultiTouchTracker::GetCurrent() : nullptr;
    if (tracker != nullptr) {
        // The movie's input is reset before the zoom call. The script gets true for spreading and
        // false for pinching.
        if (tracker->IsSpreading()) {
            if (CSwfMovie* movie = GetMovie()) {
                movie->ResetInput();
            }
            CallRootBool("QJ_RoomingInOutSkillTree", true);
        }
        if (tracker->IsPinching()) {
            if (CSwfMovie* movie = GetMovie()) {
                movie->ResetInput();
            }
            CallRootBool("QJ_RoomingInOutSkillTree", false);
        }
    }
    if (m_pendingAction == 3) {
        Leave();
        return;
    }
    // Action 13 comes from the add button or from the shortage popup. Only the popup also sets
    // m_coinStoreRequested, which makes the store open with the coin store code. The action is
    // cleared before the push so that it runs once.
    if (m_pendingAction == 13) {
        m_pendingAction = 0;
        auto* store = new COnlineStoreMenu(kScreenType);
        if (m_coinStoreRequested) {
            store->SetEntryOverride(kCodeCoinStore);
        }
        PushScreen(store);
        return;
    }
    CMenuBase::Update(deltaMs);
    if (tracker != nullptr) {
        tracker->Update();
    }
}

// The pending action is cleared before the screen changes, so leaving is asked for once. An origin
// other than 2, 3 or 4 changes no screen.
void CSkillTreeMenu::Leave() {
    m_pendingAction = 0;
    switch (m_origin) {
        case 2:
        case 3:
            PopScreen();
            break;
        case 4:
            ChangeScreen(new CIngameMenu(), true);
            break;
        default:
            break;
    }
}

// Consumes the purchase answer left by SetTutorialNoteState and resets it to 0 whether or not a
// step matched, so each answer is handled once. As it runs from Update, it comes after
// UpgradePressed has hidden the note and panel.
void CSkillTreeMenu::UpdateTutorialNote() {
    ISkillTreeWorld* world = gSkillTreeWorld;
    const bool arabic = SkillTreeArabic();
    // A failed purchase puts the note and its tutorial panel back, so the player can try again;
    // the step stays at 49 or 59.
    if (m_tutorialNoteState == 2) {
        const int32_t step = world != nullptr ? world->TutorialStep() : 0;
        CSkillTreeScreen* screen = GetSkillTreeScreen();
        if (step == 49) {
            SetVisible(arabic ? "Skill_tree.Note_AR" : "Skill_tree.Note", true);
            if (screen != nullptr) {
                screen->ShowTutorialSkill2(SkillTreeText("UI_TUTO_SKILL2").c_str());
            }
        } else if (step == 59) {
            SetVisible(arabic ? "Skill_tree.NoteBar_AR" : "Skill_tree.NoteBar", true);
            if (screen != nullptr) {
                screen->ShowTutorialSkill3(SkillTreeText("UI_TUTO_SKILL2").c_str());
            }
        }
        m_tutorialNoteState = 0;
    } else if (m_tutorialNoteState == 3) {
        // After a purchase the matching tutorial moves from 49 to 50 or from 59 to 60, and the
        // limits set in OnEnter are lifted: mouse move is on again and the tree is enabled from
        // the root down.
        const std::pair<uint32_t, int32_t> steps[2] = {{kSkillFirstTutorial, 49},
                                                       {kSkillSecondTutorial, 59}};
        for (const auto& [flag, step] : steps) {
            if (SkillTutorialAt(world, flag, step)) {
                world->TutorialUpdate(step + 1);
                CallRootBool("QJ_EnableMouseMove", true);
                if (CSwfMovie* movie = GetMovie(); movie != nullptr && movie->GetPlayer()) {
                    swf::CharacterHandle root = movie->GetPlayer()->getRootHandle();
                    EnableTree(root);
                }
            }
        }
        m_tutorialNoteState = 0;
    }
}

// Changes the label only; m_coins, which the price checks use, stays as it is.
void CSkillTreeMenu::SetCoinText(int32_t coins) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle field = movie->FindCharacter("Skill_tree.blackBar.txt_num");
        if (field.isValid()) {
            field.setText(SkillTreeNumber(coins).c_str());
        }
    }
}

// Names with a leading underscore only play a sound, while the same name without it does the work.
// Unknown commands and a null command are ignored, and a null argument reads as empty.
void CSkillTreeMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string cmd = command;
    const char* arg = argument != nullptr ? argument : "";
    ISkillTreeWorld* world = gSkillTreeWorld;
    auto sound = [world](const char* name) {
        if (world != nullptr) {
            world->PlaySound(name);
        }
    };
    if (cmd == "FadeOut") {
        // Closing takes two steps: btnXPressed stores the action and starts the "hide" animation,
        // and this command for "Skill_tree" later makes the action pending, so the screen leaves
        // after the animation rather than at the press.
        if (std::strcmp(arg, "Skill_tree") == 0) {
            m_pendingAction = m_fadeAction;
        }
    } else if (cmd == "GetSkillInfo") {
        ShowSkillInfo(arg, false);
    } else if (cmd == "GetSkillInfoSP") {
        ShowSkillInfo(arg, true);
    } else if (cmd == "btnXPressed") {
        // The close button is dead while the tutorial waits at 45 or 55.
        if (world != nullptr && world->TutorialActive() &&
            (world->TutorialStep() == 45 || world->TutorialStep() == 55)) {
            return;
        }
        m_fadeAction = 3;
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle root = movie->FindCharacter("Skill_tree");
            if (root.isValid()) {
                root.gotoAndPlay("hide");
            }
        }
    } else if (cmd == "_btnXPressed") {
        sound("ev_sfx_menu_back");
    } else if (cmd == "btnUpgradePressed") {
        UpgradePressed(arg);
    } else if (cmd == "_btnUpgradePressed") {
        sound("ev_sfx_menu_select");
    } else if (cmd == "btnAddPressed") {
        m_pendingAction = 13;
    } else if (cmd == "_btnAddPressed") {
        sound("ev_sfx_button_menu_buy");
    }
}

// Fields 0 and 1 are the skill and its current level, 3 and 4 two numbers to show and 5 a flag
// that is set only by 1; the special form also passes field 2 as text. The note describes the
// level after the current one: "13|2||500|400|1" asks for level 3 with "500", "400" and true.
// Missing fields read as 0 or empty.
void CSkillTreeMenu::ShowSkillInfo(const char* argument, bool special) {
    ISkillTreeWorld* world = gSkillTreeWorld;
    if (world == nullptr) {
        return;
    }
    const std::vector<std::string> fields = SplitFields(argument);
    const int32_t skill = FieldNumber(fields, 0);
    // A skill the tree does not have changes nothing.
    if (skill < 1 || skill > kSkillCount) {
        return;
    }
    world->PlaySound("ev_sfx_ui_select_skill");
    // Choosing a skill moves the tutorial to the step where UpgradePressed and the purchase answer
    // expect it. The first tutorial takes the plain command and the second the special one.
    if (!special && SkillTutorialAt(world, kSkillFirstTutorial, 47)) {
        world->TutorialUpdate(48);
        world->TutorialUpdate(49);
    } else if (special && SkillTutorialAt(world, kSkillSecondTutorial, 57)) {
        world->TutorialUpdate(58);
        world->TutorialUpdate(59);
    }
    // Added in 64 bits because the field may already be INT32_MAX, and one more would overflow 32
    // bits.
    const int64_t shown = int64_t{FieldNumber(fields, 1)} + 1;
    const int32_t level = shown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(shown);
    const std::string a = SkillTreeNumber(FieldNumber(fields, 3));
    const std::string b = SkillTreeNumber(FieldNumber(fields, 4));
    const bool flag = FieldNumber(fields, 5) == 1;
    const int32_t state = world->GetLevelState(skill, level);
    const std::string title = SkillTreeString(world->GetTitleTextId(skill, level));
    const std::string desc = SkillTreeString(world->GetDescTextId(skill, level));
    if (!special) {
        const std::string levelText = SkillTreeText("UI_SKILL_Level") + " " +
                                      std::to_string(level) + "/" +
                                      std::to_string(world->GetMaxLevel(skill));
        swf::ASValue args[9] = {
            swf::ASValue::number(skill),
            swf::ASValue::string(levelText.c_str()),
            swf::ASValue::number(state),
            swf::ASValue::string(title.c_str()),
            swf::ASValue::string(desc.c_str()),
            swf::ASValue::string(desc.c_str()),
            swf::ASValue::string(a.c_str()),
            swf::ASValue::string(b.c_str()),
            swf::ASValue(),
        };
        args[8].setBool(flag);
        CallRoot("QJ_ShowSkillInfo", args, 9);
        // The references held by the arguments are dropped once the call is done. The strings they
        // were made from are locals that outlive the call.
        for (swf::ASValue& value : args) {
            value.dropRefs();
        }
        return;
    }
    const std::string text = fields.size() > 2 ? fields[2] : std::string();
    swf::ASValue args[8] = {
        swf::ASValue::number(skill),         swf::ASValue::number(state),
        swf::ASValue::string(title.c_str()), swf::ASValue::string(desc.c_str()),
        swf::ASValue::string(text.c_str()),  swf::ASValue::string(a.c_str()),
        swf::ASValue::string(b.c_str()),     swf::ASValue(),
    };
    args[7].setBool(flag);
    CallRoot("QJ_ShowSkillInfoSP", args, 8);
    for (swf::ASValue& value : args) {
        value.dropRefs();
    }
    static const char* const kPreviews[] = {"D7", "E5", "E6", "E7", "F6", "F7", "G7"};
    // The table starts at skill 16 and has seven names, so skills 16 to 22 map to indexes 0 to 6.
    // The range check at the top keeps the upper end in bounds, and this one the lower.
    if (skill < 16) {
        return;
    }
    const std::string file = std::string(kPreviews[skill - 16]) + ".xxx";
    const bool arabic = SkillTreeArabic();
    if (arabic) {
        SetVisible("Skill_tree.NoteBar_AR.Note.MovesBar_Pub", false);
    }
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(arabic ? "Skill_tree.NoteBar_AR.Note.Skill_Gif"
                                                            : "Skill_tree.NoteBar.Note.Skill_Gif");
    if (!clip.isValid()) {
        return;
    }
    // The position is read before loading and set again afterwards, so the preview stays where the
    // note has it. Without the file the clip is left alone.
    const swf::Point at = clip.getPosition();
    if (world->HasFile(file.c_str())) {
        clip.loadMovie(file.c_str());
        clip.setPosition(at.x, at.y);
    }
}

// Matches by item name. An empty name means no item and must not match an entry whose own name is
// empty. Null means the level cannot be priced or bought, and callers then skip it.
CShopItem* CSkillTreeMenu::FindEntry(int32_t skill, int32_t level) {
    if (gSkillTreeWorld == nullptr) {
        return nullptr;
    }
    const std::string name = gSkillTreeWorld->GetLevelItemName(skill, level);
    if (name.empty()) {
        return nullptr;
    }
    for (CShopItem* entry : m_entries) {
        if (entry != nullptr && entry->m_name == name) {
            return entry;
        }
    }
    return nullptr;
}

void CSkillTreeMenu::UpgradePressed(const char* argument) {
    ISkillTreeWorld* world = gSkillTreeWorld;
    const std::vector<std::string> fields = SplitFields(argument);
    const int32_t skill = FieldNumber(fields, 0);
    if (world == nullptr || skill < 1 || skill > kSkillCount) {
        return;
    }
    // The level to buy is the current one plus one, worked out in 64 bits as in ShowSkillInfo.
    const int64_t next = int64_t{FieldNumber(fields, 1)} + 1;
    const int32_t level = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
    CShopItem* entry = FindEntry(skill, level);
    if (entry == nullptr) {
        return;
    }
    const int32_t price = SkillScreenPrice(*entry);
    // A price of 0 or less never counts as too dear. With 499 coins a price of 500 opens the popup
    // and nothing is bought; at exactly 500 coins the purchase goes on.
    if (price >= 1 && price > m_coins) {
        ShowNotEnoughCoins(true);
        return;
    }
    BuySkillLevel(world->GetLevelItemName(skill, level));
    CSkillTreeScreen* screen = GetSkillTreeScreen();
    // Outside a tutorial RefreshSkillIcons closes the note, but it leaves it open during one, so
    // these two steps close it here together with their panel. If the purchase fails,
    // UpdateTutorialNote shows them again.
    if (SkillTutorialAt(world, kSkillFirstTutorial, 49)) {
        if (screen != nullptr) {
            screen->HideTutorialSkill2();
        }
        CallRoot("QJ_HideSkillInfo", nullptr, 0);
    }
    if (SkillTutorialAt(world, kSkillSecondTutorial, 59)) {
        if (screen != nullptr) {
            screen->HideTutorialSkill3();
        }
        CallRoot("QJ_HideSkillInfo", nullptr, 0);
    }
}

// Public, so it looks the entry up and checks the coins itself instead of relying on
// UpgradePressed. Here the coin check applies only to currency 1. An unknown name buys nothing.
void CSkillTreeMenu::BuySkillLevel(const std::string& name) {
    ISkillTreeWorld* world = gSkillTreeWorld;
    CShopItem* entry = nullptr;
    for (CShopItem* e : m_entries) {
        if (e != nullptr && e->m_name == name) {
            entry = e;
            break;
        }
    }
    if (world == nullptr || entry == nullptr) {
        return;
    }
    if (entry->m_currency == 1 && SkillScreenPrice(*entry) > m_coins) {
        ShowNotEnoughCoins(false);
        return;
    }
    world->Buy(name);
    // Coins and icon states are read again from the world whatever Buy returned.
    RefreshCoins();
}

// The move to the coin store is reported as soon as the popup is asked for, and the callback
// reports the way back if the player declines. The flag decides whether the world also gets
// SetNotEnoughCoins.
void CSkillTreeMenu::ShowNotEnoughCoins(bool promptFlag) {
    ISkillTreeWorld* world = gSkillTreeWorld;
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(SkillTreeText("UI_SHOP_COIN_not_enough").c_str(),
                               CSystemPopupManager::ButtonsYesNo,
                               &CSkillTreeMenu::OnNotEnoughCoinsClosed, nullptr);
    }
    if (world != nullptr) {
        world->OnStoreStateChange(kCodeSkillTree, kCodeCoinStore);
        if (promptFlag) {
            world->SetNotEnoughCoins();
        }
        world->PlaySound("ev_sfx_menu_decrease");
    }
}

void CSkillTreeMenu::OnNotEnoughCoinsClosed(int32_t result, void*) {
    if (result == 0) {
        // The popup passes no menu, so the menu is looked up as the top state. The type check is
        // what makes the cast valid: another state may be on top when the popup closes, and then
        // nothing happens. Answer 0 asks for the store, which the next Update opens.
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        if (top != nullptr && top->IsType(kScreenType)) {
            auto* tree = static_cast<CSkillTreeMenu*>(top);
            tree->m_pendingAction = 13;
            tree->m_coinStoreRequested = true;
        }
    } else if (result == 1 && gSkillTreeWorld != nullptr) {
        // Undoes the move reported in ShowNotEnoughCoins, with the two codes swapped.
        gSkillTreeWorld->OnStoreStateChange(kCodeCoinStore, kCodeSkillTree);
    }
}

void CSkillTreeMenu::RefreshCoins() {
    m_coins = gSkillTreeWorld != nullptr ? gSkillTreeWorld->GetCoins() : 0;
    SetCoinText(m_coins);
    RefreshSkillIcons();
}

// Sends each level's state and prices to the movie, for every skill from 1 to 22 and level from 1
// to its maximum. A level without a store entry is skipped and keeps its present look. It needs
// m_entries filled, so before the catalogue arrives no icon is updated.
void CSkillTreeMenu::RefreshSkillIcons() {
    ISkillTreeWorld* world = gSkillTreeWorld;
    if (world == nullptr) {
        return;
    }
    for (int32_t skill = 1; skill <= kSkillCount; ++skill) {
        const int32_t levels = world->GetMaxLevel(skill);
        for (int32_t level = 1; level <= levels; ++level) {
            const int32_t state = world->GetLevelState(skill, level);
            const CShopItem* entry = FindEntry(skill, level);
            if (entry == nullptr) {
                continue;
            }
            swf::ASValue args[6] = {
                swf::ASValue::number(skill),
                swf::ASValue::number(level),
                swf::ASValue::number(state),
                swf::ASValue::number(SkillTruncated(entry->m_price)),
                swf::ASValue::number(SkillTruncated(entry->m_salePrice)),
                swf::ASValue(),
            };
            args[5].setBool(entry->m_onSale);
            CallRoot("QJ_UpdateSkillIconsState", args, 6);
        }
    }
    // During a tutorial the note must stay, since its upgrade button is part of the lesson.
    if (!world->TutorialActive()) {
        CallRoot("QJ_HideSkillInfo", nullptr, 0);
    }
}

void CSkillTreeMenu::OnStoreRefreshed() {
    CallRoot("QJ_ShowWaiting", nullptr, 0);
    ISkillTreeWorld* world = gSkillTreeWorld;
    if (world == nullptr) {
        return;
    }
    std::vector<CShopItem*> entries = world->GetSkillEntries();
    // An empty answer is reported to the world and leaves the earlier entries in place.
    if (entries.empty()) {
        world->SetCatalogueMissing();
        return;
    }
    // The entries must be in place before RefreshCoins, because the icon update looks every level
    // up in them.
    m_entries = std::move(entries);
    RefreshCoins();
}
