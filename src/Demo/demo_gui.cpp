#include "demo_gui.h"

#include <iterator>
#include <memory>
#include <string>

#include "application.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "vertix/device.h"
#include "vertix/gui/gui_check_box.h"
#include "vertix/gui/gui_combo_box.h"
#include "vertix/gui/gui_context_menu.h"
#include "vertix/gui/gui_edit_box.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_image.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/gui/gui_window.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// The menu entries' command ids; a sub menu takes its bar entry's id.
constexpr int32_t kMenuFile = 10;
constexpr int32_t kMenuView = 11;
constexpr int32_t kCommandOpen = 101;
constexpr int32_t kCommandSave = 102;
constexpr int32_t kCommandQuit = 103;
constexpr int32_t kCommandShowGrid = 201;
constexpr int32_t kCommandShowFog = 202;

// The GUI event kinds as the printed lines name them.
const char* KindName(vertix::E_GUI_EVT_KIND kind) {
    static const char* const kNames[] = {"focus lost",
                                         "focused",
                                         "hovered",
                                         "left",
                                         "closed",
                                         "button clicked",
                                         "scroll bar changed",
                                         "check box changed",
                                         "list box changed",
                                         "list box selected again",
                                         "dialog accepted",
                                         "dialog cancelled",
                                         "message box yes",
                                         "message box no",
                                         "message box ok",
                                         "message box cancel",
                                         "edit box enter",
                                         "tab changed",
                                         "menu item selected",
                                         "combo box changed",
                                         "spin box changed",
                                         "table changed",
                                         "table header changed",
                                         "table selected again"};
    return kind >= 0 && size_t(kind) < std::size(kNames) ? kNames[kind] : "unknown event";
}

// After the environment and the menus: the GUI events no element consumed,
// each printed with its widget's id and the state it reports.
class CDemoGuiReceiver final : public kqf::EventReceiver {
public:
    bool OnEvent(kqf::CoreEvent& event) override {
        if (!vertix::isGUIEvent(event)) {
            return false;
        }
        const vertix::GUIEvent& e = static_cast<const vertix::GUIEvent&>(event);
        const vertix::CGUIElement* caller = e.caller;
        std::string detail;
        if (caller != nullptr) {
            switch (e.kind) {
                case vertix::EGEK_SCROLL_BAR_CHANGED:
                    detail =
                        " pos " +
                        std::to_string(static_cast<const vertix::CGUIScrollBar*>(caller)->getPos());
                    break;
                case vertix::EGEK_CHECK_BOX_CHANGED:
                    detail = static_cast<const vertix::CGUICheckBox*>(caller)->isChecked()
                                 ? " checked"
                                 : " unchecked";
                    break;
                case vertix::EGEK_LIST_BOX_CHANGED:
                case vertix::EGEK_LIST_BOX_SELECTED_AGAIN:
                    detail = " item " +
                             std::to_string(
                                 static_cast<const vertix::CGUIListBox*>(caller)->getSelected());
                    break;
                case vertix::EGEK_COMBO_BOX_CHANGED:
                    detail = " item " +
                             std::to_string(
                                 static_cast<const vertix::CGUIComboBox*>(caller)->getSelected());
                    break;
                case vertix::EGEK_MENU_ITEM_SELECTED: {
                    // A menu's choice is its highlighted item's command.
                    const vertix::CGUIContextMenu* menu =
                        static_cast<const vertix::CGUIContextMenu*>(caller);
                    detail = " command " + std::to_string(menu->getItemCommandID(
                                               uint32_t(menu->getHighlightedItem())));
                    break;
                }
                default:
                    break;
            }
        }
        kqf::Console::Println("[gui] %s %d%s", KindName(e.kind),
                              caller != nullptr ? caller->getId() : -1, detail.c_str());
        return false;
    }
};

std::unique_ptr<CDemoGuiReceiver> gReceiver;
vertix::Ref<vertix::CGUIWindow> gWindow;

kqf::EventManager* DemoEvents() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetEventManager() : nullptr;
}

}  // namespace

