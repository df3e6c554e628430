/*
 * Keeps a grid of text cells under a header row, draws it with two scroll bars, and lets the mouse
 * select rows and columns, sort by a column and resize columns. Each row holds one cell per
 * column, so a change to the columns is made in all the rows too. Changes to rows or columns
 * update the total height or width, and from these the scroll bars are shown, hidden and given
 * their range. Drawing and hit testing start from the scroll positions and walk the same column
 * widths. A cell keeps its full text for sorting and saving, and a shortened copy for drawing.
 */
#include "vertix/gui/gui_table.h"

#include <algorithm>
#include <utility>

#include "kqf/event.h"
#include "vertix/core/saturating_cast.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/logger.h"
#include "vertix/video/video_driver.h"

namespace vertix {

namespace {

// Positions in this list must match the enum values, as reading casts the index found here
// straight to the enum. The null ends the list.
const char* const kOrderingModeNames[] = {"none",    "custom",         "ascend",
                                          "descend", "ascend_descend", nullptr};
// Tied to E_GUI_ORDERING_DIRECTION by position in the same way.
const char* const kOrderingNames[] = {"none", "ascending", "descending", nullptr};

// Builds the attribute name shared by writer and reader, such as "Column2width". Changing the
// pattern makes stored tables unreadable.
std::string columnName(size_t i, const char* what) {
    return "Column" + std::to_string(i) + what;
}

// Gives names such as "Row0cell3text", with both numbers counted from 0.
std::string cellName(size_t r, size_t c, const char* what) {
    return "Row" + std::to_string(r) + "cell" + std::to_string(c) + what;
}

// Signed character codes over the shorter length; a prefix is smaller.
bool textLess(const std::wstring& a, const std::wstring& b) {
    // Codes are compared without regard to language or case: "Z" (90) comes before "a" (97), and
    // "ab" before "abc".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = static_cast<int32_t>(a[i]);
        const int32_t y = static_cast<int32_t>(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

// Brings a 64-bit sum back to 32 bits by holding it at the nearest limit, so an oversized table
// cannot turn into a negative coordinate.
int32_t tableClampedToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A stored count outside what a table may hold reads as none, with a line
// in the log, rather than allocating for it.
int32_t boundedCount(int32_t n, int32_t most, const char* name) {
    if (n < 0 || n > most) {
        logWithHint("Table count out of range, read as 0", name, ELL_WARNING);
        return 0;
    }
    return n;
}

}  // namespace

CGUITable::CGUITable(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                     const core::rect<int32_t>& rectangle, bool clip, bool drawBack,
                     bool moveOverSelect)
    : IGUITable(EGUIET_TABLE, environment, parent, id, rectangle),
      clip_(clip),
      drawBack_(drawBack),
      moveOverSelect_(moveOverSelect) {
    // Both bars start with a stand-by rectangle; updateScrollBars gives each its real place when
    // it is shown.
    verticalScrollBar_ = environment_->addScrollBar(false, {0, 0, 100, 100}, this, -1);
    verticalScrollBar_->setNotClipped(false);
    verticalScrollBar_->setSubElement(true);
    horizontalScrollBar_ = environment_->addScrollBar(true, {0, 0, 100, 100}, this, -1);
    horizontalScrollBar_->setNotClipped(false);
    horizontalScrollBar_->setSubElement(true);
    // Needs both bars to exist, since it hides them without a null check.
    refreshLayout();
}

CGUITable::~CGUITable() = default;

// Gives 0 as long as no font has been picked up. A negative measurement is raised to 0, as the
// cast would make it a huge width.
uint32_t CGUITable::captionWidth(const std::wstring& text) const {
    return font_ ? static_cast<uint32_t>(std::max(font_->getDimension(text.c_str()).width, 0)) : 0;
}

// The pointer leads into the row's own storage. It must not be kept across calls that add, remove
// or reorder rows or columns.
const CGUITable::Cell* CGUITable::getCell(uint32_t row, uint32_t column) const {
    return cellInRange(row, column) ? &rows_[row][column] : nullptr;
}

// Call after any change to a column's width or to the set of columns; the horizontal bar depends
// on the total.
void CGUITable::recalculateWidths() {
    int64_t total = 0;
    for (const Column& c : columns_) {
        total += c.width;
    }
    totalWidth_ = tableClampedToInt(total);
    updateScrollBars();
}

void CGUITable::addColumn(const wchar_t* caption, int32_t columnIndex) {
    Column column;
    column.name = caption != nullptr ? caption : L"";
    // A caption 40 wide with a padding of 5 gives 40 + 10 + 15 = 65.
    column.width = captionWidth(column.name) + uint32_t(2 * cellWidthPadding_) + 15;
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    column.color = skin ? skin->getColor(EGDC_BUTTON_TEXT) : video::SColor(0);
    // An index that is negative or not below the column count means append, so -1 can be passed
    // for the end.
    if (columnIndex < 0 || static_cast<size_t>(columnIndex) >= columns_.size()) {
        columns_.push_back(column);
        // The rows grow at the same position as the columns, or cells would slip under the wrong
        // header and the last column would index past the end of a row.
        for (std::vector<Cell>& row : rows_) {
            row.emplace_back();
        }
    } else {
        columns_.insert(columns_.begin() + columnIndex, column);
        for (std::vector<Cell>& row : rows_) {
            row.insert(row.begin() + columnIndex, Cell());
        }
    }
    // The first column to arrive becomes the active one, with no event.
    if (activeColumn_ == -1) {
        activeColumn_ = 0;
    }
    recalculateWidths();
}

void CGUITable::removeColumn(uint32_t columnIndex) {
    if (columnIndex < columns_.size()) {
        columns_.erase(columns_.begin() + columnIndex);
        for (std::vector<Cell>& row : rows_) {
            row.erase(row.begin() + columnIndex);
        }
    }
    // When the active column or one to its left goes, the first column becomes active, or none if
    // the table has no columns left. With column 2 active, removing 1 makes 0 active, while
    // removing 3 changes nothing.
    if (static_cast<int64_t>(activeColumn_) >= static_cast<int32_t>(columnIndex)) {
        activeColumn_ = columns_.empty() ? -1 : 0;
    }
    recalculateWidths();
}

// Sets the width but never less than the caption and its padding: with a caption of 40 and a
// padding of 5, asking for 10 gives 50.
void CGUITable::setColumnWidth(uint32_t columnIndex, uint32_t width) {
    if (columnIndex < columns_.size()) {
        Column& column = columns_[columnIndex];
        const uint32_t minimum = captionWidth(column.name) + uint32_t(2 * cellWidthPadding_);
        column.width = std::max(width, minimum);
        // The shortened texts were cut for the old width, so each cell of the column is cut again.
        for (std::vector<Cell>& row : rows_) {
            clipCellText(row[columnIndex].text, row[columnIndex].clippedText, column.width);
        }
    }
    recalculateWidths();
}

// Ordering is applied even if the column was active already; that is how repeated clicks on one
// header flip the direction.
bool CGUITable::setActiveColumn(int32_t columnIndex, bool doOrder) {
    if (columnIndex < 0 || static_cast<size_t>(columnIndex) >= columns_.size()) {
        return false;
    }
    const int32_t previous = activeColumn_;
    activeColumn_ = columnIndex;
    if (doOrder) {
        switch (columns_[columnIndex].orderingMode) {
            // The table does not sort such a column itself. The event goes out on each call, also
            // for the column already active, so that a listener can do the sorting, and orderRows
            // then returns at once.
            case EGCO_CUSTOM:
                currentOrdering_ = EGOD_NONE;
                sendGUIEvent(this, EGEK_TABLE_HEADER_CHANGED);
                break;
            case EGCO_ASCENDING:
                currentOrdering_ = EGOD_ASCENDING;
                break;
            case EGCO_DESCENDING:
                currentOrdering_ = EGOD_DESCENDING;
                break;
            // The flip starts from the table's current direction, whichever column set it. Only
            // ascending turns into descending; both none and descending turn into ascending.
            case EGCO_FLIP_ASCENDING_DESCENDING:
                currentOrdering_ =
                    currentOrdering_ == EGOD_ASCENDING ? EGOD_DESCENDING : EGOD_ASCENDING;
                break;
            default:
                currentOrdering_ = EGOD_NONE;
                break;
        }
        orderRows(activeColumn_, currentOrdering_);
    }
    if (columnIndex != previous) {
        // Sent after the rows have been sorted, so a listener finds them in their new order.
        sendGUIEvent(this, EGEK_TABLE_HEADER_CHANGED);
    }
    return true;
}

// Only records the mode. The rows move at the next setActiveColumn with doOrder set.
void CGUITable::setColumnOrderingMode(uint32_t columnIndex, E_GUI_COLUMN_ORDERING mode) {
    if (columnIndex < columns_.size()) {
        columns_[columnIndex].orderingMode = mode;
    }
}

void CGUITable::addRow(uint32_t rowIndex) {
    // An index equal to the row count is allowed and appends; anything beyond it is ignored.
    if (rowIndex > rows_.size()) {
        return;
    }
    // The new row gets one empty cell per column from the start, as the cell accessors and draw
    // rely on it.
    rows_.insert(rows_.begin() + rowIndex, std::vector<Cell>(columns_.size()));
    recalculateRowHeight();
}

void CGUITable::removeRow(uint32_t rowIndex) {
    if (rowIndex >= rows_.size()) {
        return;
    }
    rows_.erase(rows_.begin() + rowIndex);
    // A selection past the end moves to the new last row. With three rows and row 2 selected,
    // removing one selects row 1; removing the only row gives -1.
    if (selectedRow_ >= static_cast<int64_t>(rows_.size())) {
        selectedRow_ = static_cast<int32_t>(rows_.size()) - 1;
    }
    recalculateRowHeight();
}

// Removes the rows but keeps the columns, and scrolls back to the top.
void CGUITable::clearRows() {
    rows_.clear();
    verticalScrollBar_->setPos(0);
    recalculateRowHeight();
}

void CGUITable::swapRows(uint32_t rowA, uint32_t rowB) {
    if (rowA >= rows_.size() || rowB >= rows_.size()) {
        return;
    }
    std::swap(rows_[rowA], rows_[rowB]);
    // The selection follows the row's content and not its position.
    if (selectedRow_ == static_cast<int64_t>(rowA)) {
        selectedRow_ = static_cast<int32_t>(rowB);
    } else if (selectedRow_ == static_cast<int64_t>(rowB)) {
        selectedRow_ = static_cast<int32_t>(rowA);
    }
}

// Sorts by the full text of one column. Column -1 stands for the active one; with no such column,
// no direction or fewer than two rows nothing happens.
void CGUITable::orderRows(int32_t columnIndex, E_GUI_ORDERING_DIRECTION direction) {
    if (columnIndex == -1) {
        columnIndex = activeColumn_;
    }
    if (columnIndex < 0 || static_cast<size_t>(columnIndex) >= columns_.size() ||
        (direction != EGOD_ASCENDING && direction != EGOD_DESCENDING) || rows_.size() < 2) {
        return;
    }
    const size_t c = static_cast<size_t>(columnIndex);
    const size_t n = rows_.size();
    // Only neighbours are exchanged, so rows of equal text keep their order.
    for (size_t p = 0; p + 1 < n; ++p) {
        // Each pass carries one row to its final place at the bottom, so the next pass can stop
        // one row earlier. Four rows take 3 + 2 + 1 = 6 comparisons.
        for (size_t i = 0; i + 1 < n - p; ++i) {
            const std::wstring& upper = rows_[i][c].text;
            const std::wstring& lower = rows_[i + 1][c].text;
            // The test is strict in both directions: for descending the arguments swap places, and
            // the result is not negated. Negating it would exchange equal rows as well.
            const bool exchange =
                direction == EGOD_ASCENDING ? textLess(lower, upper) : textLess(upper, lower);
            if (!exchange) {
                continue;
            }
            std::swap(rows_[i], rows_[i + 1]);
            // The selected row can be either of the two neighbours, so both cases are followed at
            // every exchange.
            if (selectedRow_ == static_cast<int64_t>(i)) {
                selectedRow_ = static_cast<int32_t>(i + 1);
            } else if (selectedRow_ == static_cast<int64_t>(i + 1)) {
                selectedRow_ = static_cast<int32_t>(i);
            }
        }
    }
}

// Makes the copy of a cell's text that draw shows. It has to run again whenever the text or the
// column width changes. Without a skin or a font the old copy is left as it was.
void CGUITable::clipCellText(const std::wstring& text, std::wstring& clipped,
                             uint32_t cellWidth) const {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
    if (!skin || !font_ || !font) {
        return;
    }
    std::wstring line;
    std::wstring lineBeforeDots;
    // Signed and 64 bits wide, as the padding may exceed the cell. A cell of 100 with a padding of
    // 5 leaves 90 for the text.
    const int64_t maxWidth = int64_t(cellWidth) - 2 * int64_t(cellWidthPadding_);
    const int64_t dotsLimit = maxWidth - font->getDimension(L"...").width;
    if (text.empty()) {
        clipped.clear();
        return;
    }
    uint32_t pos = 0;
    for (wchar_t c : text) {
        if (c == 10) {
            clipped = lineBeforeDots + L"...";
            return;
        }
        const wchar_t one[2] = {c, 0};
        pos += static_cast<uint32_t>(font->getDimension(one).width);
        // The limit is compared unsigned, so a negative one stops at once.
        if (pos > static_cast<uint32_t>(maxWidth)) {
            clipped = lineBeforeDots + L"...";
            return;
        }
        const std::wstring grown = line + c;
        if (font->getDimension(grown.c_str()).width > dotsLimit) {
            lineBeforeDots = line;
        }
        line = grown;
    }
    // Reached only if the whole text fits, so the copy then equals the text.
    clipped = line;
}

// Null counts as empty text. The colour goes back to the skin's button text colour, so any colour
// set for the cell before is lost.
void CGUITable::setCellText(uint32_t row, uint32_t column, const wchar_t* text) {
    if (!cellInRange(row, column)) {
        return;
    }
    Cell& cell = rows_[row][column];
    cell.text = text != nullptr ? text : L"";
    clipCellText(cell.text, cell.clippedText, columns_[column].width);
    if (Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr) {
        cell.color = skin->getColor(EGDC_BUTTON_TEXT);
    }
}

void CGUITable::setCellText(uint32_t row, uint32_t column, const wchar_t* text,
                            video::SColor colour) {
    if (!cellInRange(row, column)) {
        return;
    }
    // The text must be set first, because that call resets the colour.
    setCellText(row, column, text);
    rows_[row][column].color = colour;
}

// The pointer is kept and handed back as given. Saving the table does not write it.
void CGUITable::setCellData(uint32_t row, uint32_t column, void* data) {
    if (cellInRange(row, column)) {
        rows_[row][column].data = data;
    }
}

void CGUITable::setCellColor(uint32_t row, uint32_t column, video::SColor colour) {
    if (cellInRange(row, column)) {
        rows_[row][column].color = colour;
    }
}

// Null means there is no such cell, while an empty cell gives an empty string. The full text is
// returned, and the pointer holds only until the cell's text or the grid changes.
const wchar_t* CGUITable::getCellText(uint32_t row, uint32_t column) const {
    return cellInRange(row, column) ? rows_[row][column].text.c_str() : nullptr;
}

void* CGUITable::getCellData(uint32_t row, uint32_t column) const {
    return cellInRange(row, column) ? rows_[row][column].data : nullptr;
}

void CGUITable::clear() {
    rows_.clear();
    columns_.clear();
    verticalScrollBar_->setPos(0);
    horizontalScrollBar_->setPos(0);
    recalculateRowHeight();
    // The call above has already updated the bars, but with the old total width. Hence the second
    // update once the width is 0.
    totalWidth_ = 0;
    updateScrollBars();
}

// Picks up the skin's font and refreshes the height of all the rows together; the header is not
// part of that total.
void CGUITable::recalculateRowHeight() {
    totalHeight_ = 0;
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
    // The row height is measured again only when the font is a different one. After a change of
    // padding alone, font_ has to be cleared first, as deserializeAttributes does.
    if (font.get() != font_.get()) {
        font_ = font;
        rowHeight_ = 0;
        if (font_) {
            // A letter height of 12 with a padding of 2 gives rows of 16, and ten such rows a
            // total of 160.
            rowHeight_ = font_->getDimension(L"A").height + 2 * cellHeightPadding_;
        }
    }
    totalHeight_ = tableClampedToInt(int64_t(rowHeight_) * int64_t(rows_.size()));
    updateScrollBars();
}

// Decides which bars are needed, gives them their range and places them. Called after every change
// to the totals.
void CGUITable::updateScrollBars() {
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin || !verticalScrollBar_ || !horizontalScrollBar_) {
        return;
    }
    const int32_t s = skin->getSize(EGDS_SCROLLBAR_SIZE);
    // Remembered before both bars are hidden below. A bar that was visible keeps its position, and
    // one that newly appears starts at 0.
    const bool wasVertical = verticalScrollBar_->isVisible();
    const bool wasHorizontal = horizontalScrollBar_->isVisible();
    verticalScrollBar_->setVisible(false);
    horizontalScrollBar_->setVisible(false);
    const core::rect<int32_t>& a = absoluteRect_;
    const int32_t clientWidth = a.lowerRightCorner.x - a.upperLeftCorner.x - 1;
    int32_t bottom = a.lowerRightCorner.y;
    if (totalWidth_ > clientWidth) {
        // The horizontal bar takes its thickness from the height, so it must be settled before the
        // rows are checked.
        bottom -= s;
        horizontalScrollBar_->setVisible(true);
        horizontalScrollBar_->setMax(totalWidth_ - clientWidth);
    }
    // The header row and 2 pixels are not available to the scrolled rows.
    const int32_t clientHeight = bottom - a.upperLeftCorner.y - rowHeight_ - 2;
    if (totalHeight_ > clientHeight) {
        verticalScrollBar_->setVisible(true);
        verticalScrollBar_->setMax(totalHeight_ - clientHeight);
        if (!horizontalScrollBar_->isVisible()) {
            // The vertical bar takes away width and may make the horizontal one necessary. In a
            // table 200 wide with columns totalling 190 and bars of 16, the columns fit in 199 but
            // not in 183, so the bar appears with a range of 7.
            const int32_t clientWidth2 = a.lowerRightCorner.x - s - a.upperLeftCorner.x - 1;
            if (totalWidth_ > clientWidth2) {
                horizontalScrollBar_->setVisible(true);
                horizontalScrollBar_->setMax(totalWidth_ - clientWidth2);
            }
        }
    }
    const int32_t w = relativeRect_.getWidth();
    const int32_t h = relativeRect_.getHeight();
    const bool vertical = verticalScrollBar_->isVisible();
    const bool horizontal = horizontalScrollBar_->isVisible();
    if (vertical) {
        if (!wasVertical) {
            verticalScrollBar_->setPos(0);
        }
        // With both bars visible each stops short of the corner, so that they do not overlap.
        verticalScrollBar_->setRelativePosition(
            horizontal ? core::rect<int32_t>(w - s, 1, w - 1, h - 1 - s)
                       : core::rect<int32_t>(w - s, 1, w - 1, h - 1));
    }
    if (horizontal) {
        if (!wasHorizontal) {
            horizontalScrollBar_->setPos(0);
        }
        horizontalScrollBar_->setRelativePosition(
            vertical ? core::rect<int32_t>(1, h - s, w - 1 - s, h - 1)
                     : core::rect<int32_t>(1, h - s, w - 1, h - 1));
    }
}

// Rebuilds everything that depends on the rectangle, the font or the columns. The bars are hidden
// first, so updateScrollBars treats them as new and scrolling restarts at 0.
void CGUITable::refreshLayout() {
    CGUIElement::updateAbsoluteRects();
    verticalScrollBar_->setVisible(false);
    horizontalScrollBar_->setVisible(false);
    recalculateRowHeight();
    recalculateWidths();
}

// A hidden bar may still hold an old position, so it counts as 0; otherwise the columns would stay
// shifted with no means to move them back.
int32_t CGUITable::hpos() const {
    return horizontalScrollBar_->isVisible() ? horizontalScrollBar_->getPos() : 0;
}

// The same rule for the rows.
int32_t CGUITable::vpos() const {
    return verticalScrollBar_->isVisible() ? verticalScrollBar_->getPos() : 0;
}

// Finds the cell under a point. Above the rows neither output is written, and column is left alone
// if no column lies at x, so callers should set both beforehand.
void CGUITable::getCellAt(int32_t x, int32_t y, int32_t& row, int32_t& column) const {
    if (environment_ == nullptr || !environment_->getSkin() ||
        int64_t(y) < int64_t(absoluteRect_.upperLeftCorner.y) + rowHeight_) {
        return;
    }
    int32_t r = 0;
    // Without a font the row height is 0, and the division has to be skipped.
    if (rowHeight_ != 0) {
        // Unsigned, so the first pixel below the header gives -1 unscrolled.
        const uint32_t offset =
            static_cast<uint32_t>(int64_t(y) - 1 - absoluteRect_.upperLeftCorner.y - rowHeight_ +
                                  verticalScrollBar_->getPos());
        // With the table's top at 100, rows of 20 and no scrolling, y = 145 gives (145 - 1 - 100 -
        // 20) / 20 = 1, the second row.
        r = static_cast<int32_t>(offset / static_cast<uint32_t>(rowHeight_));
    }
    row = r >= 0 && r < getRowCount() ? r : -1;
    // Starts at the right end of the last column and works back. The left edge of a column belongs
    // to it and the right edge to the next.
    int64_t right = int64_t(absoluteRect_.upperLeftCorner.x) + 1 - hpos() + totalWidth_;
    for (size_t i = columns_.size(); i-- > 0;) {
        const int64_t left = right - columns_[i].width;
        if (left <= x && x < right) {
            column = static_cast<int32_t>(i);
            return;
        }
        right = left;
    }
}

// Selects the row at y. A point in the header changes nothing, and one below the last row selects
// the last row.
void CGUITable::pickRowAt(int32_t y) {
    if (environment_ == nullptr || !environment_->getSkin() ||
        int64_t(y) < int64_t(absoluteRect_.upperLeftCorner.y) + rowHeight_) {
        return;
    }
    const int32_t previous = selectedRow_;
    if (rowHeight_ != 0) {
        // Signed here, unlike in getCellAt: just below the header the -1 divided by the row height
        // truncates to 0 for rows taller than a pixel, so the first row is picked.
        selectedRow_ = tableClampedToInt((int64_t(y) - 1 - absoluteRect_.upperLeftCorner.y -
                                          rowHeight_ + verticalScrollBar_->getPos()) /
                                         rowHeight_);
    }
    if (selectedRow_ >= getRowCount()) {
        selectedRow_ = getRowCount() - 1;
    } else if (selectedRow_ < 0) {
        // With no rows the selection is -1, which stands for none.
        selectedRow_ = rows_.empty() ? -1 : 0;
    }
    // An event follows in either case, so a listener can tell a repeated click on the same row
    // from a new choice.
    sendGUIEvent(this, selectedRow_ != previous ? EGEK_TABLE_CHANGED : EGEK_TABLE_SELECTED_AGAIN);
}

void CGUITable::pickColumnAt(int32_t x) {
    if (!columnSelection_) {
        return;
    }
    // With the table's left at 0, no scrolling and widths of 50 and 30, the first column covers
    // 1..50 and the second 51..80. Beyond the last column the selection stays and no event is
    // sent.
    int64_t left = int64_t(absoluteRect_.upperLeftCorner.x) + 1 - hpos();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int64_t right = left + columns_[i].width;
        if (left <= x && x < right) {
            const int32_t previous = selectedColumn_;
            selectedColumn_ = static_cast<int32_t>(i);
            sendGUIEvent(
                this, selectedColumn_ != previous ? EGEK_TABLE_CHANGED : EGEK_TABLE_SELECTED_AGAIN);
            return;
        }
        left = right;
    }
}

bool CGUITable::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    // Keeps the table alive while listeners run, since an event sent from here may lead them to
    // drop it.
    Ref<CGUITable> self(this);
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_FOCUS_LOST) {
            // Losing the focus ends a resize or a drag, as the release of the button may then
            // never arrive here. The event still goes on to the base class.
            resizedColumn_ = -1;
            dragSelecting_ = false;
        } else if (e.kind == EGEK_SCROLL_BAR_CHANGED && (e.caller == verticalScrollBar_.get() ||
                                                         e.caller == horizontalScrollBar_.get())) {
            // Nothing to update: draw asks the bars for their positions each time.
            return true;
        }
        return CGUIElement::OnEvent(event);
    }
    // Relies on the mouse types lying between these two values; the cast below is valid only for
    // them.
    if (event.type < kqf::IET_MOUSE_BTN_DOWN || event.type > kqf::IET_MOUSE_WHEEL) {
        return CGUIElement::OnEvent(event);
    }
    const kqf::MouseEvent& m = static_cast<const kqf::MouseEvent&>(event);
    const core::vector2d<int32_t> p(kqf::PositionX(m.position), kqf::PositionY(m.position));
    const core::rect<int32_t>& a = absoluteRect_;
    const int64_t headerBottom = int64_t(a.upperLeftCorner.y) + rowHeight_;
    // A bar hands the events it does not take to its parent, this table:
    // such an event is not handed back to the bars, which would go round for
    // ever.
    const auto toBars = [&](kqf::CoreEvent& ev) {
        if (forwardingToBars_) {
            return false;
        }
        forwardingToBars_ = true;
        bool taken = false;
        for (CGUIScrollBar* bar : {verticalScrollBar_.get(), horizontalScrollBar_.get()}) {
            // Only a visible bar under the pointer is asked, and the first that accepts ends the
            // search.
            if (bar->isVisible() && bar->getAbsolutePosition().isPointInside(p) &&
                bar->OnEvent(ev)) {
                taken = true;
                // Leaves the loop and not the function, so that the flag below is always cleared.
                // If it stayed set, the bars would get no more events from here.
                break;
            }
        }
        forwardingToBars_ = false;
        return taken;
    };
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
            if (m.button != 0) {
                break;
            }
            if (environment_->hasFocus(this) && toBars(event)) {
                return true;
            }
            // Checked before the header click, since the edges lie inside the header and grabbing
            // one would otherwise sort the column.
            if (resizableColumns_ && p.y <= headerBottom) {
                int64_t edge = int64_t(a.upperLeftCorner.x) + 1 - hpos() + totalWidth_;
                for (size_t i = columns_.size(); i-- > 0;) {
                    // An edge can be grabbed from 3 pixels to its left to 2 to its right: for an
                    // edge at 100, that is 97..102. The search runs from the right, so where
                    // narrow columns crowd together the rightmost wins.
                    if (edge - 3 <= p.x && p.x < edge + 3) {
                        resizedColumn_ = static_cast<int32_t>(i);
                        dragLastX_ = p.x;
                        environment_->setFocus(this);
                        return true;
                    }
                    edge -= columns_[i].width;
                }
            }
            if (p.y <= headerBottom) {
                int64_t left = int64_t(a.upperLeftCorner.x) + 1 - hpos();
                for (size_t i = 0; i < columns_.size(); ++i) {
                    const int64_t right = left + columns_[i].width;
                    if (left <= p.x && p.x < right) {
                        // A click on a header both activates the column and applies its ordering.
                        setActiveColumn(static_cast<int32_t>(i), true);
                        break;
                    }
                    left = right;
                }
                // The header takes the press even to the right of the last column, so that no row
                // drag starts from there.
                return true;
            }
            // The press itself selects nothing; the row is picked on the moves that follow or on
            // release.
            dragSelecting_ = true;
            environment_->setFocus(this);
            return true;
        case kqf::IET_MOUSE_BTN_UP:
            if (m.button != 0) {
                break;
            }
            // Both drags end before anything else, so they are over even when a scroll bar takes
            // the release.
            resizedColumn_ = -1;
            dragSelecting_ = false;
            if (!a.isPointInside(p)) {
                environment_->removeFocus(this);
            }
            if (environment_->hasFocus(this) && toBars(event)) {
                return true;
            }
            // pickRowAt checks for the header itself, so a release there leaves the row alone but
            // may still select a column.
            pickRowAt(p.y);
            pickColumnAt(p.x);
            return true;
        case kqf::IET_MOUSE_MOVED:
            if (resizedColumn_ >= 0) {
                if (resizableColumns_ && static_cast<size_t>(resizedColumn_) < columns_.size()) {
                    // Computed signed, since moving left can go below zero: a width of 50 and a
                    // move of 60 to the left give 0, which setColumnWidth then raises to its
                    // minimum.
                    const int64_t width = std::max<int64_t>(
                        0, int64_t(p.x) - dragLastX_ + columns_[resizedColumn_].width);
                    setColumnWidth(static_cast<uint32_t>(resizedColumn_),
                                   static_cast<uint32_t>(std::min<int64_t>(width, UINT32_MAX)));
                    // Follows the pointer and not the column edge, so the next move adds only its
                    // own distance.
                    dragLastX_ = p.x;
                } else {
                    // The column may have been removed, or resizing switched off, during the drag.
                    resizedColumn_ = -1;
                }
            }
            if ((dragSelecting_ || moveOverSelect_) && a.isPointInside(p)) {
                pickRowAt(p.y);
                return true;
            }
            break;
        case kqf::IET_MOUSE_WHEEL:
            // The wheel value is cut to a whole number first: 2 moves the position up by 20, and
            // 0.5 does not move it at all.
            verticalScrollBar_->setPos(
                tableClampedToInt(int64_t(verticalScrollBar_->getPos()) +
                                  int64_t(core::truncateToInt32(m.value)) * -10));
            return true;
        default:
            break;
    }
    return CGUIElement::OnEvent(event);
}

