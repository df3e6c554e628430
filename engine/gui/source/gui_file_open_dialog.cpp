#include "vertix/gui/gui_file_open_dialog.h"

#include "gui_dialog_frame.h"
#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"

namespace vertix {

namespace {

constexpr int32_t kDialogWidth = 350;
constexpr int32_t kDialogHeight = 250;
// The first skin type's window button width, for a dialog without a skin.
constexpr int32_t kSkinlessDialogButtonWidth = 15;

// Each byte one character, read as a signed value; none is empty.
std::wstring widened(const char* text) {
    std::wstring out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(static_cast<wchar_t>(static_cast<signed char>(*text)));
    }
    return out;
}

core::rect<int32_t> centredIn(const CGUIElement* parent) {
    const core::rect<int32_t>& p = parent->getAbsolutePosition();
    const int32_t x = (p.getWidth() - kDialogWidth) / 2;
    const int32_t y = (p.getHeight() - kDialogHeight) / 2;
    return {x, y, x + kDialogWidth, y + kDialogHeight};
}

}  // namespace

CGUIFileOpenDialog::CGUIFileOpenDialog(const wchar_t* title, CGUIEnvironment* environment,
                                       CGUIElement* parent, int32_t id)
    : CGUIElement(EGUIET_FILE_OPEN_DIALOG, environment, parent, id, centredIn(parent)) {
    text_ = title != nullptr ? title : L"";
    Ref<IGUISkin> skin = environment_->getSkin();
    Ref<IGUISpriteBank> bank = skin ? skin->getSpriteBank() : nullptr;
    const video::SColor colour =
        skin ? skin->getColor(EGDC_WINDOW_SYMBOL) : video::SColor(255, 255, 255, 255);
    const int32_t bw = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : kSkinlessDialogButtonWidth;
    const int32_t w = relativeRect_.getWidth();

    closeButton_ =
        environment_->addButton({w - bw - 4, 3, w - 4, bw + 3}, this, -1, L"",
                                skin ? skin->getDefaultText(EGDT_WINDOW_CLOSE) : L"Close");
    closeButton_->setSubElement(true);
    closeButton_->setTabStop(false);
    if (bank) {
        const int32_t icon = static_cast<int32_t>(skin->getIcon(EGDI_WINDOW_CLOSE));
        closeButton_->setSpriteBank(bank.get());
        closeButton_->setSprite(0, icon, colour, false);
        closeButton_->setSprite(1, icon, colour, false);
    }
    okButton_ = environment_->addButton({w - 80, 30, w - 10, 50}, this, -1,
                                        skin ? skin->getDefaultText(EGDT_MSG_BOX_OK) : L"OK");
    okButton_->setSubElement(true);
    cancelButton_ =
        environment_->addButton({w - 80, 55, w - 10, 75}, this, -1,
                                skin ? skin->getDefaultText(EGDT_MSG_BOX_CANCEL) : L"Cancel");
    cancelButton_->setSubElement(true);
    for (CGUIButton* b : {closeButton_.get(), okButton_.get(), cancelButton_.get()}) {
        b->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    }
    entryList_ = environment_->addListBox({10, 55, w - 90, 230}, this, -1, true);
    entryList_->setSpriteBank(bank.get());
    entryList_->setSubElement(true);
    entryList_->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    folderLabel_ =
        environment_->addStaticText(L"", {10, 30, w - 90, 50}, true, false, this, -1, false);
    folderLabel_->setSubElement(true);
    folderLabel_->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    fileSystem_ = Ref<io::CFileSystem>(environment_->getFileSystem());
    setTabGroup(true);
    refreshListing();
}

CGUIFileOpenDialog::~CGUIFileOpenDialog() = default;

void CGUIFileOpenDialog::refreshListing() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!fileSystem_ || !entryList_ || !skin) {
        return;
    }
    entryList_->clear();
    listing_ = fileSystem_->createDirectoryList();
    for (uint32_t i = 0; listing_ && i < listing_->getFileCount(); ++i) {
        entryList_->addItem(widened(listing_->getFileName(i)).c_str(),
                            static_cast<int32_t>(skin->getIcon(
                                listing_->isDirectory(i) ? EGDI_DIRECTORY : EGDI_FILE)));
    }
    if (folderLabel_) {
        folderLabel_->setText(widened(fileSystem_->getWorkingDirectory()).c_str());
    }
}

bool CGUIFileOpenDialog::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    Ref<CGUIFileOpenDialog> self(this);
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        const uint32_t s = static_cast<uint32_t>(entryList_->getSelected());
        switch (e.kind) {
            case EGEK_FOCUS_LOST:
                dragging_ = false;
                break;
            case EGEK_BUTTON_CLICKED:
                if (e.caller == closeButton_.get() || e.caller == cancelButton_.get()) {
                    sendGUIEvent(this, EGEK_DIALOG_CANCELLED);
                    removeFromParent();
                    return true;
                }
                if (e.caller == okButton_.get() && !chosenFile_.empty()) {
                    sendGUIEvent(this, EGEK_DIALOG_ACCEPTED);
                    removeFromParent();
                    return true;
                }
                break;
            case EGEK_LIST_BOX_CHANGED:
                if (listing_ && fileSystem_) {
                    chosenFile_ = listing_->isDirectory(s) ? std::wstring()
                                                           : widened(listing_->getFullFileName(s));
                }
                break;
            case EGEK_LIST_BOX_SELECTED_AGAIN:
                if (listing_ && fileSystem_) {
                    if (!listing_->isDirectory(s)) {
                        chosenFile_ = widened(listing_->getFullFileName(s));
                        return true;
                    }
                    // The working directory stores its text unchanged, so
                    // the entry is entered by its full path, not its name.
                    const std::string path =
                        listing_->getFullFileName(s) != nullptr ? listing_->getFullFileName(s) : "";
                    fileSystem_->setWorkingDirectory(path.c_str());
                    refreshListing();
                    chosenFile_.clear();
                }
                break;
            default:
                break;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED: {
            const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
            const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
            if (event.type == kqf::IET_MOUSE_BTN_DOWN) {
                if (m.button != 0) {
                    break;
                }
                dragOrigin_ = p;
                dragging_ = true;
                environment_->setFocus(this);
                return true;
            }
            if (event.type == kqf::IET_MOUSE_BTN_UP) {
                if (m.button != 0) {
                    break;
                }
                dragging_ = false;
                return true;
            }
            if (!dragging_) {
                break;
            }
            if (parent_ != nullptr) {
                const core::rect<int32_t>& r = parent_->getAbsolutePosition();
                if (p.x <= r.upperLeftCorner.x || p.y <= r.upperLeftCorner.y ||
                    p.x >= r.lowerRightCorner.x || p.y >= r.lowerRightCorner.y) {
                    return true;
                }
            }
            moveBy(p - dragOrigin_);
            dragOrigin_ = p;
            return true;
        }
        case kqf::IET_MOUSE_WHEEL:
            return entryList_->OnEvent(event);
        default:
            break;
    }
    return CGUIElement::OnEvent(event);
}

void CGUIFileOpenDialog::draw() {
    if (!isVisible()) {
        return;
    }
    drawDialogFrame(this, text_);
    CGUIElement::draw();
}

}  // namespace vertix
