/*
 * Loads a window of widgets from a GUI file, gives its mesh viewer a crate to show, and prints the
 * GUI events that reach its receiver. StartDemoGui fetches the device, environment and event
 * manager from the application, builds the crate's mesh and material, has LoadDemoGui put the
 * elements up, and only then registers the receiver. StopDemoGui undoes this in reverse order:
 * receiver first, elements last. The two share gReceiver, which owns the receiver while the event
 * manager holds a plain pointer to it. The elements are not kept here but found again by their
 * ids.
 */
#include "demo_gui.h"

#include <iterator>
#include <memory>
#include <string>

#include "application.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/device.h"
#include "vertix/gui/gui_check_box.h"
#include "vertix/gui/gui_combo_box.h"
#include "vertix/gui/gui_context_menu.h"
#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/gui/gui_spin_box.h"
#include "vertix/gui/gui_tab_control.h"
#include "vertix/gui/gui_table.h"
#include "vertix/video/video_driver.h"

namespace {

// The crate's model and the name of its cube geometry in it.
constexpr const char* kCrateModel = "crate.bdae";
constexpr const char* kCrateGeometry = "cube";

// The viewer's camera: the unit crate turned to show three faces and seen
// without perspective, filling most of the viewer's height. Its depths lie
// near the near plane, in front of the scene drawn below the GUI.
void DemoViewerCamera(const vertix::core::rect<int32_t>& frame, vertix::core::CMatrix4<float>& view,
                      vertix::core::CMatrix4<float>& projection) {
    // cos and sin of the turn about the up axis and of the tilt towards
    // the viewer (both about 37 degrees).
    constexpr float kCos = 0.8f;
    // 0.8 and 0.6 are the sides of a right triangle with hypotenuse 1 (0.64 + 0.36 = 1), so both
    // matrices only rotate. A pair whose squares do not add up to 1 would also scale the crate.
    constexpr float kSin = 0.6f;
    // Just the four elements that differ from an identity matrix are written, here and for the
    // tilt.
    vertix::core::CMatrix4<float> turn;
    turn[0] = kCos;
    turn[2] = -kSin;
    turn[8] = kSin;
    turn[10] = kCos;
    vertix::core::CMatrix4<float> tilt;
    tilt[5] = kCos;
    tilt[6] = kSin;
    tilt[9] = -kSin;
    tilt[10] = kCos;
    // The order of the factors matters, since rotations do not commute: the other product would
    // show the crate from another side.
    view = tilt * turn;
    // A corner of a unit cube lies at most 0.87 from its centre, so at this scale it reaches at
    // most 0.95, inside the -1 to 1 range however the cube is turned.
    constexpr float kScale = 1.1f;
    // An empty frame counts as one pixel wide, which keeps the division below from dividing by
    // zero.
    const float width = float(frame.getWidth() > 0 ? frame.getWidth() : 1);
    projection = vertix::core::CMatrix4<float>();
    // Height over width keeps the crate from being stretched. In a viewer of 200 by 100 pixels the
    // factors are 0.55 and 1.1: one unit covers 0.55 * 100 = 55 pixels across and 1.1 * 50 = 55
    // pixels up.
    projection[0] = kScale * float(frame.getHeight()) / width;
    projection[5] = kScale;
    // Depth is squeezed to a tenth and shifted by -0.5: a centred unit crate, reaching 0.87 at
    // most, stays between about -0.59 and -0.41 and so takes up only a thin slice of the depth
    // range.
    projection[10] = 0.1f;
    projection[14] = -0.5f;
}

// The file's top-level elements, which the demo takes away again.
constexpr int32_t kDemoGuiTopLevel[] = {kDemoGuiWindow, kDemoGuiMessageBox, kDemoGuiColorDialog};

// The GUI event kinds as the printed lines name them.
const char* KindName(vertix::E_GUI_EVT_KIND kind) {
    // Indexed by the event kind's number, so the order here has to follow E_GUI_EVT_KIND. A kind
    // inserted in the middle of that enum needs its name at the same place, or the later names
    // shift.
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
    // The sign is tested before the cast to size_t, which would turn a negative kind into a huge
    // index.
    return kind >= 0 && size_t(kind) < std::size(kNames) ? kNames[kind] : "unknown event";
}

// After the environment and the menus: the GUI events no element consumed,
// each printed with its widget's id and the state it reports.
class CDemoGuiReceiver final : public kqf::EventReceiver {
public:
    // Answers false on every path, so the receiver only listens and the event stays open to
    // others.
    bool OnEvent(kqf::CoreEvent& event) override {
        if (!vertix::isGUIEvent(event)) {
            return false;
        }
        const vertix::GUIEvent& e = static_cast<const vertix::GUIEvent&>(event);
        const vertix::CGUIElement* caller = e.caller;
        std::string detail;
        // An event without a caller is still printed, with id -1 and no detail.
        if (caller != nullptr) {
            // The casts below are unchecked and rest on the kind alone: a case may only name the
            // class of widget that sends that kind. A new case needs the same match.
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
                case vertix::EGEK_TAB_CHANGED:
                    detail =
                        " tab " +
                        std::to_string(
                            static_cast<const vertix::IGUITabControl*>(caller)->getActiveTab());
                    break;
                case vertix::EGEK_SPIN_BOX_CHANGED:
                    detail = " value " +
                             std::to_string(
                                 static_cast<const vertix::CGUISpinBox*>(caller)->getNumber());
                    break;
                case vertix::EGEK_TABLE_HEADER_CHANGED: {
                    // The column clicked, its order and the row now first.
                    const vertix::IGUITable* table = static_cast<const vertix::IGUITable*>(caller);
                    static const char* const kOrders[] = {" none", " ascending", " descending"};
                    const int32_t order = table->getCurrentOrdering();
                    detail = " column " + std::to_string(table->getActiveColumn()) +
                             (order >= 0 && order < 3 ? kOrders[order] : " unknown");
                    // Asks for a cell only when there is a first row and an active column; a
                    // negative column would become a huge number in the cast.
                    if (table->getRowCount() > 0 && table->getActiveColumn() >= 0) {
                        // The cell's text is wide while the console line is narrow; copying it
                        // character by character keeps ASCII text as it is.
                        const std::wstring first =
                            table->getCellText(0, uint32_t(table->getActiveColumn()));
                        detail += " first " + std::string(first.begin(), first.end());
                    }
                    break;
                }
                case vertix::EGEK_TABLE_CHANGED:
                case vertix::EGEK_TABLE_SELECTED_AGAIN:
                    detail = " row " +
                             std::to_string(
                                 static_cast<const vertix::IGUITable*>(caller)->getSelectedRow());
                    break;
                case vertix::EGEK_MENU_ITEM_SELECTED: {
                    // A menu's choice is its highlighted item's command.
                    const vertix::CGUIContextMenu* menu =
                        static_cast<const vertix::CGUIContextMenu*>(caller);
                    detail = " command " + std::to_string(menu->getItemCommandID(
                                               uint32_t(menu->getHighlightedItem())));
                    break;
                }
                // The remaining kinds, such as a button's click, have no state to add, and their
                // line ends after the id.
                default:
                    break;
            }
        }
        kqf::Console::Println("[gui] %s %d%s", KindName(e.kind),
                              caller != nullptr ? caller->getId() : -1, detail.c_str());
        return false;
    }
};

