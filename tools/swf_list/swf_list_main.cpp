// swf_list [--archive ZIP | --folder DIR] PATH
//
// Lists a movie as the UI runtime reads it: the movie is opened through the
// runtime host's file opener (here a host over a zip archive or a folder),
// its header read through the inflating stream of a "CWS" movie and the
// record readers, and its tags walked with the runtime's movie stream.
// DoAction and DoInitAction bodies are shown disassembled. Faults go to
// stderr; exit status 1 when the movie cannot be opened or its walk failed.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zip.h>

#include "kqtools/as2_assembler.h"
#include "kqtools/zip_host_file.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/host.h"

namespace {

// Serves the entries of a zip archive, as the game's file system serves the
// bundle's archives.
class ZipHost final : public swf::HostInterface {
public:
    explicit ZipHost(zip_t* archive) : archive_(archive) {}
    // The mode is ignored: entries can only be read, and main opens the archive read-only.
    swf::HostFile* openFile(const char* path, const char*) override {
        return kqtools::openZipEntry(archive_, path);
    }
    void log(int32_t, const char* text) override { std::fprintf(stderr, "%s", text); }

private:
    zip_t* archive_;
};

class FolderHost final : public swf::HostInterface {
public:
    explicit FolderHost(std::string root) : root_(std::move(root)) {}
    swf::HostFile* openFile(const char* path, const char* mode) override {
        return swf::openStdioFile((root_ + "/" + path).c_str(), mode);
    }
    void log(int32_t, const char* text) override { std::fprintf(stderr, "%s", text); }

private:
    std::string root_;
};

std::string quote(const swf::SwfString& s) {
    return std::string("\"") + s.c_str() + "\"";
}

// Expects the stream at the first action byte and reads from there to the end of the open tag,
// then prints the disassembly one line at a time behind the caller's indent.
void listActions(swf::MovieStream& s, const std::string& indent) {
    // The body is read as it arrives: a damaged tag may claim far more bytes
    // than the movie holds.
    swf::ByteBuffer body;
    // Counted from the current position, not from the tag's length: a 10-byte DoInitAction has 8
    // bytes left once its sprite id is read. The subtraction is done in 64 bits so that it cannot
    // overflow.
    const bool whole = s.readAppending(body, int64_t{s.tagEnd()} - s.position());
    const std::vector<uint8_t> bytes(body.data(), body.data() + body.size());
    if (!whole) {
        std::printf("%s  (the movie ends after %d bytes of this tag)\n", indent.c_str(),
                    body.size());
    }
    const std::string text = kqtools::disassembleAs2(bytes);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a line end runs to the end of the text; at then becomes size + 1 and
        // the loop stops.
        if (nl == std::string::npos) {
            nl = text.size();
        }
        std::printf("%s  |%s\n", indent.c_str(), text.substr(at, nl - at).c_str());
        at = nl + 1;
    }
}