vertix::Ref<vertix::CGUIWindow> BuildDemoGuiWindow(vertix::CGUIEnvironment* env,
                                                   vertix::video::ITexture* crate) {
    vertix::Ref<vertix::CGUIWindow> window =
        env->addWindow({40, 40, 460, 400}, false, L"Engine GUI", nullptr, kDemoGuiWindow);
    env->addButton({10, 50, 120, 76}, window.get(), kDemoGuiButton, L"Press me");
    env->addCheckBox(true, {130, 50, 250, 76}, window.get(), kDemoGuiCheckBox, L"Sound on");
    env->addScrollBar(true, {260, 54, 410, 72}, window.get(), kDemoGuiScrollBar)->setMax(100);
    env->addEditBox(L"Type here", {10, 86, 250, 108}, true, window.get(), kDemoGuiEditBox);
    vertix::Ref<vertix::CGUIComboBox> combo =
        env->addComboBox({260, 86, 410, 108}, window.get(), kDemoGuiComboBox);
    for (const wchar_t* colour : {L"Red", L"Green", L"Blue", L"Yellow"}) {
        combo->addItem(colour);
    }
    vertix::Ref<vertix::CGUIListBox> list =
        env->addListBox({10, 118, 250, 350}, window.get(), kDemoGuiListBox, true);
    for (const wchar_t* item : {L"Crate", L"Ball", L"Hero", L"Camera", L"Light", L"Ground",
                                L"Block", L"Cut-scene", L"Guide arrow", L"Web line"}) {
        list->addItem(item);
    }
    vertix::Ref<vertix::CGUIImage> picture =
        env->addImage({260, 118, 410, 268}, window.get(), kDemoGuiImage);
    picture->setTexture(crate);
    picture->setScaleImage(true);
    // The menu bar lies across its parent's top: a plain element below the
    // title bar holds it. It comes last, so that its open menus lie over the
    // other widgets.
    vertix::Ref<vertix::CGUIElement> menuRow(
        new vertix::CGUIElement(vertix::EGUIET_ELEMENT, env, window.get(), -1, {2, 22, 418, 40}));
    vertix::Ref<vertix::CGUIMenu> bar = env->addMenu(menuRow.get(), kDemoGuiMenuBar);
    bar->addItem(L"File", kMenuFile, true, true);
    bar->addItem(L"View", kMenuView, true, true);
    vertix::Ref<vertix::CGUIContextMenu> file = bar->getSubMenu(0);
    file->addItem(L"Open", kCommandOpen);
    file->addItem(L"Save", kCommandSave);
    file->addSeparator();
    file->addItem(L"Quit", kCommandQuit);
    vertix::Ref<vertix::CGUIContextMenu> view = bar->getSubMenu(1);
    view->addItem(L"Grid", kCommandShowGrid, true, false, true);
    view->addItem(L"Fog", kCommandShowFog, true, false, false);

    return window;
}

void StartDemoGui() {
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::CGUIEnvironment* env = device != nullptr ? device->getGUIEnvironment() : nullptr;
    kqf::EventManager* events = DemoEvents();
    if (env == nullptr || events == nullptr) {
        kqf::Console::Println("[gui] error: no GUI environment");
        return;
    }
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    vertix::video::CTextureManager* textures =
        driver != nullptr ? driver->getTextureManager() : nullptr;
    vertix::Ref<vertix::video::ITexture> crate(
        textures != nullptr ? textures->getTexture("crate.png", nullptr) : nullptr);
    if (!crate) {
        kqf::Console::Println("[gui] error: no picture crate.png");
    }
    // The skin's see-through faces would let the scene show through the open
    // menus' texts: the demo draws every colour opaque.
    if (vertix::Ref<vertix::IGUISkin> skin = env->getSkin()) {
        for (uint32_t kind = 0; kind < vertix::EGDC_COUNT; ++kind) {
            vertix::video::SColor colour = skin->getColor(kind);
            colour.setAlpha(255);
            skin->setColor(kind, colour);
        }
    }
    gWindow = BuildDemoGuiWindow(env, crate.get());
    gReceiver = std::make_unique<CDemoGuiReceiver>();
    events->AddEventReceiver(gReceiver.get(), 0);
    kqf::Console::Println("[gui] window %d shown", kDemoGuiWindow);
}

void StopDemoGui() {
    if (gReceiver != nullptr) {
        if (kqf::EventManager* events = DemoEvents()) {
            events->RemoveEventReceiver(gReceiver.get());
        }
        gReceiver.reset();
    }
    if (gWindow) {
        gWindow->removeFromParent();
        gWindow = nullptr;
    }
}
