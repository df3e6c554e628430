// Element factories make GUI elements by type or type name; the environment
// asks the registered ones in turn when it loads a GUI file. The default
// factory, registered first by every environment, knows the built-in types.
#pragma once

#include <cstdint>

#include "vertix/gui/gui_element.h"
#include "vertix/ref_counted.h"

namespace vertix {

class IGUIElementFactory : public IRefCounted {
public:
    // A new element under `parent` (the root when null) with one reference
    // for the caller; null for a type the factory does not make.
    virtual Ref<CGUIElement> createElement(E_GUI_ELEMENT_TYPE type, CGUIElement* parent) = 0;
    virtual Ref<CGUIElement> createElement(const char* typeName, CGUIElement* parent) = 0;
    virtual uint32_t getCreatableTypeCount() const = 0;
    // EGUIET_ELEMENT past the end.
    virtual E_GUI_ELEMENT_TYPE getCreatableType(uint32_t index) const = 0;
    // Null past the end.
    virtual const char* getCreatableTypeName(uint32_t index) const = 0;
    virtual const char* getTypeName(E_GUI_ELEMENT_TYPE type) const = 0;
};

// Makes the 22 built-in types through the environment's add operations,
// with a 100 x 100 rectangle at the origin, id -1 and no texts; the file
// and colour dialogs come modal. Holds the environment without a reference:
// the environment owns its factories.
class CDefaultGUIElementFactory : public IGUIElementFactory {
public:
    explicit CDefaultGUIElementFactory(CGUIEnvironment* environment);

    Ref<CGUIElement> createElement(E_GUI_ELEMENT_TYPE type, CGUIElement* parent) override;
    Ref<CGUIElement> createElement(const char* typeName, CGUIElement* parent) override;
    uint32_t getCreatableTypeCount() const override { return kTypeCount; }
    E_GUI_ELEMENT_TYPE getCreatableType(uint32_t index) const override;
    const char* getCreatableTypeName(uint32_t index) const override;
    const char* getTypeName(E_GUI_ELEMENT_TYPE type) const override;

    static constexpr uint32_t kTypeCount = 22;

private:
    CGUIEnvironment* environment_;
};

}  // namespace vertix