void CGUITable::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    Ref<IGUIFont> font = skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
    if (!font) {
        return;
    }
    video::IVideoDriver* driver = environment_->getVideoDriver();
    const core::rect<int32_t>& a = absoluteRect_;
    const int32_t s = skin->getSize(EGDS_SCROLLBAR_SIZE);
    // Stays a pixel inside the top and left edges, and gives up the strips that visible bars
    // occupy.
    core::rect<int32_t> tableRect(a.upperLeftCorner.x + 1, a.upperLeftCorner.y + 1,
                                  a.lowerRightCorner.x, a.lowerRightCorner.y);
    if (verticalScrollBar_->isVisible()) {
        tableRect.lowerRightCorner.x -= s;
    }
    if (horizontalScrollBar_->isVisible()) {
        tableRect.lowerRightCorner.y -= s;
    }
    const int32_t headerBottom = tableRect.upperLeftCorner.y + rowHeight_;
    // Rows are clipped to the area below the header, or scrolled rows would show through it.
    const core::rect<int32_t> clientClip(tableRect.upperLeftCorner.x, headerBottom + 1,
                                         tableRect.lowerRightCorner.x,
                                         tableRect.lowerRightCorner.y);
    skin->drawSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, drawBack_, a,
                         clip_ ? &absoluteClipRect_ : nullptr);
    const int32_t h = hpos();
    // Spans all the columns, also those out of view. The scroll positions shift it left and up.
    core::rect<int32_t> rowRect(tableRect.upperLeftCorner.x - h, headerBottom + 1 - vpos(),
                                tableRect.upperLeftCorner.x + totalWidth_ - h, 0);
    rowRect.lowerRightCorner.y = rowRect.upperLeftCorner.y + rowHeight_;
    const bool enabled = isEnabled();
    for (size_t r = 0; r < rows_.size(); ++r) {
        // Rows out of view are not drawn, but the rectangle still moves on below, so later rows
        // keep their places.
        if (rowRect.lowerRightCorner.y >= a.upperLeftCorner.y &&
            rowRect.upperLeftCorner.y <= a.lowerRightCorner.y) {
            if ((drawFlags_ & EGTDF_ROWS) != 0 && driver != nullptr) {
                driver->draw2DRectangle(skin->getColor(EGDC_3D_SHADOW),
                                        {rowRect.upperLeftCorner.x, rowRect.lowerRightCorner.y - 1,
                                         rowRect.lowerRightCorner.x, rowRect.lowerRightCorner.y},
                                        &clientClip);
            }
            // The selected row takes the highlighted text colour even when its bar is switched off
            // by the draw flags.
            const bool chosen = static_cast<int64_t>(r) == selectedRow_;
            if (chosen && (drawFlags_ & EGTDF_ACTIVE_ROW) != 0 && driver != nullptr) {
                driver->draw2DRectangle(skin->getColor(EGDC_HIGH_LIGHT), rowRect, &clientClip);
            }
            int64_t x = rowRect.upperLeftCorner.x;
            for (size_t c = 0; c < columns_.size(); ++c) {
                const core::rect<int32_t> textRect(
                    tableClampedToInt(x + cellWidthPadding_), rowRect.upperLeftCorner.y,
                    tableClampedToInt(x + columns_[c].width - cellWidthPadding_),
                    rowRect.lowerRightCorner.y);
                // The grey of a disabled table overrides the selection, which in turn overrides
                // the cell's own colour.
                const video::SColor colour = !enabled ? skin->getColor(EGDC_GRAY_TEXT)
                                             : chosen ? skin->getColor(EGDC_HIGH_LIGHT_TEXT)
                                                      : rows_[r][c].color;
                font->draw(rows_[r][c].clippedText.c_str(), textRect, colour, false, true,
                           &clientClip);
                x += columns_[c].width;
            }
        }
        rowRect.upperLeftCorner.y += rowHeight_;
        rowRect.lowerRightCorner.y += rowHeight_;
    }
    // The headers follow the sideways scrolling but not the vertical one. They come after the rows
    // and use the wider clip that includes the header strip.
    int64_t x = tableRect.upperLeftCorner.x - h;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const int32_t left = tableClampedToInt(x);
        const int32_t right = tableClampedToInt(x + columns_[c].width);
        core::rect<int32_t> caption(left, tableRect.upperLeftCorner.y, right, headerBottom);
        skin->drawButtonPane(this, caption, &tableRect);
        if ((drawFlags_ & EGTDF_COLUMNS) != 0 && driver != nullptr) {
            driver->draw2DRectangle(
                skin->getColor(EGDC_3D_SHADOW),
                {left, clientClip.upperLeftCorner.y, left + 1, clientClip.lowerRightCorner.y},
                &tableRect);
        }
        if (columnSelection_ && static_cast<int64_t>(c) == selectedColumn_ && driver != nullptr) {
            driver->draw2DRectangle(
                skin->getColor(EGDC_HIGH_LIGHT),
                {left, tableRect.upperLeftCorner.y, right, tableRect.lowerRightCorner.y},
                &tableRect);
        }
        // Moved in only after the pane is drawn, so that the pane fills the column and just the
        // text is indented.
        caption.upperLeftCorner.x += cellWidthPadding_;
        font->draw(columns_[c].name.c_str(), caption,
                   skin->getColor(enabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT), false, true,
                   &tableRect);
        if (static_cast<int64_t>(c) == activeColumn_) {
            skin->drawIcon(this,
                           currentOrdering_ == EGOD_ASCENDING ? EGDI_CURSOR_UP : EGDI_CURSOR_DOWN,
                           {right - 5 - cellWidthPadding_, tableRect.upperLeftCorner.y + 7}, 0, 0,
                           false, &tableRect);
        }
        x += columns_[c].width;
    }
    // Fills the header strip from the end of the last column to the right edge.
    skin->drawButtonPane(this,
                         {tableClampedToInt(x), tableRect.upperLeftCorner.y,
                          tableRect.lowerRightCorner.x, headerBottom},
                         &tableRect);
    // The base class draws last, so that the table's content does not paint over it.
    CGUIElement::draw();
}

