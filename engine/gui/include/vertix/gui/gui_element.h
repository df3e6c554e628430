// The base of every widget of the engine's GUI and of the environment's root:
// the element tree, the rectangle model (relative, absolute, clipping and
// desired rectangles with each edge aligned to the parent), size limits,
// visibility, tab navigation, texts, the hit test and the element's attribute
// serialisation. A parent's child list holds one reference on each child.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "kqf/event.h"
#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"

namespace vertix {

class CGUIEnvironment;

enum E_GUI_ELEMENT_TYPE : int32_t {
    EGUIET_BUTTON = 0,
    EGUIET_CHECK_BOX,
    EGUIET_COMBO_BOX,
    EGUIET_CONTEXT_MENU,
    EGUIET_MENU,
    EGUIET_EDIT_BOX,
    EGUIET_FILE_OPEN_DIALOG,
    EGUIET_COLOR_SELECT_DIALOG,
    EGUIET_IN_OUT_FADER,
    EGUIET_IMAGE,
    EGUIET_LIST_BOX,
    EGUIET_MESH_VIEWER,
    EGUIET_MESSAGE_BOX,
    EGUIET_MODAL_SCREEN,
    EGUIET_SCROLL_BAR,
    EGUIET_SPIN_BOX,
    EGUIET_STATIC_TEXT,
    EGUIET_TAB,
    EGUIET_TAB_CONTROL,
    EGUIET_TABLE,
    EGUIET_TOOL_BAR,
    EGUIET_WINDOW,
    EGUIET_ELEMENT = 23,
};

enum E_GUI_ALIGNMENT : int32_t {
    EGUIA_UPPERLEFT = 0,
    EGUIA_LOWERRIGHT,
    EGUIA_CENTER,
    EGUIA_SCALE,
};

// Null-terminated, for enumeration attributes.
extern const char* const GUIElementTypeNames[];
extern const char* const GUIAlignmentNames[];

class CGUIElement : public kqf::EventReceiver,
                    public virtual io::IAttributeExchangingObject,
                    public virtual IRefCounted {
public:
    using ChildList = std::list<CGUIElement*>;

    // With a parent, the element adds itself to it (the parent's list takes
    // the lasting reference) and computes its rectangles at once.
    CGUIElement(E_GUI_ELEMENT_TYPE type, CGUIEnvironment* environment, CGUIElement* parent,
                int32_t id, const core::rect<int32_t>& rectangle);
    ~CGUIElement() override;
    CGUIElement(const CGUIElement&) = delete;
    CGUIElement& operator=(const CGUIElement&) = delete;

    // Unconsumed events climb to the parent; false at the top.
    bool OnEvent(kqf::CoreEvent& event) override;
    virtual void updateAbsoluteRects();
    // All four edges of the clipping rectangle are inside.
    virtual bool containsPoint(const core::vector2d<int32_t>& point) const;
    // Most levels a GUI file's elements nest, the element it loads under
    // counted. Drawing, laying out, picking and destroying a tree recurse
    // once per level, and the update thread of update mode 3 draws it on
    // 64 KiB (an edit box takes about 300 bytes of it a level).
    static constexpr int32_t kMaxNesting = 64;
    // Most levels a tree holds, its root counted: a file's deepest element
    // with the parts widgets make of their own below it (a table's scroll
    // bar and its buttons, a spin box's edit box).
    static constexpr int32_t kMaxTreeLevels = kMaxNesting + 8;
    // Takes the child from its old parent. A child whose branch would end
    // deeper than kMaxTreeLevels here is not added (logged), and keeps no
    // parent.
    virtual void addChild(CGUIElement* child);
    virtual void removeChild(CGUIElement* child);
    virtual void removeFromParent();
    virtual void draw();
    virtual void onPostDraw(uint32_t timeMs);
    virtual void moveBy(const core::vector2d<int32_t>& offset);
    virtual bool isVisible() const { return visible_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    virtual bool isSubElement() const { return subElement_; }
    virtual void setSubElement(bool subElement) { subElement_ = subElement; }
    virtual bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    virtual void setText(const wchar_t* text);
    // Each byte becomes one character, widened as a signed value.
    virtual void setText(const std::string& text);
    virtual const wchar_t* getText() const { return text_.c_str(); }
    virtual void setToolTipText(const wchar_t* text);
    virtual const std::wstring& getToolTipText() const { return toolTipText_; }
    virtual int32_t getId() const { return id_; }
    virtual void setId(int32_t id) { id_ = id; }
    virtual const char* getName() const { return name_.c_str(); }
    virtual void setName(const char* name) { name_ = name != nullptr ? name : ""; }
    virtual bool bringToFront(CGUIElement* child);
    virtual const ChildList& getChildren() const { return children_; }
    // Depth first, a parent before its children; the answer holds a
    // reference for the caller.
    virtual Ref<CGUIElement> findChildById(int32_t id, bool recursive) const;
    virtual const char* getTypeName() const;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    void setRelativePosition(const core::rect<int32_t>& rectangle);
    void setAlignment(E_GUI_ALIGNMENT left, E_GUI_ALIGNMENT right, E_GUI_ALIGNMENT top,
                      E_GUI_ALIGNMENT bottom);
    // The front-most visible element under the point, or null.
    Ref<CGUIElement> getElementAt(const core::vector2d<int32_t>& point);
    bool isAncestorOf(const CGUIElement* element) const;
    // -1 places the element after the highest order of its tab scope. While
    // a GUI file is read that search waits for the file's end, and an order
    // read from the file meanwhile replaces it.
    void setTabOrder(int32_t index);
    bool isTabOrderPending() const { return tabOrderPending_; }
    int32_t getTabOrder() const { return tabOrder_; }
    void setTabStop(bool stop) { tabStop_ = stop; }
    bool isTabStop() const { return tabStop_; }
    void setTabGroup(bool group) { tabGroup_ = group; }
    bool isTabGroup() const { return tabGroup_; }
    // This element or the nearest ancestor that is a tab group; null if none.
    CGUIElement* getTabGroup();
    // Searches this element's subtree for the tab stop after (or before)
    // startOrder; see the navigation of the environment.
    bool findNextTabElement(int32_t startOrder, bool reverse, bool group, CGUIElement*& first,
                            CGUIElement*& closest, bool includeInvisible) const;

    void setMinSize(const core::dimension2d<int32_t>& size);
    void setMaxSize(const core::dimension2d<int32_t>& size);
    void setNotClipped(bool noClip);
    bool isNotClipped() const { return noClip_; }
    void setIgnoreAllClipping(bool ignore) { ignoreAllClipping_ = ignore; }

    CGUIElement* getParent() const { return parent_; }
    CGUIEnvironment* getEnvironment() const { return environment_; }
    E_GUI_ELEMENT_TYPE getType() const { return type_; }
    const core::rect<int32_t>& getRelativePosition() const { return relativeRect_; }
    const core::rect<int32_t>& getAbsolutePosition() const { return absoluteRect_; }
    const core::rect<int32_t>& getAbsoluteClippingRect() const { return absoluteClipRect_; }
    const core::rect<int32_t>& getDesiredRect() const { return desiredRect_; }
    const core::dimension2d<int32_t>& getMinSize() const { return minSize_; }
    const core::dimension2d<int32_t>& getMaxSize() const { return maxSize_; }
    E_GUI_ALIGNMENT getAlignLeft() const { return alignLeft_; }
    E_GUI_ALIGNMENT getAlignRight() const { return alignRight_; }
    E_GUI_ALIGNMENT getAlignTop() const { return alignTop_; }
    E_GUI_ALIGNMENT getAlignBottom() const { return alignBottom_; }

protected:
    CGUIElement* getRoot();
    // The per-edge ratios of the "scale" edges, from the desired rectangle.
    void recalculateScaleRatios(const core::rect<int32_t>& rectangle);

    ChildList children_;
    std::string name_;
    CGUIElement* parent_ = nullptr;
    core::rect<int32_t> relativeRect_;
    core::rect<int32_t> absoluteRect_;
    core::rect<int32_t> absoluteClipRect_;
    core::rect<int32_t> desiredRect_;
    core::rect<int32_t> lastParentRect_;
    float scaleLeft_ = 0.0f;
    float scaleTop_ = 0.0f;
    float scaleRight_ = 0.0f;
    float scaleBottom_ = 0.0f;
    core::dimension2d<int32_t> maxSize_{0, 0};
    core::dimension2d<int32_t> minSize_{1, 1};
    bool visible_ = true;
    bool enabled_ = true;
    bool subElement_ = false;
    bool noClip_ = false;
    bool ignoreAllClipping_ = false;
    std::wstring text_;
    std::wstring toolTipText_;
    int32_t id_ = -1;
    bool tabStop_ = false;
    int32_t tabOrder_ = -1;
    // Made while a GUI file is read: placed after the file (see setTabOrder).
    bool tabOrderPending_ = false;
    bool tabGroup_ = false;
    E_GUI_ALIGNMENT alignLeft_ = EGUIA_UPPERLEFT;
    E_GUI_ALIGNMENT alignRight_ = EGUIA_UPPERLEFT;
    E_GUI_ALIGNMENT alignTop_ = EGUIA_UPPERLEFT;
    E_GUI_ALIGNMENT alignBottom_ = EGUIA_UPPERLEFT;
    CGUIEnvironment* environment_ = nullptr;
    E_GUI_ELEMENT_TYPE type_ = EGUIET_ELEMENT;
};

}  // namespace vertix
