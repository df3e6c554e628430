// The readable screen source compiled by screen_compile (its syntax is
// described in screen_compile_main.cpp). It is expanded into the movie
// source of swf_compile and compiled by that library: this file writes no
// tag bytes of its own.
#pragma once

#include <string>
#include <vector>

#include "kqtools/swf_writer.h"

namespace kqtools {

struct ScreenMovie {
    // The screen's name: the movie's base name.
    std::string name;
    // The movie source handed to compileSwfSource.
    std::string movieSource;
};

// Expands screen source text into a movie source. False with `error` set
// (naming the line) on any fault. The pictures of bitmap lines are looked up
// beside the source (`baseDir`) or, when not there, in the first of
// `pictureDirs` that has them (pictures the build writes need not sit beside
// the source); their sizes are read from the pictures, and a missing or
// unreadable picture is an error naming it. A `deviceClass` other than the
// source's ("Iphone5", "Iphone4", "Ipad") compiles the screen for that
// class: its stage, its name with the class in front instead of the
// source's, and every place and size stretched from one stage to the other.
bool expandScreenSource(const std::string& text, ScreenMovie& out, std::string& error,
                        const std::string& baseDir = ".",
                        const std::vector<std::string>& pictureDirs = {},
                        const std::string& deviceClass = {});

// Expands and compiles, the pictures read as expandScreenSource finds them.
bool compileScreenSource(const std::string& text, const std::string& baseDir, ScreenMovie& screen,
                         Bytes& movie, std::string& error,
                         const std::vector<std::string>& pictureDirs = {},
                         const std::string& deviceClass = {});

}  // namespace kqtools
