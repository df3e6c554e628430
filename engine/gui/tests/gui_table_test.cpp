// The table: columns and their cells, widths and the caption minimum, the
// active column and ordering (stable, adjacent swaps, the selection
// following), the cut to the column width, rows and the selection, the
// scroll bars, mouse picking, resizing and the wheel, and the attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_font.h"
#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/gui/gui_table.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

class TableParent : public CGUIElement {
public:
    explicit TableParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 400, 300}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            kinds.push_back(static_cast<const GUIEvent&>(event).kind);
        }
        return false;
    }
    std::vector<int32_t> kinds;
};

class GUITableTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        env_->getSkin()->setFont(font_.get(), EGDF_DEFAULT);
        parent_ = Ref<TableParent>(new TableParent(env_.get()));
        table_ = env_->addTable({10, 10, 210, 110}, parent_.get(), 6);
    }
    void rows(std::initializer_list<const wchar_t*> texts) {
        for (const wchar_t* t : texts) {
            const uint32_t r = static_cast<uint32_t>(table_->getRowCount());
            table_->addRow(r);
            table_->setCellText(r, 0, t);
        }
    }
    std::vector<std::wstring> column0() const {
        std::vector<std::wstring> out;
        for (int32_t r = 0; r < table_->getRowCount(); ++r) {
            out.push_back(table_->getCellText(uint32_t(r), 0));
        }
        return out;
    }
    bool mouse(uint16_t type, int32_t x, int32_t y, float value = 0) {
        kqf::MouseEvent e{};
        e.type = type;
        e.position = kqf::PackPosition(static_cast<int16_t>(x), static_cast<int16_t>(y));
        e.value = value;
        return table_->OnEvent(e);
    }

    kqf::EventManager events_;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 400, 300)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<TestMonoFont> font_{new TestMonoFont};
    Ref<TableParent> parent_;
    Ref<CGUITable> table_;
};

TEST_F(GUITableTest, ColumnsCarryTheirCellsAndTheCaptionMinimum) {
    ASSERT_EQ(table_->getRowHeight(), 14);  // 10 + 2 x 2
    table_->addColumn(L"Name");
    EXPECT_EQ(table_->getActiveColumn(), 0);
    EXPECT_TRUE(parent_->kinds.empty());
    EXPECT_EQ(table_->getColumn(0)->width, 24u + 10 + 15);
    rows({L"x", L"y"});
    table_->addColumn(L"Front", 0);
    table_->addColumn(L"Back", 99);
    EXPECT_EQ(table_->getColumnCount(), 3);
    EXPECT_EQ(std::wstring(table_->getCellText(0, 0)), L"");
    EXPECT_EQ(std::wstring(table_->getCellText(0, 1)), L"x");
    EXPECT_EQ(std::wstring(table_->getCellText(1, 2)), L"");
    table_->setColumnWidth(1, 0);
    EXPECT_EQ(table_->getColumn(1)->width, 24u + 10);
    table_->setColumnWidth(1, 300);
    EXPECT_EQ(table_->getTotalWidth(),
              int32_t(table_->getColumn(0)->width + 300 + table_->getColumn(2)->width));
    table_->removeColumn(0);
    EXPECT_EQ(table_->getActiveColumn(), 0);
    EXPECT_EQ(std::wstring(table_->getCellText(0, 0)), L"x");
    table_->removeColumn(0);
    table_->removeColumn(0);
    EXPECT_EQ(table_->getActiveColumn(), -1);
    EXPECT_EQ(table_->getCellText(0, 0), nullptr);
}

