// The file-open dialog: its place, a walk through a folder tree under the
// tests' temporary folder, choosing a file, OK and Cancel, the drag that
// waits on the parent's edge and the wheel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_file_open_dialog.h"
#include "vertix/io/file_system.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

// Keeps the dialog's answers in the order they come. OnEvent does not call the base class, so what
// the dialog sends up ends here. The size equals the driver's, so positions inside it are screen
// positions.
class DialogParent : public CGUIElement {
public:
    explicit DialogParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 800, 600}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const int32_t kind = static_cast<const GUIEvent&>(event).kind;
            if (kind == EGEK_DIALOG_ACCEPTED || kind == EGEK_DIALOG_CANCELLED) {
                answers.push_back(kind);
            }
        }
        return false;
    }
    std::vector<int32_t> answers;
};

class GUIFileOpenDialogTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        root_ = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "gui_file_dialog";
        // Leftovers of a run that was cut short would show up in the dialog's list.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "inner");
        std::ofstream(root_ / "top.txt") << "top";
        std::ofstream(root_ / "inner" / "deep.txt") << "deep";
        saved_ = files_->getWorkingDirectory();
        // Has to come before the dialog is made, since the dialog opens on the working folder.
        files_->setWorkingDirectory(root_.c_str());
        env_->setEventManager(&events_);
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        parent_ = Ref<DialogParent>(new DialogParent(env_.get()));
        dialog_ = env_->addFileOpenDialog(L"Open", false, parent_.get(), 8);
    }
    void TearDown() override {
        // The working folder is put back before the tree is deleted, so it does not name a deleted
        // folder.
        files_->setWorkingDirectory(saved_.c_str());
        std::filesystem::remove_all(root_);
    }
    std::vector<std::wstring> entries() const {
        std::vector<std::wstring> out;
        CGUIListBox* list = dialog_->getEntryList();
        for (uint32_t i = 0; i < list->getItemCount(); ++i) {
            out.push_back(list->getItemText(i));
        }
        return out;
    }
    // A release over the list's row, as the list reports it.
    void choose(int32_t row) {
        CGUIListBox* list = dialog_->getEntryList();
        // One pixel for the list's edge, then whole rows, then two pixels into the row: row 0 is
        // hit 3 pixels below the top. This holds while the list is not scrolled.
        const int32_t y =
            list->getAbsolutePosition().upperLeftCorner.y + 1 + row * list->getItemHeight() + 2;
        kqf::MouseEvent up{};
        up.type = kqf::IET_MOUSE_BTN_UP;
        up.position = kqf::PackPosition(
            static_cast<int16_t>(list->getAbsolutePosition().upperLeftCorner.x + 20),
            static_cast<int16_t>(y));
        list->OnEvent(up);
    }
    bool mouse(uint16_t type, int32_t x, int32_t y, float value = 0) {
        kqf::MouseEvent e{};
        e.type = type;
        e.position = kqf::PackPosition(static_cast<int16_t>(x), static_cast<int16_t>(y));
        e.value = value;
        return dialog_->OnEvent(e);
    }

    std::filesystem::path root_;
    std::string saved_;
    kqf::EventManager events_;
    uint32_t time_ = 1000;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 800, 600)};
    Ref<io::CFileSystem> files_{new io::CFileSystem(nullptr)};
    // Needs files_ and driver_, which are declared above it and so are built first.
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(files_.get(), driver_.get(), nullptr)};
    Ref<DialogParent> parent_;
    Ref<CGUIFileOpenDialog> dialog_;
};

TEST_F(GUIFileOpenDialogTest, WalksIntoFoldersAndReportsTheChosenFile) {
    // Centred in the parent at 350 by 250: (800 - 350) / 2 = 225 and (600 - 250) / 2 = 175.
    EXPECT_EQ(dialog_->getRelativePosition(), core::rect<int32_t>(225, 175, 575, 425));
    ASSERT_EQ(entries(), (std::vector<std::wstring>{L"inner", L"top.txt"}));
    EXPECT_EQ(std::wstring(dialog_->getFolderLabel()->getText()),
              std::filesystem::path(root_).wstring());
    // A folder chosen once: OK sends nothing.
    choose(0);
    EXPECT_EQ(std::wstring(dialog_->getChosenFile()), L"");
    sendGUIEvent(dialog_->getOkButton(), EGEK_BUTTON_CLICKED);
    EXPECT_TRUE(parent_->answers.empty());
    // Again within 500 ms: into the folder.
    time_ += 100;
    choose(0);
    EXPECT_EQ(entries(), std::vector<std::wstring>{L"deep.txt"});
    EXPECT_EQ(std::wstring(dialog_->getFolderLabel()->getText()), (root_ / "inner").wstring());
    // More than 500 ms after the last choice, so the next one counts as a first choice in the new
    // folder and not as a repeat of row 0.
    time_ += 1000;
    choose(0);
    EXPECT_EQ(std::wstring(dialog_->getChosenFile()), (root_ / "inner" / "deep.txt").wstring());
    sendGUIEvent(dialog_->getOkButton(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(parent_->answers, std::vector<int32_t>{EGEK_DIALOG_ACCEPTED});
    // The answer takes the dialog out of its parent; dialog_ keeps it alive for this check.
    EXPECT_EQ(dialog_->getParent(), nullptr);
}

TEST_F(GUIFileOpenDialogTest, CancelAndCloseAnswerCancelled) {
    sendGUIEvent(dialog_->getCloseButton(), EGEK_BUTTON_CLICKED);
    Ref<CGUIFileOpenDialog> second = env_->addFileOpenDialog(L"Again", false, parent_.get());
    sendGUIEvent(second->getCancelButton(), EGEK_BUTTON_CLICKED);
    // The close button and Cancel give the same answer, once per dialog.
    EXPECT_EQ(parent_->answers,
              (std::vector<int32_t>{EGEK_DIALOG_CANCELLED, EGEK_DIALOG_CANCELLED}));
}

TEST_F(GUIFileOpenDialogTest, DragsWaitOnTheParentsEdgeAndTheWheelScrollsTheList) {
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 300, 180));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 310, 190));
    // The pointer moved by (10, 10), so the corner goes from (225, 175) to (235, 185).
    EXPECT_EQ(dialog_->getRelativePosition().upperLeftCorner, core::vector2d<int32_t>(235, 185));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 0, 190));
    // At x = 0 the pointer is on the parent's edge: the move is taken but the dialog waits, and
    // the drag still measures from (310, 190).
    EXPECT_EQ(dialog_->getRelativePosition().upperLeftCorner, core::vector2d<int32_t>(235, 185));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, 20, 190));
    // 20 - 310 = -290, so the corner goes from 235 to -55. The limit is on the pointer and not on
    // the dialog, whose corner may lie outside the parent.
    EXPECT_EQ(dialog_->getRelativePosition().upperLeftCorner, core::vector2d<int32_t>(-55, 185));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 20, 190));
    // The release ended the drag, so a move is no longer taken.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_MOVED, 40, 190));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_WHEEL, 40, 190, -1.0f));
}

}  // namespace
}  // namespace vertix
