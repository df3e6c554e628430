// The console's colour-markup filter. This console has no colours, so every
// "{...}" tag is removed; the text between tags comes out in segments of at
// most 255 characters.
#pragma once

namespace kqf::console {

using SegmentSink = void (*)(const char* segment, void* user);

// Index 0 to 15 of a colour name, 16 when none matches. Names are compared on
// the shorter of the two lengths.
int ColourIndex(const char* name);

// One pass over `text`: each segment goes to `sink`, the last one possibly empty.
void FilterMarkup(const char* text, SegmentSink sink, void* user);

}  // namespace kqf::console
