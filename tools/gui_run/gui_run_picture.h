// The test GUI drawn on a real OpenGL ES context ("es3" or "es2") and
// written to `out` as a PNG (gui_run_picture.cpp).
#pragma once

bool drawPicture(const char* api, const char* out, const char* xmlFontFolder,
                 const char* trueTypeFont);
