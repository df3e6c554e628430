// The address-book networks end to end through the facade: the contacts'
// names and the friend filter, the access question answered on the
// system's worker thread, the composers' results, the cleaned recipients
// in the outbox, the status bar around the text composer, and the device
// tests that decide whether a network is supported.
#include "KQSocialLib/PhonebookSNSWrappers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "facade_turns.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "platform/application.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/telephony.h"

using namespace sociallib;
using platform::social::Contact;

namespace {

// Empty lists are left unset, so a contact without addresses differs from one whose list holds a
// null entry: Person("Ann", "Lee", {}, {std::nullopt}) has a phone list of one missing value,
// while Person("Ann", "Lee", {}) has no phone list at all.
Contact Person(std::optional<std::string> first, std::optional<std::string> last,
               std::vector<std::optional<std::string>> emails,
               std::vector<std::optional<std::string>> phones = {}) {
    Contact contact;
    contact.firstName = std::move(first);
    contact.lastName = std::move(last);
    if (!emails.empty())
        contact.emails = std::move(emails);
    if (!phones.empty())
        contact.phones = std::move(phones);
    return contact;
}

// The facade, backend registry, address book, composers, carrier and settings are all shared by
// the whole process. SetUp therefore puts each of them into a known state and TearDown clears them
// again, so that no test depends on what another one left behind. A test changes just the part it
// is about, through Book, SetComposers, SetCarrier or SetSetting.
class Phonebook : public ::testing::Test {
protected:
    void SetUp() override {
        // The old facade goes first, so the resource reader is replaced while no instance is alive
        // and the one the test creates starts with an empty queue.
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader([](const char*, std::string& text) {
            // The reader ignores the path it is asked for and answers with this text each time.
            // Both networks have to be listed here, or initSNS would refuse them whatever the
            // device can do.
            text = R"({"snsConfig":{"iPhone":{"EmailPhonebook":{},"NumberPhonebook":{}}}})";
            return true;
        });
        platform::SetCarrier(platform::Carrier{std::string("Demo Mobile"), {}, {}, {}});
        platform::social::ResetComposers();
        platform::social::SetComposers({});
        platform::social::SetStatusBarHidden(false, false);
        platform::SetSetting("device.systemVersion", "8.0");
        outbox_ = ::testing::TempDir() + "phonebook_outbox.jsonl";
        // The path is the same for each test, so an old file is removed first; a test that sends
        // nothing would otherwise read the lines of an earlier one.
        std::remove(outbox_.c_str());
        platform::SetSetting("social.outbox", outbox_);
        RegisterPhonebookBackends();
        // The wrappers are given the address of a fixture member. TearDown has to take it back
        // before the fixture is destroyed, or they would keep a dangling pointer.
        EmailPhonebookiOSKQSocialLib::setGameViewController(&game_);
        NumberPhonebookiOSKQSocialLib::setGameViewController(&game_);
        Book({});
    }
    void TearDown() override {
        // The facade is destroyed while its backends are still registered and the controller is
        // still set, so nothing it tears down finds those already gone.
        ClientSNSInterface::destroyInstance();
        ClientSNSInterface::setResourceReader(nullptr);
        UnregisterSNSBackend(CLIENT_SNS_EMAIL_PHONEBOOK);
        UnregisterSNSBackend(CLIENT_SNS_NUMBER_PHONEBOOK);
        EmailPhonebookiOSKQSocialLib::setGameViewController(nullptr);
        NumberPhonebookiOSKQSocialLib::setGameViewController(nullptr);
        platform::social::ResetAddressBook();
        platform::social::ResetComposers();
        platform::ResetTelephony();
        platform::SetSetting("social.outbox", "");
        platform::SetSetting("device.systemVersion", "8.0");
    }

