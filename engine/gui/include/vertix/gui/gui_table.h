// A grid of text cells under a header row of column captions, with a
// vertical and a horizontal scroll bar that show when the content is larger
// than the table. A caption click activates its column and may sort the
// rows; dragging a caption's right edge resizes the column; a release in
// the rows selects a row (and, when enabled, a column), reported to the
// parent as EGEK_TABLE_CHANGED or EGEK_TABLE_SELECTED_AGAIN. Owned by its
// parent's child list (the environment's addTable).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/video/color.h"

namespace vertix {

// Keeps the table as a list of columns and a list of rows, where each row is a vector of cells
// indexed by column. Callers address cells by row and column number, and the selection and the
// active column are remembered as numbers too, so they name places and not contents. Column
// widths, row height and total sizes are stored results that drawing, hit testing and the scroll
// bars can share; a change of text, font, width or count has to be followed by the matching
// recalculation. How a column may be sorted is kept per column, while the direction in force is
// kept once for the whole table.
enum E_GUI_COLUMN_ORDERING : int32_t {
    EGCO_NONE = 0,
    EGCO_CUSTOM,
    EGCO_ASCENDING,
    EGCO_DESCENDING,
    EGCO_FLIP_ASCENDING_DESCENDING,
    EGCO_COUNT
};

// The numbers do not line up with E_GUI_COLUMN_ORDERING: ascending is 1 here and 2 there. A cast
// from one to the other would turn EGCO_CUSTOM into EGOD_ASCENDING, so translate case by case.
enum E_GUI_ORDERING_DIRECTION : int32_t { EGOD_NONE = 0, EGOD_ASCENDING, EGOD_DESCENDING };

// Separate bits, to be joined with | and tested with &. The joined value is a plain int32_t, which
// is why the flag methods take that type and not the enum.
enum E_GUI_TABLE_DRAW_FLAGS : int32_t {
    EGTDF_ROWS = 1,
    EGTDF_COLUMNS = 2,
    EGTDF_ACTIVE_ROW = 4,
};

class IGUITable : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    virtual void addColumn(const wchar_t* caption, int32_t columnIndex = -1) = 0;
    virtual void removeColumn(uint32_t columnIndex) = 0;
    virtual int32_t getColumnCount() const = 0;
    virtual bool setActiveColumn(int32_t columnIndex, bool doOrder = false) = 0;
    virtual int32_t getActiveColumn() const = 0;
    virtual E_GUI_ORDERING_DIRECTION getCurrentOrdering() const = 0;
    virtual void setColumnWidth(uint32_t columnIndex, uint32_t width) = 0;
    virtual void setResizableColumns(bool resizable) = 0;
    virtual bool getResizableColumns() const = 0;
    virtual void setColumnOrderingMode(uint32_t columnIndex, E_GUI_COLUMN_ORDERING mode) = 0;
    virtual int32_t getSelectedRow() const = 0;
    virtual int32_t getSelectedColumn() const = 0;
    virtual int32_t getRowCount() const = 0;
    virtual void addRow(uint32_t rowIndex) = 0;
    virtual void removeRow(uint32_t rowIndex) = 0;
    virtual void clearRows() = 0;
    virtual void swapRows(uint32_t rowA, uint32_t rowB) = 0;
    virtual void orderRows(int32_t columnIndex = -1,
                           E_GUI_ORDERING_DIRECTION direction = EGOD_NONE) = 0;
    virtual void getCellAt(int32_t x, int32_t y, int32_t& row, int32_t& column) const = 0;
    virtual void setCellText(uint32_t row, uint32_t column, const wchar_t* text) = 0;
    virtual void setCellText(uint32_t row, uint32_t column, const wchar_t* text,
                             video::SColor colour) = 0;
    virtual void setCellData(uint32_t row, uint32_t column, void* data) = 0;
    virtual void setCellColor(uint32_t row, uint32_t column, video::SColor colour) = 0;
    virtual const wchar_t* getCellText(uint32_t row, uint32_t column) const = 0;
    virtual void* getCellData(uint32_t row, uint32_t column) const = 0;
    virtual void clear() = 0;
    virtual void setDrawFlags(int32_t flags) = 0;
    virtual int32_t getDrawFlags() const = 0;
    virtual void setColumnSelection(bool select) = 0;
    virtual bool getColumnSelection() const = 0;
};

