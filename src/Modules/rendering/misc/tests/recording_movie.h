// A HUD movie double: the clips it knows by path write every command into
// one log, and lookups of paths it does not know are kept apart.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hud_widget.h"

// Clips keep a reference back to their movie, so a movie has to stay at one address for as long as
// its clips are used.
class CRecordingMovie : public CSwfMovie {
public:
    struct Clip : IHudClip {
        Clip(CRecordingMovie& movie, std::string path) : movie(movie), path(std::move(path)) {}
        void SetVisible(bool on) override {
            visible = on;
            movie.log.push_back(path + (on ? " show" : " hide"));
        }
        void GotoAndStop(int32_t frame) override {
            this->frame = frame;
            movie.log.push_back(path + " stop " + std::to_string(frame));
        }
        // Each label is accepted, so the false answer for a missing label can't be tested with
        // this double.
        bool GotoAndStop(const char* label) override {
            movie.log.push_back(path + " stop " + label);
            return true;
        }
        bool GotoAndPlay(const char* label) override {
            movie.log.push_back(path + " play " + label);
            return true;
        }
        void SetText(const char* value) override {
            text = value;
            movie.log.push_back(path + " text '" + value + "'");
        }
        CRecordingMovie& movie;
        std::string path;
        // Visible from the start: a test that expects a shown clip proves something only if the
        // clip was hidden before.
        bool visible = true;
        // -1 until a numbered stop arrives; stops by label leave it alone.
        int32_t frame = -1;
        std::string text;
    };

    explicit CRecordingMovie(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            clips[path] = std::make_unique<Clip>(*this, path);
        }
    }

    CharacterHandle FindCharacter(const char* path) override {
        auto it = clips.find(path);
        if (it == clips.end()) {
            unknown.push_back(path);
            return CharacterHandle();
        }
        // The handle borrows the clip, which the map's unique_ptr keeps in place until the movie
        // goes.
        return CharacterHandle(it->second.get());
    }

    // Throws std::out_of_range for an unknown path and, unlike FindCharacter, does not record it.
    Clip& At(const std::string& path) { return *clips.at(path); }
    // The log since the last call.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::map<std::string, std::unique_ptr<Clip>> clips;
    std::vector<std::string> log;
    std::vector<std::string> unknown;
};
