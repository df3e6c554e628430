// The HUD's mail notifier (widget 29): characters of the city send the
// player mails, a blue or red mail button lights up, and a tap shows the
// first mail in the "Message" panel with two or three answer buttons. The
// answer is published as a short text ("sender|answer", or
// "sender|kind|answer" for kinds 1 and 2) that the senders' behaviour
// graphs read. With several mails queued, a triage keeps only those of the
// most important senders. The HUD manager owns it; main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "hud_widget.h"

class CTouchButton;

// What the notifier asks of the game: the server clock, the senders and
// their quests. Unset, the clock reads 0, no sender exists and every rank
// and priority is -1.
struct HudMailHooks {
    int64_t (*serverTime)() = nullptr;
    bool (*senderExists)(int32_t sender) = nullptr;
    // Lets a sender whose mail is dropped unanswered carry on.
    void (*wakeSender)(int32_t sender) = nullptr;
    // The digit that ends the name of the quest the sender's quest refers
    // to; -1 without a sender.
    int32_t (*senderPriority)(int32_t sender) = nullptr;
    // The rank of the sender's quest; -1 without a sender or a ranked quest.
    int32_t (*senderRank)(int32_t sender) = nullptr;
    // The random-quest generator forgets a mail it sent.
    void (*removePendingMailSender)(int32_t sender) = nullptr;
    // The player answered the sender's mail: its offer is spent.
    void (*mailFinished)(int32_t sender) = nullptr;
};
void SetHudMailHooks(const HudMailHooks& hooks);

struct MailItem {
    int32_t sender = -1;
    int32_t kind = 0;
    int32_t iconFrame = 0;
    std::string name;
    std::string title;
    std::string date;
    std::string content;
};

class CHudMailWidget : public CHudWidget {
public:
    ~CHudMailWidget() override;
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    // `extra` and `ignored` are not used.
    void AddMail(int32_t sender, int32_t kind, int32_t iconFrame, int32_t extra,
                 const std::string& name, const std::string& title, const std::string& ignored,
                 const std::string& content);
    void RemoveMails(int32_t sender);
    // The answer the senders read; empty when there is nothing to read.
    const std::string& GetAnswer() const { return mAnswer; }
    void ClearAnswer() { mAnswer.clear(); }

    // The day a mail arrived, in the language's order (0 English month-day-
    // year, 4 Italian day-month-year, others year-month-day).
    static std::string FormatDate(const std::tm& day, int32_t language);

    const std::vector<MailItem>& Queue() const { return mQueue; }
    CTouchButton* MailButton() { return mMail.get(); }

private:
    void SetMailColour(int32_t kind);
    void TriageMails();
    void Drop(size_t index);
    void ShowNextMail();
    void ShowMail(const MailItem& mail);
    void WriteAnswer(int32_t sender, int32_t kind, int32_t answer);

    std::vector<MailItem> mQueue;
    int32_t mShownSender = -1;
    int32_t mShownKind = 0;
    swf::CharacterHandle mMessage;
    swf::CharacterHandle mName;
    swf::CharacterHandle mTitle;
    swf::CharacterHandle mTime;
    swf::CharacterHandle mHead;
    swf::CharacterHandle mContent;
    swf::CharacterHandle mMailClip;
    std::unique_ptr<CTouchButton> mAccept2;
    std::unique_ptr<CTouchButton> mAccept;
    std::unique_ptr<CTouchButton> mIgnore;
    std::unique_ptr<CTouchButton> mMail;
    std::string mAnswer;
};