class CGUITable : public IGUITable {
public:
    struct Column {
        std::wstring name;
        video::SColor color{0};
        // Unsigned, while mouse distances are signed. Taking 15 from a width of 10 wraps to
        // 4294967291 instead of -5, so a leftward drag has to be limited before the result is
        // stored.
        uint32_t width = 0;
        // The column's own rule for sorting, separate from the direction now in force, which is
        // currentOrdering_. EGCO_COUNT is 5, the number of modes, and is not a mode itself.
        E_GUI_COLUMN_ORDERING orderingMode = EGCO_NONE;
    };
    struct Cell {
        std::wstring text;
        // A second form of the text, made to fit a width, so it depends on both the text and the
        // column's width. A change to either leaves it out of date until it is clipped again.
        std::wstring clippedText;
        video::SColor color{0};
        // A bare pointer that the cell does not own: destroying or overwriting the cell frees
        // nothing, and copying it copies only the address. The caller keeps the object alive for
        // as long as it is read through the table.
        void* data = nullptr;
    };

    // Counts a file may give; larger or negative ones read as none.
    static constexpr int32_t kMostColumns = 1024;
    // The limits apply to each count separately. With both at their most, a file could ask for
    // 1024 x 65536 = 67108864 cells, which still fits an int32_t.
    static constexpr int32_t kMostRows = 65536;

    CGUITable(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
              const core::rect<int32_t>& rectangle, bool clip, bool drawBack, bool moveOverSelect);
    ~CGUITable() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    void addColumn(const wchar_t* caption, int32_t columnIndex = -1) override;
    void removeColumn(uint32_t columnIndex) override;
    int32_t getColumnCount() const override { return static_cast<int32_t>(columns_.size()); }
    bool setActiveColumn(int32_t columnIndex, bool doOrder = false) override;
    int32_t getActiveColumn() const override { return activeColumn_; }
    E_GUI_ORDERING_DIRECTION getCurrentOrdering() const override { return currentOrdering_; }
    void setColumnWidth(uint32_t columnIndex, uint32_t width) override;
    void setResizableColumns(bool resizable) override { resizableColumns_ = resizable; }
    bool getResizableColumns() const override { return resizableColumns_; }
    void setColumnOrderingMode(uint32_t columnIndex, E_GUI_COLUMN_ORDERING mode) override;
    int32_t getSelectedRow() const override { return selectedRow_; }
    int32_t getSelectedColumn() const override { return selectedColumn_; }
    int32_t getRowCount() const override { return static_cast<int32_t>(rows_.size()); }
    void addRow(uint32_t rowIndex) override;
    void removeRow(uint32_t rowIndex) override;
    void clearRows() override;
    void swapRows(uint32_t rowA, uint32_t rowB) override;
    void orderRows(int32_t columnIndex = -1,
                   E_GUI_ORDERING_DIRECTION direction = EGOD_NONE) override;
    void getCellAt(int32_t x, int32_t y, int32_t& row, int32_t& column) const override;
    void setCellText(uint32_t row, uint32_t column, const wchar_t* text) override;
    void setCellText(uint32_t row, uint32_t column, const wchar_t* text,
                     video::SColor colour) override;
    void setCellData(uint32_t row, uint32_t column, void* data) override;
    void setCellColor(uint32_t row, uint32_t column, video::SColor colour) override;
    const wchar_t* getCellText(uint32_t row, uint32_t column) const override;
    void* getCellData(uint32_t row, uint32_t column) const override;
    void clear() override;
    // Replaces the whole set. To switch one part off, start from getDrawFlags: 7 & ~EGTDF_COLUMNS
    // gives 5, which keeps the rows and the active row.
    void setDrawFlags(int32_t flags) override { drawFlags_ = flags; }
    int32_t getDrawFlags() const override { return drawFlags_; }
    // Changes only the switch. A column selected earlier stays in selectedColumn_, so
    // getSelectedColumn can still answer it after the switch goes off.
    void setColumnSelection(bool select) override { columnSelection_ = select; }
    bool getColumnSelection() const override { return columnSelection_; }