// Set only while the demo's receiver is installed, so StopDemoGui can tell from it whether there
// is anything to unregister.
std::unique_ptr<CDemoGuiReceiver> gReceiver;

kqf::EventManager* DemoEvents() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetEventManager() : nullptr;
}

// Takes the file's elements away; a dialog's modal screen goes with its
// last child.
void RemoveDemoGui(vertix::CGUIEnvironment* env) {
    for (int32_t id : kDemoGuiTopLevel) {
        // The reference holds the element until its removal is finished. An id that is not found
        // is skipped, so this also works after a partial load or a second time.
        if (vertix::Ref<vertix::CGUIElement> element = env->findElementById(id)) {
            element->removeFromParent();
        }
    }
}

}  // namespace

bool LoadDemoGui(vertix::CGUIEnvironment* env, vertix::scene::IMesh* mesh,
                 vertix::video::CMaterial* material) {
    if (!env->loadGUI(kDemoGuiFile)) {
        return false;
    }
    vertix::Ref<vertix::CGUIElement> window = env->findElementById(kDemoGuiWindow);
    // An id alone does not prove the kind of element, so the type is checked as well.
    if (!window || window->getType() != vertix::EGUIET_WINDOW) {
        // The file's other elements may already stand under the root; they go too, so that a
        // refused file does not leave its message box or dialog on the screen.
        RemoveDemoGui(env);
        return false;
    }
    vertix::Ref<vertix::CGUIElement> viewer = env->findElementById(kDemoGuiMeshViewer);
    // The type test is what allows the cast below. A file without a mesh viewer still counts as
    // loaded, since the viewer is optional and the window is not.
    if (viewer && viewer->getType() == vertix::EGUIET_MESH_VIEWER) {
        vertix::CGUIMeshViewer* meshViewer = static_cast<vertix::CGUIMeshViewer*>(viewer.get());
        meshViewer->setMesh(mesh);
        meshViewer->setMaterial(material);
        vertix::core::CMatrix4<float> view;
        vertix::core::CMatrix4<float> projection;
        // The camera is worked out once from the viewer's present size, so code that resizes the
        // viewer has to set the camera again to keep the crate's proportions.
        DemoViewerCamera(meshViewer->getAbsolutePosition(), view, projection);
        meshViewer->setCamera(view, projection);
    }
    return true;
}

