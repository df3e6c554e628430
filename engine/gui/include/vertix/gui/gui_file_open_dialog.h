// A movable 350 x 250 window listing the file system's working directory:
// choosing a directory twice walks into it, OK with a file chosen reports
// EGEK_DIALOG_ACCEPTED (the parent reads getChosenFile), Cancel or the close
// button EGEK_DIALOG_CANCELLED; the dialog then leaves the tree. Owned by
// its parent's child list (the environment's addFileOpenDialog).
#pragma once

#include <cstdint>
#include <string>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_static_text.h"
#include "vertix/io/file_system.h"

namespace vertix {

class CGUIFileOpenDialog : public CGUIElement {
public:
    CGUIFileOpenDialog(const wchar_t* title, CGUIEnvironment* environment, CGUIElement* parent,
                       int32_t id);
    ~CGUIFileOpenDialog() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;

    virtual const wchar_t* getChosenFile() const { return chosenFile_.c_str(); }

    CGUIButton* getOkButton() const { return okButton_.get(); }
    CGUIButton* getCancelButton() const { return cancelButton_.get(); }
    CGUIButton* getCloseButton() const { return closeButton_.get(); }
    CGUIListBox* getEntryList() const { return entryList_.get(); }
    CGUIStaticText* getFolderLabel() const { return folderLabel_.get(); }

private:
    void refreshListing();

    core::vector2d<int32_t> dragOrigin_{0, 0};
    std::wstring chosenFile_;
    bool dragging_ = false;
    Ref<CGUIButton> closeButton_;
    Ref<CGUIButton> okButton_;
    Ref<CGUIButton> cancelButton_;
    Ref<CGUIListBox> entryList_;
    Ref<CGUIStaticText> folderLabel_;
    Ref<io::CFileSystem> fileSystem_;
    Ref<io::CDirectoryList> listing_;
};

}  // namespace vertix
