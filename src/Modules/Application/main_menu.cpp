/*
 * Drives the title menu: its movie reports button presses and finished fades as text commands, and
 * OnCommand turns them into actions. An action that leaves the menu is usually held as the chosen
 * one while the panel plays its hide animation, becomes the pending one when the movie reports the
 * fade-out, and is carried out by the next Update that reaches RunPendingAction, which builds the
 * next screen. OnEnter decides how the menu starts: language chooser, straight into the game, or
 * the main panel. Update stops short of pending actions while the first cloud check holds. Music,
 * chooser and first-check state live at file scope, so they outlast a single menu object and
 * static callbacks can reach them.
 */
#include "main_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "GameDelegate/GameDelegateHost.h"
#include "Nimbra/Nimbra.h"
#include "application.h"
#include "birth_date_menu.h"
#include "content.h"
#include "boot_sequence.h"
#include "daily_goals_menu.h"
#include "events_menu.h"
#include "game.h"
#include "game_save_sections.h"
#include "game_sound.h"
#include "game_trace.h"
#include "ingame_browser_bridge.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "later_services.h"
#include "leaderboard_menu.h"
#include "level_loading_menu.h"
#include "loading_screen.h"
#include "loading_screens.h"
#include "movie_pictures.h"
#include "online_manager.h"
#include "options_menu.h"
#include "platform_bridge.h"
#include "promotion_bridge.h"
#include "push_endpoint.h"
#include "save_game.h"
#include "settings_manager.h"
#include "shop_menu.h"
#include "social_screen.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "ui/classlib/runtime.h"
#include "ui/player/player.h"
#include "ui/script_objects/builtin_registry.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// Says why the main menu's movie made no stage: the file is not in the
// bundle, or what is there is no movie (cut short or damaged).
void ReportMainMenuMovieMissing(const std::string& file) {
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    if (files == nullptr) {
        return;  // a game without an engine (a test's) loads no movie at all
    }
    veld2::ReportContentFailure(
        file, files->fileExists(file.c_str())
                  ? "no movie can be made from it (it is cut short or damaged)"
                  : "no such file in the bundle");
}


// The menu music outlives the menu: it goes on into the screens that do not
// stop it and is not restarted when the menu comes back.
sonmo::EmitterHandle gMenuMusic;
// Records that Update has asked for the music, not that a sound is heard: it is set even without a
// sound manager, and MenuMusicPlaying returns it. StopMusic clears it, which makes the next menu
// ask again.
bool gMenuMusicAsked = false;
bool gWelcomeStarted = false;
// Set by the first fade-in of the main panel with no daily award due, even when the chapter is
// still 0. PanelShown hands it out.
bool gPanelShown = false;
bool gLanguageChooserOpen = false;
// Works as a pair with the next flag. Shown and waiting means the download text with the waiting
// sign; shown without waiting means the offline box with its OK button. The waiting flag has a
// meaning only while this one is true, since taking the popup down resets this one alone.
bool gFirstCheckPopupShown = false;
bool gFirstCheckWaiting = false;
// The show and both hides of the first check's waiting sign must name the same owner. The welcome
// page uses 8 for its own.
constexpr int32_t kFirstCheckWaitingOwner = 12;

void Play(const char* name) {
    if (CGameSound* sound = CGameSound::GetInstance()) {
        sound->PlayInterfaceSound(name);
    } else {
        GameTrace("Sound.PlaySound(%s)", name);
    }
}

// Without a text manager the id itself comes back, so a label shows its id instead of nothing.
const char* MenuText(const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetString("UI", id) : id;
}

// Null when there is no save manager and also when the section is of another type, because the
// cast is a checked one. Callers test for it.
CProfileSaveSection* MenuProfile() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                           : nullptr;
}

// -1 covers both a missing profile and a language not chosen yet; OnEnter opens the chooser for
// either.
int32_t ProfileLanguage() {
    CProfileSaveSection* profile = MenuProfile();
    return profile != nullptr ? profile->languageIndex : -1;
}

// A null on either side is no match, even against another null. PlayPressSound therefore tests a
// row's null argument on its own before it compares.
bool Is(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Handle and flag are reset even without a sound manager, so the next menu starts its music
// afresh. The actions for options, shop and events do not call this, which is how the music
// carries on into those screens.
void StopMusic() {
    GameTrace("MainMenu.StopMusic");
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        if (!gMenuMusic.IsEmpty()) {
            sound->StopSound(gMenuMusic);
        }
        sound->EnableAmbience(false);
    }
    gMenuMusic = sonmo::EmitterHandle();
    gMenuMusicAsked = false;
}

// The press-down sounds: (command, argument or null for any, sounds).
struct PressSound {
    const char* command;
    const char* argument;
    const char* first;
    const char* second;
};
// The first fitting row wins, so a row with a null argument hides any later row of the same
// command. The commands here start with an underscore; OnCommand acts on the same names without
// it.
constexpr PressSound kPressSounds[] = {
    {"_btnYesPressed", "Info", "ev_sfx_menu_select", nullptr},
    {"_btnNoPressed", "Info", "ev_sfx_menu_select", nullptr},
    {"_btnXPressed", "Gift", "ev_sfx_menu_select", nullptr},
    {"_btnNewsPressed", "Tarrow_man_pop", "ev_sfx_menu_select", nullptr},
    {"_btnForumPressed", "Tarrow_man_pop", "ev_sfx_menu_select", nullptr},
    {"_btnSupportPressed", "Tarrow_man_pop", "ev_sfx_menu_select", nullptr},
    {"_btnFreePressed", "Tarrow_man_pop", "ev_sfx_menu_select", nullptr},
    {"_btnClaimPressed", "Daily_Awards", "ev_sfx_ui_menu_play", nullptr},
    {"_btnOkPressed", nullptr, "ev_sfx_ui_menu_play", nullptr},
    {"_btnMePressed", nullptr, "ev_sfx_ui_menu_play", nullptr},
    {"_btnPlayPressed", nullptr, "ev_sfx_ui_menu_play", "ev_sfx_ui_main_menu_close"},
    {"_btnOptionPressed", nullptr, "ev_sfx_menu_select", "ev_sfx_ui_main_menu_close"},
    {"_btnKQPressed", nullptr, "ev_sfx_menu_select", nullptr},
    {"_btnFriendsPressed", "mainmenu", "ev_sfx_menu_select", nullptr},
    {"_btnEventsPressed", "mainmenu", "ev_sfx_menu_select", nullptr},
    {"_btnshopPressed", "mainmenu", "ev_sfx_menu_select", "ev_sfx_ui_main_menu_close"},
    {"_btnArenaPressed", "mainmenu", "ev_sfx_ui_menu_play", nullptr},
    {"_btnGoalsPressed", "mainmenu", "ev_sfx_ui_menu_play", nullptr},
};

