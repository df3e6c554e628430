// The system's mail and text-message composers, the view-controller
// presentation they are shown with, and the status bar's hidden flag.
// Nobody types here: a presented composer "finishes" on a later turn of
// the main run loop with the next scripted result, and what was sent is
// appended to an outbox file ("social.outbox", one JSON object a line:
// kind, recipients, subject, body, html) so a test or a demo can read it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/view.h"

namespace platform::social {

// Results as the composers report them.
enum MailComposeResult : int32_t {
    kMailCancelled = 0,
    kMailSaved = 1,
    kMailSent = 2,
    kMailFailed = 3,
};
enum MessageComposeResult : int32_t {
    kMessageCancelled = 0,
    kMessageSent = 1,
    kMessageFailed = 2,
};

struct ComposerSetup {
    bool canSendMail = true;
    bool canSendText = true;
    // Taken one per presented composer; when empty, mail is sent and text
    // is sent.
    std::deque<int32_t> mailResults;
    std::deque<int32_t> messageResults;
};
void SetComposers(ComposerSetup setup);
// Back to the settings "social.canSendMail" and "social.canSendText".
void ResetComposers();

// Presents `presented` over `presenter`; `completion` (may be null) runs on
// a later turn of the main run loop. Main thread.
void PresentViewController(ViewController& presenter, ViewController& presented, bool animated,
                           std::function<void()> completion);
// Takes away what `presenter` presents; the completion as above.
void DismissViewController(ViewController& presenter, bool animated,
                           std::function<void()> completion);
// What `presenter` presents now, or null.
ViewController* PresentedViewController(const ViewController& presenter);

class MailComposer : public ViewController {
public:
    static bool CanSendMail();
    MailComposer();
    ~MailComposer() override;

    void SetMessageBody(const std::string& body, bool isHtml);
    void SetSubject(const std::string& subject);
    void SetToRecipients(const std::vector<std::string>& recipients);
    // Called on the main thread with the result once the user is done.
    void SetDelegate(std::function<void(MailComposer&, int32_t result)> delegate);
    int32_t ModalPresentationStyle() const { return modalStyle_; }
    void SetModalPresentationStyle(int32_t style) { modalStyle_ = style; }

    const std::string& Body() const { return body_; }
    const std::string& Subject() const { return subject_; }
    const std::vector<std::string>& Recipients() const { return recipients_; }
    bool IsHtml() const { return html_; }

private:
    friend void PresentViewController(ViewController&, ViewController&, bool,
                                      std::function<void()>);
    void Finish();

    std::string body_;
    std::string subject_;
    std::vector<std::string> recipients_;
    bool html_ = false;
    int32_t modalStyle_ = 0;
    std::function<void(MailComposer&, int32_t)> delegate_;
    std::shared_ptr<bool> alive_;
};

class MessageComposer : public ViewController {
public:
    static bool CanSendText();
    MessageComposer();
    ~MessageComposer() override;

    void SetBody(const std::string& body);
    void SetRecipients(const std::vector<std::string>& recipients);
    void SetDelegate(std::function<void(MessageComposer&, int32_t result)> delegate);

    const std::string& Body() const { return body_; }
    const std::vector<std::string>& Recipients() const { return recipients_; }

private:
    friend void PresentViewController(ViewController&, ViewController&, bool,
                                      std::function<void()>);
    void Finish();

    std::string body_;
    std::vector<std::string> recipients_;
    std::function<void(MessageComposer&, int32_t)> delegate_;
    std::shared_ptr<bool> alive_;
};

// The status bar's hidden flag (its orientation is the application's).
bool IsStatusBarHidden();
void SetStatusBarHidden(bool hidden, bool animated);

}  // namespace platform::social
