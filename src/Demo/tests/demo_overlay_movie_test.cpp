/*
 * Writes a movie of one empty frame to a temporary folder, mounts that folder as an archive and
 * starts the overlay movie from it, to see the fill antialiasing switch go from off to on.
 */
#include "demo_overlay_movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kqtools/swf_writer.h"
#include "ui/display/shape_tessellator.h"
#include "vertix/io/file_system.h"

namespace {

// The game draws its movies' fills with anti-aliased edges: loading the
// overlay movie turns the runtime's switch on before any shape of it is
// tessellated.
TEST(DemoOverlayMovie, LoadingTheMovieTurnsFillEdgeAntialiasingOn) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "demo_overlay_movie";
    fs::remove_all(root);
    fs::create_directories(root);
    kqtools::Bytes tags;
    kqtools::writeTag(tags, 1, {});  // ShowFrame
    kqtools::writeTag(tags, 0, {});  // End
    kqtools::SwfMovieHeader header;
    // SWF sizes are in twips, 20 to a pixel, so the frame is 64 by 32 pixels.
    header.frameSize = kqtools::SwfRectBits{0, 64 * 20, 0, 32 * 20};
    const kqtools::Bytes movie = kqtools::writeMovie(header, tags);
    // The stream is a temporary, closed at the end of this statement, so the movie is complete on
    // disk before it is loaded.
    std::ofstream(root / "overlay.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()),
               static_cast<std::streamsize>(movie.size()));
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    files->addFolderArchive(root.string().c_str(), false, false);

    const bool before = swf::getFillEdgeAntialiasing();
    // Off first, so that the value read after the start can't be a leftover. The old value goes
    // back at the end because the switch outlives this test.
    swf::setFillEdgeAntialiasing(false);
    ASSERT_TRUE(StartDemoOverlayMovie(files.get(), "overlay.swf", 320, 240));
    EXPECT_TRUE(DemoOverlayMovieRunning());
    EXPECT_TRUE(swf::getFillEdgeAntialiasing());
    StopDemoOverlayMovie();
    swf::setFillEdgeAntialiasing(before);
}

}  // namespace