// The account service's codes by language index.
constexpr const char* kReportCodes[] = {"en", "fr", "de", "es", "it", "pt", "ja", "ko",
                                        "zh", "ru", "tr", "th", "ar", "id", "tc"};
// The promotion service's language list.
constexpr const char* kPromotionCodes[] = {"en", "fr", "de", "it", "sp", "jp", "kr", "cn",
                                           "br", "ru", "tr", "ar", "th", "id", "vi", "tc"};
// Indices in the order kReportCodes uses, where 8 is "zh", 10 is "tr" and 11 is "th". They must
// not be used with the promotion list, which has "br" at 8 and "ar" at 11.
constexpr int32_t kThai = 11;
constexpr int32_t kChinese = 8;
constexpr int32_t kTurkish = 10;

// A null movie gives an empty handle, so callers need just the one isValid test for both a missing
// movie and a missing clip.
swf::CharacterHandle Clip(CSwfMovie* movie, const char* path) {
    return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
}

void SetClipText(CSwfMovie* movie, const char* path, const char* text) {
    swf::CharacterHandle clip = Clip(movie, path);
    if (clip.isValid()) {
        clip.setText(text);
    }
}

}  // namespace

// Splits ten steps between the two bars so that they add up to 10. A side whose last digit is 6 or
// more is rounded up: 67 gives blue 7 and red 3, 63 leaves 37 for red and gives 6 and 4. Both
// sides cannot qualify at once, as their last digits add up to 10 or are both 0. Otherwise the
// smaller side takes the spare step: 25 gives 3 and 7, 75 gives 7 and 3. At 100 blue is 10 and red
// is 0.
void CMainMenu::DailyAwardBars(int32_t rating, int32_t& blue, int32_t& red) {
    const int32_t b = rating < 0 ? 0 : (rating > 100 ? 100 : rating);
    const int32_t r = 100 - b;
    if (b % 10 >= 6) {
        blue = b / 10 + 1;
        red = 9 - b / 10;
    } else if (r % 10 >= 6) {
        red = r / 10 + 1;
        blue = 9 - r / 10;
    } else if (b / 10 <= r / 10) {
        blue = 10 - r / 10;
        red = r / 10;
    } else {
        blue = b / 10;
        red = 10 - b / 10;
    }
}

// Frames count from 0, so the last one is frames - 1 and stands for 100 percent red. With 31
// frames and 45 percent red the target is 30 * 45 / 100 = 13, rounded down. The product is made in
// 64 bits so that it cannot overflow, and a movie without the meter gives 0.
int32_t CMainMenu::MeterTarget(int32_t frames, int32_t red) {
    if (frames < 1) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<int64_t>(frames - 1) * red / 100);
}

void CMainMenu::HideLanguagesWithoutTexts(CSwfMovie* movie) {
    const CTextManager* texts = CTextManager::GetInstance();
    if (movie == nullptr || texts == nullptr) {
        return;
    }
    // The chooser's buttons are named by the code they report, the table's
    // or one of its two other spellings.
    std::vector<const char*> codes = {"es", "sc"};
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        codes.push_back(GetLanguageCode(i));
    }
    // The two extra spellings resolve to the same index as the table's own code, so a button is
    // found under either name. A code without a button or outside the table is passed over.
    // Buttons are hidden here but not shown again.
    for (const char* code : codes) {
        const int32_t index = LanguageIndexFromCode(code);
        swf::CharacterHandle button =
            movie->FindCharacter((std::string("Language.") + code).c_str());
        if (button.isValid() && index >= 0 && !texts->HasLanguage(index)) {
            button.setVisible(false);
        }
    }
}

// The chooser's "sc" and "es" are read as the table's "cn" and "sp" before the search. The
// comparison is exact, upper and lower case included, and a null code is handled as an empty one.
// -1 means the code was not found.
int32_t CMainMenu::LanguageIndexFromCode(const char* code) {
    std::string wanted = code != nullptr ? code : "";
    if (wanted == "sc") {
        wanted = "cn";
    } else if (wanted == "es") {
        wanted = "sp";
    }
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        if (wanted == GetLanguageCode(i)) {
            return i;
        }
    }
    return -1;
}

// The bounds test matters because -1, no language chosen, is a normal argument. The null it yields
// becomes an empty language in the device report.
const char* CMainMenu::ReportCode(int32_t index) {
    const int32_t count = static_cast<int32_t>(sizeof(kReportCodes) / sizeof(kReportCodes[0]));
    return index >= 0 && index < count ? kReportCodes[index] : nullptr;
}

namespace {

// The game's language in the promotion service's list.
int32_t PromotionLanguage() {
    CTextManager* texts = CTextManager::GetInstance();
    return CMainMenu::PromotionLanguageIndex(texts != nullptr ? texts->GetLanguage() : 0);
}

}  // namespace

// Handed to the promotion overlay as a plain callback, so it looks for the menu itself. The
// checked cast gives null when another screen is on top by then, and nothing happens.
void CMainMenu::OnPromotionOverlayResult(bool open) {
    // The overlay closing leaves nothing to show: the "me" panel under it goes.
    auto* menu = dynamic_cast<CMainMenu*>(CStateMachine::GetGlobal().GetCurrentState());
    if (!open && menu != nullptr && menu->mMe.isValid() && menu->mMe.isVisible()) {
        menu->mMe.gotoAndPlay("hide");
    }
}

// The two lists have different orders, so the match goes through the code text: "sp" gives 4, "kr"
// gives 6. A language the promotion list does not have falls back to 0, "en".
int32_t CMainMenu::PromotionLanguageIndex(int32_t index) {
    const char* code = GetLanguageCode(index);
    const int32_t count =
        static_cast<int32_t>(sizeof(kPromotionCodes) / sizeof(kPromotionCodes[0]));
    for (int32_t i = 0; code != nullptr && i < count; ++i) {
        if (std::strcmp(code, kPromotionCodes[i]) == 0) {
            return i;
        }
    }
    return 0;
}

// The translated format has two number places, and Thai, Chinese and Turkish name the chapter
// first. For chapter 3 at 45 percent they are passed 3, 45 and the other languages 45, 3. A new
// translation with the chapter in front has to join this test, or its numbers come out swapped.
std::string CMainMenu::ChapterText(const char* format, int32_t language, int32_t chapter,
                                   int32_t percent) {
    const bool chapterFirst = language == kThai || language == kChinese || language == kTurkish;
    char line[256];
    FormatLocalisedText(line, sizeof line, format != nullptr ? format : "", "dd",
                        chapterFirst ? chapter : percent, chapterFirst ? percent : chapter);
    return line;
}

// Runs on each Update that gets past the first check. Update takes over a changed count after this
// call, so a new number appears one frame later. The text is written only while the badge is
// visible.
void CMainMenu::ShowNewsBadges() {
    char count[16];
    std::snprintf(count, sizeof count, "%d", mUnreadNews);
    for (const char* path : {"mainmenu.btnMe.Icon_1", "Tarrow_man_pop.Gift.btnNews.Icon_1"}) {
        swf::CharacterHandle badge = Clip(GetMovie(), path);
        if (!badge.isValid()) {
            continue;
        }
        badge.setVisible(mUnreadNews > 0);
        if (mUnreadNews > 0) {
            SetClipText(GetMovie(), (std::string(path) + "._txt").c_str(), count);
        }
    }
}

