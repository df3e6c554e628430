/*
 * Lays out, draws and searches a tree of GUI elements in which a parent holds references on its
 * children and a child a plain pointer back. Position changes write desiredRect_;
 * updateAbsoluteRects then derives the relative, absolute and clip rectangles from it and from the
 * parent, going down the tree. Child order is stacking order: drawing runs forwards, hit tests run
 * backwards, and events that nobody consumes climb through parent_. Scale ratios depend on the
 * alignments and on the parent's size, so both must be current before a position is set.
 */
#include "vertix/gui/gui_element.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "vertix/core/saturating_cast.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/logger.h"

namespace vertix {

// Indexed by element type in getTypeName and in the default factory, so the 22 names must keep the
// enum's order; the closing nullptr is an end mark, not a name.
const char* const GUIElementTypeNames[] = {
    "button",     "checkBox",    "comboBox",       "contextMenu",
    "menu",       "editBox",     "fileOpenDialog", "colorSelectDialog",
    "inOutFader", "image",       "listBox",        "meshViewer",
    "messageBox", "modalScreen", "scrollBar",      "spinBox",
    "staticText", "tab",         "tabControl",     "table",
    "toolbar",    "window",      nullptr};

const char* const GUIAlignmentNames[] = {"upperLeft", "lowerRight", "center", "scale", nullptr};

namespace {

// Clips `r` against `against`: the far edges take the smaller, the near edges
// the larger value, and where they crossed the near edge comes down to the
// far one, so that an element outside its parent keeps an empty rectangle on
// the parent's edge.
void clipAgainst(core::rect<int32_t>& r, const core::rect<int32_t>& against) {
    r.lowerRightCorner.x = std::min(r.lowerRightCorner.x, against.lowerRightCorner.x);
    r.lowerRightCorner.y = std::min(r.lowerRightCorner.y, against.lowerRightCorner.y);
    r.upperLeftCorner.x = std::max(r.upperLeftCorner.x, against.upperLeftCorner.x);
    r.upperLeftCorner.y = std::max(r.upperLeftCorner.y, against.upperLeftCorner.y);
    if (r.lowerRightCorner.y < r.upperLeftCorner.y) {
        r.upperLeftCorner.y = r.lowerRightCorner.y;
    }
    if (r.lowerRightCorner.x < r.upperLeftCorner.x) {
        r.upperLeftCorner.x = r.lowerRightCorner.x;
    }
}

// Element edges are held to +-(2^30 - 1): rectangles come from GUI files,
// and within that range every width, height and parent offset the widgets
// add stays inside int32.
constexpr int64_t kMaxEdge = (int64_t(1) << 30) - 1;

// Takes int64 so that callers can add first and limit afterwards; a sum made in int32 could
// overflow before it got here.
int32_t holdEdge(int64_t edge) {
    return static_cast<int32_t>(std::clamp(edge, -kMaxEdge, kMaxEdge));
}

int64_t wideWidth(const core::rect<int32_t>& r) {
    return int64_t(r.lowerRightCorner.x) - r.upperLeftCorner.x;
}

int64_t wideHeight(const core::rect<int32_t>& r) {
    return int64_t(r.lowerRightCorner.y) - r.upperLeftCorner.y;
}

// The edges are limited one by one, so a rectangle pushed past the bound loses size instead of
// wrapping round: one 10 wide with its right edge already at kMaxEdge, moved right by 5, comes out
// 5 wide.
core::rect<int32_t> heldOffset(const core::rect<int32_t>& r, const core::vector2d<int32_t>& by) {
    return {holdEdge(int64_t(r.upperLeftCorner.x) + by.x),
            holdEdge(int64_t(r.upperLeftCorner.y) + by.y),
            holdEdge(int64_t(r.lowerRightCorner.x) + by.x),
            holdEdge(int64_t(r.lowerRightCorner.y) + by.y)};
}

// Gives the new place of one edge after the parent's size changed by `change`. A lower-right edge
// moves by all of it and a centred one by half, rounded towards zero: 90 becomes 140 or 115 when
// the parent grows by 50. A scaled edge ignores its old value and is rebuilt from the parent's
// extent, so 800 at a ratio of 0.25 gives 200.
int32_t alignEdge(int32_t edge, E_GUI_ALIGNMENT alignment, int64_t change, float extent,
                  float ratio) {
    switch (alignment) {
        case EGUIA_LOWERRIGHT:
            return holdEdge(edge + change);
        case EGUIA_CENTER:
            return holdEdge(edge + change / 2);
        case EGUIA_SCALE:
            return holdEdge(core::truncateToInt32(extent * ratio));
        default:
            return holdEdge(edge);
    }
}

E_GUI_ALIGNMENT readAlignment(io::IAttributes* in, const char* name) {
    const int32_t index = in->getEnumIndex(name, GUIAlignmentNames);
    return index < 0 ? EGUIA_UPPERLEFT : static_cast<E_GUI_ALIGNMENT>(index);
}

}  // namespace

// Attaches the element to its parent and places it by offset and clipping alone; alignment and
// size limits come in with the first updateAbsoluteRects.
CGUIElement::CGUIElement(E_GUI_ELEMENT_TYPE type, CGUIEnvironment* environment, CGUIElement* parent,
                         int32_t id, const core::rect<int32_t>& rectangle)
    : relativeRect_(rectangle),
      absoluteRect_(rectangle),
      absoluteClipRect_(rectangle),
      desiredRect_(rectangle),
      lastParentRect_(rectangle),
      id_(id),
      environment_(environment),
      type_(type) {
    if (parent == nullptr) {
        return;
    }
    parent->addChild(this);
    // With the parent's present rectangle as the last one seen, the next update finds a size
    // change of 0 and leaves aligned edges alone.
    lastParentRect_ = parent->absoluteRect_;
    absoluteRect_ = heldOffset(rectangle, parent->absoluteRect_.upperLeftCorner);
    absoluteClipRect_ = absoluteRect_;
    clipAgainst(absoluteClipRect_, parent->absoluteClipRect_);
}

CGUIElement::~CGUIElement() {
    // The list is emptied before the first drop, so code that runs while a child goes finds no
    // released entries in it. Children referenced elsewhere live on as roots, hence the cleared
    // parent_.
    ChildList children;
    children.swap(children_);
    for (CGUIElement* child : children) {
        child->parent_ = nullptr;
        child->drop();
    }
}

bool CGUIElement::OnEvent(kqf::CoreEvent& event) {
    return parent_ != nullptr && parent_->OnEvent(event);
}

CGUIElement* CGUIElement::getRoot() {
    CGUIElement* root = this;
    while (root->parent_ != nullptr) {
        root = root->parent_;
    }
    return root;
}

void CGUIElement::updateAbsoluteRects() {
    core::rect<int32_t> p(0, 0, 0, 0);
    core::rect<int32_t> clip(0, 0, 0, 0);
    if (parent_ != nullptr) {
        p = parent_->absoluteRect_;
        // An element set not to be clipped may reach past its parent, but not past the root.
        clip = noClip_ ? getRoot()->absoluteClipRect_ : parent_->absoluteClipRect_;
    }
    // Only a change of size counts here; a parent that merely moves gives 0 and carries its
    // children along through the offset added below.
    const int64_t dx = wideWidth(p) - wideWidth(lastParentRect_);
    const int64_t dy = wideHeight(p) - wideHeight(lastParentRect_);
    const float fw = static_cast<float>(wideWidth(p));
    const float fh = static_cast<float>(wideHeight(p));

    // `d` refers to the stored rectangle, so shifts add up over successive parent sizes, while the
    // limits below touch only relativeRect_. An element cut by a maximum thus regains its wanted
    // size once the limit is lifted.
    core::rect<int32_t>& d = desiredRect_;
    d.upperLeftCorner.x = alignEdge(d.upperLeftCorner.x, alignLeft_, dx, fw, scaleLeft_);
    d.lowerRightCorner.x = alignEdge(d.lowerRightCorner.x, alignRight_, dx, fw, scaleRight_);
    d.upperLeftCorner.y = alignEdge(d.upperLeftCorner.y, alignTop_, dy, fh, scaleTop_);
    d.lowerRightCorner.y = alignEdge(d.lowerRightCorner.y, alignBottom_, dy, fh, scaleBottom_);

    core::rect<int32_t>& r = relativeRect_;
    r = d;
    if (wideWidth(r) < minSize_.width) {
        r.lowerRightCorner.x = holdEdge(int64_t(r.upperLeftCorner.x) + minSize_.width);
    }
    if (wideHeight(r) < minSize_.height) {
        r.lowerRightCorner.y = holdEdge(int64_t(r.upperLeftCorner.y) + minSize_.height);
    }
    // A maximum of 0 means no limit. With a maximum of 120, a desired width of 200 from a left
    // edge of 10 ends at 130.
    if (maxSize_.width != 0 && maxSize_.width < wideWidth(d)) {
        r.lowerRightCorner.x = holdEdge(int64_t(r.upperLeftCorner.x) + maxSize_.width);
    }
    if (maxSize_.height != 0 && maxSize_.height < wideHeight(d)) {
        r.lowerRightCorner.y = holdEdge(int64_t(r.upperLeftCorner.y) + maxSize_.height);
    }
    if (r.lowerRightCorner.x < r.upperLeftCorner.x) {
        std::swap(r.lowerRightCorner.x, r.upperLeftCorner.x);
    }
    if (r.lowerRightCorner.y < r.upperLeftCorner.y) {
        std::swap(r.lowerRightCorner.y, r.upperLeftCorner.y);
    }

    absoluteRect_ = heldOffset(r, p.upperLeftCorner);
    absoluteClipRect_ = absoluteRect_;
    if (!ignoreAllClipping_ && parent_ != nullptr) {
        clipAgainst(absoluteClipRect_, clip);
    }
    // Recorded only after dx and dy were taken from the old value; left stale, the same resize
    // would be applied again on the next update.
    lastParentRect_ = p;

    for (CGUIElement* child : children_) {
        child->updateAbsoluteRects();
    }
}

bool CGUIElement::containsPoint(const core::vector2d<int32_t>& point) const {
    return absoluteClipRect_.isPointInside(point);
}

namespace {

// Levels of the branch under `top`, `top` counted, walked with a list of its
// own; stops once past `most`.
static_assert(CGUIElement::kMaxTreeLevels == 72, "the refusal line names the bound");

// The result is exact up to `most`; beyond that it only says that the branch is too deep. With a
// list instead of recursion, the depth under test cannot exhaust the call stack.
int32_t branchLevels(CGUIElement* top, int32_t most) {
    std::vector<std::pair<CGUIElement*, int32_t>> pending{{top, 1}};
    int32_t deepest = 1;
    while (!pending.empty() && deepest <= most) {
        const auto [element, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        for (CGUIElement* child : element->getChildren()) {
            pending.emplace_back(child, level + 1);
        }
    }
    return deepest;
}

}  // namespace

// Moves the child here from its old parent, or refuses it and leaves it there, since the depth
// test comes before any change. Absolute rectangles are not recomputed.
void CGUIElement::addChild(CGUIElement* child) {
    if (child == nullptr) {
        return;
    }
    int32_t above = 0;
    for (const CGUIElement* e = this; e != nullptr; e = e->parent_) {
        ++above;
    }
    // Levels left for the child's own branch: under an element on level 70 there are 2, so the
    // child may bring children but no grandchildren. A childless one needs no walk.
    const int32_t most = kMaxTreeLevels - above;
    if (most < 1 || (!child->children_.empty() && branchLevels(child, most) > most)) {
        logWithHint("GUI element not added: the tree would nest deeper than 72 levels",
                    child->getTypeName(), ELL_ERROR);
        return;
    }
    // The new list entry's reference is taken first, so that leaving the old
    // parent never destroys the child on its way here.
    child->grab();
    child->removeFromParent();
    child->lastParentRect_ = absoluteRect_;
    child->parent_ = this;
    children_.push_back(child);
}

void CGUIElement::removeChild(CGUIElement* child) {
    // Searched from the end: a tree is taken down from its last child, which
    // made clearing a wide tree quadratic.
    const auto it = std::find(children_.rbegin(), children_.rend(), child);
    if (it == children_.rend()) {
        return;
    }
    child->parent_ = nullptr;
    children_.erase(std::next(it).base());
    // May destroy the child, so nothing touches it afterwards.
    child->drop();
}

void CGUIElement::removeFromParent() {
    if (parent_ == nullptr) {
        return;
    }
    // The parent's list may hold the last reference; this one keeps the element alive until the
    // removal has returned.
    Ref<CGUIElement> self(this);
    parent_->removeChild(this);
}

void CGUIElement::draw() {
    if (!isVisible()) {
        return;
    }
    for (CGUIElement* child : children_) {
        child->draw();
    }
}

void CGUIElement::onPostDraw(uint32_t timeMs) {
    if (!isVisible()) {
        return;
    }
    for (CGUIElement* child : children_) {
        child->onPostDraw(timeMs);
    }
}

void CGUIElement::recalculateScaleRatios(const core::rect<int32_t>& rectangle) {
    if (parent_ == nullptr) {
        return;
    }
    const core::rect<int32_t>& p = parent_->absoluteRect_;
    const float w = static_cast<float>(wideWidth(p));
    const float h = static_cast<float>(wideHeight(p));
    if (alignLeft_ == EGUIA_SCALE) {
        scaleLeft_ = static_cast<float>(rectangle.upperLeftCorner.x) / w;
    }
    if (alignRight_ == EGUIA_SCALE) {
        scaleRight_ = static_cast<float>(rectangle.lowerRightCorner.x) / w;
    }
    if (alignTop_ == EGUIA_SCALE) {
        scaleTop_ = static_cast<float>(rectangle.upperLeftCorner.y) / h;
    }
    if (alignBottom_ == EGUIA_SCALE) {
        scaleBottom_ = static_cast<float>(rectangle.lowerRightCorner.y) / h;
    }
}

void CGUIElement::moveBy(const core::vector2d<int32_t>& offset) {
    desiredRect_ = heldOffset(desiredRect_, offset);
    // The ratios must follow the move first; otherwise the update would put scaled edges back
    // where they were.
    recalculateScaleRatios(desiredRect_);
    updateAbsoluteRects();
}

void CGUIElement::setRelativePosition(const core::rect<int32_t>& rectangle) {
    recalculateScaleRatios(rectangle);
    desiredRect_ = rectangle;
    updateAbsoluteRects();
}

// Nothing moves at once. The ratios are taken now so that an edge just switched to scaling does
// not use an outdated one in the next update.
void CGUIElement::setAlignment(E_GUI_ALIGNMENT left, E_GUI_ALIGNMENT right, E_GUI_ALIGNMENT top,
                               E_GUI_ALIGNMENT bottom) {
    alignLeft_ = left;
    alignRight_ = right;
    alignTop_ = top;
    alignBottom_ = bottom;
    recalculateScaleRatios(desiredRect_);
}

void CGUIElement::setText(const wchar_t* text) {
    text_ = text != nullptr ? text : L"";
}

void CGUIElement::setText(const std::string& text) {
    text_.clear();
    text_.reserve(text.size());
    for (const char c : text) {
        // Going through signed char gives the same result whether plain char is signed or not:
        // byte 0xE9 becomes wchar_t(-23). Multi-byte encodings are not decoded.
        text_.push_back(static_cast<wchar_t>(static_cast<signed char>(c)));
    }
}

void CGUIElement::setToolTipText(const wchar_t* text) {
    toolTipText_ = text != nullptr ? text : L"";
}

// The end of the list is the top of the stack. Splicing relinks the node, so no reference is taken
// or dropped on the way.
bool CGUIElement::bringToFront(CGUIElement* child) {
    const auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) {
        return false;
    }
    children_.splice(children_.end(), children_, it);
    return true;
}

Ref<CGUIElement> CGUIElement::findChildById(int32_t id, bool recursive) const {
    for (CGUIElement* child : children_) {
        if (child->getId() == id) {
            return Ref<CGUIElement>(child);
        }
        if (recursive) {
            if (Ref<CGUIElement> found = child->findChildById(id, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

const char* CGUIElement::getTypeName() const {
    if (type_ >= EGUIET_BUTTON && type_ <= EGUIET_WINDOW) {
        return GUIElementTypeNames[type_];
    }
    return "unknown";
}

// Asks the topmost child first. Children come before this element's own bounds test, so one that
// is not clipped can be hit outside its parent.
Ref<CGUIElement> CGUIElement::getElementAt(const core::vector2d<int32_t>& point) {
    if (!isVisible()) {
        return nullptr;
    }
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (Ref<CGUIElement> hit = (*it)->getElementAt(point)) {
            return hit;
        }
    }
    return containsPoint(point) ? Ref<CGUIElement>(this) : nullptr;
}

bool CGUIElement::isAncestorOf(const CGUIElement* element) const {
    for (const CGUIElement* e = element; e != nullptr; e = e->parent_) {
        if (e == this) {
            return true;
        }
    }
    return false;
}

CGUIElement* CGUIElement::getTabGroup() {
    for (CGUIElement* e = this; e != nullptr; e = e->parent_) {
        if (e->tabGroup_) {
            return e;
        }
    }
    return nullptr;
}

// A negative index asks for a place behind the highest order in the scope: with 0, 1 and 4 taken,
// the element gets 5. When the environment defers the search, the order is 0 for the time being
// and marked as pending.
void CGUIElement::setTabOrder(int32_t index) {
    tabOrderPending_ = false;
    if (index >= 0) {
        tabOrder_ = index;
        return;
    }
    tabOrder_ = 0;
    // The search walks the whole scope: once per element of a file it made
    // large files load in quadratic time.
    if (environment_ != nullptr && environment_->deferTabOrder(this)) {
        tabOrderPending_ = true;
        return;
    }
    CGUIElement* scope = tabGroup_ ? getRoot() : getTabGroup();
    if (scope == nullptr) {
        return;
    }
    CGUIElement* first = nullptr;
    CGUIElement* closest = nullptr;
    scope->findNextTabElement(-1, true, tabGroup_, first, closest, true);
    if (first != nullptr) {
        tabOrder_ = first->tabOrder_ + 1;
    }
}

// Searches the branch for tab stops that are groups, or for those that are not. True means
// `closest` is the exact neighbour; on false the caller takes `closest` if set and otherwise wraps
// round to `first`. With orders 2, 5 and 9 and a start of 5, going forwards gives closest 9 and
// first 2, going backwards closest 2 and first 9.
bool CGUIElement::findNextTabElement(int32_t startOrder, bool reverse, bool group,
                                     CGUIElement*& first, CGUIElement*& closest,
                                     bool includeInvisible) const {
    int32_t wanted = reverse ? startOrder - 1 : startOrder + 1;
    if (reverse && startOrder == -1) {
        wanted = 1 << 30;
    }
    for (CGUIElement* child : children_) {
        if (!includeInvisible && !child->isVisible()) {
            continue;
        }
        // A nested group is a scope of its own: a search for plain elements skips it with all it
        // contains.
        if (child->tabGroup_ && !group) {
            continue;
        }
        if (child->tabStop_ && child->tabGroup_ == group) {
            const int32_t order = child->tabOrder_;
            if (order == wanted) {
                closest = child;
                return true;
            }
            if (reverse
                    ? (order < startOrder && (closest == nullptr || order > closest->tabOrder_))
                    : (order > startOrder && (closest == nullptr || order < closest->tabOrder_))) {
                closest = child;
            }
            if (first == nullptr ||
                (reverse ? order > first->tabOrder_ : order < first->tabOrder_)) {
                first = child;
            }
        }
        if (child->findNextTabElement(startOrder, reverse, group, first, closest, false)) {
            return true;
        }
    }
    return false;
}

void CGUIElement::setMinSize(const core::dimension2d<int32_t>& size) {
    minSize_.width = std::max(size.width, 1);
    minSize_.height = std::max(size.height, 1);
    updateAbsoluteRects();
}

void CGUIElement::setMaxSize(const core::dimension2d<int32_t>& size) {
    maxSize_ = size;
    updateAbsoluteRects();
}

void CGUIElement::setNotClipped(bool noClip) {
    noClip_ = noClip;
    updateAbsoluteRects();
}

void CGUIElement::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addInt("Id", id_, false);
    out->addString("Name", name_.c_str(), false);
    out->addStringW("Caption", text_.c_str(), false);
    // The desired rectangle is saved and not the limited one, so a size cut by MaxSize is not lost
    // in the file.
    out->addRect("Rect", desiredRect_, false);
    out->addVector2di("MinSize", {minSize_.width, minSize_.height}, false);
    out->addVector2di("MaxSize", {maxSize_.width, maxSize_.height}, false);
    out->addBool("NoClip", noClip_, false);
    out->addBool("IgnoreAllClipping", ignoreAllClipping_, false);
    out->addEnum("LeftAlign", alignLeft_, GUIAlignmentNames, false);
    out->addEnum("RightAlign", alignRight_, GUIAlignmentNames, false);
    out->addEnum("TopAlign", alignTop_, GUIAlignmentNames, false);
    out->addEnum("BottomAlign", alignBottom_, GUIAlignmentNames, false);
    out->addBool("Visible", visible_, false);
    out->addBool("Enabled", enabled_, false);
    out->addBool("TabStop", tabStop_, false);
    out->addBool("TabGroup", tabGroup_, false);
    out->addInt("TabOrder", tabOrder_, false);
}

// The position comes last: setRelativePosition needs the loaded alignments for its ratios, and its
// update is the one that sees limits, clip flags and rectangle together.
void CGUIElement::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    setId(in->getInt("Id"));
    setName(in->getString("Name").c_str());
    setText(in->getStringW("Caption").c_str());
    setVisible(in->getBool("Visible"));
    setEnabled(in->getBool("Enabled"));
    tabStop_ = in->getBool("TabStop");
    tabGroup_ = in->getBool("TabGroup");
    tabOrder_ = in->getInt("TabOrder");
    tabOrderPending_ = false;
    const core::vector2d<int32_t> maxSize = in->getVector2di("MaxSize");
    setMaxSize({maxSize.x, maxSize.y});
    const core::vector2d<int32_t> minSize = in->getVector2di("MinSize");
    setMinSize({minSize.x, minSize.y});
    noClip_ = in->getBool("NoClip");
    ignoreAllClipping_ = in->getBool("IgnoreAllClipping");
    setAlignment(readAlignment(in, "LeftAlign"), readAlignment(in, "RightAlign"),
                 readAlignment(in, "TopAlign"), readAlignment(in, "BottomAlign"));
    setRelativePosition(in->getRect("Rect"));
}

}  // namespace vertix