    // Describes the whole address book anew, so a refusal or a missing handle set by one call does
    // not carry over to the next. The defaults give a book that grants access; the flags pick the
    // stage at which reading fails: the access answer, the handle, or the array of people.
    static void Book(std::vector<Contact> people, bool granted = true,
                     std::optional<int64_t> code = std::nullopt, bool noHandle = false,
                     bool noPeople = false) {
        platform::social::AddressBookSetup setup;
        setup.contacts = std::move(people);
        setup.accessGranted = granted;
        setup.refusalErrorCode = code;
        setup.noHandle = noHandle;
        setup.noPeopleArray = noPeople;
        platform::social::SetAddressBook(std::move(setup));
    }

    ClientSNSInterface* Facade() { return ClientSNSInterface::getInstance(); }

    // The finished state comes back by value, so a test can still compare it after further
    // requests have run.
    SNSRequestState Finish() { return sociallib::testing::FinishHead(); }

    // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on
    // after a failed INIT and its later expectations fail as well.
    void Init(int32_t network) {
        Facade()->initSNS(network, 0, false);
        const SNSRequestState init = Finish();
        ASSERT_EQ(init.m_state, SNS_REQUEST_STATE_DONE) << init.m_resultString;
    }

    // Builds a request around a handler that picks the backend method, bypassing the facade's own
    // convenience calls. The returned pointer is for writing parameters before the queue is next
    // run; the helpers do not touch it after Finish, since the facade holds the request from here
    // on.
    SNSRequestState* Queue(int32_t network, int32_t type, SNSRequestHandler handler) {
        auto* request = new SNSRequestState(network, std::move(handler), type, SNS_RESPONSE_NONE,
                                            SNS_REQUEST_STATE_QUEUED);
        // The request is appended before it has any parameters. That works because the handler is
        // run by a later update, so callers must write all parameters before they call Finish or
        // update.
        Facade()->appendRequest(request);
        return request;
    }

    // The parameter order is fixed: the count, then the filter, then the ids. The backend reads
    // the stream in sequence, so swapping two writes or giving a wrong count would make it misread
    // the rest.
    SNSRequestState Friends(int32_t network, int32_t filter, std::vector<std::string> ids) {
        SNSRequestState* request =
            Queue(network, SNS_REQUEST_TYPE_FRIENDS,
                  [](SNSWrapperBase* backend, SNSRequestState& r) { backend->getFriends(r); });
        request->writeParamCount(2);
        request->writeIntParam(filter);
        request->writeStringListParam(ids);
        return Finish();
    }

    // User data and user names take the same single list of ids, so one helper serves both. The
    // type is captured by value because the handler is stored in the request and run later; a type
    // other than USER_DATA goes to getUserNames.
    SNSRequestState Users(int32_t network, int32_t type, std::vector<std::string> ids) {
        SNSRequestState* request =
            Queue(network, type, [type](SNSWrapperBase* backend, SNSRequestState& r) {
                if (type == SNS_REQUEST_TYPE_USER_DATA)
                    backend->getUserData(r);
                else
                    backend->getUserNames(r);
            });
        request->writeParamCount(1);
        request->writeStringListParam(ids);
        return Finish();
    }

    // The five parameters are the message body, the recipients, the subject, the html flag and a
    // number. The outbox line the mail test expects shows which text is which: "Join me in the
    // city!" arrives as the body and "An invitation" as the subject.
    SNSRequestState Send(int32_t network, std::vector<std::string> to, bool html = false) {
        SNSRequestState* request =
            Queue(network, SNS_REQUEST_TYPE_SEND_MESSAGE_TO,
                  [](SNSWrapperBase* backend, SNSRequestState& r) { backend->sendMessageTo(r); });
        request->writeParamCount(5);
        request->writeStringParam("Join me in the city!");
        request->writeStringListParam(to);
        request->writeStringParam("An invitation");
        request->writeBoolParam(html);
        request->writeIntParam(0);
        return Finish();
    }