void CMainMenu::ShowChapter() {
    swf::CharacterHandle clip = Clip(GetMovie(), "mainmenu.txt_Chapter");
    swf::CharacterHandle field = Clip(GetMovie(), "mainmenu.txt_Chapter.txt_chapter");
    CQuestManager* quests = CQuestManager::GetInstance();
    const int32_t chapter = quests != nullptr ? quests->GetChapter() : 0;
    if (!clip.isValid()) {
        return;
    }
    if (chapter == 0 || (quests != nullptr && quests->IsHudHidden())) {
        clip.setVisible(false);
        return;
    }
    const CEconomy* economy = CEconomy::GetInstance();
    const int32_t maxXp = economy != nullptr ? economy->GetMaxXP() : 0;
    const int64_t xp = economy != nullptr ? economy->GetXP() : 0;
    // The product is made in 64 bits and the division rounds down: 250 of 400 gives 62. A maximum
    // of 0, as without the economy, gives 0 percent instead of a division by zero.
    const int32_t percent = maxXp > 0 ? static_cast<int32_t>(100 * xp / maxXp) : 0;
    CTextManager* texts = CTextManager::GetInstance();
    const std::string text = ChapterText(
        MenuText("UI_MM_Progress"), texts != nullptr ? texts->GetLanguage() : 0, chapter, percent);
    if (field.isValid()) {
        field.setText(text.c_str());
    }
    clip.setVisible(true);
}

// Swaps the main panel for the awards page. The due flag is cleared both here and in the quest
// manager, because OnEnter copies the manager's flag and a menu entered again would otherwise show
// the page a second time.
void CMainMenu::ShowDailyAwards() {
    if (mMainPanel.isValid()) {
        mMainPanel.setVisible(false);
    }
    mDailyAwardDue = false;
    CQuestManager* quests = CQuestManager::GetInstance();
    if (quests != nullptr) {
        quests->dailyAwardDue = false;
    }
    const int32_t rating = quests != nullptr ? quests->GetApprovalPercent() : 0;
    if (quests != nullptr && quests->blueCount < quests->redCount) {
        if (CFogOfWarMap* fog = CFogOfWarMap::GetInstance()) {
            fog->CoverPercent(15);
        }
    }
    CSwfMovie* movie = GetMovie();
    // The tip takes one text, the rating's triple; a translation asking for
    // anything else is shown as it is.
    char tip[256];
    // The tip's number is the rating times three, so 72 gives "216". It goes in as text to match
    // the "s" the format is checked against.
    const std::string reward = std::to_string(static_cast<int64_t>(rating) * 3);
    FormatLocalisedText(tip, sizeof tip, MenuText("UI_Daily_Tip"), "s", reward.c_str());
    SetClipText(movie, "Daily_Awards.Bar_txt.STR_UI_UI_DailyBonus_Reward", tip);
    int32_t blue = 0;
    int32_t red = 0;
    DailyAwardBars(rating, blue, red);
    const int32_t b = rating < 0 ? 0 : rating;
    const int32_t r = 100 - b;
    if (swf::CharacterHandle bar = Clip(movie, "Daily_Awards.Blue"); bar.isValid()) {
        bar.gotoAndStop(blue);
    }
    if (swf::CharacterHandle bar = Clip(movie, "Daily_Awards.Red"); bar.isValid()) {
        bar.gotoAndStop(red);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", b);
    SetClipText(movie, "Daily_Awards.Blue.txt_RateBlue", text);
    std::snprintf(text, sizeof text, "%d %%", r);
    SetClipText(movie, "Daily_Awards.Red.txt_RateRed", text);
    // Has to be set before the page plays "show": the page's fade-in command compares the meter
    // with this target to decide whether to start it.
    mMeterTarget = MeterTarget(mMeter.isValid() ? mMeter.getFrameCount() : 0, r);
    if (mDailyAwards.isValid()) {
        mDailyAwards.setVisible(true);
        mDailyAwards.gotoAndPlay("show");
    }
    Play("sfx_ui_rep_meter_appear");
    GameTrace("MainMenu.DailyAwards(rating %d, bars %d/%d, meter %d)", rating, blue, red,
              mMeterTarget);
}

// The meter plays freely from frame 0 and is caught here once it reaches the target. The test is
// "at or past" because playback may step over the exact frame. Stopping the clip also makes the
// playing test fail from then on, so the end sound is heard once.
void CMainMenu::UpdateMeter() {
    if (!mDailyAwards.isValid() || !mDailyAwards.isVisible() || !mMeter.isValid()) {
        return;
    }
    if (mMeter.isPlaying() && mMeter.getCurrentFrame() >= mMeterTarget) {
        mMeter.gotoAndStop(mMeterTarget);
        Play("sfx_ui_rep_meter_end");
    }
}

void CMainMenu::OnPanelShown() {
    gPanelShown = true;
    CQuestManager* quests = CQuestManager::GetInstance();
    if (quests == nullptr || quests->GetChapter() <= 0) {
        return;
    }
    // The welcome page once a run, then the rating prompt.
    if (!gWelcomeStarted && !promo::IsWelcomeScreenShown()) {
        // Marked before the page is shown, so a later fade-in of the panel in the same run does
        // not start it again.
        gWelcomeStarted = true;
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowWaiting(8);
        }
        CWelcomeScreenControl::Get().Show();
    }
    ShowRatePrompt();
}

bool CMainMenu::PanelShown() {
    return gPanelShown;
}

// The platform's own review request comes first, and the game's yes/no/later box appears only when
// that is refused. The numbers paired with the buttons come back as the result in
// OnRatePromptResult, so both places must agree. The panel's fade-in calls this again and again;
// reviewAsked is what keeps it quiet.
void CMainMenu::ShowRatePrompt() {
    CProfileSaveSection* profile = MenuProfile();
    if (profile == nullptr || profile->reviewAsked) {
        return;
    }
    if (RequestAppReview()) {
        profile->reviewAsked = true;
        return;
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        const std::vector<PopupButton> buttons = {{MenuText("UI_Button_YES"), 0},
                                                  {MenuText("UI_Button_NO"), 1},
                                                  {MenuText("UI_Button_LATER"), 2}};
        popups->ShowConfirmBox(MenuText("UI_RateGame"), buttons, &CMainMenu::OnRatePromptResult,
                               nullptr);
    }
}

