// The writer of a level object file ("<level>.lvc", level_object_file.h):
// the objects placed in a level with their own values.
//
// The placed objects are given in the class library's readable syntax
// (kqtools/objlib_source.h): each `class NAME TYPEID ... end` block is one
// placed object of the library's class NAME, whose `attribute TYPE instance
// { RECORD }` lines are the object's own records, one for each attribute the
// class marks `instance`, in the class's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/objlib_source.h"

namespace kqtools {

// The file's bytes, behind a string dictionary unless the objects' source
// says `strings inline`. False with `error` (nothing written) when an object
// names no class of `library` or another type id, when its records do not
// match the class's instance attributes, or when the class would give
// instance data to a record type that nothing consumes: the reader drops
// such a record, so a value written for it would be lost.
bool WriteLevelObjects(const ObjlibSource& library, const ObjlibSource& objects,
                       std::vector<uint8_t>& out, std::string& error);

}  // namespace kqtools
