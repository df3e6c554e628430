// The demo's hero graph compiled from its source by the graph writer and
// bound to a hero, for tests that walk the hero through it frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "graph_instance.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "main_character.h"
#include "recording_host.h"

inline ::testing::AssertionResult BindDemoHeroGraph(CMainCharacter& hero, GraphFiles& files) {
    std::ifstream in(KQ_SOURCE_DIR "/content/demo/graphs/hero.graph", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    kqtools::GraphSource source;
    std::string error;
    if (!kqtools::CompileGraphSource(text, source, error)) {
        return ::testing::AssertionFailure() << error;
    }
    files.Add("hero.graphml", kqtools::WriteGraphFile(source));
    hero.ApplyGraphRecord(GraphRecord{{"hero.graphml"}, true});
    if (hero.graph == nullptr) {
        return ::testing::AssertionFailure() << "the hero has no graph";
    }
    return ::testing::AssertionSuccess();
}

// `count` frames of 16 ms.
inline void RunHeroFrames(CMainCharacter& hero, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        hero.Update(16);
    }
}
