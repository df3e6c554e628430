// Compiles a readable box-city source (kqtools/box_city.h) into a streamed
// level's archive:
//
//   level_compile SOURCE MATERIALS OUT_DIR [OBJECTS CLASS_LIBRARY]
//   level_compile --objects OBJECTS CLASS_LIBRARY OUTPUT
//
// The second form writes one level object file alone: a quest's level or
// the level's quest records, which the game opens by name.
// writes OUT_DIR/<level>.zip, the streamed city with its static collision
// ("<level>_Collision.xml", an area physics and material file per row of
// blocks, "bullet_materials.xml"), and OUT_DIR/<level>.soc, its
// sun-occlusion grid; given the placed objects' source and the class
// library's source (kqtools/lvc_writer.h), also <level>.lvc, in the archive
// and beside it. The archive also carries <level>.docc, the level's dynamic
// occluders, and the navigation mesh: "<level>_NavMesh.xml" with its tiles
// (kqtools/navmesh_source.h).
// MATERIALS is the level's material file (a binary scene file, written by
// bdae_compile from its own readable source); it travels in the archive as
// "<level>_materials.bdae". A malformed source is refused with its line;
// nothing is written then.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/archive_writer.h"
#include "kqtools/box_city.h"
#include "kqtools/level_archive_writer.h"
#include "kqtools/level_members.h"
#include "kqtools/lvc_writer.h"
#include "kqtools/navmesh_source.h"
#include "kqtools/objlib_source.h"

namespace {

bool ParseSourceFile(const char* path, kqtools::ObjlibSource& out) {
    std::vector<uint8_t> text;
    std::string error;
    if (!kqtools::readBytes(path, text)) {
        std::fprintf(stderr, "level_compile: cannot read %s\n", path);
        return false;
    }
    if (!kqtools::ParseObjlibSource(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), out,
            error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

int CompileObjectsOnly(const char* objectsPath, const char* libraryPath, const char* output) {
    kqtools::ObjlibSource objects;
    kqtools::ObjlibSource library;
    if (!ParseSourceFile(objectsPath, objects) || !ParseSourceFile(libraryPath, library)) {
        return 1;
    }
    std::vector<uint8_t> lvc;
    std::string error;
    if (!kqtools::WriteLevelObjects(library, objects, lvc, error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", objectsPath, error.c_str());
        return 1;
    }
    if (!kqtools::writeBytes(output, lvc.data(), lvc.size())) {
        std::fprintf(stderr, "level_compile: cannot write %s\n", output);
        return 1;
    }
    std::printf("level_compile: %s: %zu objects\n", output, objects.classes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--objects") {
        return CompileObjectsOnly(argv[2], argv[3], argv[4]);
    }
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr,
                     "usage: level_compile SOURCE MATERIALS OUT_DIR [OBJECTS CLASS_LIBRARY]\n"
                     "       level_compile --objects OBJECTS CLASS_LIBRARY OUTPUT\n");
        return 2;
    }
    kqtools::BoxCity city;
    std::string error;
    if (!kqtools::LoadBoxCity(argv[1], city, &error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<kqtools::ArchiveEntry> members;
    std::vector<uint8_t> materials;
    if (!kqtools::readBytes(argv[2], materials)) {
        std::fprintf(stderr, "level_compile: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> zip;
    if (!kqtools::BuildLevelMembers(city, members, &error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!kqtools::BuildStaticCollision(city, members, &error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    members.push_back({kqtools::levelMaterialsName(city.level), std::move(materials), false});
    if (!kqtools::BuildNavMeshMembers(city, members, &error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string dir = argv[3];
    std::vector<uint8_t> lvc;
    size_t objectCount = 0;
    if (argc == 6) {
        kqtools::ObjlibSource objects;
        kqtools::ObjlibSource library;
        if (!ParseSourceFile(argv[4], objects) || !ParseSourceFile(argv[5], library)) {
            return 1;
        }
        if (!kqtools::WriteLevelObjects(library, objects, lvc, error)) {
            std::fprintf(stderr, "level_compile: %s: %s\n", argv[4], error.c_str());
            return 1;
        }
        objectCount = objects.classes.size();
        // The level's load reads its objects from the archive, beside the
        // collision; the loose copy serves the tools.
        members.push_back({city.level + ".lvc", lvc, true});
    }
    // The dynamic occluders travel in the archive: the level's load opens
    // them by name once it is mounted.
    members.push_back({city.level + ".docc", kqtools::BuildOccluders(city), true});
    if (!kqtools::buildLevelArchive(city.level, members, kqtools::LevelArchiveOptions{}, zip,
                                    &error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<uint8_t> soc;
    if (!kqtools::BuildSunOcclusion(city, soc, &error)) {
        std::fprintf(stderr, "level_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string zipPath = dir + "/" + city.level + ".zip";
    const std::string socPath = dir + "/" + city.level + ".soc";
    if (!kqtools::writeBytes(zipPath, zip.data(), zip.size()) ||
        !kqtools::writeBytes(socPath, soc.data(), soc.size())) {
        std::fprintf(stderr, "level_compile: cannot write into %s\n", argv[3]);
        return 1;
    }
    if (argc == 6) {
        const std::string lvcPath = dir + "/" + city.level + ".lvc";
        if (!kqtools::writeBytes(lvcPath, lvc.data(), lvc.size())) {
            std::fprintf(stderr, "level_compile: cannot write into %s\n", argv[3]);
            return 1;
        }
        std::printf("level_compile: %s: %zu objects\n", lvcPath.c_str(), objectCount);
    }
    std::printf("level_compile: %s: %zu blocks, %zu members\n", zipPath.c_str(), city.blocks.size(),
                members.size());
    return 0;
}