void CGUITable::serializeAttributes(io::IAttributes* out,
                                    io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    // The counts are written next to the numbered names, since the reader needs them to know which
    // names to ask for.
    out->addInt("ColumnCount", getColumnCount(), false);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        out->addStringW(columnName(i, "name").c_str(), c.name.c_str(), false);
        out->addColor(columnName(i, "color").c_str(), c.color, false);
        out->addInt(columnName(i, "width").c_str(), static_cast<int32_t>(c.width), false);
        out->addEnum(columnName(i, "OrderingMode").c_str(), c.orderingMode, kOrderingModeNames,
                     false);
    }
    out->addInt("RowCount", getRowCount(), false);
    for (size_t r = 0; r < rows_.size(); ++r) {
        for (size_t c = 0; c < rows_[r].size(); ++c) {
            out->addStringW(cellName(r, c, "text").c_str(), rows_[r][c].text.c_str(), false);
            out->addColor(cellName(r, c, "color").c_str(), rows_[r][c].color, false);
        }
    }
    out->addBool("Clip", clip_, false);
    out->addBool("DrawBack", drawBack_, false);
    out->addBool("MoveOverSelect", moveOverSelect_, false);
    out->addBool("ResizableColumns", resizableColumns_, false);
    out->addInt("CellWidthPadding", cellWidthPadding_, false);
    out->addInt("CellHeightPadding", cellHeightPadding_, false);
    out->addEnum("CurrentOrdering", currentOrdering_, kOrderingNames, false);
    out->addInt("DrawFlags", drawFlags_, false);
}

