/*
 * Holds the application's shared state in file-local variables that other code reaches through the
 * functions here. The MoviePlayer calls forward to the player last passed to SetCurrent, so a
 * player or level must be taken out of its slot before it is destroyed.
 */
#include "game_services.h"

#include <utility>

namespace {

SApplicationFlags gFlags;
IMoviePlayer* gMoviePlayer = nullptr;
bool gServerFacade = false;
CLevel* gLevel = nullptr;

}  // namespace

SApplicationFlags& ApplicationFlags() {
    return gFlags;
}

void ResetApplicationFlags() {
    // Assigns into the same object, so references already obtained from ApplicationFlags() stay
    // valid and see the initial values.
    gFlags = SApplicationFlags();
}

namespace MoviePlayer {

void SetCurrent(IMoviePlayer* player) {
    gMoviePlayer = player;
}

IMoviePlayer* GetCurrent() {
    return gMoviePlayer;
}

void Play() {
    if (gMoviePlayer != nullptr) {
        gMoviePlayer->Play();
    }
}

void Stop() {
    if (gMoviePlayer != nullptr) {
        gMoviePlayer->Stop();
    }
}

void Close() {
    if (gMoviePlayer != nullptr) {
        gMoviePlayer->Close();
    }
}

void Update() {
    if (gMoviePlayer != nullptr) {
        gMoviePlayer->Update();
    }
}

}  // namespace MoviePlayer

bool ServerFacadeExists() {
    return gServerFacade;
}

void SetServerFacadeExists(bool exists) {
    gServerFacade = exists;
}

void CLevel::SetCurrent(CLevel* level) {
    gLevel = level;
}

CLevel* CLevel::GetCurrent() {
    return gLevel;
}