void CMainMenu::OnRatePromptResult(int32_t result, void* /*user*/) {
    GameTrace("MainMenu.RatePrompt(%d)", result);
    CProfileSaveSection* profile = MenuProfile();
    if (profile == nullptr) {
        return;
    }
    profile->reviewAsked = true;
    if (result == 0) {
        GetGameDelegateHost().OpenPromotionRedirect(6, "rate");
    }
    // "Later" keeps the answer for this run only.
    if (result == 0 || result == 1) {
        profile->Save();
    }
}

// Builds the report from its arguments alone, and all seven keys are present whatever comes in. An
// empty model, carrier or country becomes "N/A", while an empty firmware stays empty. The country
// is put in lower case before that test, so "US" becomes "us" but the "N/A" keeps its capitals.
CMainMenu::DeviceReport CMainMenu::BuildDeviceReport(
    const std::string& model, const std::string& carrier, const std::string& country,
    const std::string& firmware, int32_t languageIndex, int32_t width, int32_t height) {
    const auto orNone = [](const std::string& text) { return text.empty() ? "N/A" : text; };
    std::string lower = country;
    for (char& c : lower) {
        // The cast to unsigned char is required: tolower has no defined result for a negative
        // char, which a byte above 127 can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const char* code = ReportCode(languageIndex);
    return {{"model", orNone(model)},
            {"carrier", orNone(carrier)},
            {"country", orNone(lower)},
            {"language", code != nullptr ? code : ""},
            {"firmware", firmware},
            {"width", std::to_string(width)},
            {"height", std::to_string(height)}};
}

namespace {
// Without a sender ReportDeviceInfo still gathers and traces the report, then stops before
// sending.
CMainMenu::DeviceReportSender gDeviceReportSender;
}  // namespace

void CMainMenu::SetDeviceReportSender(DeviceReportSender sender) {
    gDeviceReportSender = std::move(sender);
}

// The language last reported in this run. It outlives the menu, so entering again with the same
// language sends nothing. Callers get a reference and write the new value themselves.
int32_t& CMainMenu::ReportedLanguage() {
    static int32_t reported = -1;
    return reported;
}

// A one-time request: SelectLanguage clears it and then has the online manager track the user's
// state, so a second choice of language does not track again.
bool& CMainMenu::PendingLanguageTracking() {
    static bool pending = false;
    return pending;
}

void CMainMenu::ReportDeviceInfo(int32_t languageIndex) {
    if (!::IsInternetReachable()) {
        return;
    }
    std::string model;
    std::string carrier;
    std::string country;
    std::string firmware;
    if (std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock()) {
        const NimbraDeviceInfo device = client->GetDeviceInfo();
        model = device.model;
        carrier = device.carrier;
        country = device.country;
        firmware = device.firmware;
    }
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSizeLandscape(width, height);
    const DeviceReport report =
        BuildDeviceReport(model, carrier, country, firmware, languageIndex, width, height);
    GameTrace("MainMenu.ReportDeviceInfo(%s)", report.at("language").c_str());
    if (!gDeviceReportSender) {
        return;
    }
    // Accepted while the main menu is up: the push token follows.
    gDeviceReportSender(report, [](bool accepted) {
        // The callback captures nothing and asks for the top state when the answer arrives. It
        // therefore does not depend on the menu that sent the report, which may have been replaced
        // by then.
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        CPushEndpointRegistrar* push = CPushEndpointRegistrar::GetInstance();
        if (accepted && top != nullptr && top->IsType(kStateMainMenu) && push != nullptr) {
            push->Register();
        }
    });
}

bool CMainMenu::LanguageChooserOpen() {
    return gLanguageChooserOpen;
}
bool CMainMenu::FirstCheckPopupShown() {
    return gFirstCheckPopupShown;
}
bool CMainMenu::FirstCheckWaiting() {
    return gFirstCheckWaiting;
}
bool CMainMenu::MenuMusicPlaying() {
    return gMenuMusicAsked;
}
// Forgets the music's handle without stopping the sound; StopMusic is the call that does both.
void CMainMenu::ResetProcessValues() {
    gMenuMusic = sonmo::EmitterHandle();
    gMenuMusicAsked = false;
    gWelcomeStarted = false;
    gLanguageChooserOpen = false;
    gFirstCheckPopupShown = false;
    gFirstCheckWaiting = false;
}

CMainMenu::CMainMenu(int32_t entryMode) : mEntryMode(entryMode) {
    SetScreenType(kStateMainMenu);
}

CMainMenu::~CMainMenu() {
    gLanguageChooserOpen = false;
    // A popup of the waiting kind is tied to this menu and goes with it. The offline box is left
    // standing until the player closes it, and its callback copes with the menu being gone.
    if (gFirstCheckPopupShown) {
        gFirstCheckPopupShown = false;
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (gFirstCheckWaiting && popups != nullptr) {
            popups->HidePopText();
            popups->HideWaiting(kFirstCheckWaitingOwner);
        }
    }
    // The check was still open when the menu went, which is passed on to the boot sequence.
    if (mFirstCloudCheck) {
        CBootSequence::SetInterruptedCloudCheck(true);
    }
    // A prepared screen never shown has no other owner.
    delete mPrepared;
    mPrepared = nullptr;
}

// Settles the cloud check first, then loads the movie, collects its clips, and last picks one of
// three starts. The clips have to be hidden and reset before that choice, because the ordinary
// start shows the main panel again.
int32_t CMainMenu::OnEnter() {
    if (CIAPManager* store = CIAPManager::GetInstance()) {
        store->SetEntryPoint(kStoreLocation);
    }
    CSaveManager* save = CSaveManager::GetInstance();
    COnlineManager* online = COnlineManager::GetInstance();
    const bool saveExisted = save != nullptr && save->KeyFileExisted();
    const bool secondExisted = save != nullptr && save->PlayTimeFileExisted();
    const bool checkDone = save != nullptr && save->CloudCheckDone();
    // A device with its own save keeps it. Without one, the check is held
    // only while a server copy may come: the network is up, or the play-time
    // file of an earlier install is left; otherwise there is nothing to wait for.
    if (saveExisted || (!checkDone && !secondExisted && !::IsInternetReachable())) {
        if (online != nullptr && !checkDone) {
            online->MarkCloudCheckDone();
        }
        // Without a network no cloud copy comes this run: what is played
        // offline is stored, and the next online start asks about it.
        if (!saveExisted && save != nullptr) {
            save->ReleaseFirstWrite("the start runs offline");
        }
    } else if (!checkDone) {
        // From here on Update stops at FirstCheckHolds. This happens with no save of its own and
        // an unfinished check, when the network is up or the play-time file is there; with that
        // file and no network the player gets the offline box.
        mFirstCloudCheck = true;
    }
    CTextManager* texts = CTextManager::GetInstance();
    const int32_t language = ProfileLanguage();
    if (texts != nullptr) {
        // With no language chosen the movie is loaded in language 0. The device's own language is
        // applied further down, once the movie is set up.
        texts->SetLanguage(language < 0 ? 0 : language);
    }
    Play("ev_m_title");
    auto* screen = new CMainMenuScreen(this);
    SetScreen(screen);
    screen->Load();
    // Without its movie the menu is a black screen that takes no touch: the
    // run ends with the file named.
    if (CSwfMovie* movie = GetMovie(); movie == nullptr || movie->GetRoot() == nullptr) {
        ReportMainMenuMovieMissing(movie != nullptr ? movie->GetFileName() : std::string());
    }
    CMenuBase::OnEnter();
    swf::registerNativeFunction("FSCommand", FScommandCallback);
    // The handles are kept for the life of the menu. A clip the movie lacks leaves its handle
    // invalid, which is why each use tests it first.
    if (CSwfMovie* movie = GetMovie()) {
        mMainPanel = movie->FindCharacter("mainmenu");
        mEvents = movie->FindCharacter("mainmenu.Events");
        mDailyAwards = movie->FindCharacter("Daily_Awards");
        mMeter = movie->FindCharacter("Daily_Awards.Awards_Round");
        mPop = movie->FindCharacter("MainmenuPop");
        mInfo = movie->FindCharacter("Info");
        mMe = movie->FindCharacter("Tarrow_man_pop");
        for (const char* hidden : {"mainmenu.TIpstxt", "mainmenu.TipsBG", "mainmenu.btnKQ"}) {
            swf::CharacterHandle clip = movie->FindCharacter(hidden);
            if (clip.isValid()) {
                clip.setVisible(false);
            }
        }
    }
    // The meter must rest at frame 0: the awards page starts it only when it stands still and away
    // from its target.
    if (mMeter.isValid()) {
        mMeter.gotoAndStop(0);
    }
    if (mMainPanel.isValid()) {
        mMainPanel.setVisible(false);
    }
    HideDailyAwards();
    ShowChapter();
    // Korean and Japanese digits sit higher in the news badges.
    const int32_t shown = texts != nullptr ? texts->GetLanguage() : 0;
    for (const char* path :
         {"mainmenu.btnMe.Icon_1._txt", "Tarrow_man_pop.Gift.btnNews.Icon_1._txt"}) {
        swf::CharacterHandle badge = Clip(GetMovie(), path);
        if (badge.isValid() && (shown == 7 || shown == 6)) {
            badge.setMember(swf::SwfString("y"), swf::ASValue::number(-17.0));
        }
    }
    for (const char* path : {"mainmenu.btnMe.Icon_1", "Tarrow_man_pop.Gift.btnNews.Icon_1"}) {
        if (swf::CharacterHandle badge = Clip(GetMovie(), path); badge.isValid()) {
            badge.setVisible(false);
        }
    }
    SetButtonsDisabled(false);
    if (texts != nullptr) {
        const int32_t applied = language >= 0 ? language : GetDeviceLanguageIndex();
        texts->SetLanguage(applied < 0 ? 0 : applied);
    }
    CGame* game = CGame::GetInstance();
    // Three ways to start. Without a language the chooser opens and the panel stays hidden until
    // SelectLanguage asks for the game. On the very first launch the game is asked for at once and
    // the panel is skipped. Otherwise the panel is shown and the player decides.
    if (language == -1) {
        gLanguageChooserOpen = true;
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle chooser = movie->FindCharacter("Language");
            if (chooser.isValid()) {
                chooser.setVisible(true);
            }
            HideLanguagesWithoutTexts(movie);
        }
        if (game != nullptr) {
            game->firstLaunchToday = false;
        }
        mPendingAction = kNone;
    } else if (game != nullptr && game->firstLaunchToday && game->firstTime) {
        mPendingAction = kPlay;
        // While the first check is open the launch flag stays set. Update then still sees a first
        // launch and does not start the menu music behind the check.
        if (!mFirstCloudCheck) {
            game->firstLaunchToday = false;
        }
    } else {
        ShowMainPanel();
        CQuestManager* quests = CQuestManager::GetInstance();
        mDailyAwardDue = quests != nullptr && quests->dailyAwardDue;
        if (game != nullptr && !mFirstCloudCheck) {
            game->firstLaunchToday = false;
        }
        mPendingAction = kNone;
    }
    const int32_t profileLanguage = ProfileLanguage();
    // A language of -1 is recorded but not sent, so the report follows only when the player has
    // really chosen one.
    if (ReportedLanguage() != profileLanguage) {
        ReportedLanguage() = profileLanguage;
        if (profileLanguage >= 0) {
            ReportDeviceInfo(profileLanguage);
        }
    }
    GameTrace("MainMenu.Enter(language %d, pending %d, first check %d)", language, mPendingAction,
              mFirstCloudCheck ? 1 : 0);
    return 1;
}

