// gui_run: plays a script of input events over a small test GUI and prints
// what the GUI made of them: the GUI events that left the element tree, the
// focus and the hovered element as they change, the tooltip when it shows,
// and the input no element consumed. The events go through the framework's
// event manager, which hands them to the environment at priority 200 as the
// engine device does; the GUI's clock is the script's.
//
//   gui_run SCRIPT.txt
//   gui_run --picture es3|es2|es1 OUT.png XML_FONT_FOLDER FONT.ttf [EFFECTS_FOLDER]
//   gui_run --widgets es3|es2|es1 OUT.png [EFFECTS_FOLDER]
//   gui_run --gui FILE.gui.xml SCRIPT.txt
//
// The second form draws the test picture instead (gui_run_picture.cpp): the
// three skins' panes, a text in each kind of font (the built-in one,
// DebugFont.xml from the folder given, the TrueType font at 16 pixels) and
// a tooltip, on an OpenGL ES 3.0, 2.0 or 1.1 context. The third draws six
// tiles of the all-widget window: skins 0, 1 and 2, then in skin 1 the list
// scrolled, a sub menu open and the combo box open. On ES 1.1 the 2D drawer
// takes its renderers from the fixed-function profiles of the built-in
// effects file, DefaultEffects.bdae in EFFECTS_FOLDER.
//
// The texts scene (320 x 240, on the null driver, in the built-in font): four
// static texts with tooltips, ids 1 to 4, text 4 inside text 3, and texts
// 1, 2 and 4 tab stops in that order:
//
//   1 (10, 10, 150, 40)    2 (10, 50, 150, 80)
//   3 (160, 10, 310, 230) holding 4 (170, 20, 300, 60)
//
// Script lines, one command each ("#" starts a comment):
//
//   down X Y [BUTTON]      mouse button down (button 0 unless given)
//   up X Y [BUTTON]        mouse button up
//   move X Y               mouse moved
//   wheel X Y DELTA        mouse wheel
//   key CODE [MODIFIERS [CHAR]]
//                          key pressed and released (53 is Tab; modifier
//                          bit 0 keeps to the group or is control, bit 2
//                          goes backwards or is shift), with the character
//                          code CHAR
//   press CODE [MODIFIERS [CHAR]]
//   release CODE [MODIFIERS [CHAR]]
//                          the key's press or its release alone, so that a
//                          key can be held, pressed twice or let go after
//                          the focus moved
//   type WORD              each character of WORD pressed and released as
//                          a character key (key code 0)
//   clipboard [WORD]       prints the clipboard; with WORD puts it there
//   touch began|moved|ended X Y
//   wait MS                the clock moves on and the GUI draws a frame
//   draw                   the GUI draws a frame and prints its 2D draws
//                          in order: rect, gradient, part (a texture part
//                          at a place) or texture (stretched), the place
//                          (left, top, right, bottom), the texture and its
//                          source part, the colours as 32-bit words with
//                          red in the low byte (top-left, bottom-left,
//                          bottom-right, top-right where they differ), then
//                          "alpha" when the texture's alpha blends and the
//                          clip when there is one
//   show ID                prints the widget's type, place and state
//                          (pressed, checked, pos, text, cursor, selected;
//                          a tab control's active tab; a table's selected
//                          row, active column, ordering, first column and
//                          column widths; the flash start of the modal
//                          screen it is in)
//   scene texts|widgets|all
//                          first line only: the GUI to play over (texts
//                          without it); "all" is one of each widget
//                          (engine/gui/tests/gui_all_widgets.h)
//
// With --gui the script plays over the elements of the GUI file (loaded
// through the environment's loadGUI, on the 320 x 240 null driver) and takes
// no "scene" line.
//
// Each command is echoed ("> down 20 20"), then its results indented.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui_all_widgets.h"
#include "gui_run_picture.h"
#include "kqf/event.h"
#include "platform/clipboard.h"
#include "vertix/gui/gui_check_box.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/gui/gui_static_text.h"
#include "vertix/io/read_file.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;

