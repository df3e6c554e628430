// The movie owner of one full-screen menu: the menu creates its screen on
// entry, drives it every frame and unloads and deletes it on exit. A
// derived screen loads its own movie ("%s_MainMenu.swf" with the device
// class) and binds the clips it needs.
#pragma once

#include <cstdint>

#include "kqf/event.h"

class CMenuBase;
class CSwfMovie;

class CSwfScreen {
public:
    explicit CSwfScreen(CMenuBase* owner) : mOwner(owner) {}
    // Deletes a movie the owner did not unload.
    virtual ~CSwfScreen();
    CSwfScreen(const CSwfScreen&) = delete;
    CSwfScreen& operator=(const CSwfScreen&) = delete;

    // The base only creates the (empty) movie holder.
    virtual void Load() { CreateMovie(); }
    virtual void Update(int32_t deltaMs);
    virtual void Render();
    // Unloads and deletes the movie.
    virtual void Unload();
    // Every framework event the owning menu receives; not consumed.
    virtual bool OnEvent(kqf::CoreEvent& event) {
        (void)event;
        return false;
    }
    virtual void OnResume() {}

    void CreateMovie();
    // Creates the movie and loads "<format with the device class>"; false
    // when the movie has no root.
    bool LoadMovie(const char* format);
    CMenuBase* GetOwner() const { return mOwner; }
    CSwfMovie* GetMovie() const { return mMovie; }

private:
    CMenuBase* mOwner;
    CSwfMovie* mMovie = nullptr;
};
