// The mail notifier on the demo's compiled HUD movie: the date in each
// language's order, the mail button's colour, showing and answering a mail
// with the answer text the senders read, and the triage of several mails.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_screen_movie.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

// Filled by the hook lambdas in SetUp, which capture nothing and so reach test state through
// globals. The tests compare the whole log, so an extra call or a changed order fails as surely as
// a missing one. TearDown empties it together with the tables and the language below.
std::vector<std::string> gMailLog;
std::map<int32_t, int32_t> gMailPriority;
std::map<int32_t, int32_t> gMailRank;
int32_t gMailLanguage = 0;

// An absent sender answers -1, which stays distinct from a stored 0. The triage case "an unranked
// sender goes" needs this: sender 6 has rank 0, sender 5 has no entry and gets -1, so 5 loses.
int32_t MailLookup(const std::map<int32_t, int32_t>& table, int32_t sender) {
    const auto it = table.find(sender);
    return it != table.end() ? it->second : -1;
}

class HudMailTest : public ::testing::Test {
protected:
    // The environment and the hooks are installed before the movie is loaded and the widgets are
    // created, so whatever the widget asks during its creation is already answered by these
    // lambdas. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 100; };
        CSwfMovie::SetEnvironment(environment);
        HudPopupHooks popups;
        popups.setPopupFlag = [](bool open) { gMailLog.push_back(open ? "modal" : "modal off"); };
        // Read at the time of the call, so a test can change gMailLanguage in its body, after
        // SetUp has run.
        popups.language = [] { return gMailLanguage; };
        popups.text = [](const char*, const char*) { return "From: "; };
        SetHudPopupHooks(popups);
        HudMailHooks hooks;
        // Noon UTC on 29 December 2026: the same day in every time zone
        // within eleven hours.
        hooks.serverTime = [] { return int64_t{1798545600}; };
        // Sender 99 is the one that no longer exists. A triage case drops its mail and expects no
        // "wake 99" in the log.
        hooks.senderExists = [](int32_t sender) { return sender != 99; };
        hooks.wakeSender = [](int32_t sender) {
            gMailLog.push_back("wake " + std::to_string(sender));
        };
        hooks.senderPriority = [](int32_t sender) { return MailLookup(gMailPriority, sender); };
        hooks.senderRank = [](int32_t sender) { return MailLookup(gMailRank, sender); };
        hooks.removePendingMailSender = [](int32_t sender) {
            gMailLog.push_back("forget " + std::to_string(sender));
        };
        hooks.mailFinished = [](int32_t sender) {
            gMailLog.push_back("finished " + std::to_string(sender));
        };
        SetHudMailHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        mail = dynamic_cast<CHudMailWidget*>(widgets.GetWidget(29));
        ASSERT_NE(mail, nullptr);
    }
    // The widgets go before the movie whose clips they were created on. The hooks and the
    // environment are static, so they are set back to default-constructed ones; otherwise the next
    // test in the process would still call the lambdas above.
    void TearDown() override {
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudMailHooks(HudMailHooks());
        SetHudPopupHooks(HudPopupHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gMailLog.clear();
        gMailPriority.clear();
        gMailRank.clear();
        gMailLanguage = 0;
    }
    // Hands the event straight to the mail widget, past the manager's touch order, and returns
    // whether the widget took it. A press and its release must carry the same id.
    bool Touch(uint16_t type, int32_t x, int32_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return mail->OnTouchIfVisible(event);
    }
    // An update follows each half of the tap, so press and release fall into different frames. An
    // answer is published by the first of these updates and cleared by the second, so a test that
    // wants to read it must send the halves itself.
    void Tap(int32_t x, int32_t y, int64_t id) {
        EXPECT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, x, y, id)) << x << "," << y;
        widgets.Update(16);
        Touch(kqf::IET_TOUCHPAD_ENDED, x, y, id);
        widgets.Update(16);
    }
    // These positions are points on the loaded movie's layout. If a button moves there, the
    // expectation in Tap fails and prints the position.
    void TapMailButton(int64_t id) { Tap(55, 360, id); }
    void TapAccept(int64_t id) { Tap(488, 435, id); }
    void TapIgnore(int64_t id) { Tap(648, 435, id); }
    void Add(int32_t sender, int32_t kind, const std::string& name = "Ruckvane") {
        mail->AddMail(sender, kind, 2, 0, name, "Title " + std::to_string(sender), "",
                      "Text of " + std::to_string(sender));
    }
    // Keeps the queue's order, so comparing the result checks which mail comes first as well as
    // which ones are left.
    std::vector<int32_t> Senders() const {
        std::vector<int32_t> senders;
        for (const MailItem& item : mail->Queue()) {
            senders.push_back(item.sender);
        }
        return senders;
    }
    swf::CharacterHandle At(const std::string& path) { return movie.FindCharacter(path.c_str()); }
    std::string Text(const std::string& path) {
        swf::CharacterHandle field = At(path);
        return field.isValid() ? std::string(field.getText().c_str()) : "<none>";
    }

    CSwfMovie movie;
    CHudManager widgets;
    CHudMailWidget* mail = nullptr;
};