// Lists one level of tags until an End tag or until no further tag opens. A sprite holds its own
// tag list, so walk calls itself with depth + 1, which indents that list by two more spaces.
void walk(swf::MovieStream& s, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (;;) {
        int32_t length = 0;
        const int32_t code = s.openTag(&length);
        // Damage is not reported here; main asks the stream's failed() after the walk.
        if (code < 0) {
            return;
        }
        const char* name = swf::tagName(code);
        std::printf("%s%s", indent.c_str(), name ? name : "Tag");
        if (!name) {
            std::printf(" %d", code);
        }
        std::printf(" (%d bytes)", length);
        switch (code) {
            case 39: {
                // Both fields are read into variables first, because C++ does not fix the order in
                // which printf's arguments are evaluated.
                const uint16_t id = s.readU16();
                const uint16_t frames = s.readU16();
                std::printf(" id %u, %u frames\n", id, frames);
                // The sprite's tags follow its frame count. The inner walk returns after their End
                // tag, and closeTag below then closes the sprite itself.
                walk(s, depth + 1);
                break;
            }
            case 26: {
                // Each bit tested below announces an optional field, and the fields lie in the
                // order of the tests, so none can be skipped or moved without misreading those
                // after it. Flags 0x26, for example, give depth, id, matrix and name. Other bits
                // go unlisted.
                const uint8_t flags = s.readU8();
                std::printf(" depth %u", s.readU16());
                if (flags & 0x02) {
                    std::printf(", id %u", s.readU16());
                }
                if (flags & 0x04) {
                    swf::Matrix m;
                    swf::readMatrix(s, m);
                    std::printf(", matrix [%g %g %g; %g %g %g]", m.m00, m.m01, m.m02, m.m10, m.m11,
                                m.m12);
                }
                if (flags & 0x08) {
                    swf::ColorTransform c;
                    swf::readColorTransform(s, c, true);
                    std::printf(", cxform mul [%g %g %g %g] add [%g %g %g %g]", c.rMul, c.gMul,
                                c.bMul, c.aMul, c.rAdd, c.gAdd, c.bAdd, c.aAdd);
                }
                if (flags & 0x10) {
                    std::printf(", ratio %u", s.readU16());
                }
                if (flags & 0x20) {
                    swf::SwfString instance;
                    s.readString(instance);
                    std::printf(", name %s", quote(instance).c_str());
                }
                std::printf("\n");
                break;
            }
            case 43: {
                swf::SwfString label;
                s.readString(label);
                std::printf(" %s\n", quote(label).c_str());
                break;
            }
            case 56: {
                const uint16_t count = s.readU16();
                // The count comes from the movie and can be up to 65535, so a failed stream ends
                // the loop early.
                for (uint16_t i = 0; i < count && !s.failed(); ++i) {
                    const uint16_t id = s.readU16();
                    swf::SwfString exported;
                    s.readString(exported);
                    std::printf("%s id %u as %s", i ? "," : "", id, quote(exported).c_str());
                }
                std::printf("\n");
                break;
            }
            case 12:
                std::printf("\n");
                listActions(s, indent);
                break;
            case 59:
                std::printf(" sprite %u\n", s.readU16());
                listActions(s, indent);
                break;
            default:
                std::printf("\n");
        }
        // The cases may leave part of the body unread, and default reads none of it; closing the
        // tag lets the next openTag start at the following one.
        s.closeTag();
        // The End tag finishes this level only: after a sprite's list the caller goes on with the
        // tag that follows the sprite.
        if (code == 0) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string archive, folder = ".", path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            archive = argv[++i];
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            path = argv[i];
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: swf_list [--archive ZIP | --folder DIR] PATH\n");
        return 1;
    }
    zip_t* zip = nullptr;
    swf::HostInterface* host = nullptr;
    if (!archive.empty()) {
        int error = 0;
        zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
        if (zip == nullptr) {
            std::fprintf(stderr, "swf_list: cannot open archive %s\n", archive.c_str());
            return 1;
        }
        host = new ZipHost(zip);
    } else {
        host = new FolderHost(folder);
    }
    swf::setHostInterface(host);
    int status = 0;
    {
        // Scoped so that the movie is destroyed before the host is cleared and the archive closed
        // below.
        swf::MovieSource movie;
        if (!movie.open(path.c_str())) {
            status = 1;
        } else {
            const swf::MovieHeader& h = movie.header();
            std::printf("%s movie, version %u, %u bytes, stage [%g %g %g %g], %g fps, %u frames\n",
                        h.compressed ? "CWS" : "FWS", h.version, h.fileLength, h.frameSize.xMin,
                        h.frameSize.xMax, h.frameSize.yMin, h.frameSize.yMax, h.frameRate,
                        h.frameCount);
            walk(movie.stream(), 0);
            if (movie.stream().failed()) {
                std::fprintf(stderr, "swf_list: the movie is damaged\n");
                status = 1;
            }
        }
    }
    // The runtime lets go of the host before it is deleted, and the archive, which ZipHost points
    // to, is closed last.
    swf::setHostInterface(nullptr);
    delete host;
    if (zip) {
        zip_close(zip);
    }
    return status;
}
