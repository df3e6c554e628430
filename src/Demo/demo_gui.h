// The engine GUI's demonstration (--gui): over the loading screen's scene a
// window of the engine's own widgets (a menu bar, a button, a check box, a
// scroll bar, an edit box, a list box, a combo box and the crate picture),
// and a receiver on the framework's event manager that prints each GUI
// event no element consumed ("[gui] button clicked 3"). The window lives
// under the environment's root, which owns it.
#pragma once

#include "vertix/gui/gui_environment.h"

// The demo window's widget ids, which the printed lines carry.
enum EDemoGuiId : int32_t {
    kDemoGuiWindow = 1,
    kDemoGuiMenuBar = 2,
    kDemoGuiButton = 3,
    kDemoGuiCheckBox = 4,
    kDemoGuiScrollBar = 5,
    kDemoGuiEditBox = 6,
    kDemoGuiListBox = 7,
    kDemoGuiComboBox = 8,
    kDemoGuiImage = 9,
};

// Builds the window under the environment's root, in one place so that a
// GUI file can later take its place; `crate` (may be null) is its picture.
vertix::Ref<vertix::CGUIWindow> BuildDemoGuiWindow(vertix::CGUIEnvironment* env,
                                                   vertix::video::ITexture* crate);

// Shows the window on the application's device and installs the receiver.
void StartDemoGui();
void StopDemoGui();