// With its handle emptied the main panel is skipped by ShowMainPanel and HidePanel from now on.
// Clearing the delay drops a planned awards page, and with it the block on input that a running
// delay means.
void CMainMenu::OnExit() {
    mMainPanel = swf::CharacterHandle();
    CMenuBase::OnExit();
    mDailyAwardDelay = 0;
}

// The result runs from 1 to 86400: exactly at midnight a whole day is left, not 0. A time of 90000
// is 3600 seconds into its day and gives 82800. The remainder of a negative time is negative in
// C++, so a day is added: -1 becomes 86399 and gives 1.
int64_t CMainMenu::SecondsToNextDay(int64_t serverSeconds) {
    const int64_t day = serverSeconds % 86400;
    return 86400 - (day < 0 ? day + 86400 : day);
}

// Two request flags behind one call: 0 is the first, any other number the second. The caller gets
// a reference, so setting and clearing is done from outside; OnResume only reads them.
bool& CMainMenu::ReturnToGameRequest(int32_t which) {
    static bool requests[2] = {false, false};
    return requests[which == 0 ? 0 : 1];
}

void CMainMenu::OnResume() {
    CMenuBase::OnResume();
    COnlineManager* online = COnlineManager::GetInstance();
    const int64_t now = online != nullptr ? online->ServerTime() : 0;
    int64_t seconds = SecondsToNextDay(now);
    // The events countdown ends at whichever comes first: with 18000 seconds to midnight and 7200
    // left on the leaderboard it shows 7200. Without an online manager the time counts as 0, which
    // gives a full day.
    if (online != nullptr && online->GetLeaderboardTimeLeft() < seconds) {
        seconds = online->GetLeaderboardTimeLeft();
    }
    if (auto* screen = dynamic_cast<CMainMenuScreen*>(GetScreen())) {
        screen->SetEventsCountdown(static_cast<int32_t>(seconds));
    }
    ShowTitleLogo();
    // On the way back into the game the menu is only passed through, so enabling the buttons and
    // refreshing news and sale badge are skipped.
    if (ReturnToGameRequest(0) || ReturnToGameRequest(1)) {
        mPendingAction = kPlay;
        return;
    }
    SetButtonsDisabled(false);
    promo::RefreshUnreadNews();
    RefreshSaleBadge();
    if (CIAPManager* store = CIAPManager::GetInstance()) {
        store->SetEntryPoint(kStoreLocation);
    }
}