TEST(HudMailDate, EachLanguageWritesTheDayInItsOrder) {
    // std::tm counts years from 1900 and months from 0, so month 2 is March and prints as "03".
    // Day and month differ, which makes a swapped order show.
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 7;
    EXPECT_EQ(CHudMailWidget::FormatDate(day, 0), "03-07-2026");
    EXPECT_EQ(CHudMailWidget::FormatDate(day, 4), "07-03-2026");
    EXPECT_EQ(CHudMailWidget::FormatDate(day, 2), "2026-03-07");
    EXPECT_EQ(CHudMailWidget::FormatDate(day, 7), "2026-03-07");
}

TEST_F(HudMailTest, AMailLightsTheButtonShowsOnATapAndItsAnswerIsPublished) {
    // The widget itself counts as visible while both of its panels are hidden, so IsVisible says
    // nothing about whether there is a mail.
    EXPECT_TRUE(mail->IsVisible());
    EXPECT_FALSE(At("Mail").isVisible());
    EXPECT_FALSE(At("Message").isVisible());
    Add(57, 3);
    // Checked without an update in between: adding the mail is enough to light the button.
    EXPECT_TRUE(mail->MailButton()->active);
    EXPECT_TRUE(At("Mail").isVisible());
    EXPECT_TRUE(At("Mail.IconMailBG.BG_red").isVisible());
    EXPECT_FALSE(At("Mail.IconMailBG.BG_bule").isVisible());
    TapMailButton(1);
    EXPECT_TRUE(At("Message").isVisible());
    EXPECT_EQ(Text("Message.bar.From.txt_Name"), "From: Ruckvane");
    EXPECT_EQ(Text("Message.bar.Title.txt_Title"), "Title 57");
    EXPECT_EQ(Text("Message.bar.Title.txt_Time"), "12-29-2026");
    EXPECT_EQ(Text("Message.bar.txt_Content"), "Text of 57");
    EXPECT_EQ(At("Message.bar.From.headicon").getCurrentFrame(), 2);
    // Opening the only mail leaves none waiting, so the button goes out. With a second mail in the
    // queue it stays active, as the last test here shows.
    EXPECT_FALSE(mail->MailButton()->active);
    EXPECT_EQ(gMailLog, std::vector<std::string>{"modal"});
    // Ignore on a kind-3 mail of sender 57.
    TapIgnore(2);
    EXPECT_FALSE(At("Message").isVisible());
    EXPECT_EQ(gMailLog, (std::vector<std::string>{"modal", "modal off", "finished 57"}));
    // Written during one update, read by the world, cleared by the next.
    EXPECT_TRUE(mail->GetAnswer() == "57|0" || mail->GetAnswer().empty());
}

// Kinds 1 and 2 answer "sender|kind|choice", kinds 3 and 4 just "sender|choice", with 1 for accept
// and 0 for ignore. Accepting a kind-2 mail of sender 12 thus gives "12|2|1", while ignoring a
// kind-3 mail of sender 57 gives "57|0".
TEST_F(HudMailTest, AnswersNameTheSenderAndForQuestMailsTheKind) {
    struct Case {
        int32_t sender;
        int32_t kind;
        bool accept;
        const char* answer;
    };
    gMailLanguage = 2;
    int64_t id = 0;
    for (const Case& c :
         {Case{57, 3, false, "57|0"}, Case{57, 3, true, "57|1"}, Case{12, 2, true, "12|2|1"},
          Case{8, 1, false, "8|1|0"}, Case{30, 4, true, "30|1"}}) {
        Add(c.sender, c.kind);
        TapMailButton(++id);
        EXPECT_EQ(Text("Message.bar.Title.txt_Time"), "2026-12-29");
        // Sent with Touch instead of Tap so that the answer can be read after the first update,
        // before the one that follows the release clears it.
        EXPECT_TRUE(Touch(kqf::IET_TOUCHPAD_BEGAN, c.accept ? 488 : 648, 435, ++id));
        widgets.Update(16);
        EXPECT_EQ(mail->GetAnswer(), c.answer);
        // The answered mail's sender is told once, with the answer.
        EXPECT_EQ(gMailLog.back(), "finished " + std::to_string(c.sender));
        EXPECT_EQ(std::count(gMailLog.begin(), gMailLog.end(), gMailLog.back()), 1);
        gMailLog.clear();
        Touch(kqf::IET_TOUCHPAD_ENDED, c.accept ? 488 : 648, 435, id);
        widgets.Update(16);
        EXPECT_EQ(mail->GetAnswer(), "");
    }
    // A kind-4 mail has no ignore button.
    Add(31, 4);
    TapMailButton(++id);
    // The same point took the press for the ignored mails of kinds 3 and 1 above; here the widget
    // must refuse it.
    EXPECT_FALSE(Touch(kqf::IET_TOUCHPAD_BEGAN, 648, 435, ++id));
}