const char* kindName(int32_t kind) {
    static const char* const kNames[] = {"FOCUS_LOST",
                                         "FOCUSED",
                                         "HOVERED",
                                         "LEFT",
                                         "CLOSED",
                                         "BUTTON_CLICKED",
                                         "SCROLL_BAR_CHANGED",
                                         "CHECK_BOX_CHANGED",
                                         "LIST_BOX_CHANGED",
                                         "LIST_BOX_SELECTED_AGAIN",
                                         "DIALOG_ACCEPTED",
                                         "DIALOG_CANCELLED",
                                         "MESSAGE_BOX_YES",
                                         "MESSAGE_BOX_NO",
                                         "MESSAGE_BOX_OK",
                                         "MESSAGE_BOX_CANCEL",
                                         "EDIT_BOX_ENTER",
                                         "TAB_CHANGED",
                                         "MENU_ITEM_SELECTED",
                                         "COMBO_BOX_CHANGED",
                                         "SPIN_BOX_CHANGED",
                                         "TABLE_CHANGED",
                                         "TABLE_HEADER_CHANGED",
                                         "TABLE_SELECTED_AGAIN"};
    return kind >= 0 && size_t(kind) < std::size(kNames) ? kNames[kind] : "NONE";
}

std::string idOf(const CGUIElement* element, const CGUIEnvironment* env) {
    if (element == nullptr) {
        return "none";
    }
    if (element == env) {
        return "root";
    }
    return std::to_string(element->getId());
}

// The program's receiver, after the environment: what no element consumed.
class CTraceReceiver : public kqf::EventReceiver {
public:
    explicit CTraceReceiver(const CGUIEnvironment* env) : env_(env) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const GUIEvent& e = static_cast<const GUIEvent&>(event);
            std::printf("  gui %s caller %s element %s", kindName(e.kind),
                        idOf(e.caller, env_).c_str(), idOf(e.element, env_).c_str());
            // A menu's choice is its highlighted item's command.
            if (e.kind == EGEK_MENU_ITEM_SELECTED) {
                const CGUIContextMenu* menu = static_cast<const CGUIContextMenu*>(e.caller);
                std::printf(" command %d",
                            menu->getItemCommandID(uint32_t(menu->getHighlightedItem())));
            }
            std::printf("\n");
        } else {
            std::printf("  unconsumed input %u\n", unsigned(event.type));
        }
        return false;
    }

private:
    const CGUIEnvironment* env_;
};

// The operator of the engine device, over the platform's installed
// clipboard, which gui_run fills with an in-memory one.
class CClipboardOperator : public IOSOperator {
public:
    const wchar_t* getSystemName() const override { return L"gui_run"; }
    uint32_t getTextLength(const char* text) const override {
        return text != nullptr ? uint32_t(std::strlen(text)) : 0;
    }
    bool getClockRate(int32_t*) const override { return false; }
    void setClipboardText(const char* text) override {
        if (platform::Clipboard* c = platform::installedClipboard()) {
            c->setText(text);
        }
    }
    const char* getClipboardText() const override {
        const platform::Clipboard* c = platform::installedClipboard();
        return c != nullptr ? c->text() : nullptr;
    }
};

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(*text >= 32 && *text < 127 ? char(*text) : '?');
    }
    return out;
}

bool fail(const std::string& script, int line, const char* why) {
    std::fprintf(stderr, "gui_run: %s:%d: %s\n", script.c_str(), line, why);
    return false;
}

std::string rectText(const core::rect<int32_t>& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", r.upperLeftCorner.x, r.upperLeftCorner.y,
                  r.lowerRightCorner.x, r.lowerRightCorner.y);
    return text;
}

// The null driver printing the 2D draws it is asked for while `printing`.
class CRecordingDriver : public video::CNullDriver {
public:
    CRecordingDriver() : CNullDriver(nullptr, 320, 240) {}
    bool printing = false;