void CMainMenu::ShowTitleLogo() {
    CTextManager* texts = CTextManager::GetInstance();
    const int32_t language = texts != nullptr ? texts->GetLanguage() : 0;
    const std::string code =
        GetLanguageCode(language) != nullptr ? GetLanguageCode(language) : "en";
    std::string picture = kTitleLogo;
    // These seven languages keep the title picture the movie already names; the others get the
    // loading logo of their language. A language without a code counts as "en".
    if (code != "en" && code != "fr" && code != "de" && code != "it" && code != "tr" &&
        code != "ar" && code != "id") {
        picture = CBootSequence::LoadingLogoName(language);
    }
    // Without the picture the movie keeps its own logo.
    ReplaceMovieBitmap(GetMovie(), kTitleLogo, picture);
}

// One badge stands for several promotions, and its countdown is the longest of them: 600 seconds
// on row 2 and 7200 on row 3 show 7200. -1 means there is no time to show, either because no sale
// runs or because the store gives a negative one. A store that is not ready hides the badge.
void CMainMenu::RefreshSaleBadge() {
    CIAPManager* store = CIAPManager::GetInstance();
    const bool ready = store != nullptr && store->IsStoreReady();
    bool sale = false;
    int64_t seconds = -1;
    if (ready && (store->IsPromotionActive(2, true) || store->IsPromotionActive(2, false))) {
        seconds = store->GetPromotionSecondsLeft(2) < 0 ? -1 : store->GetPromotionSecondsLeft(2);
        sale = true;
    }
    for (int32_t row : {3, 5}) {
        if (ready && store->IsPromotionActive(row, true)) {
            seconds = std::max<int64_t>(seconds, store->GetPromotionSecondsLeft(row));
            sale = true;
        }
    }
    if (swf::CharacterHandle badge = Clip(GetMovie(), "mainmenu.Events.btnShop.sale");
        badge.isValid()) {
        badge.setVisible(sale);
    }
    mSaleShown = sale;
    if (auto* screen = dynamic_cast<CMainMenuScreen*>(GetScreen())) {
        // The screen takes 32 bits, so a longer time is cut to the largest value instead of
        // wrapping round to a negative one.
        const int64_t held = seconds > INT32_MAX ? INT32_MAX : seconds;
        screen->SetSaleCountdown(static_cast<int32_t>(held));
    }
}

void CMainMenu::OnStoreUpdated() {
    CIAPManager* store = CIAPManager::GetInstance();
    if (store == nullptr) {
        return;
    }
    // With nothing in category 0 the badge is left as it was, and only the store's state and
    // pending result are set.
    if (CIAPManager::GetCategoryItemCount(0) >= 1) {
        RefreshSaleBadge();
    } else {
        store->SetState(-3);
        store->SetResultPending(true);
    }
}

// Input is swallowed while the awards page is about to replace the panel or the in-game browser
// lies on top. The base's answer is not passed on: the return value is false either way.
bool CMainMenu::OnEvent(kqf::CoreEvent& event) {
    if (mDailyAwardDelay <= 0 && !promo::IsInGameBrowserOpen()) {
        CMenuBase::OnEvent(event);
    }
    return false;
}

// Asked on each Update before any pending action runs; true ends that Update. The hold is lifted
// when the save manager reports the check done or when the player closes the offline box. Until
// then a chosen action simply stays pending.
bool CMainMenu::FirstCheckHolds() {
    if (!mFirstCloudCheck) {
        return false;
    }
    CSaveManager* save = CSaveManager::GetInstance();
    if (save != nullptr && save->CloudCheckDone()) {
        mFirstCloudCheck = false;
        return false;
    }
    COnlineManager* online = COnlineManager::GetInstance();
    const int32_t state = online != nullptr ? online->LoginState() : 0;
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (state < 6 || state == 9) {
        const bool busy =
            popups != nullptr && (popups->IsSystemConfirmShown() || popups->IsDialogOpen());
        // One popup at a time: nothing opens over the language chooser, a system box or a dialog.
        // No request is lost by that, since the test is made again on the next frame.
        if (!gLanguageChooserOpen && !gFirstCheckPopupShown && !busy && popups != nullptr) {
            gFirstCheckPopupShown = true;
            // A network on which no server answered the boot's log-in
            // brings no server copy either: the player is told and plays on
            // offline, instead of waiting for it for good.
            if (::IsInternetReachable() && !CLoadingScreen::LoginGivenUp()) {
                gFirstCheckWaiting = true;
                popups->ShowPopText(MenuText("UI_DOWNLOADING_PROFILE"));
                popups->ShowWaiting(kFirstCheckWaitingOwner);
            } else {
                gFirstCheckWaiting = false;
                if (save != nullptr) {
                    save->ReleaseFirstWrite("the start runs offline");
                }
                popups->ShowSystemConfirm(MenuText("UI_FIRST_CHECK"),
                                          CSystemPopupManager::ButtonsOk,
                                          &CMainMenu::OnFirstCheckClosed, nullptr);
            }
        }
    } else if (gFirstCheckPopupShown && gFirstCheckWaiting && popups != nullptr) {
        // The login has moved on, so the waiting text goes. The offline box is not touched here,
        // because it waits for the player's OK. The menu itself stays held until the check is
        // reported done.
        gFirstCheckPopupShown = false;
        popups->HidePopText();
        popups->HideWaiting(kFirstCheckWaitingOwner);
    }
    return true;
}

// The shown flag is cleared in any case, but the hold is lifted only on a main menu that is on top
// now. The type test is what makes the unchecked cast valid.
void CMainMenu::OnFirstCheckClosed(int32_t /*result*/, void* /*user*/) {
    gFirstCheckPopupShown = false;
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && top->IsType(kStateMainMenu)) {
        static_cast<CMainMenu*>(top)->mFirstCloudCheck = false;
    }
}

void CMainMenu::Update(int32_t deltaMs) {
    CGame* game = CGame::GetInstance();
    // While the storage warning is up the whole menu stands still, the base's own update included.
    if (game != nullptr && game->notEnoughSpaceShown && SystemPopupShowing()) {
        return;
    }
    CMenuBase::Update(deltaMs);
    const bool firstEver = game != nullptr && game->firstLaunchToday && game->firstTime;
    // Asked for once until it is stopped: a missing sound is not asked
    // for again every frame.
    if (!gMenuMusicAsked && !firstEver) {
        gMenuMusicAsked = true;
        GameTrace("MainMenu.Music(m_main_menu)");
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            gMenuMusic = sound->PlayAtListener("m_main_menu");
        }
    }
    if (FirstCheckHolds()) {
        return;
    }
    RunPendingAction();
    ShowNewsBadges();
    // Opening the news sets this flag. The count is asked for again only after the browser has
    // closed, when the player may have read something.
    if (mNewsRefreshPending && !promo::IsInGameBrowserOpen()) {
        promo::RefreshUnreadNews();
        mNewsRefreshPending = false;
    }
    // A count the portal has not told keeps the last one.
    const int32_t unread = promo::GetUnreadNewsCount();
    if (unread >= 0 && unread != mUnreadNews) {
        mUnreadNews = unread;
        kqf::Console::Println("[news] unread news %d", unread);
    }
    // The fade-in command sets the delay to 1, so the first positive frame time ends it: 1 - 16 =
    // -15 shows the page. The outer test then fails, and the page is shown once.
    if (mDailyAwardDelay >= 1) {
        mDailyAwardDelay -= deltaMs;
        if (mDailyAwardDelay <= 0) {
            ShowDailyAwards();
        }
    }
}