    virtual void refreshLayout();
    virtual void updateScrollBars();

    // Answers null past the end, and -1 passed as an index becomes 4294967295 and also gives null.
    // The pointer goes into the vector, so use it before columns are added or removed, which may
    // move or destroy the entry.
    const Column* getColumn(uint32_t index) const {
        return index < columns_.size() ? &columns_[index] : nullptr;
    }
    const Cell* getCell(uint32_t row, uint32_t column) const;
    int32_t getRowHeight() const { return rowHeight_; }
    int32_t getTotalWidth() const { return totalWidth_; }
    int32_t getResizedColumn() const { return resizedColumn_; }
    CGUIScrollBar* getVerticalScrollBar() const { return verticalScrollBar_.get(); }
    CGUIScrollBar* getHorizontalScrollBar() const { return horizontalScrollBar_.get(); }

private:
    void recalculateRowHeight();
    void recalculateWidths();
    // The width is unsigned and cellWidthPadding_ is signed, so 3 minus the padding of 5 comes out
    // as 4294967294 and not -2. Compare the two before subtracting.
    void clipCellText(const std::wstring& text, std::wstring& clipped, uint32_t cellWidth) const;
    void pickRowAt(int32_t y);
    void pickColumnAt(int32_t x);
    int32_t hpos() const;
    int32_t vpos() const;
    uint32_t captionWidth(const std::wstring& text) const;
    // The arguments are unsigned, so a row of -1, meaning no selection, becomes a huge number and
    // fails the test; an empty table fails for every cell. The column is checked against columns_
    // and not against the row's own vector, so the answer holds only while each row has as many
    // cells as there are columns.
    bool cellInRange(uint32_t row, uint32_t column) const {
        return row < rows_.size() && column < columns_.size();
    }

    std::vector<Column> columns_;
    // Row first, then column: rows_[row][column]. Adding or removing a column therefore has to
    // touch every row, while two whole rows can be swapped by exchanging their vectors, without
    // copying text.
    std::vector<std::vector<Cell>> rows_;
    Ref<IGUIFont> font_;
    Ref<CGUIScrollBar> verticalScrollBar_;
    Ref<CGUIScrollBar> horizontalScrollBar_;
    bool clip_;
    bool drawBack_;
    bool moveOverSelect_;
    bool dragSelecting_ = false;
    bool forwardingToBars_ = false;
    // The index of the column being resized, or -1 when no resize is under way.
    // setResizableColumns does not reset it.
    int32_t resizedColumn_ = -1;
    int32_t dragLastX_ = 0;
    bool resizableColumns_ = true;
    bool columnSelection_ = false;
    int32_t rowHeight_ = 0;
    int32_t totalHeight_ = 0;
    int32_t totalWidth_ = 0;
    // A position and not an identity: after rows are sorted, swapped or removed, the same number
    // can name different data unless it is adjusted along with them. -1 is no selection.
    int32_t selectedRow_ = -1;
    int32_t selectedColumn_ = -1;
    int32_t cellHeightPadding_ = 2;
    int32_t cellWidthPadding_ = 5;
    int32_t activeColumn_ = -1;
    // One direction for the whole table, to be read together with activeColumn_; the directions of
    // other columns are not remembered.
    E_GUI_ORDERING_DIRECTION currentOrdering_ = EGOD_NONE;
    // All three flags together, 1 | 2 | 4 = 7, so a new table starts with every part switched on.
    int32_t drawFlags_ = EGTDF_ROWS | EGTDF_COLUMNS | EGTDF_ACTIVE_ROW;
};

}  // namespace vertix