TEST_F(GUITableTest, OrderingIsStableAndTheSelectionFollowsItsRow) {
    table_->addColumn(L"T");
    rows({L"b", L"a", L"ab", L"a"});
    table_->setCellData(1, 0, &parent_);
    // Select the second "a" (row 3) by a release.
    mouse(kqf::IET_MOUSE_BTN_UP, 50, 10 + 1 + 14 + 1 + 14 * 3);
    ASSERT_EQ(table_->getSelectedRow(), 3);
    table_->setColumnOrderingMode(0, EGCO_FLIP_ASCENDING_DESCENDING);
    table_->setActiveColumn(0, true);
    EXPECT_EQ(column0(), (std::vector<std::wstring>{L"a", L"a", L"ab", L"b"}));
    EXPECT_EQ(table_->getCellData(0, 0), &parent_);  // the first "a" stays first
    EXPECT_EQ(table_->getSelectedRow(), 1);
    EXPECT_EQ(table_->getCurrentOrdering(), EGOD_ASCENDING);
    table_->setActiveColumn(0, true);
    EXPECT_EQ(column0(), (std::vector<std::wstring>{L"b", L"ab", L"a", L"a"}));
    EXPECT_EQ(table_->getCurrentOrdering(), EGOD_DESCENDING);
    // A custom column tells the parent, twice when it is a new column.
    table_->addColumn(L"C");
    table_->setColumnOrderingMode(1, EGCO_CUSTOM);
    parent_->kinds.clear();
    EXPECT_TRUE(table_->setActiveColumn(1, true));
    EXPECT_EQ(parent_->kinds,
              (std::vector<int32_t>{EGEK_TABLE_HEADER_CHANGED, EGEK_TABLE_HEADER_CHANGED}));
    EXPECT_FALSE(table_->setActiveColumn(2));
    EXPECT_FALSE(table_->setActiveColumn(-1));
}

TEST_F(GUITableTest, CellTextsAreCutToTheColumnWidth) {
    table_->addColumn(L"T");
    table_->setColumnWidth(0, 10 + 60);  // 60 px of text: ten characters
    table_->addRow(0);
    struct SCase {
        const wchar_t* text;
        const wchar_t* shown;
    };
    for (const SCase& c :
         {SCase{L"abcdefghij", L"abcdefghij"}, SCase{L"abcdefghijk", L"abcdefghi..."},
          SCase{L"ab\ncd", L"..."}, SCase{L"", L""}}) {
        table_->setCellText(0, 0, c.text);
        EXPECT_EQ(table_->getCell(0, 0)->clippedText, c.shown) << c.text;
        EXPECT_EQ(std::wstring(table_->getCellText(0, 0)), c.text);
    }
    // The kept start grows with every character past the room for "...".
    table_->setCellText(0, 0, L"abcdefghi\nx");
    EXPECT_EQ(table_->getCell(0, 0)->clippedText, L"abcdefgh...");
}

TEST_F(GUITableTest, RowsKeepTheSelectionInsideAndSwapMovesIt) {
    table_->addColumn(L"T");
    rows({L"0", L"1", L"2"});
    table_->addRow(9);
    EXPECT_EQ(table_->getRowCount(), 3);
    mouse(kqf::IET_MOUSE_BTN_UP, 50, 200);  // below the last row: the last row
    EXPECT_EQ(table_->getSelectedRow(), 2);
    table_->removeRow(2);
    EXPECT_EQ(table_->getSelectedRow(), 1);
    table_->swapRows(0, 1);
    EXPECT_EQ(table_->getSelectedRow(), 0);
    table_->swapRows(0, 5);
    EXPECT_EQ(table_->getSelectedRow(), 0);
    table_->clearRows();
    EXPECT_EQ(table_->getSelectedRow(), 0);
    parent_->kinds.clear();
    mouse(kqf::IET_MOUSE_BTN_UP, 50, 60);
    EXPECT_EQ(table_->getSelectedRow(), -1);
    EXPECT_EQ(parent_->kinds, std::vector<int32_t>{EGEK_TABLE_CHANGED});
}

TEST_F(GUITableTest, ReleasesPickRowsWhileTheCellTestDividesUnsigned) {
    table_->addColumn(L"T");
    rows({L"0", L"1", L"2"});
    parent_->kinds.clear();
    // The first pixel row below the header.
    const int32_t y = 10 + 14;
    int32_t row = 7;
    int32_t column = 7;
    table_->getCellAt(20, y, row, column);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, 0);
    mouse(kqf::IET_MOUSE_BTN_UP, 50, y);
    EXPECT_EQ(table_->getSelectedRow(), 0);
    mouse(kqf::IET_MOUSE_BTN_UP, 50, y + 5);
    EXPECT_EQ(parent_->kinds,
              (std::vector<int32_t>{EGEK_TABLE_CHANGED, EGEK_TABLE_SELECTED_AGAIN}));
    // A release in the header selects nothing.
    mouse(kqf::IET_MOUSE_BTN_UP, 50, y - 2);
    EXPECT_EQ(parent_->kinds.size(), 2u);
}