// The action and the prepared screen are both taken out of the members before anything is built,
// so neither can be used twice or deleted again by the destructor. A frame without an action
// serves the awards meter instead.
void CMainMenu::RunPendingAction() {
    const int32_t action = mPendingAction;
    if (action == kNone) {
        UpdateMeter();
        return;
    }
    mPendingAction = kNone;
    CMenuBase* prepared = mPrepared;
    mPrepared = nullptr;
    // Hands over the prepared screen if there is one and otherwise builds a new one. Clearing the
    // local pointer passes ownership on, which turns the delete after the switch into a no-op for
    // a screen that was taken.
    const auto preparedOr = [&](auto make) -> CMenuBase* {
        if (prepared != nullptr) {
            CMenuBase* next = prepared;
            prepared = nullptr;
            return next;
        }
        return make();
    };
    CMenuBase* next = nullptr;
    bool push = false;
    switch (action) {
        case kPlay:
            StopMusic();
            next = new CLevelLoadingMenu("level_01");
            break;
        case kOptions:
            next = new COptionsMenu(kStateMainMenu, 0, 0);
            break;
        case kFriends:
            StopMusic();
            next = preparedOr([] { return new GS_Social(kStateMainMenu); });
            break;
        case kShop:
            next = preparedOr([] { return new CShopMenu(kStateMainMenu, 2, ""); });
            break;
        case kArena:
            StopMusic();
            next = new CLeaderBoardMenu(kStateMainMenu);
            break;
        case kGoals:
            StopMusic();
            next = new CDailyGoalsMenu(kStateMainMenu);
            break;
        case kEvents:
            next = preparedOr([] { return new CEventsMenu(kStateMainMenu); });
            break;
        // The one action that pushes its screen on top of the menu instead of replacing it.
        case kBirthDate:
            StopMusic();
            next = new CBirthDateMenu();
            push = true;
            break;
        default:
            break;
    }
    // A prepared screen the action did not take has no other owner.
    delete prepared;
    GameTrace("MainMenu.Action(%d)", action);
    if (next == nullptr) {
        return;
    }
    if (push) {
        PushScreen(next);
    } else {
        ChangeScreen(next, true);
    }
}

// Takes ownership of the given screen in every case. An events, friends or shop screen is kept
// until the panel's fade-out has turned the chosen action into the pending one, and
// RunPendingAction then uses it instead of building its own. An earlier prepared screen still
// waiting is deleted in favour of the new one.
void CMainMenu::RequestScreenChange(CMenuBase* next) {
    if (next == nullptr) {
        return;
    }
    int32_t chosen = kNone;
    switch (next->GetScreenType()) {
        case kStateEvents:
            chosen = kEvents;
            break;
        case kStateFriendsMailGifts:
            chosen = kFriends;
            break;
        case kStateShopMenu:
            chosen = kShop;
            break;
        default:
            // Nobody else owns a screen handed over and ignored.
            delete next;
            return;
    }
    HidePanel();
    mChosenAction = chosen;
    delete mPrepared;
    mPrepared = next;
}

// More than a question: when there is no network the player gets a message box, so it belongs
// right where a press needs the network.
bool CMainMenu::Online() {
    if (::IsInternetReachable()) {
        return true;
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(MenuText("UI_No_Internet"), CSystemPopupManager::ButtonsOk, nullptr,
                               nullptr);
    }
    return false;
}

// Only starts the animations. The screen changes when the movie reports the main panel's fade-out,
// so a caller also has to set the chosen action or the fade leads to the wrong one.
void CMainMenu::HidePanel() {
    if (mMainPanel.isValid()) {
        mMainPanel.gotoAndPlay("hide");
    }
    if (mEvents.isValid()) {
        mEvents.gotoAndPlay("hide");
    }
}

void CMainMenu::PlayPressSound(const char* command, const char* argument) {
    for (const PressSound& row : kPressSounds) {
        if (Is(command, row.command) && (row.argument == nullptr || Is(argument, row.argument))) {
            Play(row.first);
            if (row.second != nullptr) {
                Play(row.second);
            }
            return;
        }
    }
}

