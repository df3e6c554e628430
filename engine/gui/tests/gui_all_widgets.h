// The all-widget scene that gui_run plays scripts over and the event-script
// fuzz target drives: a menu bar (20) across the root and a window (10)
// holding one of each widget, with the ids below. Shared so that what the
// fuzzer finds replays in gui_run.
#pragma once

#include <string>

#include "vertix/gui/gui_environment.h"

namespace vertix::gui_scene {

// Builds the scene under `parent` (the environment's root when null);
// `listItems` sets the length of the list box's list.
inline void buildAllWidgets(CGUIEnvironment* env, int listItems = 30,
                            CGUIElement* parent = nullptr) {
    Ref<CGUIMenu> bar = env->addMenu(parent, 20);
    bar->addItem(L"File", 1, true, true);
    bar->addItem(L"Edit", 2, true, true);
    bar->addItem(L"Off", 3, false, false);
    Ref<CGUIContextMenu> file = bar->getSubMenu(0);
    file->addItem(L"Open", 101);
    file->addItem(L"Save", 102, true, false, true);
    file->addSeparator();
    file->addItem(L"Recent", 103, true, true);
    file->addItem(L"Locked", 104, false);
    file->getSubMenu(3)->addItem(L"First", 111);
    file->getSubMenu(3)->addItem(L"Second", 112);
    bar->getSubMenu(1)->addItem(L"Copy", 201);
    bar->getSubMenu(1)->addItem(L"Paste", 202);

    Ref<CGUIWindow> window = env->addWindow({0, 20, 320, 240}, false, L"Widgets", parent, 10);
    env->addButton({10, 22, 80, 40}, window.get(), 11, L"Button");
    env->addCheckBox(false, {90, 22, 180, 40}, window.get(), 12, L"Check");
    env->addScrollBar(true, {190, 22, 310, 38}, window.get(), 13)->setMax(50);
    env->addEditBox(L"single", {10, 44, 150, 62}, true, window.get(), 14);
    Ref<CGUIEditBox> multi =
        env->addEditBox(L"two words\nand lines", {10, 66, 150, 106}, true, window.get(), 15);
    multi->setMultiLine(true);
    multi->setWordWrap(true);
    Ref<CGUIEditBox> secret = env->addEditBox(L"pw", {10, 110, 80, 128}, true, window.get(), 16);
    secret->setPasswordBox(true);
    Ref<CGUIEditBox> shortBox = env->addEditBox(L"ab", {84, 110, 150, 128}, true, window.get(), 17);
    shortBox->setMaxChars(3);
    Ref<CGUIListBox> list = env->addListBox({160, 44, 310, 150}, window.get(), 18, true);
    for (int i = 0; i < listItems; ++i) {
        list->addItem((L"Item " + std::to_wstring(i)).c_str());
    }
    Ref<CGUIComboBox> combo = env->addComboBox({10, 132, 150, 150}, window.get(), 19);
    for (const wchar_t* c : {L"Red", L"Green", L"Blue", L"Cyan", L"Magenta", L"Yellow"}) {
        combo->addItem(c);
    }
    env->addImage({160, 160, 200, 200}, window.get(), 21);
}

}  // namespace vertix::gui_scene