    void record2D(const S2DDraw& draw) override {
        if (!printing) {
            return;
        }
        static const char* const kKinds[] = {"part", "texture", "rect", "gradient"};
        std::string line = std::string("  ") + kKinds[draw.kind] + " " + rectText(draw.destination);
        if (draw.kind == S2DDraw::TEXTURE_PART || draw.kind == S2DDraw::TEXTURE) {
            line += " " + (draw.texture != nullptr ? draw.texture->getName() : std::string("none"));
            line += " " + rectText(draw.source);
        }
        const bool plain = draw.colors[1] == draw.colors[0] && draw.colors[2] == draw.colors[0] &&
                           draw.colors[3] == draw.colors[0];
        for (int i = 0; i < (plain ? 1 : 4); ++i) {
            char word[16];
            std::snprintf(word, sizeof word, " %08x", draw.colors[i].color);
            line += word;
        }
        if (draw.useTextureAlpha) {
            line += " alpha";
        }
        if (draw.clip != nullptr) {
            line += " clip " + rectText(*draw.clip);
        }
        std::printf("%s\n", line.c_str());
    }
};

struct SRun {
    kqf::EventManager events;
    platform::MemoryClipboard clipboard;
    Ref<IOSOperator> system{new CClipboardOperator};
    Ref<CRecordingDriver> driver{new CRecordingDriver};
    Ref<CGUIEnvironment> env{new CGUIEnvironment(nullptr, driver.get(), system.get())};
    uint32_t time = 0;
    CTraceReceiver trace{env.get()};
    Ref<CGUIElement> focus;
    Ref<CGUIElement> hovered;
    CGUIElement* toolTip = nullptr;

