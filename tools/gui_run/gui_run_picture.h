// The test GUI drawn on a real OpenGL ES context ("es3", "es2" or "es1",
// which wants the folder of the built-in effects file DefaultEffects.bdae) and
// written to `out` as a PNG (gui_run_picture.cpp): the skins and fonts
// picture, or with `widgets` the six tiles of the all-widget window (the
// font arguments then go unused).
#pragma once

bool drawPicture(const char* api, const char* out, const char* xmlFontFolder,
                 const char* trueTypeFont, bool widgets = false,
                 const char* effectsFolder = nullptr);
