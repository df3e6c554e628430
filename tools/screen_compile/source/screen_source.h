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
// (naming the line) on any fault.
bool expandScreenSource(const std::string& text, ScreenMovie& out, std::string& error);

// Expands and compiles; bitmaps named by the source are read relative to
// `baseDir`, or, when not there, from the first of `pictureDirs` that has
// them (pictures the build writes need not sit beside the source).
bool compileScreenSource(const std::string& text, const std::string& baseDir, ScreenMovie& screen,
                         Bytes& movie, std::string& error,
                         const std::vector<std::string>& pictureDirs = {});

}  // namespace kqtools
