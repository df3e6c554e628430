#include <mutex>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/PhonebookSNSWrappers.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/run_loop.h"
#include "platform/telephony.h"

namespace sociallib {

using phonebook::FirstIdList;
using phonebook::Post;
using phonebook::PostError;

namespace {

const char* const kNumberRefused =
    "Number Phonebook iOS SNS Error: user didn't approve your app to use his Phonebook! ";
const char* const kNumberNotLoaded = "Number Phonebook iOS SNS Error: Phonebook didn't load!";
const char* const kNumberEmpty = "Number Phonebook iOS SNS Error: Phonebook seems empty!";
const char* const kNumberCannotSend =
    "NumberPhonebook iOS SNS Error: Device doesn't support SMS messages!\n";
const char* const kNumberNoPresenter =
    "NumberPhonebook iOS SNS Error: no game view controller to present the composer from!\n";

platform::ViewController* gNumberGameViewController = nullptr;
std::mutex gNumberInstanceLock;
std::shared_ptr<NumberPhonebookiOSKQSocialLib> gNumberInstance;

bool IsNumberRequestOf(const SNSRequestState& request, int32_t type) {
    return request.m_network == CLIENT_SNS_NUMBER_PHONEBOOK && request.m_requestType == type;
}

// The composer gets the numbers without blanks and parentheses; a plus
// sign or a dash stays.
std::string CleanRecipient(const std::string& number) {
    std::string cleaned;
    for (char c : number)
        if (c != ' ' && c != '(' && c != ')')
            cleaned += c;
    return cleaned;
}

}  // namespace

bool deviceCanSendTextMessages() {
    if (!platform::social::MessageComposer::CanSendText())
        return false;
    platform::TelephonyNetworkInfo info;
    const std::optional<platform::Carrier> carrier = info.SubscriberCarrier();
    return carrier && carrier->name;
}

void RegisterPhonebookBackends() {
    RegisterSNSBackend(CLIENT_SNS_EMAIL_PHONEBOOK,
                       SNSBackendEntry{[] { return std::make_unique<EmailPhonebookSNSWrapper>(); },
                                       EmailPhonebookCanSendMail, nullptr});
    RegisterSNSBackend(CLIENT_SNS_NUMBER_PHONEBOOK,
                       SNSBackendEntry{[] { return std::make_unique<NumberPhonebookSNSWrapper>(); },
                                       deviceCanSendTextMessages, nullptr});
}

void NumberPhonebookiOSKQSocialLib::setGameViewController(platform::ViewController* controller) {
    std::lock_guard<std::mutex> lock(gNumberInstanceLock);
    gNumberGameViewController = controller;
}

platform::ViewController* NumberPhonebookiOSKQSocialLib::gameViewController() {
    std::lock_guard<std::mutex> lock(gNumberInstanceLock);
    return gNumberGameViewController;
}

std::shared_ptr<NumberPhonebookiOSKQSocialLib> NumberPhonebookiOSKQSocialLib::instance() {
    std::lock_guard<std::mutex> lock(gNumberInstanceLock);
    return gNumberInstance;
}

std::shared_ptr<NumberPhonebookiOSKQSocialLib> NumberPhonebookiOSKQSocialLib::init() {
    auto made = std::make_shared<NumberPhonebookiOSKQSocialLib>();
    std::lock_guard<std::mutex> lock(gNumberInstanceLock);
    gNumberInstance = made;
    return made;
}

NumberPhonebookiOSKQSocialLib::NumberPhonebookiOSKQSocialLib() = default;
NumberPhonebookiOSKQSocialLib::~NumberPhonebookiOSKQSocialLib() = default;

bool NumberPhonebookiOSKQSocialLib::ShouldAutorotate() const {
    platform::ViewController* game = gameViewController();
    return game ? game->ShouldAutorotate() : ViewController::ShouldAutorotate();
}

uint32_t NumberPhonebookiOSKQSocialLib::SupportedInterfaceOrientations() const {
    platform::ViewController* game = gameViewController();
    return game ? game->SupportedInterfaceOrientations()
                : ViewController::SupportedInterfaceOrientations();
}

void NumberPhonebookiOSKQSocialLib::getFriends(int32_t requestId) {
    queryPhonebook(requestId);
}

void NumberPhonebookiOSKQSocialLib::queryPhonebook(int32_t requestId) {
    m_nameCheckSet.clear();
    m_numberToNameMap.clear();
    std::shared_ptr<platform::social::AddressBook> book = platform::social::AddressBook::Create();
    if (!book || !platform::Device::SystemVersionAtLeast(6, 0)) {
        readAddressBookContacts(requestId, book.get());
        return;
    }
    std::weak_ptr<NumberPhonebookiOSKQSocialLib> self = instance();
    book->RequestAccess([self, book, requestId](bool granted, std::optional<int64_t> code) {
        std::shared_ptr<NumberPhonebookiOSKQSocialLib> me = self.lock();
        if (!me)
            return;
        if (!granted) {
            Post(requestId, [code](SNSRequestState& request) {
                if (code)
                    request.m_errorCode = *code;
                request.setError(kNumberRefused);
            });
            return;
        }
        me->readAddressBookContacts(requestId, book.get());
    });
}

// Runs where the access answer arrives; the maps change only in the
// completion, on the facade's updating thread, where the other requests
// read them.
void NumberPhonebookiOSKQSocialLib::readAddressBookContacts(int32_t requestId,
                                                            platform::social::AddressBook* book) {
    if (!book) {
        PostError(requestId, kNumberNotLoaded);
        return;
    }
    std::optional<std::vector<platform::social::Contact>> people = book->CopyArrayOfAllPeople();
    if (!people) {
        PostError(requestId, kNumberEmpty);
        return;
    }
    auto read = std::make_shared<phonebook::BookRead>(phonebook::ReadContacts(*people, false));
    std::weak_ptr<NumberPhonebookiOSKQSocialLib> self = instance();
    Post(requestId, [self, read](SNSRequestState& request) {
        std::shared_ptr<NumberPhonebookiOSKQSocialLib> me = self.lock();
        if (!me)
            return;
        me->m_nameCheckSet = std::move(read->names);
        me->m_numberToNameMap = std::move(read->valueToName);
        me->onFriendsLoaded(request);
    });
}

void NumberPhonebookiOSKQSocialLib::onFriendsLoaded(SNSRequestState& request) {
    phonebook::AnswerFriends(request, CLIENT_SNS_NUMBER_PHONEBOOK, m_numberToNameMap);
}

void NumberPhonebookiOSKQSocialLib::getUserData(SNSRequestState& request,
                                                const std::vector<std::string>& ids) {
    phonebook::AnswerUserData(request, CLIENT_SNS_NUMBER_PHONEBOOK, m_numberToNameMap, ids);
}

void NumberPhonebookiOSKQSocialLib::getUserNames(SNSRequestState& request,
                                                 const std::vector<std::string>& ids) {
    phonebook::AnswerUserNames(request, CLIENT_SNS_NUMBER_PHONEBOOK, m_numberToNameMap, ids);
}

void NumberPhonebookiOSKQSocialLib::sendMessageTo(int32_t requestId) {
    composer_ = std::make_unique<platform::social::MessageComposer>();
    if (!platform::social::MessageComposer::CanSendText()) {
        PostError(requestId, kNumberCannotSend);
        return;
    }
    platform::ViewController* game = gameViewController();
    // Without a presenter the composer could never close: the request would
    // stay running for good.
    if (!game) {
        PostError(requestId, kNumberNoPresenter);
        return;
    }
    composer_->SetBody(m_message);
    composer_->SetRecipients(m_toUids);
    std::weak_ptr<NumberPhonebookiOSKQSocialLib> self = instance();
    composer_->SetDelegate([self, requestId](platform::social::MessageComposer&, int32_t result) {
        if (std::shared_ptr<NumberPhonebookiOSKQSocialLib> me = self.lock())
            me->messageComposeViewControllerDidFinish(requestId, result);
    });
    wasStatusBarVisible = !platform::social::IsStatusBarHidden();
    if (!wasStatusBarVisible)
        platform::social::SetStatusBarHidden(false, false);
    gameOrientation = platform::Application::Shared().StatusBarOrientation();
    platform::social::PresentViewController(*game, *this, false, nullptr);
    platform::social::PresentViewController(*this, *composer_, true, nullptr);
}

void NumberPhonebookiOSKQSocialLib::messageComposeViewControllerDidFinish(int32_t requestId,
                                                                          int32_t result) {
    platform::Application::Shared().SetStatusBarOrientation(static_cast<int32_t>(gameOrientation),
                                                           false);
    std::weak_ptr<NumberPhonebookiOSKQSocialLib> self = instance();
    platform::social::DismissViewController(*this, true, [self, requestId, result] {
        std::shared_ptr<NumberPhonebookiOSKQSocialLib> me = self.lock();
        if (!me)
            return;
        if (!me->wasStatusBarVisible)
            platform::social::SetStatusBarHidden(true, false);
        platform::ViewController* game = gameViewController();
        auto finish = [requestId, result] {
            Post(requestId, [result](SNSRequestState& request) {
                if (!IsNumberRequestOf(request, SNS_REQUEST_TYPE_SEND_MESSAGE_TO))
                    return;
                switch (result) {
                case platform::social::kMessageSent:
                    request.m_state = SNS_REQUEST_STATE_DONE;
                    break;
                case platform::social::kMessageCancelled:
                    request.setError("NumberPhonebook iOS SNS Error: User cancelled sending!\n");
                    break;
                case platform::social::kMessageFailed:
                    request.setError("NumberPhonebook iOS SNS Error: Sending message Failed!\n");
                    break;
                default:
                    request.setError("NumberPhonebook iOS SNS Error: UNHANDLED CASE FOR "
                                     "messageComposeViewController!\n");
                    break;
                }
            });
        };
        if (game)
            platform::social::DismissViewController(*game, true, finish);
        else
            finish();
    });
}

NumberPhonebookSNSWrapper::~NumberPhonebookSNSWrapper() = default;

void NumberPhonebookSNSWrapper::init(SNSRequestState& request) {
    NumberPhonebookiOSKQSocialLib::init();
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_NUMBER_PHONEBOOK);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void NumberPhonebookSNSWrapper::getFriends(SNSRequestState& request) {
    if (auto platformLayer = NumberPhonebookiOSKQSocialLib::instance())
        platformLayer->getFriends(request.m_requestId);
    else
        requestNotSupported(request);
}

void NumberPhonebookSNSWrapper::getUserData(SNSRequestState& request) {
    const std::vector<std::string> ids = FirstIdList(request);
    if (auto platformLayer = NumberPhonebookiOSKQSocialLib::instance())
        platformLayer->getUserData(request, ids);
    else
        requestNotSupported(request);
}

void NumberPhonebookSNSWrapper::getUserNames(SNSRequestState& request) {
    const std::vector<std::string> ids = FirstIdList(request);
    if (auto platformLayer = NumberPhonebookiOSKQSocialLib::instance())
        platformLayer->getUserNames(request, ids);
    else
        requestNotSupported(request);
}

void NumberPhonebookSNSWrapper::sendMessageTo(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    const std::string message = request.readString();
    request.readInt();
    const std::vector<std::string> recipients = request.readStringList();
    request.readInt();
    request.readString();
    request.readInt();
    const bool isHtml = request.readBool();
    request.readInt();
    request.readInt();
    if (isHtml) {
        isHtmlNotSupported(request);
        return;
    }
    std::shared_ptr<NumberPhonebookiOSKQSocialLib> platformLayer =
        NumberPhonebookiOSKQSocialLib::instance();
    if (!platformLayer) {
        requestNotSupported(request);
        return;
    }
    std::vector<std::string> cleaned;
    for (const std::string& recipient : recipients)
        cleaned.push_back(CleanRecipient(recipient));
    request.m_userInteraction = true;
    platformLayer->m_message = message;
    platformLayer->m_toUids = std::move(cleaned);
    const int32_t requestId = request.m_requestId;
    platform::RunLoop::Main().Perform([platformLayer, requestId] {
        platformLayer->sendMessageTo(requestId);
    });
}

}  // namespace sociallib
