/*
 * Removes "{...}" tags in a single two-state scan, gathering plain characters in one buffer and
 * tag characters in another. Closing a tag, filling the segment buffer or reaching the end of the
 * text hands the segment to the sink. MatchTag and ColourIndex examine the tag but do not affect
 * what comes out.
 */
#include "console_markup.h"

#include <cstring>

namespace kqf::console {
namespace {

constexpr const char* kColours[] = {
    "lblack", "lblue", "lgreen", "lcyan", "lred", "lmagenta", "lyellow", "lwhite",
    "black",  "blue",  "green",  "cyan",  "red",  "magenta",  "yellow",  "white",
};
constexpr int kNoColour = 16;

constexpr const char* kTags[] = {"push:",   "set:",   "pop",   "clear",
                                 "bgpush:", "bgset:", "bgpop", "bgclear"};

// Recognises the tag; colours are looked up for completeness and then dropped,
// since the output has nowhere to show them.
void MatchTag(const char* tag) {
    for (size_t i = 0; i < sizeof kTags / sizeof kTags[0]; ++i) {
        const size_t len = std::strlen(kTags[i]);
        if (std::strncmp(tag, kTags[i], len) == 0) {
            if (i < 2) {  // "push:" and "set:" carry a colour name
                (void)ColourIndex(tag + len);
            }
            return;
        }
    }
}

}  // namespace

int ColourIndex(const char* name) {
    const size_t nameLen = std::strlen(name);
    for (int i = 0; i < kNoColour; ++i) {
        const size_t colourLen = std::strlen(kColours[i]);
        // The first hit in table order wins: "b" gives 8 because it begins "black", "redder" gives
        // 12 for "red", and an empty name gives 0.
        const size_t n = nameLen < colourLen ? nameLen : colourLen;
        if (std::strncmp(name, kColours[i], n) == 0) {
            return i;
        }
    }
    return kNoColour;
}

void FilterMarkup(const char* text, SegmentSink sink, void* user) {
    char segment[256];
    size_t segmentLen = 0;
    char tag[32];
    size_t tagLen = 0;
    bool inTag = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (!inTag) {
            if (c == '{') {
                inTag = true;
                tagLen = 0;
                continue;
            }
            // Flushes only when another character arrives, keeping the last byte for the
            // terminator.
            if (segmentLen == sizeof segment - 1) {
                segment[segmentLen] = '\0';
                sink(segment, user);
                segmentLen = 0;
            }
            segment[segmentLen++] = c;
        } else if (c == '}') {
            tag[tagLen] = '\0';
            MatchTag(tag);
            segment[segmentLen] = '\0';
            sink(segment, user);
            segmentLen = 0;
            inTag = false;
        } else if (tagLen < sizeof tag - 1) {
            // Characters past the 31st are dropped, but the scan still runs on to the closing
            // brace.
            tag[tagLen++] = c;
        }
    }
    // "a{pop}b" gives "a" and then "b". After an unclosed brace the rest is discarded, so "a{pop"
    // gives just "a".
    segment[segmentLen] = '\0';
    sink(segment, user);
}

}  // namespace kqf::console