// One update does the triage. A kind-1 mail is declined through the answer, and a kind-2 mail
// gives way to a kind-3 one. Then the higher priority wins, and equal priorities are settled by
// the higher rank: with priorities 1 and 1 and ranks 4 and 2, sender 5 stays and sender 6 is
// woken. Full equality keeps both.
TEST_F(HudMailTest, SeveralMailsAreTriagedToTheMostImportantSenders) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> mails;  // sender, kind
        std::map<int32_t, int32_t> priority;
        std::map<int32_t, int32_t> rank;
        std::vector<int32_t> kept;
        std::vector<std::string> log;
        const char* answer;
    };
    const Case cases[] = {
        {"one random-quest mail stays", {{4, 2}}, {}, {}, {4}, {}, ""},
        {"equal senders both stay",
         {{5, 3}, {6, 3}},
         {{5, 1}, {6, 1}},
         {{5, 2}, {6, 2}},
         {5, 6},
         {},
         ""},
        {"a random-quest mail goes", {{4, 2}, {6, 3}}, {}, {}, {6}, {"forget 4", "wake 4"}, ""},
        {"a lower priority goes", {{5, 3}, {6, 3}}, {{5, 1}, {6, 3}}, {}, {6}, {"wake 5"}, ""},
        {"a lower rank goes",
         {{5, 3}, {6, 3}},
         {{5, 1}, {6, 1}},
         {{5, 4}, {6, 2}},
         {5},
         {"wake 6"},
         ""},
        {"an unranked sender goes", {{5, 3}, {6, 3}}, {}, {{6, 0}}, {6}, {"wake 5"}, ""},
        {"a gone sender is not woken", {{99, 3}, {6, 3}}, {{6, 2}}, {}, {6}, {}, ""},
        // Declined for its own sender, without waking it.
        {"a kind-1 mail is declined", {{7, 1}, {5, 3}, {6, 3}}, {}, {}, {5, 6}, {}, "7|1|0"},
        {"the last two: one stays", {{4, 2}, {7, 2}}, {}, {}, {7}, {"forget 4", "wake 4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one widget, so the queue is emptied first. The loop ends because
        // removing the front mail's sender shortens the queue.
        while (!mail->Queue().empty()) {
            mail->RemoveMails(mail->Queue().front().sender);
        }
        // Clears the answer of the case before. Without it the "7|1|0" of the declined mail could
        // still stand when the next case expects an empty answer.
        widgets.Update(16);
        gMailPriority = c.priority;
        gMailRank = c.rank;
        for (const auto& [sender, kind] : c.mails) {
            Add(sender, kind);
        }
        // Drops whatever was logged while clearing and adding, so the comparison covers the triage
        // update alone.
        gMailLog.clear();
        widgets.Update(16);
        EXPECT_EQ(Senders(), c.kept);
        EXPECT_EQ(gMailLog, c.log);
        EXPECT_EQ(mail->GetAnswer(), c.answer);
    }
    // Removing a sender that has no mail changes nothing.
    mail->RemoveMails(123);
    // Depends on the last case above leaving sender 7 in the queue; a case added after it changes
    // this expectation.
    EXPECT_EQ(Senders(), (std::vector<int32_t>{7}));
}

TEST_F(HudMailTest, TwoKeptMailsAreShownOneAfterTheOther) {
    // Equal priorities, and no rank for either sender, so the triage keeps both mails.
    gMailPriority = {{5, 1}, {6, 1}};
    Add(5, 3);
    Add(6, 4);
    TapMailButton(1);
    EXPECT_EQ(Text("Message.bar.Title.txt_Title"), "Title 5");
    EXPECT_TRUE(mail->MailButton()->active);
    TapAccept(2);
    // The second mail follows in the open panel at once, without another tap on the mail button.
    EXPECT_EQ(Text("Message.bar.Title.txt_Title"), "Title 6");
    EXPECT_TRUE(At("Message").isVisible());
    EXPECT_FALSE(mail->MailButton()->active);
    TapAccept(3);
    EXPECT_FALSE(At("Message").isVisible());
}

}  // namespace
