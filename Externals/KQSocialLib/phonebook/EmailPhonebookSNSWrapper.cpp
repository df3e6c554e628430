/*
 * Answers friend, name and user data requests from the e-mail contacts of the device's address
 * book, and sends messages through the system mail composer. The wrapper at the end unpacks each
 * request and hands it to one shared platform object, which init() must have made first; without
 * it requests are refused as not supported. Loading friends fills a map from e-mail to name, and
 * the later lookups read only that map. Work that ends later carries the request's id and reports
 * through Post or PostError. The composer is shown over the game in a window of its own, which is
 * removed when it finishes.
 */
#include <condition_variable>
#include <mutex>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/PhonebookSNSWrappers.h"
#include "platform/device.h"
#include "platform/run_loop.h"

namespace sociallib {

using phonebook::FirstIdList;
using phonebook::Post;
using phonebook::PostError;

namespace {

const char* const kRefused =
    "Email Phonebook iOS SNS Error: user didn't approve your app to use his Phonebook! ";
const char* const kEmpty = "Email Phonebook iOS SNS Error: Phonebook seems empty!";
const char* const kCannotSend =
    "EmailPhonebook iOS SNS Error: Device doesn't support SMS messages!\n";
const char* const kNoPresenter =
    "EmailPhonebook iOS SNS Error: no game view controller to present the composer from!\n";

// Borrowed, not owned. gInstanceLock guards the pointer but not the controller behind it, so the
// game has to set null here before it destroys the controller.
platform::ViewController* gGameViewController = nullptr;
std::mutex gInstanceLock;
std::shared_ptr<EmailPhonebookiOSKQSocialLib> gInstance;

// Lets a completion check that the request it is given is still of the expected network and type
// before it changes the state.
bool IsRequestOf(const SNSRequestState& request, int32_t type) {
    return request.m_network == CLIENT_SNS_EMAIL_PHONEBOOK && request.m_requestType == type;
}

}  // namespace

// Off the main thread this blocks until the main run loop has run the question, so the caller must
// not hold a lock the main thread may be waiting for. On the main thread it asks directly, because
// waiting there would stop the very loop that has to answer.
bool EmailPhonebookCanSendMail() {
    if (platform::IsMainThread())
        return platform::social::MailComposer::CanSendMail();
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    bool answer = false;
    // Capturing the locals by reference works because the function does not return before answered
    // is set.
    platform::RunLoop::Main().Perform([&] {
        const bool can = platform::social::MailComposer::CanSendMail();
        std::lock_guard<std::mutex> guard(lock);
        answer = can;
        answered = true;
        // Notified with the lock still held, so the waiter cannot return and destroy the condition
        // variable while notify_one is still using it.
        done.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    // The predicate covers both a spurious wake-up and an answer that came before the wait began.
    done.wait(guard, [&] { return answered; });
    return answer;
}

void EmailPhonebookiOSKQSocialLib::setGameViewController(platform::ViewController* controller) {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    gGameViewController = controller;
}

platform::ViewController* EmailPhonebookiOSKQSocialLib::gameViewController() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    return gGameViewController;
}

std::shared_ptr<EmailPhonebookiOSKQSocialLib> EmailPhonebookiOSKQSocialLib::instance() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    return gInstance;
}

std::shared_ptr<EmailPhonebookiOSKQSocialLib> EmailPhonebookiOSKQSocialLib::init() {
    auto made = std::make_shared<EmailPhonebookiOSKQSocialLib>();
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // A repeated init() replaces the instance, and the old one may be destroyed right here with
    // gInstanceLock held. Its destructor must therefore not call instance() or
    // gameViewController(), since the mutex is not recursive.
    gInstance = made;
    return made;
}

EmailPhonebookiOSKQSocialLib::EmailPhonebookiOSKQSocialLib()
    : ownView_(std::make_unique<platform::View>()) {
    SetView(ownView_.get());
}

EmailPhonebookiOSKQSocialLib::~EmailPhonebookiOSKQSocialLib() = default;

// Rotation follows the game's controller, so the composer's window turns as the game does; the
// base class decides only when no game controller is set.
bool EmailPhonebookiOSKQSocialLib::ShouldAutorotate() const {
    platform::ViewController* game = gameViewController();
    return game ? game->ShouldAutorotate() : ViewController::ShouldAutorotate();
}

uint32_t EmailPhonebookiOSKQSocialLib::SupportedInterfaceOrientations() const {
    platform::ViewController* game = gameViewController();
    return game ? game->SupportedInterfaceOrientations()
                : ViewController::SupportedInterfaceOrientations();
}

void EmailPhonebookiOSKQSocialLib::getFriends(int32_t requestId) {
    queryPhonebook(requestId);
}

void EmailPhonebookiOSKQSocialLib::queryPhonebook(int32_t requestId) {
    // The old contacts go before the new ones are read, so lookups find nothing until the
    // completion has run, and still nothing if access is refused or the read fails.
    m_nameCheckSet.clear();
    m_emailToNameMap.clear();
    std::shared_ptr<platform::social::AddressBook> book = platform::social::AddressBook::Create();
    // Before iOS 6 the address book needs no permission and is read at once. A null book is
    // allowed on this path, as the reader checks for it.
    if (!platform::Device::SystemVersionAtLeast(6, 0)) {
        readAddressBookContacts(requestId, book.get());
        return;
    }
    if (!book) {
        readAddressBookContacts(requestId, nullptr);
        return;
    }
    std::weak_ptr<EmailPhonebookiOSKQSocialLib> self = instance();
    // The lambda holds the book by shared_ptr, which keeps it alive until the user has answered,
    // but the instance only weakly, so a pending question does not prolong its life.
    book->RequestAccess([self, book, requestId](bool granted, std::optional<int64_t>) {
        std::shared_ptr<EmailPhonebookiOSKQSocialLib> me = self.lock();
        if (!me)
            return;
        if (!granted) {
            PostError(requestId, kRefused);
            return;
        }
        me->readAddressBookContacts(requestId, book.get());
    });
}

// Runs where the access answer arrives; the maps change only in the
// completion, on the facade's updating thread, where the other requests
// read them.
void EmailPhonebookiOSKQSocialLib::readAddressBookContacts(int32_t requestId,
                                                           platform::social::AddressBook* book) {
    std::optional<std::vector<platform::social::Contact>> people;
    if (book)
        people = book->CopyArrayOfAllPeople();
    // Only a missing book or a failed copy ends here. A list that exists but holds no contacts
    // goes on and is answered as a normal friends result.
    if (!people) {
        PostError(requestId, kEmpty);
        return;
    }
    // Held by shared_ptr because a lambda's by-value captures are const: through the pointer the
    // completion can still move the maps out instead of copying them.
    auto read = std::make_shared<phonebook::BookRead>(phonebook::ReadContacts(*people, true));
    std::weak_ptr<EmailPhonebookiOSKQSocialLib> self = instance();
    Post(requestId, [self, read](SNSRequestState& request) {
        std::shared_ptr<EmailPhonebookiOSKQSocialLib> me = self.lock();
        if (!me)
            return;
        me->m_nameCheckSet = std::move(read->names);
        me->m_emailToNameMap = std::move(read->valueToName);
        // Must follow the two moves, since the answer is built from m_emailToNameMap.
        me->onFriendsLoaded(request);
    });
}

void EmailPhonebookiOSKQSocialLib::onFriendsLoaded(SNSRequestState& request) {
    phonebook::AnswerFriends(request, CLIENT_SNS_EMAIL_PHONEBOOK, m_emailToNameMap);
}

void EmailPhonebookiOSKQSocialLib::getUserData(SNSRequestState& request,
                                               const std::vector<std::string>& ids) {
    phonebook::AnswerUserData(request, CLIENT_SNS_EMAIL_PHONEBOOK, m_emailToNameMap, ids);
}

void EmailPhonebookiOSKQSocialLib::getUserNames(SNSRequestState& request,
                                                const std::vector<std::string>& ids) {
    phonebook::AnswerUserNames(request, CLIENT_SNS_EMAIL_PHONEBOOK, m_emailToNameMap, ids);
}

// Runs on the main thread, queued there by the wrapper, and takes its text from the m_ fields.
// Each early exit calls hide() to undo show() and give the key window back.
void EmailPhonebookiOSKQSocialLib::sendMessageTo(int32_t requestId) {
    platform::ViewController* game = gameViewController();
    show();
    mailController = std::make_unique<platform::social::MailComposer>();
    if (!platform::social::MailComposer::CanSendMail()) {
        PostError(requestId, kCannotSend);
        hide();
        return;
    }
    // Without a presenter the composer could never close: the request would
    // stay running for good.
    if (!game) {
        PostError(requestId, kNoPresenter);
        hide();
        return;
    }
    mailController->SetMessageBody(m_message, m_isHtml);
    mailController->SetSubject(m_subject);
    mailController->SetToRecipients(m_toUids);
    // The composer belongs to this object, so a strong pointer in its delegate would form a cycle
    // and neither would be freed.
    std::weak_ptr<EmailPhonebookiOSKQSocialLib> self = instance();
    mailController->SetDelegate([self, requestId](platform::social::MailComposer&, int32_t result) {
        if (std::shared_ptr<EmailPhonebookiOSKQSocialLib> me = self.lock())
            me->mailComposeControllerDidFinish(requestId, result);
    });
    mailController->SetModalPresentationStyle(0);
    platform::social::PresentViewController(*game, *mailController, true, nullptr);
}

void EmailPhonebookiOSKQSocialLib::mailComposeControllerDidFinish(int32_t requestId,
                                                                  int32_t result) {
    Post(requestId, [result](SNSRequestState& request) {
        // A request that is no longer a mail send of this network is left untouched.
        if (!IsRequestOf(request, SNS_REQUEST_TYPE_SEND_MESSAGE_TO))
            return;
        switch (result) {
        case platform::social::kMailSent:
            request.m_state = SNS_REQUEST_STATE_DONE;
            break;
        case platform::social::kMailCancelled:
            request.setError("EmailPhonebook iOS SNS Error: User cancelled sending!\n");
            break;
        case platform::social::kMailFailed:
            request.setError("EmailPhonebook iOS SNS Error: Sending message Failed!\n");
            break;
        // An unknown result still ends the request with an error, so it cannot stay running.
        default:
            request.setError(
                "EmailPhonebook iOS SNS Error: UNHANDLED CASE FOR mailComposeController!\n");
            break;
        }
    });
    // Dismissal comes before hide(), because hide() destroys the composer being presented.
    if (platform::ViewController* game = gameViewController())
        platform::social::DismissViewController(*game, false, nullptr);
    hide();
}

void EmailPhonebookiOSKQSocialLib::show() {
    // A second call would save our own window as oldWindow, and hide() would then return to it
    // instead of to the game's.
    if (m_shown)
        return;
    m_shown = true;
    oldWindow = platform::Window::KeyWindow();
    // With no key window the frame is an empty rectangle, and hide() later has no window to bring
    // back.
    const platform::Rect frame = oldWindow ? oldWindow->Frame() : platform::Rect{};
    parentWindow = std::make_unique<platform::Window>(frame);
    ownView_->SetFrame(frame);
    parentWindow->AddSubview(ownView_.get());
    parentWindow->MakeKeyAndVisible();
}

void EmailPhonebookiOSKQSocialLib::hide() {
    if (!m_shown)
        return;
    m_shown = false;
    // The view is detached before its window is destroyed; ownView_ itself stays for the next
    // show(). The old window becomes key before ours goes.
    ownView_->RemoveFromSuperview();
    if (oldWindow)
        oldWindow->MakeKeyAndVisible();
    parentWindow.reset();
    oldWindow = nullptr;
    mailController.reset();
}

EmailPhonebookSNSWrapper::~EmailPhonebookSNSWrapper() = default;

void EmailPhonebookSNSWrapper::init(SNSRequestState& request) {
    EmailPhonebookiOSKQSocialLib::init();
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_EMAIL_PHONEBOOK);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void EmailPhonebookSNSWrapper::getFriends(SNSRequestState& request) {
    // Passes the id, not the request, because the contacts may arrive after this call has
    // returned. The two lookups below answer within the call and so take the request itself.
    if (auto platformLayer = EmailPhonebookiOSKQSocialLib::instance())
        platformLayer->getFriends(request.m_requestId);
    else
        requestNotSupported(request);
}

void EmailPhonebookSNSWrapper::getUserData(SNSRequestState& request) {
    const std::vector<std::string> ids = FirstIdList(request);
    if (auto platformLayer = EmailPhonebookiOSKQSocialLib::instance())
        platformLayer->getUserData(request, ids);
    else
        requestNotSupported(request);
}

void EmailPhonebookSNSWrapper::getUserNames(SNSRequestState& request) {
    const std::vector<std::string> ids = FirstIdList(request);
    if (auto platformLayer = EmailPhonebookiOSKQSocialLib::instance())
        platformLayer->getUserNames(request, ids);
    else
        requestNotSupported(request);
}

void EmailPhonebookSNSWrapper::sendMessageTo(SNSRequestState& request) {
    // Reads are positional: an integer precedes each value, and the discarded reads only move past
    // it. The order is message, recipients, subject, HTML flag and a last unused integer; leaving
    // one read out would shift all later ones.
    request.rewindAndReadInt();
    request.readInt();
    const std::string message = request.readString();
    request.readInt();
    const std::vector<std::string> recipients = request.readStringList();
    request.readInt();
    const std::string subject = request.readString();
    request.readInt();
    const bool isHtml = request.readBool();
    request.readInt();
    request.readInt();
    // Any failure of an invitation reads as the user's cancel to the game.
    request.m_cancelled = true;
    std::shared_ptr<EmailPhonebookiOSKQSocialLib> platformLayer =
        EmailPhonebookiOSKQSocialLib::instance();
    if (!platformLayer) {
        requestNotSupported(request);
        return;
    }
    // Stored before the block is queued, since the block carries only the instance and the id.
    platformLayer->m_message = message;
    platformLayer->m_subject = subject;
    platformLayer->m_toUids = recipients;
    platformLayer->m_isHtml = isHtml;
    const int32_t requestId = request.m_requestId;
    platform::RunLoop::Main().Perform([platformLayer, requestId] {
        platformLayer->sendMessageTo(requestId);
    });
}

}  // namespace sociallib
