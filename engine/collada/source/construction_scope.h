// Private helpers of scene construction.
#pragma once

#include <string>
#include <vector>

#include "vertix/collada/collada_database.h"

namespace vertix::collada {

class CColladaFactory;

// Keeps the databases of other files opened while a scene is built until the
// outermost construction on this thread ends: records of those files (a
// material bound from another file, a node tree built from it) are read
// after the operation that found them has returned.
class CConstructionScope {
public:
    CConstructionScope();
    ~CConstructionScope();
    CConstructionScope(const CConstructionScope&) = delete;
    CConstructionScope& operator=(const CConstructionScope&) = delete;

    // Holds `db` until the outermost scope of this thread ends.
    void keep(const CColladaDatabase& db);
    // Databases held by the scopes of this thread.
    static size_t getKeptCount();

private:
    std::vector<CColladaDatabase> kept_;
};

// The database's factory, else the default one.
CColladaFactory& factoryOf(const CColladaDatabase& db);
// The text of `path` before its last '/' or '\', or "." when there is none.
std::string fileDirectory(const char* path);

}  // namespace vertix::collada

namespace vertix::collada {

// The text of the pointer field at `field`, checked (CColladaDatabase::getText):
// null when the field is null, points outside `db`'s image and the images of
// the files it depends on, or runs off the end of its image (a damaged file
// leaves pointer fields the relocation table does not list unrelocated).
const char* imageText(const CColladaDatabase& db, const void* field);

}  // namespace vertix::collada
