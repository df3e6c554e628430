// The AS2 assembler and disassembler: a readable assembly of action records
// (one action a line, labels, comments) to the bytes of a DoAction body, and
// back. Disassembling what the assembler wrote and assembling that again
// gives the same bytes; bytes the syntax cannot express (a malformed record)
// come out as `raw` lines, so any buffer makes the round trip.
//
// Syntax (the assembly is case-sensitive; `;` starts a comment):
//
//   name:                         a label (letters, digits, '_', '.')
//   End | Add | Trace | ...       an action without operands, by its name
//   Push ITEM ...                 items: "text" (type 0), float:1.5 (1),
//                                 null (2), undefined (3), r:N (4, register),
//                                 true, false, bool:N (5), 2.5 or double:X (6,
//                                 written high word first), 42 or int:42 (7),
//                                 pool:N (8), pool16:N (9)
//   ConstantPool "a" "b" ...
//   GotoFrame N | GotoLabel "l" | SetTarget "t" | StoreRegister N
//   WaitForFrame FRAME SKIP | WaitForFrame2 SKIP | GetURL2 FLAGS
//   GetURL "url" "target"
//   GotoFrame2 FLAGS [BIAS]       the bias is written when FLAGS has bit 1
//   Jump LABEL | If LABEL         or offset:N, a raw signed offset
//   DefineFunction "name" "p1" ... {        body ... }
//   DefineFunction2 "name" REGS FLAGS r:1 "p1" r:0 "p2" ... {   body ... }
//   With {   block ... }
//   Try "e" {  ... } catch { ... } finally { ... }     or Try r:N { ... }
//   raw 96 0a 00 ...              any bytes, in hexadecimal
//
// Strings take the escapes \" \\ \n \r \t and \xHH (never \x00).
// Block sizes (function bodies, With and Try blocks) are patched when the
// block closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

struct As2Result {
    std::vector<uint8_t> bytes;
    std::string error;  // "line N: ..." when it failed
    bool ok() const { return error.empty(); }
};

As2Result assembleAs2(const std::string& source);
std::string disassembleAs2(const std::vector<uint8_t>& bytes);

// The action name of a code, or null.
const char* as2ActionName(uint8_t code);

}  // namespace kqtools
