// Seed writers that the seed files of several libraries use: the demo's
// tables and class library, compiled movies and the attribute XML.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/objlib_source.h"
#include "kqtools/table_compile.h"
#include "seed_output.h"

namespace fuzz_seeds {

void attributesXmlSeeds();

// The movies under ui_runtime/script_interpreter/tests/data that broke the
// runtime (the files its replay tests run), for the readers of whole movies.
// A target that runs the scripts leaves out the string-doubling movie: its
// script builds strings up to the runtime's 256 MiB limit on every frame,
// which takes a minute and most of the fuzzer's memory limit per run.
void uiMovieReproducerSeeds(bool runsScripts);

// The three ways a class library or a level object file stores its texts.
extern const std::pair<const char*, kqtools::ObjlibSource::Strings> kStringModes[3];

// The demo's class-library source, parsed; false (reported) when it fails.
bool parseDemoObjlib(kqtools::ObjlibSource& source);

// Tables as table_compile writes the demo's, each behind the byte that
// chooses its reader, and one whose count claims far more rows than follow.
void demoTableSeeds(const char* const* tables, uint8_t count);

// The demo table NAME as table_compile writes it, seeded as "demo" and, with
// a count of 0x7FFFFFFF, "huge_count"; its layout stays in `layout` for
// further seeds. False (and the run failed) when it cannot be compiled.
bool demoTableAndHugeCount(const char* name, kqtools::TableLayout& layout);

// Movies written by swf_compile's source compiler: a plain and a
// compressed one with sprites, placements (matrix, colour transform, name),
// a label, an export and actions.
Bytes uiMovie(const char* signature);

void uiMovieSeeds();

// A movie compiled by swf_compile's reader as one seed; a source that does
// not compile fails the run.
void compiledMovieSeed(const std::string& name, const std::string& xml, const char* baseDir);

// The haxe movies of the AS3 tests, each read whole.
std::vector<std::pair<std::string, std::vector<uint8_t>>> haxeMovies();

// The blocks of the haxe test movies, each as DoABC (first byte 0) and in
// the runtime's compact form (first byte 1).
void uiAbcSeeds();


}  // namespace fuzz_seeds
