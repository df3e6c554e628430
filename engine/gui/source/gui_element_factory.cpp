/*
 * Turns an element type, or its name in GUIElementTypeNames, into a widget by calling the
 * environment's matching add method with neutral arguments. Names are first mapped to a type, so
 * both ways end in the same switch. A type or name it does not know gives null, which lets the
 * environment go on to its next factory.
 */
#include "vertix/gui/gui_element_factory.h"

#include <cstring>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_mesh_viewer.h"

namespace vertix {

CDefaultGUIElementFactory::CDefaultGUIElementFactory(CGUIEnvironment* environment)
    : environment_(environment) {}

// Elements get the id -1 and, where the add method takes a rectangle, one of 100 by 100. The
// parent is passed on as it is; a null one is replaced by the environment in the add methods.
Ref<CGUIElement> CDefaultGUIElementFactory::createElement(E_GUI_ELEMENT_TYPE type,
                                                          CGUIElement* parent) {
    CGUIEnvironment* env = environment_;
    const core::rect<int32_t> r(0, 0, 100, 100);
    switch (type) {
        case EGUIET_BUTTON:
            return env->addButton(r, parent, -1, nullptr, nullptr);
        case EGUIET_CHECK_BOX:
            return env->addCheckBox(false, r, parent, -1, nullptr);
        case EGUIET_COMBO_BOX:
            return env->addComboBox(r, parent, -1);
        case EGUIET_CONTEXT_MENU:
            return env->addContextMenu(r, parent, -1);
        case EGUIET_MENU:
            return env->addMenu(parent, -1);
        case EGUIET_EDIT_BOX:
            return env->addEditBox(nullptr, r, true, parent, -1);
        case EGUIET_FILE_OPEN_DIALOG:
            // Made modal, so the dialog's parent is a modal screen placed between it and `parent`;
            // the colour dialog works the same way.
            return env->addFileOpenDialog(nullptr, true, parent, -1);
        case EGUIET_COLOR_SELECT_DIALOG:
            return env->addColorSelectDialog(nullptr, true, parent, -1);
        case EGUIET_IN_OUT_FADER:
            return env->addInOutFader(nullptr, parent, -1);
        case EGUIET_IMAGE:
            return env->addImage(nullptr, {0, 0}, true, parent, -1, nullptr);
        case EGUIET_LIST_BOX:
            return env->addListBox(r, parent, -1, false);
        case EGUIET_MESH_VIEWER:
            return env->addMeshViewer(r, parent, -1, nullptr);
        case EGUIET_MESSAGE_BOX:
            // Null when the environment has no skin, since the box takes its size from there.
            return env->addMessageBox(nullptr, nullptr, false, 0, parent, -1);
        case EGUIET_MODAL_SCREEN:
            return env->addModalScreen(parent);
        case EGUIET_SCROLL_BAR:
            return env->addScrollBar(false, r, parent, -1);
        case EGUIET_SPIN_BOX:
            return env->addSpinBox(L"0.0", r, parent, -1);
        case EGUIET_STATIC_TEXT:
            return env->addStaticText(nullptr, r, false, true, parent, -1, false);
        case EGUIET_TAB:
            return env->addTab(r, parent, -1);
        case EGUIET_TAB_CONTROL:
            return env->addTabControl(r, parent, false, true, -1);
        case EGUIET_TABLE:
            return env->addTable(r, parent, -1, false);
        case EGUIET_TOOL_BAR:
            return env->addToolBar(parent, -1);
        case EGUIET_WINDOW:
            return env->addWindow(r, false, nullptr, parent, -1);
        default:
            return nullptr;
    }
}

Ref<CGUIElement> CDefaultGUIElementFactory::createElement(const char* typeName,
                                                          CGUIElement* parent) {
    E_GUI_ELEMENT_TYPE type = EGUIET_ELEMENT;
    // The comparison is exact, including case, and the position found is the type: "checkBox"
    // matches at 1. A null name skips the loop and ends as EGUIET_ELEMENT, for which nothing is
    // created. kTypeCount must stop short of the table's closing nullptr, which strcmp cannot
    // take.
    for (uint32_t i = 0; typeName != nullptr && i < kTypeCount; ++i) {
        if (std::strcmp(GUIElementTypeNames[i], typeName) == 0) {
            type = static_cast<E_GUI_ELEMENT_TYPE>(i);
            break;
        }
    }
    return createElement(type, parent);
}

E_GUI_ELEMENT_TYPE CDefaultGUIElementFactory::getCreatableType(uint32_t index) const {
    return index < kTypeCount ? static_cast<E_GUI_ELEMENT_TYPE>(index) : EGUIET_ELEMENT;
}

const char* CDefaultGUIElementFactory::getCreatableTypeName(uint32_t index) const {
    return index < kTypeCount ? GUIElementTypeNames[index] : nullptr;
}

const char* CDefaultGUIElementFactory::getTypeName(E_GUI_ELEMENT_TYPE type) const {
    // As an unsigned number a negative type becomes very large, so the one range check covers both
    // ends.
    return getCreatableTypeName(static_cast<uint32_t>(type));
}

}  // namespace vertix