void StartDemoGui() {
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::CGUIEnvironment* env = device != nullptr ? device->getGUIEnvironment() : nullptr;
    kqf::EventManager* events = DemoEvents();
    // A missing application or device ends up here as well, because each lookup above passes null
    // on to the next.
    if (env == nullptr || events == nullptr) {
        kqf::Console::Println("[gui] error: no GUI environment");
        return;
    }
    // The crate's own mesh and material for the viewer: meshes are not
    // stored in GUI files.
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    vertix::Ref<vertix::scene::IMesh> mesh;
    vertix::Ref<vertix::video::CMaterial> material;
    vertix::collada::CColladaDatabase crate(kCrateModel);
    if (driver != nullptr && crate.isLoaded()) {
        mesh = vertix::collada::constructGeometry(crate, driver, kCrateGeometry);
        material = vertix::collada::constructMaterialByIndex(crate, driver, 0, nullptr);
    }
    // A missing crate is only logged. The window still comes up, with null handed to its viewer.
    if (!mesh) {
        kqf::Console::Println("[gui] error: no mesh %s in %s", kCrateGeometry, kCrateModel);
    }
    if (!LoadDemoGui(env, mesh.get(), material.get())) {
        kqf::Console::Println("[gui] error: cannot load %s", kDemoGuiFile);
        return;
    }
    // Created after the load has succeeded, so a failed start leaves no receiver behind and events
    // sent during loading are not printed.
    gReceiver = std::make_unique<CDemoGuiReceiver>();
    events->AddEventReceiver(gReceiver.get(), 0);
    kqf::Console::Println("[gui] %s loaded, window %d shown", kDemoGuiFile, kDemoGuiWindow);
}

void StopDemoGui() {
    // Without a receiver this part is skipped, which lets the function be called after a failed
    // start or with no start at all.
    if (gReceiver != nullptr) {
        if (kqf::EventManager* events = DemoEvents()) {
            events->RemoveEventReceiver(gReceiver.get());
        }
        // Freed only after it was unregistered, because the event manager would otherwise keep a
        // pointer to a deleted object.
        gReceiver.reset();
    }
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    // Looked up anew and tested, so that a stop after the device or its environment has gone does
    // nothing here.
    if (vertix::CGUIEnvironment* env = device != nullptr ? device->getGUIEnvironment() : nullptr) {
        RemoveDemoGui(env);
    }
}
