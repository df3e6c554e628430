/*
 * Plays the part of the system's mail, text and challenge sheets. PresentViewController records
 * who shows what and queues the user's answer on the main run loop, where Finish picks a result,
 * logs a sent message to the outbox and tells the delegate. The results come from the setup passed
 * to SetComposers or, without one, from a setup built out of the settings on first use. One mutex
 * guards the setup, the presentation map and the outbox writes; it is not recursive, so
 * completions and delegates run outside it.
 */
#include "platform/social/composers.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/run_loop.h"
#include "platform/social/game_kit.h"
#include "platform/settings.h"

namespace platform::social {

namespace {

std::mutex gLock;
std::optional<ComposerSetup> gSetup;
std::map<const ViewController*, ViewController*> gPresented;
std::atomic<bool> gStatusBarHidden{false};

// The caller must hold gLock and must not keep the reference after releasing it, because
// SetComposers and ResetComposers replace the object behind it. Settings are read only while no
// setup is present.
ComposerSetup& Setup() {
    if (!gSetup) {
        ComposerSetup setup;
        setup.canSendMail = platform::GetSettingBool("social.canSendMail", true);
        setup.canSendText = platform::GetSettingBool("social.canSendText", true);
        gSetup = std::move(setup);
    }
    return *gSetup;
}

// Scripted results are used up first in, first out, and an empty queue answers sent. With a single
// scripted cancel, the first Finish is cancelled and the second is sent.
int32_t NextResult(bool mail) {
    std::lock_guard<std::mutex> lock(gLock);
    std::deque<int32_t>& results = mail ? Setup().mailResults : Setup().messageResults;
    if (results.empty())
        return mail ? static_cast<int32_t>(kMailSent) : static_cast<int32_t>(kMessageSent);
    const int32_t result = results.front();
    results.pop_front();
    return result;
}

// One line of the outbox file; nothing when no outbox is set.
void AppendOutbox(const char* kind, const std::vector<std::string>& recipients,
                  const std::string& subject, const std::string& body, bool html) {
    const std::string path = platform::GetSetting("social.outbox", "");
    if (path.empty())
        return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("kind");
    writer.String(kind);
    writer.Key("recipients");
    writer.StartArray();
    // Explicit sizes keep texts with embedded zero bytes whole, and the writer escapes line
    // breaks, so a record stays on a single line.
    for (const std::string& recipient : recipients)
        writer.String(recipient.data(), static_cast<rapidjson::SizeType>(recipient.size()));
    writer.EndArray();
    writer.Key("subject");
    writer.String(subject.data(), static_cast<rapidjson::SizeType>(subject.size()));
    writer.Key("body");
    writer.String(body.data(), static_cast<rapidjson::SizeType>(body.size()));
    writer.Key("html");
    writer.Bool(html);
    writer.EndObject();
    // The lock spans open, write and close so that records from two threads cannot mix. If the
    // file cannot be opened the record is dropped and the caller is not told.
    std::lock_guard<std::mutex> lock(gLock);
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(buffer.GetString(), 1, buffer.GetSize(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

}  // namespace

void SetComposers(ComposerSetup setup) {
    std::lock_guard<std::mutex> lock(gLock);
    gSetup = std::move(setup);
}

void ResetComposers() {
    std::lock_guard<std::mutex> lock(gLock);
    gSetup.reset();
}

void PresentViewController(ViewController& presenter, ViewController& presented, bool animated,
                           std::function<void()> completion) {
    (void)animated;
    {
        std::lock_guard<std::mutex> lock(gLock);
        // A presenter has one entry, so presenting again replaces the earlier one. The map holds
        // plain pointers and owns nothing.
        gPresented[&presenter] = &presented;
    }
    if (completion)
        RunLoop::Main().Perform(std::move(completion));
    // The user answers a composer on a later turn, after it is on screen.
    if (auto* mail = dynamic_cast<MailComposer*>(&presented)) {
        // The composer may be destroyed before the queued turn comes. The weak pointer has then
        // expired, and the raw pointer captured beside it is left unused.
        std::weak_ptr<bool> alive = mail->alive_;
        RunLoop::Main().Perform([mail, alive] {
            if (!alive.expired())
                mail->Finish();
        });
    } else if (auto* sheet = dynamic_cast<GKChallengeSheet*>(&presented)) {
        NoteChallengeSheet(*sheet);
        std::weak_ptr<bool> alive = sheet->AliveToken();
        RunLoop::Main().Perform([sheet, alive] {
            if (!alive.expired())
                sheet->Close();
        });
    } else if (auto* message = dynamic_cast<MessageComposer*>(&presented)) {
        std::weak_ptr<bool> alive = message->alive_;
        RunLoop::Main().Perform([message, alive] {
            if (!alive.expired())
                message->Finish();
        });
    }
}

void DismissViewController(ViewController& presenter, bool animated,
                           std::function<void()> completion) {
    (void)animated;
    {
        std::lock_guard<std::mutex> lock(gLock);
        // Only the presenter's entry goes. An answer that is already queued still arrives as long
        // as the composer lives.
        gPresented.erase(&presenter);
    }
    if (completion)
        RunLoop::Main().Perform(std::move(completion));
}

ViewController* PresentedViewController(const ViewController& presenter) {
    std::lock_guard<std::mutex> lock(gLock);
    auto found = gPresented.find(&presenter);
    return found == gPresented.end() ? nullptr : found->second;
}

bool MailComposer::CanSendMail() {
    std::lock_guard<std::mutex> lock(gLock);
    return Setup().canSendMail;
}

MailComposer::MailComposer() : alive_(std::make_shared<bool>(true)) {}

MailComposer::~MailComposer() {
    std::lock_guard<std::mutex> lock(gLock);
    // Entries are dropped whether this composer was the presenter or the presented one; otherwise
    // PresentedViewController could hand out a pointer to a dead object.
    for (auto it = gPresented.begin(); it != gPresented.end();)
        it = it->second == this || it->first == this ? gPresented.erase(it) : std::next(it);
}

void MailComposer::SetMessageBody(const std::string& body, bool isHtml) {
    body_ = body;
    html_ = isHtml;
}

void MailComposer::SetSubject(const std::string& subject) {
    subject_ = subject;
}

void MailComposer::SetToRecipients(const std::vector<std::string>& recipients) {
    recipients_ = recipients;
}

void MailComposer::SetDelegate(std::function<void(MailComposer&, int32_t)> delegate) {
    delegate_ = std::move(delegate);
}

// The delegate is called last and with gLock released, so it finds the outbox record written and
// can call DismissViewController without a deadlock.
void MailComposer::Finish() {
    const int32_t result = NextResult(true);
    if (result == kMailSent)
        AppendOutbox("mail", recipients_, subject_, body_, html_);
    if (delegate_)
        delegate_(*this, result);
}

bool MessageComposer::CanSendText() {
    std::lock_guard<std::mutex> lock(gLock);
    return Setup().canSendText;
}

MessageComposer::MessageComposer() : alive_(std::make_shared<bool>(true)) {}

MessageComposer::~MessageComposer() {
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gPresented.begin(); it != gPresented.end();)
        it = it->second == this || it->first == this ? gPresented.erase(it) : std::next(it);
}

void MessageComposer::SetBody(const std::string& body) {
    body_ = body;
}

void MessageComposer::SetRecipients(const std::vector<std::string>& recipients) {
    recipients_ = recipients;
}

void MessageComposer::SetDelegate(std::function<void(MessageComposer&, int32_t)> delegate) {
    delegate_ = std::move(delegate);
}

void MessageComposer::Finish() {
    const int32_t result = NextResult(false);
    // A text has no subject and no HTML form; fixed values keep its outbox record in the same
    // shape as a mail's.
    if (result == kMessageSent)
        AppendOutbox("text", recipients_, "", body_, false);
    if (delegate_)
        delegate_(*this, result);
}

bool IsStatusBarHidden() {
    return gStatusBarHidden.load();
}

void SetStatusBarHidden(bool hidden, bool animated) {
    (void)animated;
    gStatusBarHidden.store(hidden);
}

}  // namespace platform::social
