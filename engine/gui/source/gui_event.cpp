#include "vertix/gui/gui_event.h"

#include <atomic>

#include "kqf/platform.h"

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_environment.h"

namespace vertix {

namespace {

// The id lives for the process, as the framework expects of user types; an
// event manager made after the first registration (a new host, a test)
// learns the type under the same id.
int32_t guiEventId = -1;

}  // namespace

int32_t guiEventType(kqf::EventManager* events) {
    if (events == nullptr) {
        events = kqf::GetEventManager();
    }
    std::atomic_ref<int32_t> id(guiEventId);
    if (events != nullptr) {
        const int32_t known = id.load(std::memory_order_acquire);
        if (known >= kqf::kFirstUserEventType) {
            if (events->GetTypeSize(known) == 0) {
                events->RegisterEventType(known, sizeof(GUIEvent), "vertix::GUIEvent");
            }
        } else {
            events->RegisterUserEventType(guiEventId, "vertix::GUIEvent", sizeof(GUIEvent));
        }
    }
    return id.load(std::memory_order_acquire);
}

GUIEvent::GUIEvent(kqf::EventManager* events) : kqf::CoreEvent{0, 0} {
    type = static_cast<uint16_t>(guiEventType(events));
}

bool isGUIEvent(const kqf::CoreEvent& event) {
    const int32_t id = std::atomic_ref<int32_t>(guiEventId).load(std::memory_order_acquire);
    return id >= kqf::kFirstUserEventType && event.type == id;
}

bool sendGUIEvent(CGUIElement* caller, E_GUI_EVT_KIND kind, CGUIElement* element) {
    if (caller == nullptr || caller->getParent() == nullptr) {
        return false;
    }
    // The type comes from the manager the caller's environment sends
    // through, which need not be the platform's.
    CGUIEnvironment* environment = caller->getEnvironment();
    GUIEvent event(environment != nullptr ? environment->getEventManager() : nullptr);
    event.caller = caller;
    event.element = element;
    event.kind = kind;
    return caller->getParent()->OnEvent(event);
}

}  // namespace vertix
