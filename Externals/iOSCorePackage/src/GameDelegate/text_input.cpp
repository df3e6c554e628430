/*
 * Runs a native text field over the game view and mirrors what is typed into a byte buffer
 * supplied by the caller. The constructor fills the field from the buffer, places it for the
 * screen's rotation and starts observing changes; each change copies the text back and cuts what
 * does not fit. The return key makes a last copy and marks the input done, which the game can poll
 * through IsDone. The buffer is not owned and must outlive the input. Two small message box
 * helpers follow at the end.
 */
#include "GameDelegate/TextInput.h"

#include <algorithm>
#include <numbers>

#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "kqf/console.h"
#include "kqf/gl_view.h"
#include "platform/alert.h"
#include "platform/notification_center.h"
#include "platform/screen.h"

namespace {
TextInput* gSharedTextInput = nullptr;
}  // namespace

TextInput::TextInput(char* buffer, int32_t bufferSize, int32_t x, int32_t y, int32_t width,
                     int32_t height, bool password, int32_t orientation)
    : field_(std::make_unique<platform::TextField>(
          platform::Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)})),
      buffer_(buffer),
      bufferSize_(bufferSize) {
    field_->SetDelegate(this);
    field_->SetKeyboardType(platform::KeyboardType::kDefault);
    field_->SetAutocorrection(false);
    field_->SetClearsOnBeginEditing(false);
    field_->SetUserInteractionEnabled(true);
    (void)password;  // the stand-in field shows no text, secure or not
    std::u16string start;
    if (buffer_ != nullptr && bufferSize_ > 0) {
        for (int32_t i = 0; i < bufferSize_ && buffer_[i] != '\0'; ++i) {
            // Without the unsigned step a byte such as 0xE9 could be sign-extended to 0xFFE9 where
            // char is signed.
            start.push_back(static_cast<unsigned char>(buffer_[i]));
        }
    }
    field_->SetText(start);

    const platform::Rect app = platform::Screen::Main().Bounds();
    if (orientation == 3) {
        transform_.angle = std::numbers::pi / 2.0;
        // The centre is given in unrotated screen coordinates. With a screen 320 wide, x 100, y
        // 10, width 200 and height 40, centerX is 320 - 10 - 20 = 290 and centerY is 100 + 100 =
        // 200.
        transform_.centerX = app.width - static_cast<float>(y) - static_cast<float>(height / 2);
        transform_.centerY = static_cast<float>(x + width / 2);
    } else {
        transform_.angle = -std::numbers::pi / 2.0;
        transform_.centerX = static_cast<float>(y + height / 2);
        transform_.centerY = app.height - static_cast<float>(x) - static_cast<float>(width / 2);
    }
    // Registered after the starting text is set, so filling the field cannot run TextDidChange.
    observer_ = platform::NotificationCenter::Default().AddObserver(
        platform::kTextFieldTextDidChange, field_.get(),
        [this](const platform::Notification&) { TextDidChange(); });
    if (GameDelegate* delegate = GameDelegate::sharedInstance()) {
        if (kqf::GenericView* view = delegate->GetMainView()) {
            view->AddSubview(field_.get());
        }
    }
}

TextInput::~TextInput() {
    // The observer's callback captures this, so it must be removed before the members go.
    Remove();
}

void TextInput::SetOrientation(int32_t orientation, int32_t x, int32_t y, int32_t width,
                               int32_t height, int32_t screenHeight) {
    kqf::Console::Println("normalOrient = %d", orientation);
    if (orientation == 1 || orientation == 2) {
        // Half the difference of the sides moves the box so that it turns about its centre: 200 by
        // 40 gives 80. Other orientations keep the transform and only call Enable.
        const int32_t w = (width - height) / 2;
        transform_.translateX = static_cast<float>(screenHeight - y - height - w);
        transform_.translateY = static_cast<float>(x + w);
        transform_.angle = orientation == 1 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
    }
    Enable();
}

void TextInput::ChangeTransform(const STextInputTransform& transform) {
    transform_ = transform;
    field_->BecomeFirstResponder();
}

bool TextInput::IsDone() const {
    return done_ && !field_->IsFirstResponder();
}

void TextInput::Remove() {
    if (observer_ != 0) {
        platform::NotificationCenter::Default().RemoveObserver(observer_);
        // Zero means no observer, so a second Remove, such as the destructor's, skips this step.
        observer_ = 0;
    }
    if (field_) {
        field_->SetDelegate(nullptr);
        field_->RemoveFromSuperview();
    }
}

TextInput* TextInput::GetSharedInstance() {
    return gSharedTextInput;
}

void TextInput::SetSharedInstance(TextInput* input) {
    // The shared pointer owns its input. Setting the same one again must do nothing, or it would
    // be deleted and then kept.
    if (input != gSharedTextInput) {
        delete gSharedTextInput;
        gSharedTextInput = input;
    }
}

void TextInput::CopyToBuffer(size_t count) {
    if (buffer_ == nullptr || bufferSize_ <= 0) {
        return;
    }
    const std::u16string& text = field_->Text();
    // One byte is kept for the terminator: a buffer of 16 takes at most 15 characters.
    count = std::min({count, text.size(), static_cast<size_t>(bufferSize_ - 1)});
    for (size_t i = 0; i < count; ++i) {
        // The buffer holds bytes: each character keeps its low byte.
        buffer_[i] = static_cast<char>(text[i] & 0xFF);
    }
    buffer_[count] = '\0';
}

bool TextInput::ShouldReturn(platform::TextField& field) {
    if (&field == field_.get()) {
        field_->ResignFirstResponder();
        CopyToBuffer(field_->Text().size());
        done_ = true;
    }
    return true;
}

void TextInput::TextDidChange() {
    const size_t length = field_->Text().size();
    if (bufferSize_ <= 0) {
        return;
    }
    const size_t room = static_cast<size_t>(bufferSize_);
    // With a buffer of 8, seven characters fit whole; at eight or more, seven are copied and the
    // field is cut to match.
    CopyToBuffer(length < room ? length : room - 1);
    if (length >= room) {
        // The field never holds more than the buffer can take.
        std::u16string cut;
        for (size_t i = 0; buffer_[i] != '\0'; ++i) {
            cut.push_back(static_cast<unsigned char>(buffer_[i]));
        }
        field_->SetText(cut);
    }
}

void ShowAssertFailedViewThread::show() {
    // Kept in a member so the alert outlives this call; its button needs no action.
    alert_ =
        std::make_unique<platform::AlertView>(title, message, "OK", std::vector<std::string>{});
    alert_->Show([](int) {});
}

void ShowMessageBoxDelegate::AlertClicked(int) {
    IGameDelegateHost& host = GetGameDelegateHost();
    if (host.IsGamePaused()) {
        host.ResumeGame();
    }
}
