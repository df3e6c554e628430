// The demo's overlay movie: the UI runtime's player loads overlay.swf
// through a host whose one file opener reads the game's file system, the
// game's frame advances it by the framework's frame time and draws it over
// the 3D scene through the runtime's render handler. Its traces go to the
// console.
#pragma once

#include <cstdint>

namespace vertix::io {
class CFileSystem;
}
namespace vertix::video {
class IVideoDriver;
}

// Loads the movie into a player placed in a screen of that size; false
// (with a console line) when the movie or the viewport cannot be used. A
// movie already running is stopped first. With a video driver the runtime
// draws through it; without one the movie only runs.
bool StartDemoOverlayMovie(vertix::io::CFileSystem* files, const char* name, int32_t screenWidth,
                           int32_t screenHeight, vertix::video::IVideoDriver* driver = nullptr);
// Advances the running movie by the frame's milliseconds; nothing without one.
void UpdateDemoOverlayMovie(int32_t deltaMs);
// Draws the running movie over what the frame drew so far.
void DrawDemoOverlayMovie();
// Lets the movie, its player and the host go.
void StopDemoOverlayMovie();
bool DemoOverlayMovieRunning();
