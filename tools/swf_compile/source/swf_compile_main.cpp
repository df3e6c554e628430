// swf_compile SOURCE OUTPUT
//
// Compiles a readable movie source into a SWF movie. The output is written
// beside its final name and renamed into place, so a failed run never leaves
// a partial file. Faults go to stderr, exit status 1.
//
// The source language: XML. Every element and attribute below is all there
// is; anything else is refused. Numbers are decimal or 0x... hexadecimal.
//
// <movie signature="FWS|CWS"      CWS: the body after the 8-byte header is
//                                  zlib-compressed (default FWS)
//        version="N"              the version byte (default 8)
//        width= height=           the stage in pixels (default 550 x 400)
//        rate=                    frames per second, 8.8 fixed (default 30)
//        frames="N"               the frame count written (default: the
//                                  number of <frame> elements)
//        length="N"               a header length that lies (default: the
//                                  movie's real length)
//        magic="XYZ"              three bytes written in place of the
//                                  signature (a file that is no movie)
//        cut="N"                  leaves out the file's last N bytes (a
//                                  body cut short, compressed or not)
//        end="0">                 leaves out the closing End tag
//   <frame> TAGS </frame>         the tags of one frame, then ShowFrame
//   TAGS                          tags may also stand outside frames
// </movie>
//
// TAGS, written in the order given:
//   <sprite id= frames= end=> <frame>...</frame> ... </sprite>   DefineSprite
//   <place depth= id= name= move="1" ratio= clip_depth=>         PlaceObject2
//        form="1": PlaceObject (depth= id= <matrix> <cxform> only; the
//        matrix is empty when left out, the colour transform has no alpha)
//        form="3": PlaceObject3, which also takes class="NAME", cache="1"
//        (the flag alone, no value byte), blend="N" and
//        <filters>HEX BYTES</filters> (a FILTERLIST, its count byte first)
//        or <filters><filter id= .../>...</filters> (each filter's
//        attributes as swf_source.cpp's writeFilterElements lists them)
//     <matrix scale="SX SY" rotate="R0 R1" translate="X Y"/>     MATRIX: scale
//        and rotate as factors (16.16 in the file; R0 is read as m10, R1 as
//        m01), translate in pixels (twips in the file); parts left out are
//        not written
//     <cxform mul="R G B [A]" add="R G B [A]"/>   CXFORMWITHALPHA: multiply
//        terms in 1/256 (256 = 1), add terms as they are
//     <event flags= key=>ASSEMBLY</event>   clip actions, one record each:
//        the event flags (16 bits before version 6, 32 from it), the key
//        code of a key-press record, the actions
//   </place>
//   <remove depth=/>                                              RemoveObject2
//   <remove depth= id=/>                                          RemoveObject
//   <import url= version="1|2"> <asset id= name=/> ... </import>  ImportAssets(2)
//   <symbol_class> <symbol id= name=/> ... </symbol_class>        SymbolClass
//   <file_attributes flags=/>                                     FileAttributes
//   <scene_labels> <scene offset= name=/>... <frame_label frame= name=/>...
//        </scene_labels>                     DefineSceneAndFrameLabelData
//   <start_sound id=/>                                            StartSound
//   <sound_stream_head form="1|2" samples=/>   SoundStreamHead(2), 16-bit mono
//   <sound_stream_block>HEX BYTES</sound_stream_block>            SoundStreamBlock
//   <protect/>  <metadata>TEXT</metadata>                         ignored tags
//   <label name=/>                                                FrameLabel
//   <export> <asset id= name=/> ... </export>                     ExportAssets
//   <action file="NAME.as2"/> or <action>ASSEMBLY</action>        DoAction
//   <init_action sprite= file=/> (or inline assembly)             DoInitAction
//   <abc movie="NAME.swf" block="N"/> or <abc file="NAME.abc"/>   AS3 byte code:
//        block N (default 0) of another movie's DoABC tags, or a raw block;
//        form="compact" writes the runtime's tag 300 (methods and bodies
//        prefixed by their byte length) instead of DoABC (82); name= and
//        flags= (default 1) fill the tag's header; damage="count|index|
//        branch|truncate" writes a malformed variant: a method count beyond
//        the data, the first class's name past the multinames, the first
//        body starting with a jump far out of it, the block cut inside its
//        last body (a compact form is made from the damaged block, so only
//        index and branch combine with it)
//   <copy movie="NAME.swf" abc="compact"/>   every tag of another movie but
//        its End, as they are; abc="compact" rewrites its DoABC tags as tag
//        300 (default "doabc" leaves them); its ShowFrame tags count as frames
//   <shape id= bounds="X0 Y0 X1 Y1" form="1|2|3|4"/>   DefineShape 1-4:
//        the bounds in pixels filled in white (buttons hit-test by them);
//        with <fill>/<line> children and <edges> the shape's own styles and
//        records (see shape() in swf_source.cpp)
//   <font id= form="1|2|3" file="F.ttf" chars="ABC" name= bold= italic=
//        layout="0|1" code_table="meet|short"/>   a font of the TrueType
//        file's outlines for those characters: DefineFont with
//        DefineFontInfo (form 1), DefineFont2 or DefineFont3; "short" ends
//        the glyph table one byte past the code-table offset
//   <text id= form="1|2" bounds="X0 Y0 X1 Y1"> <run font= height= x= y=
//        color="RRGGBB[AA]">characters</run> ... </text>   DefineText or
//        DefineText2: one style and glyph record a run, sizes in pixels,
//        advances from the font's layout
//   <edit_text id= bounds="X0 Y0 X1 Y1" font= height= color="RRGGBB[AA]"
//        max_length= align="0-3" left_margin= right_margin= indent= leading=
//        variable= word_wrap= multiline= password= input= auto_size=
//        no_select= border= html= outlines= text=>initial text</edit_text>
//        DefineEditText, sizes in pixels (font= and height= write the font
//        part, any layout attribute the layout part); damage="long_text"
//        writes markup around 1,100 bytes of content, damage="long_tag" an
//        HTML text with a 600-byte font tag (both malformed)
//   <morph id= form="1|2" bounds="X0 Y0 X1 Y1" end_bounds=>   DefineMorphShape
//        (form 1, tag 46) or DefineMorphShape2 (form 2, tag 84): morph
//        <fill>s and <line>s with start and end values, <start> and <end>
//        records as in a shape's <edges> (see morph() in swf_source.cpp)
//   <button id= form="1|2" menu="1" offset=>   DefineButton (form 1, tag 7)
//        or DefineButton2 (form 2, tag 34, the default); offset= writes an
//        ActionOffset that may lie (0: no condition actions)
//     <record states="up over down hit" id= depth=>   BUTTONRECORD; the
//        character id need not exist
//       <matrix .../> <cxform .../>   as in <place>; form 2 writes the
//        colour transform (identity without <cxform>)
//     </record>
//     <actions conditions= key=>ASSEMBLY</actions>   a BUTTONCONDACTION:
//        the transition bits, the key code in bits 9-15, the actions and
//        an End after them; form 1 takes one block, without conditions
//   </button>
//   <button_sound id=> <entry sound= stop="1" loops= in= out=/>... </button_sound>
//        DefineButtonSound: up to four entries (OverUpToIdle, IdleToOverUp,
//        OverUpToOverDown, OverDownToOverUp), missing ones without sound
//   <sound id= format= samples=>HEX BYTES</sound>                 DefineSound
//   <bitmap id= tag="lossless|lossless2" format="3|4|5" width= height=
//        colors="HEX TABLE" cut=>HEX ROWS</bitmap>   DefineBitsLossless(2): table
//        and rows (padding included) deflated; cut= drops deflated bytes
//   <bitmap id= tag="lossless|lossless2" png="NAME.png"/>   a picture as
//        format 5 rows (its size from the file, colour premultiplied)
//   <bitmap id= tag="native" width= height= compressed="1" length= file=/>
//        tag 200 with an image file; length= may lie past the tag
//   <bitmap id= tag="jpeg|jpeg2|jpeg3">HEX BYTES</bitmap>  DefineBits, JPEG2, JPEG3
//   <video id= frames= width= height= deblocking="0-3" smoothing="0|1"
//        reserved="0-31" codec= damage="cut"/>   DefineVideoStream; "cut"
//        ends the body inside the height
//   <video_frame stream= frame= damage="cut">HEX BYTES</video_frame>
//        VideoFrame with its data; "cut" leaves one byte of the frame number
//   <background color="RRGGBB"/>                                  SetBackgroundColor
//   <debug_id bytes="32 HEX DIGITS"/>                             DebugID
//   <show_frame/>   a bare ShowFrame (more frames than the header declares)
//   <end/>          an End tag where it stands (with end="0" and tags
//        after it: bytes after End)
//   <raw code= long="1" length=>HEX BYTES</raw>   any tag: long="1" forces the
//        long header, length= writes a length that may lie about the bytes
//
// Assembly, movie and .abc files are read relative to the source's folder;
// the assembly syntax is that of as2_assemble
// (tools/swf_writer/include/kqtools/as2_assembler.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "swf_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: swf_compile SOURCE OUTPUT\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "swf_compile: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    kqtools::Bytes movie;
    std::string error;
    const std::string base = std::filesystem::path(argv[1]).parent_path().string();
    if (!kqtools::compileSwfSource(text.str(), base.empty() ? "." : base, movie, error)) {
        std::fprintf(stderr, "swf_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(movie.data()),
                  static_cast<std::streamsize>(movie.size()));
        if (!out) {
            std::fprintf(stderr, "swf_compile: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, argv[2], ec);
    if (ec) {
        std::fprintf(stderr, "swf_compile: cannot rename to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