// Replaces the whole table with the stored one. Columns are read before rows, as their number
// tells how many cells each row has.
void CGUITable::deserializeAttributes(io::IAttributes* in,
                                      io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    columns_.clear();
    const int32_t columnCount =
        boundedCount(in->getInt("ColumnCount"), kMostColumns, "ColumnCount");
    for (int32_t i = 0; i < columnCount; ++i) {
        Column c;
        // Read wide: a narrow read would lose every character above 0xFF.
        c.name = in->getStringW(columnName(size_t(i), "name").c_str());
        c.color = in->getColor(columnName(size_t(i), "color").c_str());
        c.width = static_cast<uint32_t>(in->getInt(columnName(size_t(i), "width").c_str()));
        c.orderingMode = static_cast<E_GUI_COLUMN_ORDERING>(
            in->getEnumIndex(columnName(size_t(i), "OrderingMode").c_str(), kOrderingModeNames));
        columns_.push_back(c);
    }
    rows_.clear();
    // The row count alone does not bound the work, so it is also checked against the cells it
    // implies: 100 rows of 5 columns need at least 500 attributes, and a container with 300 yields
    // no rows.
    int32_t rowCount = boundedCount(in->getInt("RowCount"), kMostRows, "RowCount");
    // Every cell is stored under names of its own, so more cells than the
    // container holds cannot be real.
    if (int64_t(rowCount) * int64_t(columns_.size()) > int64_t(in->getAttributeCount())) {
        logWithHint("Table count out of range, read as 0", "RowCount", ELL_WARNING);
        rowCount = 0;
    }
    for (int32_t r = 0; r < rowCount; ++r) {
        rows_.emplace_back();
        for (size_t c = 0; c < columns_.size(); ++c) {
            Cell cell;
            cell.text = in->getStringW(cellName(size_t(r), c, "text").c_str());
            clipCellText(cell.text, cell.clippedText, columns_[c].width);
            cell.color = in->getColor(cellName(size_t(r), c, "color").c_str());
            rows_.back().push_back(cell);
        }
    }
    rowHeight_ = 0;
    totalWidth_ = 0;
    // Clearing the font makes refreshLayout measure again. With the same font still set, the row
    // height would stay at the 0 given above.
    font_ = Ref<IGUIFont>();
    clip_ = in->getBool("Clip");
    drawBack_ = in->getBool("DrawBack");
    moveOverSelect_ = in->getBool("MoveOverSelect");
    // A resize under way would refer to a column of the old table.
    resizedColumn_ = -1;
    dragLastX_ = 0;
    resizableColumns_ = in->getBool("ResizableColumns");
    // Selection is not stored, so a table just read has no selected row.
    selectedRow_ = -1;
    // Paddings from a file are held to +-65535: they are doubled and added
    // into every cell's geometry.
    for (auto [name, padding] : {std::pair{"CellWidthPadding", &cellWidthPadding_},
                                 std::pair{"CellHeightPadding", &cellHeightPadding_}}) {
        const int32_t value = in->getInt(name);
        *padding = std::clamp(value, -65535, 65535);
        // The kept value differs from the stored one only if it was clamped: 70000 becomes 65535
        // and is logged.
        if (*padding != value) {
            logWithHint("Table padding out of range, held to -65535..65535", name, ELL_WARNING);
        }
    }
    // No column is active after reading, so no sort icon is drawn until one is chosen, and the
    // rows keep their stored order.
    activeColumn_ = -1;
    dragSelecting_ = false;
    const int32_t ordering = in->getEnumIndex("CurrentOrdering", kOrderingNames);
    // A name not found in the list gives a negative index, which is read as no ordering.
    currentOrdering_ = ordering < 0 ? EGOD_NONE : static_cast<E_GUI_ORDERING_DIRECTION>(ordering);
    drawFlags_ = in->getInt("DrawFlags");
    // Has to come last: row height, totals and bars are worked out from the paddings, columns and
    // rows read above.
    refreshLayout();
}

}  // namespace vertix
