// A game texture shown in place of a bitmap a menu's movie exports: the
// loading movie's logo, the main menu's title logo.
#pragma once

#include <string>

class CSwfMovie;

// Puts the texture named `picture` in place of the movie's bitmap
// `bitmap`; false, the movie keeping its own, without a device, a movie or
// that picture.
bool ReplaceMovieBitmap(CSwfMovie* movie, const char* bitmap, const std::string& picture);