    // One entry per line. If nothing was sent and the file does not exist, the stream fails at
    // once and the list is empty, so a size check covers that case without a separate test for the
    // file.
    std::vector<std::string> OutboxLines() const {
        std::ifstream in(outbox_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The controller the composers are presented on. Tests ask PresentedViewController about it to
    // see whether a composer is up or has been dismissed.
    platform::ViewController game_;
    std::string outbox_;
};

// Names have to be unique because they label people, while one value can belong to several
// contacts. The list covers repeated names, a name that already looks numbered, missing names,
// values without an at sign and an address shared by two contacts.
TEST(PhonebookNames, ContactsAreNamedUniquelyAndValuesMapToTheLaterContact) {
    const std::vector<Contact> people = {
        Person("Ann", "Lee", {"ann@one.org", "no-at-sign"}),
        Person("Ann", "Lee", {"ann@two.org"}),
        Person("Ann", "Lee", {"ann@three.org"}),
        Person("Ann", "Lee(2)", {"ann@four.org"}),
        Person(std::nullopt, "Moss", {"moss@x.org"}),
        Person(std::nullopt, std::nullopt, {"first@x.org", "second@x.org"}),
        Person("Only", "Phones", {}, {"+1 555"}),
        Person("Bad", "Mail", {"nobody", std::nullopt}),
        Person("Later", "Owner", {"ann@one.org"}),
    };
    // The flag selects e-mail addresses, so the contact with only a phone number adds nothing, and
    // neither does the one whose addresses are "nobody" and a null.
    const phonebook::BookRead mail = phonebook::ReadContacts(people, true);
    const std::map<std::string, std::string> expected = {
        {"ann@one.org", "Later Owner"},  {"ann@two.org", "Ann Lee(2)"},
        {"ann@three.org", "Ann Lee(3)"}, {"ann@four.org", "Ann Lee(2)(2)"},
        {"moss@x.org", "Moss"},          {"first@x.org", "first@x.org"},
        {"second@x.org", "first@x.org"},
    };
    EXPECT_EQ(mail.valueToName, expected);

    // With the flag off the phone numbers are read, and no at sign is asked for. The unnamed
    // contact is called "555 01" after its first number. Mo then takes over the entry for that
    // number, but "555 02" keeps the name given earlier, so a name can be a number that now
    // belongs to someone else.
    const phonebook::BookRead phones = phonebook::ReadContacts(
        {Person(std::nullopt, std::nullopt, {}, {"555 01", "555 02"}),
         Person("Ann", "Lee", {}, {std::nullopt}), Person("Mo", std::nullopt, {}, {"555 01"})},
        false);
    const std::map<std::string, std::string> expectedPhones = {{"555 01", "Mo"},
                                                               {"555 02", "555 01"}};
    EXPECT_EQ(phones.valueToName, expectedPhones);
}

// PLAYING keeps the known values that are in the list of ids, NOT_PLAYING keeps those that are
// not, and ALL ignores the list. The unknown filter 7 behaves like ALL.
TEST(PhonebookNames, TheFilterKeepsByteOrderAndExactMatches) {
    // The keys sort by their first byte: "(" is 0x28, "+" is 0x2B and "5" is 0x35. The map is
    // written in the opposite order, so the expected lists show the sorting. Numbers are compared
    // as plain text: "+15550100" does not match "+1 555 0100" although the digits agree.
    const std::map<std::string, std::string> known = {
        {"5550100", "a"}, {"+1 555 0100", "b"}, {"(555) 0100", "c"}};
    struct Case {
        int32_t filter;
        std::vector<std::string> ids;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {FRIEND_PLAYING, {}, {}},
        {FRIEND_NOT_PLAYING, {}, {"(555) 0100", "+1 555 0100", "5550100"}},
        {FRIEND_ALL, {"5550100"}, {"(555) 0100", "+1 555 0100", "5550100"}},
        {7, {}, {"(555) 0100", "+1 555 0100", "5550100"}},
        {FRIEND_PLAYING, {"+15550100", "5550100"}, {"5550100"}},
        {FRIEND_NOT_PLAYING, {"5550100"}, {"(555) 0100", "+1 555 0100"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phonebook::FilterFriends(known, c.filter, c.ids), c.kept) << c.filter;
}

TEST_F(Phonebook, EmailFriendsComeFromTheWorkerThreadsAnswerAndFeedUserData) {
    Init(CLIENT_SNS_EMAIL_PHONEBOOK);
    // Asking for names before any friends request is no error: the request ends as done with an
    // empty map.
    const SNSRequestState before =
        Users(CLIENT_SNS_EMAIL_PHONEBOOK, SNS_REQUEST_TYPE_USER_NAMES, {"ann@x.org"});
    EXPECT_EQ(before.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(before.m_stringMap.empty());

    // The contacts are given as Zed, Ann, Bo and expected back as ann, bo, zed, so the order comes
    // from the addresses and not from the book.
    Book({Person("Zed", std::nullopt, {"zed@x.org"}), Person("Ann", "Lee", {"ann@x.org"}),
          Person("Bo", std::nullopt, {"bo@x.org"})});
    const SNSRequestState all = Friends(CLIENT_SNS_EMAIL_PHONEBOOK, FRIEND_ALL, {});
    ASSERT_EQ(all.m_state, SNS_REQUEST_STATE_DONE) << all.m_resultString;
    EXPECT_EQ(all.m_stringList, (std::vector<std::string>{"ann@x.org", "bo@x.org", "zed@x.org"}));
    EXPECT_EQ(Friends(CLIENT_SNS_EMAIL_PHONEBOOK, FRIEND_PLAYING, {"bo@x.org"}).m_stringList,
              std::vector<std::string>{"bo@x.org"});

    // The ids hold a stranger and a repeated address. Neither is an error: the stranger is left
    // out and the repeat falls on the same key, so three ids give one record.
    const SNSRequestState data = Users(CLIENT_SNS_EMAIL_PHONEBOOK, SNS_REQUEST_TYPE_USER_DATA,
                                       {"ann@x.org", "stranger@x.org", "ann@x.org"});
    ASSERT_EQ(data.m_state, SNS_REQUEST_STATE_DONE);
    ASSERT_EQ(data.m_userData.size(), 1u);
    const std::map<std::string, std::string> fields = {{"id", "ann@x.org"}, {"name", "Ann Lee"}};
    EXPECT_EQ(data.m_userData.at("ann@x.org").m_fields, fields);
    // The friends request before this one was filtered down to bo, yet zed still has a name. The
    // filter narrows the answer only, not the set of names kept for later lookups.
    const SNSRequestState names =
        Users(CLIENT_SNS_EMAIL_PHONEBOOK, SNS_REQUEST_TYPE_USER_NAMES, {"zed@x.org"});
    EXPECT_EQ(names.m_stringMap, (std::map<std::string, std::string>{{"zed@x.org", "Zed"}}));
}

// Each case runs a friends request on a book that fails at one stage and checks the exact text,
// since that text is all the game gets to tell the failures apart.
TEST_F(Phonebook, RefusedOrEmptyBooksFailWithTheirTexts) {
    Init(CLIENT_SNS_EMAIL_PHONEBOOK);
    // Both networks are initialised in the same facade, so the cases below can switch between them
    // without another INIT.
    Init(CLIENT_SNS_NUMBER_PHONEBOOK);
    struct Case {
        int32_t network;
        bool granted;
        std::optional<int64_t> code;
        bool noHandle;
        bool noPeople;
        const char* text;
        int64_t errorCode;
    };
    // The two networks differ in the error code: a refusal with code 1 leaves 0 in the e-mail
    // request, while code 7 reaches the number request unchanged. A refusal without a code gives 0
    // there too. A missing handle and a missing array of people have texts of their own.
    const std::vector<Case> cases = {
        {CLIENT_SNS_EMAIL_PHONEBOOK, false, 1, false, false,
         "Email Phonebook iOS SNS Error: user didn't approve your app to use his Phonebook! ", 0},
        {CLIENT_SNS_EMAIL_PHONEBOOK, true, {}, false, true,
         "Email Phonebook iOS SNS Error: Phonebook seems empty!", 0},
        {CLIENT_SNS_NUMBER_PHONEBOOK, false, 7, false, false,
         "Number Phonebook iOS SNS Error: user didn't approve your app to use his Phonebook! ", 7},
        {CLIENT_SNS_NUMBER_PHONEBOOK, false, {}, false, false,
         "Number Phonebook iOS SNS Error: user didn't approve your app to use his Phonebook! ", 0},
        {CLIENT_SNS_NUMBER_PHONEBOOK, true, {}, true, false,
         "Number Phonebook iOS SNS Error: Phonebook didn't load!", 0},
        {CLIENT_SNS_NUMBER_PHONEBOOK, true, {}, false, true,
         "Number Phonebook iOS SNS Error: Phonebook seems empty!", 0},
    };
    for (const Case& c : cases) {
        // The book holds a usable contact in each case, so the failure can come only from the
        // flags and not from a lack of people.
        Book({Person("A", "B", {"a@b.c"}, {"1"})}, c.granted, c.code, c.noHandle, c.noPeople);
        const SNSRequestState done = Friends(c.network, FRIEND_ALL, {});
        EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_ERROR) << c.text;
        EXPECT_EQ(done.m_responseKind, SNS_RESPONSE_TEXT);
        EXPECT_EQ(done.m_resultString, c.text);
        EXPECT_EQ(done.m_errorCode, c.errorCode) << c.text;
    }
    // Below system 6 nobody is asked: a refusal that would come is never seen.
    platform::SetSetting("device.systemVersion", "5.1");
    Book({Person("A", "B", {"a@b.c"}, {"1"})}, false);
    // The one contact serves both networks: its address is the e-mail answer and its phone number
    // "1" the number answer.
    EXPECT_EQ(Friends(CLIENT_SNS_EMAIL_PHONEBOOK, FRIEND_ALL, {}).m_stringList,
              std::vector<std::string>{"a@b.c"});
    EXPECT_EQ(Friends(CLIENT_SNS_NUMBER_PHONEBOOK, FRIEND_ALL, {}).m_stringList,
              std::vector<std::string>{"1"});
}

// Covers how the composer's result becomes the end of the request, then the two ways an invitation
// fails without such a result: a device that cannot send mail and a missing controller.
TEST_F(Phonebook, TheMailComposersResultsEndTheInvitation) {
    Init(CLIENT_SNS_EMAIL_PHONEBOOK);
    struct Case {
        int32_t result;
        int32_t state;
        const char* text;
    };
    const std::vector<Case> cases = {
        {platform::social::kMailSent, SNS_REQUEST_STATE_DONE, ""},
        {platform::social::kMailCancelled, SNS_REQUEST_STATE_ERROR,
         "EmailPhonebook iOS SNS Error: User cancelled sending!\n"},
        {platform::social::kMailFailed, SNS_REQUEST_STATE_ERROR,
         "EmailPhonebook iOS SNS Error: Sending message Failed!\n"},
        {platform::social::kMailSaved, SNS_REQUEST_STATE_ERROR,
         "EmailPhonebook iOS SNS Error: UNHANDLED CASE FOR mailComposeController!\n"},
    };
    for (const Case& c : cases) {
        platform::social::ComposerSetup setup;
        // One result is scripted for the single invitation sent in each round; the setup is
        // replaced as a whole for the next one.
        setup.mailResults = {c.result};
        platform::social::SetComposers(setup);
        const SNSRequestState done = Send(CLIENT_SNS_EMAIL_PHONEBOOK, {"ann@x.org", "bo@x.org"});
        EXPECT_EQ(done.m_state, c.state) << c.result;
        EXPECT_EQ(done.m_resultString, c.text);
        // The flag is set for all four results, even for a mail that was sent. It cannot be used
        // to recognise a cancel; the state and the text have to tell that.
        EXPECT_TRUE(done.m_cancelled);
        // By the time the request is finished the composer must be gone and the wrapper must know
        // it, or the next round would start with one still on screen.
        EXPECT_EQ(platform::social::PresentedViewController(game_), nullptr);
        EXPECT_FALSE(EmailPhonebookiOSKQSocialLib::instance()->isShown());
    }
    const std::vector<std::string> outbox = OutboxLines();
    // Four invitations were composed but only the sent one leaves an entry, so cancelled, failed
    // and saved mails write nothing. Both recipients are in that single mail.
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0],
              R"({"kind":"mail","recipients":["ann@x.org","bo@x.org"],"subject":"An invitation",)"
              R"("body":"Join me in the city!","html":false})");

    platform::social::ComposerSetup cannot;
    cannot.canSendMail = false;
    platform::social::SetComposers(cannot);
    EXPECT_EQ(Send(CLIENT_SNS_EMAIL_PHONEBOOK, {"ann@x.org"}).m_resultString,
              "EmailPhonebook iOS SNS Error: Device doesn't support SMS messages!\n");
    // The default composers are put back first, so the failure that follows comes from the missing
    // controller and not from the device that could not send.
    platform::social::SetComposers({});
    EmailPhonebookiOSKQSocialLib::setGameViewController(nullptr);
    const SNSRequestState alone = Send(CLIENT_SNS_EMAIL_PHONEBOOK, {"ann@x.org"});
    EXPECT_EQ(alone.m_state, SNS_REQUEST_STATE_ERROR);
    // Only the start of the text is checked: rfind with position 0 can match nowhere but at the
    // beginning, so a result of 0 means the text has this prefix.
    EXPECT_EQ(alone.m_resultString.rfind("EmailPhonebook iOS SNS Error: ", 0), 0u);
}

TEST_F(Phonebook, TextInvitationsCleanTheirNumbersAndRestoreTheStatusBar) {
    Init(CLIENT_SNS_NUMBER_PHONEBOOK);
    // The bar starts hidden, so both changes can be seen: it has to appear while the composer is
    // up and be hidden again afterwards. Starting with a visible bar, the test could not tell
    // restoring from doing nothing.
    platform::social::SetStatusBarHidden(true, false);
    bool shownMeanwhile = false;
    platform::social::ComposerSetup setup;
    setup.messageResults = {platform::social::kMessageSent};
    platform::social::SetComposers(setup);
    // The request is queued by hand and not through Send, because Send returns only when it has
    // finished and the status bar has to be watched in between.
    SNSRequestState* request =
        Queue(CLIENT_SNS_NUMBER_PHONEBOOK, SNS_REQUEST_TYPE_SEND_MESSAGE_TO,
              [](SNSWrapperBase* backend, SNSRequestState& r) { backend->sendMessageTo(r); });
    request->writeParamCount(5);
    request->writeStringParam("Come play");
    request->writeStringListParam({"+1 (555) 010-2345", "555 0100"});
    request->writeStringParam("unused");
    request->writeBoolParam(false);
    request->writeIntParam(0);
    SNSRequestState done(0, nullptr, 0, 0, 0);
    // The turns are limited so that a request which never ends fails the test and does not hang
    // it. In that case "done" keeps its initial values, with m_userInteraction false, and the
    // expectations below report it.
    for (int turn = 0; turn < 5000; ++turn) {
        if (Facade()->update()) {
            // The state is copied before the pop, since the pointer belongs to the head of the
            // queue and must not be used once that head is removed.
            done = *Facade()->getCurrentRequestState();
            Facade()->popCurrentRequest();
            break;
        }
        // The main run loop gets a turn between updates, so work posted to the main thread can run
        // while this test occupies it.
        platform::RunLoop::Main().RunOnce(0.002);
        // The bar counts only while a composer is presented. The flag latches: one sighting of the
        // visible bar is enough, and later turns with the bar hidden do not clear it.
        if (NumberPhonebookiOSKQSocialLib::instance() &&
            platform::social::PresentedViewController(game_) != nullptr)
            shownMeanwhile = shownMeanwhile || !platform::social::IsStatusBarHidden();
    }
    EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_DONE) << done.m_resultString;
    EXPECT_TRUE(done.m_userInteraction);
    EXPECT_TRUE(shownMeanwhile);
    EXPECT_TRUE(platform::social::IsStatusBarHidden());
    EXPECT_EQ(platform::social::PresentedViewController(game_), nullptr);
    const std::vector<std::string> outbox = OutboxLines();
    ASSERT_EQ(outbox.size(), 1u);
    // Cleaning drops spaces and parentheses but keeps the plus and the hyphen: "+1 (555) 010-2345"
    // becomes "+1555010-2345". The subject given as "unused" is left empty, as a text message has
    // none.
    EXPECT_EQ(outbox[0], R"({"kind":"text","recipients":["+1555010-2345","5550100"],)"
                         R"("subject":"","body":"Come play","html":false})");

    struct Case {
        int32_t result;
        const char* text;
    };
    // The remaining results all end with a text. The 9 stands outside the handled results and
    // takes the fallback branch.
    for (const Case& c : std::vector<Case>{
             {platform::social::kMessageCancelled,
              "NumberPhonebook iOS SNS Error: User cancelled sending!\n"},
             {platform::social::kMessageFailed,
              "NumberPhonebook iOS SNS Error: Sending message Failed!\n"},
             {9, "NumberPhonebook iOS SNS Error: UNHANDLED CASE FOR "
                 "messageComposeViewController!\n"}}) {
        platform::social::ComposerSetup one;
        one.messageResults = {c.result};
        platform::social::SetComposers(one);
        EXPECT_EQ(Send(CLIENT_SNS_NUMBER_PHONEBOOK, {"1"}).m_resultString, c.text);
    }

    // An html body is refused before the user gets to see anything, so m_userInteraction stays
    // false. Compare the device that cannot send texts below, whose refusal comes with the flag
    // already set.
    const SNSRequestState html = Send(CLIENT_SNS_NUMBER_PHONEBOOK, {"1"}, true);
    EXPECT_EQ(html.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_NE(html.m_resultString.find("isHtml"), std::string::npos);
    EXPECT_FALSE(html.m_userInteraction);

    platform::social::ComposerSetup cannot;
    cannot.canSendText = false;
    platform::social::SetComposers(cannot);
    const SNSRequestState refused = Send(CLIENT_SNS_NUMBER_PHONEBOOK, {"1"});
    EXPECT_EQ(refused.m_resultString,
              "NumberPhonebook iOS SNS Error: Device doesn't support SMS messages!\n");
    EXPECT_TRUE(refused.m_userInteraction);
}

TEST_F(Phonebook, UnservedRequestsAreRefusedAndTheDeviceTestsDecideSupport) {
    Init(CLIENT_SNS_NUMBER_PHONEBOOK);
    // These three requests have no answer in an address book. They must still finish, with an
    // error, because a request that never ended would block the queue behind it.
    for (int32_t type : {SNS_REQUEST_TYPE_NAME, SNS_REQUEST_TYPE_APP_ID, SNS_REQUEST_TYPE_UID}) {
        Queue(CLIENT_SNS_NUMBER_PHONEBOOK, type, [type](SNSWrapperBase* b, SNSRequestState& r) {
            if (type == SNS_REQUEST_TYPE_NAME)
                b->getName(r);
            else if (type == SNS_REQUEST_TYPE_APP_ID)
                b->getAppid(r);
            else
                b->getUid(r);
        });
        const SNSRequestState done = Finish();
        EXPECT_EQ(done.m_state, SNS_REQUEST_STATE_ERROR);
        EXPECT_NE(done.m_resultString.find("does not support request"), std::string::npos);
    }
    // No log-in was ever requested: after INIT alone the network counts as logged in.
    EXPECT_TRUE(Facade()->getBackend(CLIENT_SNS_NUMBER_PHONEBOOK)->isLoggedIn());

    // Sending texts needs both a carrier with a name and a composer that can send. The steps
    // remove one at a time: a carrier without a name, no carrier at all, and then a named carrier
    // again with the composer switched off, so the last refusal is due to the composer alone.
    EXPECT_TRUE(deviceCanSendTextMessages());
    platform::SetCarrier(platform::Carrier{std::nullopt, std::string("us"), {}, {}});
    EXPECT_FALSE(deviceCanSendTextMessages());
    platform::SetCarrier(std::nullopt);
    EXPECT_FALSE(deviceCanSendTextMessages());
    platform::SetCarrier(platform::Carrier{std::string("Demo Mobile"), {}, {}, {}});
    platform::social::ComposerSetup noText;
    noText.canSendText = false;
    noText.canSendMail = false;
    platform::social::SetComposers(noText);
    EXPECT_FALSE(deviceCanSendTextMessages());
    // Asked from another thread, the mail test waits for the main thread.
    bool mail = true;
    // The variable starts as true, so the false expected at the end must have been written by the
    // thread. It is shared by reference and read only after the join.
    std::thread asker([&mail] { mail = EmailPhonebookCanSendMail(); });
    // The loop has to run before the join: the thread waits for the main thread's answer, so
    // joining first would leave both waiting for each other. It ends once the run loop has handled
    // a source, which is the thread's question.
    while (platform::RunLoop::Main().RunOnce(0.01) != platform::RunLoop::Result::kHandledSource) {
    }
    asker.join();
    EXPECT_FALSE(mail);

    // Neither network counts as supported on a device that cannot send.
    ClientSNSInterface::destroyInstance();
    // The number network was initialised in the old facade, so a new one is needed to have support
    // decided again. Both networks are still listed in the configuration and registered, which
    // leaves the device tests as the reason for the refusal.
    Facade()->initSNS(CLIENT_SNS_NUMBER_PHONEBOOK, 0, false);
    EXPECT_NE(Finish().m_resultString.find("as being supported"), std::string::npos);
    Facade()->initSNS(CLIENT_SNS_EMAIL_PHONEBOOK, 0, false);
    EXPECT_NE(Finish().m_resultString.find("as being supported"), std::string::npos);
}

// A null and a missing key both leave a field unset, so "{}" is a valid contact with nothing in
// it. A null inside a list is kept as an entry: the two e-mail values stay two, the second without
// a value.
TEST(PhonebookContacts, TheFixtureReaderTakesNullsAndNamesWhatIsWrong) {
    std::vector<Contact> contacts;
    std::string error;
    ASSERT_TRUE(platform::social::ParseContacts(
        R"([{"first":"Ann","last":null,"emails":["a@b.c",null],"phones":null},{}])", contacts,
        error));
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].firstName, "Ann");
    EXPECT_FALSE(contacts[0].lastName);
    ASSERT_TRUE(contacts[0].emails);
    EXPECT_EQ(contacts[0].emails->size(), 2u);
    EXPECT_FALSE((*contacts[0].emails)[1]);
    EXPECT_FALSE(contacts[1].phones);
    // In turn: the top level is no list, an entry is no object, a name is no text, the addresses
    // are no list, a phone number is no text, and the JSON breaks off.
    for (const char* bad : {"{}", "[1]", R"([{"first":3}])", R"([{"emails":"a@b"}])",
                            R"([{"phones":[1]}])", "[{"}) {
        EXPECT_FALSE(platform::social::ParseContacts(bad, contacts, error)) << bad;
        // The vector still holds the two contacts of the good text when the first bad one is
        // parsed, so a failure must empty it and not merely leave it alone.
        EXPECT_TRUE(contacts.empty());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
