// The two address-book networks: friends are the e-mail addresses
// (network 8) or the phone numbers (network 9) of the device's contacts,
// named after their contact, and invitations go out through the system's
// mail or text composer. Neither has an account, a log-in or a server.
//
// Each backend has a platform layer, a view controller with one shared
// instance, which talks to the address book and the composers. Answers that
// arrive on the system's threads (the access question's completion, the
// composers' results on the main thread) reach their own request through
// the facade's completion queue, by request id: a request that has gone
// meanwhile is left alone, and no other request takes the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <optional>

#include "KQSocialLib/SNSWrapperBase.h"
#include "platform/social/address_book.h"
#include "platform/social/composers.h"
#include "platform/view.h"

namespace sociallib {

// Registers both backends with the registry, each with its device test.
void RegisterPhonebookBackends();

// Whether the device can send mail; asked on the main thread, waiting for
// the answer when called from another.
bool EmailPhonebookCanSendMail();
// A text composer is there, can send, and a carrier with a name exists.
bool deviceCanSendTextMessages();

// The names the address-book networks give their contacts.
namespace phonebook {
// First name, a blank and the last name; the fallback when both are empty.
std::string DisplayName(const std::optional<std::string>& first,
                        const std::optional<std::string>& last, const std::string& fallback);
// `name`, or the first of "name(2)", "name(3)", ... that `used` does not
// hold; the result is added to `used`.
std::string UniqueName(std::set<std::string>& used, const std::string& name);
// The keys of `known` in byte order: filter 0 those in `ids`, 1 those not
// in `ids`, any other value all.
std::vector<std::string> FilterFriends(const std::map<std::string, std::string>& known,
                                       int32_t filter, const std::vector<std::string>& ids);

// One read of the address book: every kept value mapped to its contact's
// unique name, a value held twice taking the later contact's name.
struct BookRead {
    std::set<std::string> names;
    std::map<std::string, std::string> valueToName;
};
// The values that count are the e-mail addresses with "@" (`emails`) or
// every phone number with text.
BookRead ReadContacts(const std::vector<platform::social::Contact>& people, bool emails);

// The answers both books give from their last read, each only to a request
// of `network` and the matching type: FRIENDS by the request's filter and
// ids, USER_DATA records of "id" and "name", USER_NAMES id to name. Ids the
// read did not find are left out; an id given twice keeps its first entry.
void AnswerFriends(SNSRequestState& request, int32_t network,
                   const std::map<std::string, std::string>& known);
void AnswerUserData(SNSRequestState& request, int32_t network,
                    const std::map<std::string, std::string>& known,
                    const std::vector<std::string>& ids);
void AnswerUserNames(SNSRequestState& request, int32_t network,
                     const std::map<std::string, std::string>& known,
                     const std::vector<std::string>& ids);
// The first parameter, a list of ids.
std::vector<std::string> FirstIdList(SNSRequestState& request);
// Hands the ending of a request to the facade's updating thread, by id.
void Post(int32_t requestId, std::function<void(SNSRequestState&)> finish);
void PostError(int32_t requestId, const std::string& text);
}  // namespace phonebook

// What both address books refuse: they have no account, id, name or
// application, and nothing to log in to; they count as always logged in.
class AddressBookSNSWrapper : public SNSWrapperBase {
public:
    void getUid(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void postMessageToWallWithoutDialog(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    bool isLoggedIn() override;
};

class EmailPhonebookiOSKQSocialLib : public platform::ViewController {
public:
    static void setGameViewController(platform::ViewController* controller);
    static platform::ViewController* gameViewController();
    // The shared instance, made by the backend's INIT; null before.
    static std::shared_ptr<EmailPhonebookiOSKQSocialLib> instance();
    static std::shared_ptr<EmailPhonebookiOSKQSocialLib> init();

    EmailPhonebookiOSKQSocialLib();
    ~EmailPhonebookiOSKQSocialLib() override;

    void getFriends(int32_t requestId);
    void getUserData(SNSRequestState& request, const std::vector<std::string>& ids);
    void getUserNames(SNSRequestState& request, const std::vector<std::string>& ids);
    // Main thread.
    void sendMessageTo(int32_t requestId);
    void show();
    void hide();
    bool isShown() const { return m_shown; }

    bool ShouldAutorotate() const override;
    uint32_t SupportedInterfaceOrientations() const override;

    std::set<std::string> m_nameCheckSet;
    std::map<std::string, std::string> m_emailToNameMap;
    std::string m_message;
    std::string m_subject;
    std::vector<std::string> m_toUids;
    bool m_isHtml = false;

private:
    void queryPhonebook(int32_t requestId);
    void readAddressBookContacts(int32_t requestId, platform::social::AddressBook* book);
    void onFriendsLoaded(SNSRequestState& request);
    void mailComposeControllerDidFinish(int32_t requestId, int32_t result);

    std::unique_ptr<platform::Window> parentWindow;
    platform::Window* oldWindow = nullptr;
    std::unique_ptr<platform::View> ownView_;
    std::unique_ptr<platform::social::MailComposer> mailController;
    bool m_shown = false;
};

class EmailPhonebookSNSWrapper : public AddressBookSNSWrapper {
public:
    ~EmailPhonebookSNSWrapper() override;
    void init(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void sendMessageTo(SNSRequestState& request) override;
};

class NumberPhonebookiOSKQSocialLib : public platform::ViewController {
public:
    static void setGameViewController(platform::ViewController* controller);
    static platform::ViewController* gameViewController();
    static std::shared_ptr<NumberPhonebookiOSKQSocialLib> instance();
    static std::shared_ptr<NumberPhonebookiOSKQSocialLib> init();

    NumberPhonebookiOSKQSocialLib();
    ~NumberPhonebookiOSKQSocialLib() override;

    void getFriends(int32_t requestId);
    void getUserData(SNSRequestState& request, const std::vector<std::string>& ids);
    void getUserNames(SNSRequestState& request, const std::vector<std::string>& ids);
    // Main thread.
    void sendMessageTo(int32_t requestId);

    bool ShouldAutorotate() const override;
    uint32_t SupportedInterfaceOrientations() const override;

    std::set<std::string> m_nameCheckSet;
    std::map<std::string, std::string> m_numberToNameMap;
    std::string m_message;
    std::vector<std::string> m_toUids;
    bool wasStatusBarVisible = false;
    int64_t gameOrientation = 0;

private:
    void queryPhonebook(int32_t requestId);
    void readAddressBookContacts(int32_t requestId, platform::social::AddressBook* book);
    void onFriendsLoaded(SNSRequestState& request);
    void messageComposeViewControllerDidFinish(int32_t requestId, int32_t result);

    std::unique_ptr<platform::social::MessageComposer> composer_;
};

class NumberPhonebookSNSWrapper : public AddressBookSNSWrapper {
public:
    ~NumberPhonebookSNSWrapper() override;
    void init(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void sendMessageTo(SNSRequestState& request) override;
};

}  // namespace sociallib