    SRun() {
        platform::installClipboard(&clipboard);
        env->setEventManager(&events);
        env->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time);
        const std::vector<int32_t> types = {
            kqf::IET_KEY_PRESSED,    kqf::IET_KEY_RELEASED,   kqf::IET_MOUSE_BTN_DOWN,
            kqf::IET_MOUSE_BTN_UP,   kqf::IET_MOUSE_MOVED,    kqf::IET_MOUSE_WHEEL,
            kqf::IET_TOUCHPAD_BEGAN, kqf::IET_TOUCHPAD_ENDED, kqf::IET_TOUCHPAD_MOVED};
        events.AddEventReceiverFiltered(env->getEventReceiver(), 200, types);
        events.AddEventReceiver(&trace, 0);
        env->setRealClock([](void* t) { return uint64_t(*static_cast<uint32_t*>(t)); }, &time);
    }
    ~SRun() {
        events.RemoveEventReceiver(&trace);
        events.RemoveEventReceiver(env->getEventReceiver());
        platform::installClipboard(nullptr);
    }

    // The static texts of the default scene.
    void buildTexts() {
        struct {
            const wchar_t* text;
            core::rect<int32_t> r;
            int32_t parent;
        } texts[] = {{L"First", {10, 10, 150, 40}, 0},
                     {L"Second", {10, 50, 150, 80}, 0},
                     {L"Third", {160, 10, 310, 230}, 0},
                     {L"Inner", {10, 10, 140, 50}, 3}};
        std::vector<CGUIElement*> made;
        for (size_t i = 0; i < std::size(texts); ++i) {
            CGUIElement* parent = texts[i].parent > 0 ? made[size_t(texts[i].parent - 1)] : nullptr;
            Ref<CGUIStaticText> t =
                env->addStaticText(texts[i].text, texts[i].r, true, false, parent, int32_t(i + 1));
            const std::wstring tip = std::wstring(L"Tip of ") + texts[i].text;
            t->setToolTipText(tip.c_str());
            // Texts 1, 2 and 4 are tab stops, in that order.
            if (i != 2) {
                t->setTabStop(true);
                t->setTabOrder(-1);
            }
            made.push_back(t.get());
        }
    }

    // One of each widget built so far: a button (1), a push button (2), a
    // check box (3), a scroll bar (4, 200 x 20, maximum 100) and a window
    // (5) whose title-bar buttons have id -1.
    void buildWidgets() {
        env->addButton({10, 10, 90, 40}, nullptr, 1, L"OK");
        env->addButton({100, 10, 180, 40}, nullptr, 2, L"Push")->setPushButton(true);
        env->addCheckBox(false, {10, 50, 150, 70}, nullptr, 3, L"Check");
        env->addScrollBar(true, {10, 80, 210, 100}, nullptr, 4);
        env->addWindow({220, 10, 310, 120}, false, L"Window", nullptr, 5);
    }

    // "show ID": the state of the widget with that id.
    void show(int32_t id) {
        Ref<CGUIElement> e = env->findChildById(id, true);
        if (!e) {
            std::printf("  %d: none\n", id);
            return;
        }
        const core::rect<int32_t> r = e->getAbsolutePosition();
        std::printf("  %d %s at (%d, %d, %d, %d)", id, e->getTypeName(), r.upperLeftCorner.x,
                    r.upperLeftCorner.y, r.lowerRightCorner.x, r.lowerRightCorner.y);
        switch (e->getType()) {
            case EGUIET_BUTTON:
                std::printf(" pressed %d", int(static_cast<CGUIButton*>(e.get())->isPressed()));
                break;
            case EGUIET_CHECK_BOX:
                std::printf(" checked %d", int(static_cast<CGUICheckBox*>(e.get())->isChecked()));
                break;
            case EGUIET_SCROLL_BAR:
                std::printf(" pos %d", static_cast<CGUIScrollBar*>(e.get())->getPos());
                break;
            case EGUIET_EDIT_BOX: {
                const CGUIEditBox* box = static_cast<CGUIEditBox*>(e.get());
                std::printf(" text \"%s\" cursor %d selected %d..%d",
                            narrow(box->getText()).c_str(), box->getCursorIndex(),
                            box->getSelectionStart(), box->getSelectionEnd());
                break;
            }
            case EGUIET_LIST_BOX: {
                const CGUIListBox* list = static_cast<CGUIListBox*>(e.get());
                std::printf(" selected %d pos %d", list->getSelected(),
                            list->getScrollBar()->getPos());
                break;
            }
            case EGUIET_COMBO_BOX: {
                const CGUIComboBox* combo = static_cast<CGUIComboBox*>(e.get());
                std::printf(" selected %d text \"%s\" open %d", combo->getSelected(),
                            narrow(combo->getText()).c_str(), int(combo->getListBox() != nullptr));
                break;
            }
            case EGUIET_CONTEXT_MENU:
            case EGUIET_MENU: {
                const CGUIContextMenu* menu = static_cast<CGUIContextMenu*>(e.get());
                std::printf(" highlighted %d open", menu->getHighlightedItem());
                for (uint32_t i = 0; i < menu->getItemCount(); ++i) {
                    Ref<CGUIContextMenu> sub = menu->getSubMenu(i);
                    if (sub && sub->isVisible()) {
                        std::printf(" %u", i);
                    }
                }
                break;
            }
            case EGUIET_TAB_CONTROL:
                std::printf(" active %d", static_cast<CGUITabControl*>(e.get())->getActiveTab());
                break;
            case EGUIET_TABLE: {
                CGUITable* table = static_cast<CGUITable*>(e.get());
                std::printf(" selected %d column %d ordering %d rows", table->getSelectedRow(),
                            table->getActiveColumn(), int(table->getCurrentOrdering()));
                for (int32_t r = 0; r < table->getRowCount(); ++r) {
                    std::printf(" %s", narrow(table->getCellText(uint32_t(r), 0)).c_str());
                }
                // The widths as the table stores them.
                Ref<io::IAttributes> stored = io::createAttributes(nullptr);
                table->serializeAttributes(stored.get(), nullptr);
                std::printf(" widths");
                for (int32_t c = 0; c < table->getColumnCount(); ++c) {
                    const std::string name = "Column" + std::to_string(c) + "width";
                    std::printf(" %d", stored->getInt(name.c_str()));
                }
                break;
            }
            default:
                break;
        }
        // Modal screens have no id of their own: shown with their child.
        if (e->getParent() != nullptr && e->getParent()->getType() == EGUIET_MODAL_SCREEN) {
            std::printf(" modal flash %u",
                        static_cast<CGUIModalScreen*>(e->getParent())->getFlashStartTime());
        }
        std::printf("\n");
    }

    // "--gui FILE": the GUI the script plays over.
    bool loadFile(const char* name) {
        Ref<io::IReadFile> file = io::createReadFile(name);
        if (!file) {
            std::fprintf(stderr, "gui_run: cannot open %s\n", name);
            return false;
        }
        loaded = env->loadGUI(file.get());
        return loaded;
    }
    bool loaded = false;

    void send(kqf::CoreEvent& event) { events.SendEvent(event); }
    void keyEvent(uint16_t type, int32_t code, int32_t modifiers, int32_t character) {
        kqf::KeyEvent e{};
        e.type = type;
        e.keyCode = code;
        e.modifiers = modifiers;
        e.character = character;
        e.timestamp = time;
        send(e);
    }
    void key(int32_t code, int32_t modifiers, int32_t character) {
        keyEvent(kqf::IET_KEY_PRESSED, code, modifiers, character);
        keyEvent(kqf::IET_KEY_RELEASED, code, modifiers, character);
    }
    void mouse(uint16_t type, int x, int y, int button, float value = 0.0f) {
        kqf::MouseEvent e{};
        e.type = type;
        e.button = button;
        e.value = value;
        e.position = kqf::PackPosition(int16_t(x), int16_t(y));
        e.timestamp = time;
        send(e);
    }
    void report() {
        if (env->getHovered() != hovered) {
            hovered = env->getHovered();
            std::printf("  hover %s\n", idOf(hovered.get(), env.get()).c_str());
        }
        if (env->getFocus() != focus) {
            focus = env->getFocus();
            std::printf("  focus %s\n", idOf(focus.get(), env.get()).c_str());
        }
        CGUIElement* tip = env->getToolTipElement();
        if (tip != toolTip) {
            toolTip = tip;
            if (tip == nullptr) {
                std::printf("  tooltip gone\n");
            } else {
                const core::rect<int32_t> r = tip->getAbsolutePosition();
                std::string text;
                for (const wchar_t* c = tip->getText(); c != nullptr && *c != 0; ++c) {
                    text.push_back(char(*c));
                }
                std::printf("  tooltip \"%s\" at (%d, %d, %d, %d)\n", text.c_str(),
                            r.upperLeftCorner.x, r.upperLeftCorner.y, r.lowerRightCorner.x,
                            r.lowerRightCorner.y);
            }
        }
    }

    bool play(const std::string& script) {
        std::ifstream in(script);
        if (!in) {
            return fail(script, 0, "cannot read the script");
        }
        std::string line;
        int number = 0;
        bool built = loaded;
        while (std::getline(in, line)) {
            ++number;
            const size_t hash = line.find('#');
            if (hash != std::string::npos) {
                line.resize(hash);
            }
            std::istringstream words(line);
            std::string command;
            if (!(words >> command)) {
                continue;
            }
            if (command == "scene") {
                std::string name;
                words >> name;
                if (built || (name != "texts" && name != "widgets" && name != "all")) {
                    return fail(script, number, "scene texts, widgets or all, before any event");
                }
                if (name == "all") {
                    gui_scene::buildAllWidgets(env.get());
                } else {
                    name == "widgets" ? buildWidgets() : buildTexts();
                }
                built = true;
                continue;
            }
            if (!built) {
                buildTexts();
                built = true;
            }
            std::vector<long> n;
            std::string touchPhase;
            if (command == "touch" && !(words >> touchPhase)) {
                return fail(script, number, "touch wants began, moved or ended");
            }
            std::string word;
            if ((command == "type" && !(words >> word)) ||
                (command == "clipboard" && !(words >> word) && !words.eof())) {
                return fail(script, number, "type wants a word");
            }
            for (long v; words >> v;) {
                n.push_back(v);
            }
            if (!words.eof()) {
                return fail(script, number, "arguments must be whole numbers");
            }
            const auto wants = [&](size_t low, size_t high) {
                return n.size() >= low && n.size() <= high;
            };
            line.erase(0, line.find_first_not_of(" \t"));
            line.erase(line.find_last_not_of(" \t") + 1);
            std::printf("> %s\n", line.c_str());
            if ((command == "down" || command == "up") && wants(2, 3)) {
                mouse(command == "down" ? kqf::IET_MOUSE_BTN_DOWN : kqf::IET_MOUSE_BTN_UP,
                      int(n[0]), int(n[1]), n.size() > 2 ? int(n[2]) : 0);
            } else if (command == "move" && wants(2, 2)) {
                mouse(kqf::IET_MOUSE_MOVED, int(n[0]), int(n[1]), 0);
            } else if (command == "wheel" && wants(3, 3)) {
                mouse(kqf::IET_MOUSE_WHEEL, int(n[0]), int(n[1]), 0, float(n[2]));
            } else if (command == "key" && wants(1, 3)) {
                key(int32_t(n[0]), n.size() > 1 ? int32_t(n[1]) : 0,
                    n.size() > 2 ? int32_t(n[2]) : 0);
            } else if ((command == "press" || command == "release") && wants(1, 3)) {
                keyEvent(command == "press" ? kqf::IET_KEY_PRESSED : kqf::IET_KEY_RELEASED,
                         int32_t(n[0]), n.size() > 1 ? int32_t(n[1]) : 0,
                         n.size() > 2 ? int32_t(n[2]) : 0);
            } else if (command == "type" && wants(0, 0)) {
                for (unsigned char c : word) {
                    key(0, 0, c);
                }
            } else if (command == "clipboard" && wants(0, 0)) {
                if (!word.empty()) {
                    clipboard.setText(word.c_str());
                }
                std::printf("  clipboard \"%s\"\n", clipboard.text() ? clipboard.text() : "");
            } else if (command == "touch" && wants(2, 2)) {
                kqf::TouchEvent e{};
                e.type = touchPhase == "began"   ? kqf::IET_TOUCHPAD_BEGAN
                         : touchPhase == "moved" ? kqf::IET_TOUCHPAD_MOVED
                         : touchPhase == "ended" ? kqf::IET_TOUCHPAD_ENDED
                                                 : 0;
                if (e.type == 0) {
                    return fail(script, number, "touch wants began, moved or ended");
                }
                e.position = kqf::PackPosition(int16_t(n[0]), int16_t(n[1]));
                e.timestamp = time;
                send(e);
            } else if (command == "show" && wants(1, 1)) {
                show(int32_t(n[0]));
            } else if (command == "wait" && wants(1, 1) && n[0] >= 0) {
                time += uint32_t(n[0]);
                env->drawAll();
            } else if (command == "draw" && wants(0, 0)) {
                driver->printing = true;
                env->drawAll();
                driver->printing = false;
            } else {
                return fail(script, number, "unknown command or wrong arguments");
            }
            report();
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "--picture") == 0) {
        return drawPicture(argv[2], argv[3], argv[4], argv[5], false, argc == 7 ? argv[6] : nullptr)
                   ? 0
                   : 1;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--widgets") == 0) {
        return drawPicture(argv[2], argv[3], ".", nullptr, true, argc == 5 ? argv[4] : nullptr) ? 0
                                                                                                : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--gui") == 0) {
        SRun run;
        return run.loadFile(argv[2]) && run.play(argv[3]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: gui_run SCRIPT.txt\n"
                     "       gui_run --picture es3|es2|es1 OUT.png XML_FONT_FOLDER FONT.ttf "
                     "[EFFECTS_FOLDER]\n"
                     "       gui_run --widgets es3|es2|es1 OUT.png [EFFECTS_FOLDER]\n"
                     "       gui_run --gui FILE.gui.xml SCRIPT.txt\n");
        return 2;
    }
    SRun run;
    return run.play(argv[1]) ? 0 : 1;
}
