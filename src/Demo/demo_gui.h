// The engine GUI's demonstration (--gui): over the loading screen's scene
// the GUI file demo.gui.xml (from gamedata.pak) puts a window of the
// engine's own widgets (a tool bar, buttons, a list box, a tab control whose
// pages hold a table and a spin box, a mesh viewer given the crate's mesh),
// a message box and the colour dialog on its modal screen; a receiver on the
// framework's event manager prints each GUI event no element consumed
// ("[gui] button clicked 3"). The elements live under the environment's
// root, which owns them.
#pragma once

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_mesh_viewer.h"

// The GUI file's widget ids, which the printed lines carry.
enum EDemoGuiId : int32_t {
    kDemoGuiWindow = 1,
    kDemoGuiToolBar = 2,
    kDemoGuiButton = 3,
    kDemoGuiResetButton = 4,
    kDemoGuiTabControl = 5,
    kDemoGuiListBox = 7,
    kDemoGuiMeshViewer = 9,
    kDemoGuiToolNew = 12,
    kDemoGuiToolSave = 13,
    kDemoGuiTableTab = 20,
    kDemoGuiTable = 21,
    kDemoGuiSpinTab = 22,
    kDemoGuiSpinBox = 23,
    kDemoGuiMessageBox = 30,
    kDemoGuiColorDialog = 31,
};

// The GUI file the demo loads through the environment's file system.
inline constexpr const char* kDemoGuiFile = "demo.gui.xml";

// Loads the GUI file under the environment's root and gives the mesh viewer
// `mesh` and `material` (either may be null: a GUI file holds no meshes).
// Answers false, with the environment's log line, when the file is missing
// or damaged, or when it holds no window with the demo's id.
bool LoadDemoGui(vertix::CGUIEnvironment* env, vertix::scene::IMesh* mesh,
                 vertix::video::CMaterial* material);

// Shows the GUI on the application's device and installs the receiver.
void StartDemoGui();
void StopDemoGui();
