// Fuzzes the widgets with event scripts: the all-widget window (single,
// multi-line wrapped, password and three-character edit boxes, a list of 300
// items, a combo box, a menu bar with sub menus), a tool bar, a spin box, a
// tab control, a table, pop-up menus and message boxes (modal or not) take
// random mouse presses, moves and wheel turns, keys with characters and
// modifiers, touches and clock steps through the event manager, with a frame
// drawn after every step whose operation byte has its high bit set and after
// the last one, so that every index into an item, line or text list is
// exercised under the sanitizers. (A frame at every step made the target
// spend most of its time drawing the same window.)
//
// Each step is five bytes: an operation, two coordinates and two arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui_all_widgets.h"
#include "kqf/event.h"
#include "platform/clipboard.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;

class CFuzzOperator : public IOSOperator {
public:
    const wchar_t* getSystemName() const override { return L"fuzz"; }
    uint32_t getTextLength(const char* text) const override {
        return text != nullptr ? uint32_t(std::strlen(text)) : 0;
    }
    bool getClockRate(int32_t*) const override { return false; }
    void setClipboardText(const char* text) override { clipboard.setText(text); }
    const char* getClipboardText() const override { return clipboard.text(); }
    platform::MemoryClipboard clipboard;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The driver, the environment (its built-in font and skin) and the event
    // manager are made once; each input gets the widgets afresh.
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 320, 240));
    static kqf::EventManager events;
    static Ref<CFuzzOperator> system(new CFuzzOperator);
    static uint32_t time = 0;
    static Ref<CGUIEnvironment> env = [] {
        Ref<CGUIEnvironment> made(new CGUIEnvironment(nullptr, driver.get(), system.get()));
        made->setEventManager(&events);
        made->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time);
        made->setRealClock([](void* t) { return uint64_t(*static_cast<uint32_t*>(t)); }, &time);
        const std::vector<int32_t> types = {
            kqf::IET_KEY_PRESSED,    kqf::IET_KEY_RELEASED,   kqf::IET_MOUSE_BTN_DOWN,
            kqf::IET_MOUSE_BTN_UP,   kqf::IET_MOUSE_MOVED,    kqf::IET_MOUSE_WHEEL,
            kqf::IET_TOUCHPAD_BEGAN, kqf::IET_TOUCHPAD_ENDED, kqf::IET_TOUCHPAD_MOVED};
        events.AddEventReceiverFiltered(made->getEventReceiver(), 200, types);
        return made;
    }();
    time = 0;
    env->clear();
    env->setSkin(env->createSkin(EGST_WINDOWS_METALLIC).get());
    gui_scene::buildAllWidgets(env.get(), 300);
    // The later widgets beside the window: a tool bar, a spin box and a tab
    // control with more headers than fit.
    env->addToolBar(nullptr, 30)->addToolButton(31, L"Tool");
    Ref<CGUISpinBox> spin = env->addSpinBox(L"1.5", {200, 200, 300, 220}, nullptr, 32);
    spin->setDecimalPlaces(1);
    spin->setLimits(-5, 5);
    Ref<CGUITabControl> tabs = env->addTabControl({220, 120, 320, 200}, nullptr, true, true, 33);
    for (const wchar_t* t : {L"One", L"Two", L"Three", L"Four"}) {
        tabs->addTab(t);
    }
    Ref<CGUITable> table = env->addTable({0, 150, 200, 240}, nullptr, 34, true);
    table->addColumn(L"Name");
    table->addColumn(L"Value");
    table->setColumnOrderingMode(0, EGCO_FLIP_ASCENDING_DESCENDING);
    table->setColumnOrderingMode(1, EGCO_CUSTOM);
    table->setColumnSelection(true);
    for (uint32_t r = 0; r < 12; ++r) {
        table->addRow(r);
        table->setCellText(r, 0, (L"row " + std::to_wstring(11 - r)).c_str());
        table->setCellText(r, 1, L"a long cell text\nwith a line feed");
    }
    system->clipboard.setText("paste\xe9\r\nline");

    for (size_t at = 0; at + 5 <= size; at += 5) {
        const uint8_t op = data[at];
        const int16_t x = int16_t(data[at + 1]) * 2 - 100;
        const int16_t y = int16_t(data[at + 2]) - 8;
        const uint8_t a = data[at + 3];
        const uint8_t b = data[at + 4];
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {
                kqf::MouseEvent e{};
                e.type = op % 8 == 0   ? kqf::IET_MOUSE_BTN_DOWN
                         : op % 8 == 1 ? kqf::IET_MOUSE_BTN_UP
                                       : kqf::IET_MOUSE_MOVED;
                e.button = a % 3;
                e.position = kqf::PackPosition(x, y);
                events.SendEvent(e);
                break;
            }
            case 3: {
                kqf::MouseEvent e{};
                e.type = kqf::IET_MOUSE_WHEEL;
                e.position = kqf::PackPosition(x, y);
                e.value = float(int8_t(a)) / 16.0f;
                events.SendEvent(e);
                break;
            }
            case 4: {
                kqf::KeyEvent e{};
                e.type = (b & 0x80) != 0 ? kqf::IET_KEY_RELEASED : kqf::IET_KEY_PRESSED;
                e.keyCode = a % 110;
                e.modifiers = b & 0x07;
                e.character = (b & 0x40) != 0 ? int32_t(data[at + 1]) : 0;
                events.SendEvent(e);
                break;
            }
            case 5: {
                kqf::TouchEvent e{};
                e.type = a % 3 == 0   ? kqf::IET_TOUCHPAD_BEGAN
                         : a % 3 == 1 ? kqf::IET_TOUCHPAD_MOVED
                                      : kqf::IET_TOUCHPAD_ENDED;
                e.position = kqf::PackPosition(x, y);
                events.SendEvent(e);
                break;
            }
            case 6:
                time += uint32_t(a) * 4 + b;
                break;
            default:
                // A pop-up menu with a sub menu, or a modal message box,
                // where the step says.
                if (a % 4 == 1) {
                    env->addMessageBox(L"Box", L"A message that wraps over lines", b % 2 == 0,
                                       b & 0x0F);
                } else if (a % 4 == 0) {
                    Ref<CGUIContextMenu> menu = env->addContextMenu({x, y, x + 10, y + 10});
                    menu->addItem(L"One", 1);
                    menu->addSeparator();
                    menu->addItem(L"More", 2, true, true);
                    menu->getSubMenu(2)->addItem(L"Deep", 3);
                }
                break;
        }
        if ((op & 0x80) != 0 || at + 10 > size) {
            env->drawAll();
        }
    }
    env->clear();
    return 0;
}
