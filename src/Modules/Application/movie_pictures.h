// A game texture shown in place of a bitmap a menu's movie exports: the
// loading movie's logo, the main menu's title logo, the fog of war's map.
#pragma once

#include <string>

class CSwfMovie;

// Puts the texture named `picture` in place of the movie's bitmap
// `bitmap`; false, the movie keeping its own, without a device, a movie or
// that picture.
bool ReplaceMovieBitmap(CSwfMovie* movie, const char* bitmap, const std::string& picture);

// The fog of war's target made when missing and shown in place of the
// movie's `bitmap` (the map screens pass "NA_Map.png"); false, the movie
// keeping its own, without a fog, a movie or a target texture.
bool BindFogMapBitmap(CSwfMovie* movie, const char* bitmap);
