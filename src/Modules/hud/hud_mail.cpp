/*
 * Queues the mails of city characters, thins out the queue and shows one mail at a time with its
 * answer buttons. AddMail dates and appends a mail and lights the mail button; Update then runs
 * the triage, opens the first mail when the button is pressed and turns a press in the panel into
 * mAnswer. A shown mail leaves the queue at once, so mShownSender and mShownKind hold what the
 * later answer needs. Init creates the buttons, which the other methods use unchecked. The hooks
 * in gMailHooks are shared by all the code here and may be unset.
 */
#include "hud_mail.h"

#include <climits>
#include <cstdio>

#include "hud_countdown.h"
#include "hud_popups.h"
#include "text_manager.h"
#include "touch_button.h"

namespace {

HudMailHooks gMailHooks;

// Without the hook all senders tie at -1, so the triage drops no mail for its priority.
int32_t MailPriority(int32_t sender) {
    return gMailHooks.senderPriority != nullptr ? gMailHooks.senderPriority(sender) : -1;
}

int32_t MailRank(int32_t sender) {
    return gMailHooks.senderRank != nullptr ? gMailHooks.senderRank(sender) : -1;
}

void MailModal(bool open) {
    const HudPopupHooks& hooks = GetHudPopupHooks();
    if (hooks.setPopupFlag != nullptr) {
        hooks.setPopupFlag(open);
    }
}

void MailClipVisible(swf::CharacterHandle clip, bool visible) {
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

}  // namespace

// Replaces the whole set: a hook left null in the argument is unset, even if it was set before.
void SetHudMailHooks(const HudMailHooks& hooks) {
    gMailHooks = hooks;
}

CHudMailWidget::~CHudMailWidget() = default;

// std::tm counts years from 1900 and months from 0: tm_year 113, tm_mon 4 and tm_mday 7 give
// "05-07-2013" for language 0, "07-05-2013" for 4 and "2013-05-07" otherwise.
std::string CHudMailWidget::FormatDate(const std::tm& day, int32_t language) {
    char text[48];
    const int32_t year = day.tm_year + 1900;
    const int32_t month = day.tm_mon + 1;
    if (language == 0) {
        std::snprintf(text, sizeof(text), "%02d-%02d-%4d", month, day.tm_mday, year);
    } else if (language == 4) {
        std::snprintf(text, sizeof(text), "%02d-%02d-%4d", day.tm_mday, month, year);
    } else {
        std::snprintf(text, sizeof(text), "%4d-%02d-%02d", year, month, day.tm_mday);
    }
    return text;
}

void CHudMailWidget::Init() {
    mMessage = Find("Message");
    mName = Find("Message.bar.From.txt_Name");
    mTitle = Find("Message.bar.Title.txt_Title");
    mTime = Find("Message.bar.Title.txt_Time");
    mHead = Find("Message.bar.From.headicon");
    mContent = Find("Message.bar.txt_Content");
    mMailClip = Find("Mail");
    MailClipVisible(Find("Exclamation"), false);
    struct Binding {
        std::unique_ptr<CTouchButton>* button;
        const char* path;
        bool active;
    };
    // The panel's buttons can start active because OnTouch and Update pass them nothing while the
    // panel is hidden; the mail button has no such guard and waits for a mail.
    for (const Binding& b :
         {Binding{&mAccept2, "Message.bar.btnAccept2", true},
          Binding{&mAccept, "Message.bar.btnAccept", true},
          Binding{&mIgnore, "Message.bar.btnIgnore", true}, Binding{&mMail, "Mail", false}}) {
        *b.button = std::make_unique<CTouchButton>(mMovie);
        (*b.button)->BindClip(b.path);
        (*b.button)->SetActive(b.active);
    }
    MailClipVisible(mMessage, false);
    SetVisible(true, false);
}

void CHudMailWidget::OnShow() {
    if (!mQueue.empty() && !mMail->active) {
        mMail->SetActive(true);
    }
}

void CHudMailWidget::OnHide() {
    mMail->SetActive(false);
}

// The colour follows the kind of the mail that lights the button: 1 and 2 give blue, others red.
// Later mails do not change it while the button is active.
void CHudMailWidget::SetMailColour(int32_t kind) {
    const bool blue = kind == 1 || kind == 2;
    for (const char* path :
         {"Mail.IconMailBG.BG_bule", "Mail.Icon_mail.Icon_bule", "Mail.Icon_mail1.Icon_bule"}) {
        MailClipVisible(Find(path), blue);
    }
    for (const char* path :
         {"Mail.IconMailBG.BG_red", "Mail.Icon_mail.Icon_red", "Mail.Icon_mail1.Icon_red"}) {
        MailClipVisible(Find(path), !blue);
    }
}

void CHudMailWidget::AddMail(int32_t sender, int32_t kind, int32_t iconFrame, int32_t /*extra*/,
                             const std::string& name, const std::string& title,
                             const std::string& /*ignored*/, const std::string& content) {
    const int64_t seconds = gMailHooks.serverTime != nullptr ? gMailHooks.serverTime() : 0;
    const auto now = static_cast<std::time_t>(seconds);
    std::tm day{};
    // A time that cannot be converted falls back to 1 January 1970, as tm_mon stays 0.
    if (localtime_r(&now, &day) == nullptr) {
        day = std::tm{};
        day.tm_mday = 1;
        day.tm_year = 70;
    }
    int32_t language = 0;
    const HudPopupHooks& popups = GetHudPopupHooks();
    if (popups.language != nullptr) {
        language = popups.language();
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        language = texts->GetLanguage();
    }
    mQueue.push_back({sender, kind, iconFrame, name, title, FormatDate(day, language), content});
    if (!mMail->active) {
        SetMailColour(kind);
        mMail->SetActive(true);
        if (mMailClip.isValid()) {
            mMailClip.gotoAndPlay("show");
        }
    }
}

// Neither wakes nor answers the sender. The index stays put after an erase, because the next mail
// has moved into its place. Update switches the button off when this empties the queue.
void CHudMailWidget::RemoveMails(int32_t sender) {
    for (size_t i = 0; i < mQueue.size();) {
        if (mQueue[i].sender == sender) {
            mQueue.erase(mQueue.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The index must lie inside the queue. The sender is read first, as the erase destroys the mail.
void CHudMailWidget::Drop(size_t index) {
    const int32_t sender = mQueue[index].sender;
    if (gMailHooks.senderExists != nullptr && gMailHooks.senderExists(sender) &&
        gMailHooks.wakeSender != nullptr) {
        gMailHooks.wakeSender(sender);
    }
    mQueue.erase(mQueue.begin() + static_cast<std::ptrdiff_t>(index));
}

// An example with three mails of kind 0: A has priority 2 and rank 5, B priority 3 and rank 1, C
// priority 3 and rank 4. The second pass drops A, whose priority is below 3, and takes 4 as the
// highest rank left, since A's 5 no longer counts. The third pass then drops B, and C stays.
void CHudMailWidget::TriageMails() {
    if (mQueue.size() < 2) {
        return;
    }
    // The random-quest mails go, then the mails below the most urgent
    // sender's priority, then those below the highest quest rank; one mail
    // left always stays.
    int32_t p1 = INT32_MIN;
    for (size_t i = 0; i < mQueue.size();) {
        if (mQueue[i].kind == 2) {
            if (gMailHooks.removePendingMailSender != nullptr) {
                gMailHooks.removePendingMailSender(mQueue[i].sender);
            }
            Drop(i);
            // Tested after each removal, so the last mail survives whatever its kind.
            if (mQueue.size() == 1) {
                return;
            }
            continue;
        }
        // Kind 1 sets no priority, as the next pass removes those mails; counting it could drop
        // others in favour of a sender that is going anyway.
        if (mQueue[i].kind != 1) {
            const int32_t priority = MailPriority(mQueue[i].sender);
            p1 = priority > p1 ? priority : p1;
        }
        ++i;
    }
    int32_t p2 = INT32_MIN;
    for (size_t i = 0; i < mQueue.size();) {
        if (mQueue[i].kind == 1) {
            // Declined for its own sender, whose graph waits for the answer.
            WriteAnswer(mQueue[i].sender, 1, 0);
            mQueue.erase(mQueue.begin() + static_cast<std::ptrdiff_t>(i));
            if (mQueue.size() == 1) {
                return;
            }
            continue;
        }
        if (MailPriority(mQueue[i].sender) < p1) {
            Drop(i);
            if (mQueue.size() == 1) {
                return;
            }
            continue;
        }
        const int32_t rank = MailRank(mQueue[i].sender);
        p2 = rank > p2 ? rank : p2;
        ++i;
    }
    // p2 is the highest rank among the mails that are left, so the mail holding it stays; equal
    // ranks stay together.
    for (size_t i = 0; i < mQueue.size();) {
        if (MailRank(mQueue[i].sender) < p2) {
            Drop(i);
            if (mQueue.size() == 1) {
                return;
            }
            continue;
        }
        ++i;
    }
}

// Overwrites the previous answer. Sender 12 accepting gives "12|1|1" for kind 1 and "12|1" for
// kind 4.
void CHudMailWidget::WriteAnswer(int32_t sender, int32_t kind, int32_t answer) {
    if (kind == 1 || kind == 2) {
        mAnswer =
            std::to_string(sender) + "|" + std::to_string(kind) + "|" + std::to_string(answer);
    } else {
        mAnswer = std::to_string(sender) + "|" + std::to_string(answer);
    }
}

void CHudMailWidget::ShowNextMail() {
    if (mQueue.empty()) {
        MailModal(false);
        MailClipVisible(mMessage, false);
        mIgnore->SetActive(false);
        mAccept->SetActive(false);
        mAccept2->SetActive(false);
        return;
    }
    const MailItem first = mQueue.front();
    ShowMail(first);
    mQueue.erase(mQueue.begin());
    if (mQueue.empty()) {
        mMail->SetActive(false);
    }
}

void CHudMailWidget::ShowMail(const MailItem& mail) {
    PlayHudSound("ev_sfx_popup_menu_in");
    MailClipVisible(mMessage, true);
    MailModal(true);
    // Kind 4 offers two accepting buttons and no refusal, so its answer is 1 whichever is pressed.
    if (mail.kind == 4) {
        mAccept2->SetActive(true);
        mAccept->SetActive(true);
        mIgnore->SetActive(false);
        mAccept2->Reset();
    } else {
        mAccept2->SetActive(false);
        mAccept->SetActive(true);
        mIgnore->SetActive(true);
        mAccept->Reset();
        mIgnore->Reset();
    }
    std::string from;
    const HudPopupHooks& popups = GetHudPopupHooks();
    const char* prefix = nullptr;
    if (popups.text != nullptr) {
        prefix = popups.text("UI", "UI_MAIL_From");
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        prefix = texts->GetString("UI", "UI_MAIL_From");
    }
    from = std::string(prefix != nullptr ? prefix : "") + mail.name;
    if (mName.isValid()) {
        mName.setText(from.c_str());
    }
    if (mTitle.isValid()) {
        mTitle.setText(mail.title.c_str());
    }
    if (mTime.isValid()) {
        mTime.setText(mail.date.c_str());
    }
    if (mContent.isValid()) {
        mContent.setText(mail.content.c_str());
    }
    mShownSender = mail.sender;
    mShownKind = mail.kind;
    if (mHead.isValid()) {
        mHead.gotoAndStop(mail.iconFrame);
    }
    mMail->Reset();
    if (mMessage.isValid()) {
        mMessage.gotoAndPlay("show");
    }
}

bool CHudMailWidget::OnTouch(const kqf::CoreEvent& event) {
    if (mMessage.isValid() && mMessage.isVisible()) {
        for (CTouchButton* button : {mAccept2.get(), mAccept.get(), mIgnore.get()}) {
            if (button->OnTouchEvent(event)) {
                return true;
            }
        }
    }
    return mMail->OnTouchEvent(event);
}

void CHudMailWidget::Update(int32_t ms) {
    TriageMails();
    // An answer to the last queued mail lasts until the next Update, so the senders have to read
    // it before then; with mails still queued it stays until it is overwritten or cleared.
    if (mQueue.empty()) {
        mAnswer.clear();
    }
    if (mMail->active) {
        mMail->Update(ms);
        if (mMail->pressed) {
            PlayHudSound("ev_sfx_menu_select");
            ShowNextMail();
            return;
        }
        if (mQueue.empty()) {
            mMail->SetActive(false);
        }
    }
    if (!mMessage.isValid() || !mMessage.isVisible()) {
        return;
    }
    mAccept2->Update(ms);
    mAccept->Update(ms);
    mIgnore->Update(ms);
    int32_t answer = 0;
    if (mAccept2->pressed || mAccept->pressed) {
        PlayHudSound("ev_sfx_menu_select");
        answer = 1;
    } else if (mIgnore->pressed) {
        PlayHudSound("ev_sfx_menu_back");
        answer = 0;
    } else {
        return;
    }
    // Saved before ShowNextMail, which overwrites both fields when another mail follows. The
    // answer is written before mailFinished is called, so the hook can already read it.
    const int32_t sender = mShownSender;
    const int32_t kind = mShownKind;
    ShowNextMail();
    WriteAnswer(sender, kind, answer);
    if (gMailHooks.mailFinished != nullptr) {
        gMailHooks.mailFinished(sender);
    }
}