TEST_F(GUITableTest, CaptionEdgesResizeDownToTheCaptionAndTheWheelScrolls) {
    table_->addColumn(L"AB");  // 12 + 10 + 15 = 37 wide
    table_->addColumn(L"C");
    const int32_t edge = 10 + 1 + 37;
    for (int32_t dx : {-3, 2}) {
        EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, edge + dx, 15));
        EXPECT_EQ(table_->getResizedColumn(), 0) << dx;
        mouse(kqf::IET_MOUSE_BTN_UP, edge + dx, 15);
    }
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, edge + 3, 15));
    EXPECT_EQ(table_->getResizedColumn(), -1);
    mouse(kqf::IET_MOUSE_BTN_UP, edge + 3, 15);
    mouse(kqf::IET_MOUSE_BTN_DOWN, edge, 15);
    mouse(kqf::IET_MOUSE_MOVED, edge + 20, 15);
    EXPECT_EQ(table_->getColumn(0)->width, 57u);
    mouse(kqf::IET_MOUSE_MOVED, edge - 100, 15);
    EXPECT_EQ(table_->getColumn(0)->width, 22u);  // the caption and its padding
    mouse(kqf::IET_MOUSE_BTN_UP, edge, 15);

    for (int i = 0; i < 20; ++i) {
        table_->addRow(0);
    }
    ASSERT_TRUE(table_->getVerticalScrollBar()->isVisible());
    EXPECT_EQ(table_->getVerticalScrollBar()->getPos(), 0);
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_WHEEL, 50, 50, -2.0f));
    EXPECT_EQ(table_->getVerticalScrollBar()->getPos(), 20);
    mouse(kqf::IET_MOUSE_WHEEL, 50, 50, 0.9f);
    EXPECT_EQ(table_->getVerticalScrollBar()->getPos(), 20);
    table_->draw();
}

TEST_F(GUITableTest, AttributesRoundTripAndAbsurdCountsReadAsNone) {
    table_->addColumn(L"Name");
    table_->addColumn(std::wstring{L'W', wchar_t(0x141)}.c_str());
    table_->setColumnOrderingMode(1, EGCO_DESCENDING);
    rows({L"a", L"b"});
    table_->setCellText(1, 1, L"\u0100x", video::SColor(0xFF112233));
    table_->setDrawFlags(EGTDF_ROWS);
    Ref<io::IAttributes> out = io::createAttributes();
    table_->serializeAttributes(out.get(), nullptr);
    Ref<CGUITable> copy = env_->addTable({0, 0, 100, 100}, parent_.get());
    copy->deserializeAttributes(out.get(), nullptr);
    ASSERT_EQ(copy->getColumnCount(), 2);
    ASSERT_EQ(copy->getRowCount(), 2);
    EXPECT_EQ(copy->getColumn(1)->name, (std::wstring{L'W', wchar_t(0x141)}));
    EXPECT_EQ(copy->getColumn(1)->orderingMode, EGCO_DESCENDING);
    EXPECT_EQ(copy->getColumn(0)->width, table_->getColumn(0)->width);
    EXPECT_EQ(std::wstring(copy->getCellText(1, 1)), L"\u0100x");
    EXPECT_EQ(copy->getCell(1, 1)->color.color, 0xFF112233u);
    EXPECT_EQ(copy->getDrawFlags(), EGTDF_ROWS);
    EXPECT_EQ(copy->getSelectedRow(), -1);
    EXPECT_EQ(copy->getActiveColumn(), -1);
    struct SCase {
        int32_t columns;
        int32_t rows;
    };
    for (const SCase& c :
         {SCase{-1, 2}, SCase{2000, 2}, SCase{2, -5}, SCase{2, 70000}, SCase{2, 60000}}) {
        Ref<io::IAttributes> bad = io::createAttributes();
        bad->addInt("ColumnCount", c.columns, false);
        bad->addInt("RowCount", c.rows, false);
        copy->deserializeAttributes(bad.get(), nullptr);
        EXPECT_EQ(copy->getRowCount() * std::max(copy->getColumnCount(), 1) <= 2, true)
            << c.columns << " " << c.rows;
    }
}

}  // namespace
}  // namespace vertix
