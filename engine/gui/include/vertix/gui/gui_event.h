// The record widgets report what happened to them with: a framework user
// event ("vertix::GUIEvent") that climbs the element tree from the sender's
// parent to the root, where the environment hands it to the framework's
// receivers.
#pragma once

#include <cstdint>

#include "kqf/event.h"

namespace vertix {

class CGUIElement;

enum E_GUI_EVT_KIND : int32_t {
    EGEK_NONE = -1,
    EGEK_FOCUS_LOST = 0,
    EGEK_FOCUSED,
    EGEK_HOVERED,
    EGEK_LEFT,
    EGEK_CLOSED,
    EGEK_BUTTON_CLICKED,
    EGEK_SCROLL_BAR_CHANGED,
    EGEK_CHECK_BOX_CHANGED,
    EGEK_LIST_BOX_CHANGED,
    EGEK_LIST_BOX_SELECTED_AGAIN,
    EGEK_DIALOG_ACCEPTED,
    EGEK_DIALOG_CANCELLED,
    EGEK_MESSAGE_BOX_YES,
    EGEK_MESSAGE_BOX_NO,
    EGEK_MESSAGE_BOX_OK,
    EGEK_MESSAGE_BOX_CANCEL,
    EGEK_EDIT_BOX_ENTER,
    EGEK_TAB_CHANGED,
    EGEK_MENU_ITEM_SELECTED,
    EGEK_COMBO_BOX_CHANGED,
    EGEK_SPIN_BOX_CHANGED,
    EGEK_TABLE_CHANGED,
    EGEK_TABLE_HEADER_CHANGED,
    EGEK_TABLE_SELECTED_AGAIN,
};

struct GUIEvent : kqf::CoreEvent {
    // Takes the registered type id from the framework's event manager (the
    // platform's unless one is given), registering it the first time.
    explicit GUIEvent(kqf::EventManager* events = nullptr);

    CGUIElement* caller = nullptr;
    CGUIElement* element = nullptr;
    E_GUI_EVT_KIND kind = EGEK_NONE;
};

// The type id of GUI events on that manager (the platform's when null);
// -1 when there is no manager and none was registered before.
int32_t guiEventType(kqf::EventManager* events = nullptr);

// True when the event is a GUI event.
bool isGUIEvent(const kqf::CoreEvent& event);

// Fills a record from `caller` and hands it to the caller's parent; false
// (nothing sent) without a parent, else whether somebody consumed it.
bool sendGUIEvent(CGUIElement* caller, E_GUI_EVT_KIND kind, CGUIElement* element = nullptr);

}  // namespace vertix