// The order of the tests matters. The language comes first, then everything from the small popup
// is dropped, then press-down commands end after their sound, and only what is left can act.
// Nothing is taken while the awards page is due or the browser is open.
void CMainMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr || mDailyAwardDelay >= 1 || promo::IsInGameBrowserOpen()) {
        return;
    }
    GameTrace("MainMenu.Command(%s,%s)", command, argument != nullptr ? argument : "");
    if (Is(command, "languageBtnPressed")) {
        SelectLanguage(argument);
        return;
    }
    if (Is(argument, "MainmenuPop")) {
        return;
    }
    if (command[0] == '_') {
        PlayPressSound(command, argument);
        return;
    }
    const auto hideMe = [this] {
        if (mMe.isValid() && mMe.isVisible()) {
            mMe.gotoAndPlay("hide");
        }
    };
    const auto disable = [this](const char* path) {
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle clip = movie->FindCharacter(path);
            if (clip.isValid()) {
                clip.setEnabled(0);
            }
        }
    };
    if (Is(argument, "Info") && Is(command, "btnNoPressed")) {
        if (mInfo.isValid()) {
            mInfo.setVisible(false);
        }
    } else if (Is(argument, "Gift") && Is(command, "btnXPressed")) {
        hideMe();
    } else if (Is(argument, "Tarrow_man_pop") &&
               (Is(command, "btnNewsPressed") || Is(command, "btnForumPressed") ||
                Is(command, "btnSupportPressed") || Is(command, "btnFreePressed"))) {
        if (Online()) {
            ResetScreenInput();
            if (Is(command, "btnNewsPressed")) {
                promo::OpenNews();
                mNewsRefreshPending = true;
            } else if (Is(command, "btnForumPressed")) {
                promo::OpenForum();
            } else if (Is(command, "btnSupportPressed")) {
                promo::OpenCustomerCare();
            } else {
                // The panel stays under the overlay and closes with it.
                if (!LaunchPromotionOverlay(PromotionLanguage(), promo::kGameVersion,
                                            &CMainMenu::OnPromotionOverlayResult)) {
                    hideMe();
                }
                return;
            }
            hideMe();
        }
    } else if (Is(argument, "Daily_Awards") && Is(command, "FadeIn")) {
        // A repeated fade-in neither restarts a running meter nor replays a finished one. With a
        // rating of 100 the target is frame 0, where the meter already stands, so it stays still
        // and silent.
        if (mMeter.isValid() && mMeter.getCurrentFrame() != mMeterTarget && !mMeter.isPlaying()) {
            Play("sfx_ui_rep_meter_rise");
            mMeter.gotoAndPlay(0);
        }
    } else if (Is(argument, "Daily_Awards") && Is(command, "btnClaimPressed")) {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            // The callback looks up the menu on top instead of capturing this one, so a claim that
            // is answered after the player has left changes nothing here.
            quests->ClaimDailyAward([] {
                auto* menu = dynamic_cast<CMainMenu*>(CStateMachine::GetGlobal().GetCurrentState());
                if (menu != nullptr) {
                    menu->HideDailyAwards();
                    menu->ShowMainPanel();
                }
            });
        }
    } else if (Is(command, "btnOkPressed")) {
        if (mPop.isValid()) {
            mPop.setVisible(false);
        }
        ShowMainPanel();
    } else if (Is(command, "btnPlayPressed")) {
        // Switched off at once, so a second press during the hide animation does not start it
        // over. The options button gets the same treatment.
        disable("mainmenu.btnPlay");
        HidePanel();
        mChosenAction = kPlay;
    } else if (Is(command, "btnOptionPressed")) {
        disable("mainmenu.btnmainmenu");
        HidePanel();
        mChosenAction = kOptions;
    } else if (Is(command, "btnKQPressed")) {
        LaunchPromotionOverlay(PromotionLanguage(), promo::kGameVersion, nullptr);
    } else if (Is(command, "btnMePressed")) {
        ResetScreenInput();
        if (mMe.isValid()) {
            mMe.setVisible(true);
            mMe.gotoAndPlay("show");
        }
    } else if (Is(argument, "mainmenu")) {
        if (Is(command, "FadeIn")) {
            // An award due comes before the welcome page and the rating prompt. After the claim
            // the panel fades in a second time, the due flag is clear by then, and OnPanelShown
            // gets its turn.
            if (mDailyAwardDue) {
                mDailyAwardDelay = 1;
            } else {
                OnPanelShown();
            }
        } else if (Is(command, "FadeOut")) {
            mPendingAction = mChosenAction;
        } else if (Is(command, "btnFriendsPressed")) {
            mChosenAction = kFriends;
            HidePanel();
        } else if (Is(command, "btnEventsPressed")) {
            // The events button skips the hide animation: its action is pending at once and runs
            // on the next Update.
            mPendingAction = kEvents;
        } else if (Is(command, "btnshopPressed")) {
            HidePanel();
            mChosenAction = kShop;
        } else if (Is(command, "btnArenaPressed")) {
            mChosenAction = kArena;
            HidePanel();
        } else if (Is(command, "btnGoalsPressed")) {
            mChosenAction = kGoals;
            HidePanel();
        }
    }
}

void CMainMenu::SelectLanguage(const char* code) {
    // A code outside the table is -1: the texts fall back to English and the
    // chooser comes back at the next start.
    const int32_t index = LanguageIndexFromCode(code);
    CTextManager* texts = CTextManager::GetInstance();
    // Only a language whose texts the game has is taken: the chooser hides
    // the others, and a press that still names one leaves the chooser open.
    if (index > 0 && texts != nullptr && !texts->HasLanguage(index)) {
        kqf::Console::Println("[menu] language %s has no texts: not taken", code);
        return;
    }
    if (texts != nullptr) {
        texts->SetLanguage(index < 0 ? 0 : index);
    }
    // The text manager already has the new language here. Flushing earlier would let text of the
    // old language be cached again before the screens are localised.
    swf::flushTextCaches();
    if (CSwfMovie* movie = GetMovie()) {
        swf::ASValue argument = swf::ASValue::string(code != nullptr ? code : "");
        movie->CallRoot("QJ_SetLanguageBtn", &argument, 1);
        // CallRoot is given the address of this value, so its references are released only after
        // the call has returned.
        argument.dropRefs();
    }
    // Every screen on the machine speaks the new language, in its fonts.
    CSwfMovie::LocaliseScreens(true);
    if (CProfileSaveSection* profile = MenuProfile()) {
        profile->languageIndex = index;
        GetGameDelegateHost().SendPromotionGameInfo(false);
        profile->Save();
    }
    if (ReportedLanguage() != index) {
        ReportedLanguage() = index;
        if (index >= 0) {
            ReportDeviceInfo(index);
        }
    }
    gLanguageChooserOpen = false;
    if (swf::CharacterHandle chooser = Clip(GetMovie(), "Language"); chooser.isValid()) {
        chooser.setVisible(false);
    }
    if (PendingLanguageTracking()) {
        PendingLanguageTracking() = false;
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->TrackUserState("after choosing/detecting language");
        }
    }
    kqf::Console::Println("[menu] language %s chosen",
                          index >= 0 ? GetLanguageCode(index) : "none");
    // The panel was not shown behind the chooser, so the choice leads straight into the game. If
    // the first cloud check is still open, the action waits for it.
    mPendingAction = kPlay;
}

// The frame label and the enabled state are set together, so a button that looks disabled also
// takes no press.
void CMainMenu::SetButtonsDisabled(bool disabled) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    for (const char* path : {"mainmenu.Events.btnEvents", "mainmenu.Events.btnShop",
                             "mainmenu.Events.btnFriends", "mainmenu.btnMe"}) {
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.gotoAndStop(disabled ? "disabled" : "idle");
            clip.setEnabled(disabled ? 0 : 1);
        }
    }
}

// The movie answers the end of this animation with the panel's fade-in command, and the awards,
// the welcome page and the rating prompt all hang on that.
void CMainMenu::ShowMainPanel() {
    HideDailyAwards();
    if (mMainPanel.isValid()) {
        mMainPanel.setVisible(true);
        mMainPanel.gotoAndPlay("show");
    }
}

// Back to frame 0, so that the next "show" starts from a clean page. Being hidden also stops
// UpdateMeter from acting on the meter.
void CMainMenu::HideDailyAwards() {
    if (mDailyAwards.isValid()) {
        mDailyAwards.gotoAndStop(0);
        mDailyAwards.setVisible(false);
    }
}

int32_t CLaterMenu::OnEnter() {
    GameTrace("%s.Enter", mName);
    kqf::Console::Println("[menu] %s comes later: back to the main menu", mName);
    return 1;
}

// The way back is taken on the first Update, not while entering. The flag keeps a further Update,
// should one come before the change is done, from creating a second main menu.
void CLaterMenu::Update(int32_t /*deltaMs*/) {
    if (!mLeft) {
        mLeft = true;
        ChangeScreen(new CMainMenu(mType), true);
    }
}
