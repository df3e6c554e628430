/*
 * Owns one CSwfMovie through a raw pointer, calling Unload before each delete: the movie's
 * destructor does not lower the loaded count, so the runtime would stay up.
 */
#include "swf_screen.h"

#include <cstdio>

#include "session_utilities.h"
#include "swf_movie.h"

CSwfScreen::~CSwfScreen() {
    if (mMovie != nullptr) {
        mMovie->Unload();
        delete mMovie;
    }
}

void CSwfScreen::CreateMovie() {
    if (mMovie != nullptr) {
        mMovie->Unload();
        delete mMovie;
    }
    mMovie = new CSwfMovie();
}

bool CSwfScreen::LoadMovie(const char* format) {
    CreateMovie();
    char name[128] = {};
    // With the device class "HD", "%s_MainMenu.swf" becomes "HD_MainMenu.swf", which Load turns
    // into "HD_MainMenu.xxx".
    std::snprintf(name, sizeof(name), format, GetDeviceClassName().c_str());
    return mMovie->Load(name);
}

void CSwfScreen::Update(int32_t deltaMs) {
    (void)deltaMs;
    if (mMovie != nullptr) {
        mMovie->Update();
    }
}

void CSwfScreen::Render() {
    if (mMovie != nullptr) {
        mMovie->Render();
    }
}

void CSwfScreen::Unload() {
    if (mMovie != nullptr) {
        mMovie->Unload();
        delete mMovie;
        mMovie = nullptr;
    }
}
