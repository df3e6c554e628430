/*
 * Gathers index lines and source texts in memory and touches the disk only in write(). A variant
 * becomes a finished index line as soon as it is added, its key built by keyOf() from the header
 * held at that moment. So setHeader() has to come before the variants that belong to that header;
 * a later call leaves earlier lines as they are.
 */
#include "shader_pak/shader_pak_writer.h"

#include <filesystem>
#include <fstream>

#include "vertix/video/shader_pak_format.h"

namespace kqtools {

namespace shaderpak = vertix::video::shaderpak;

bool applyShaderListWord(const std::string& word, ShaderPakVariant& variant) {
    const size_t equals = word.find('=');
    if (word == "discard") {
        variant.canDiscard = true;
    } else if (word.rfind("at=", 0) == 0) {
        // Tested before the general '=' rule, or "at=gequal" would become a define named "at".
        variant.alphaFunc = word.substr(3);
    } else if (equals != std::string::npos && equals > 0) {
        // Splits at the first '=', so "A=B=C" defines A as "B=C" and "A=" gives an empty value;
        // "=B" has no name and is refused. A repeated name keeps the last value.
        variant.defines[word.substr(0, equals)] = word.substr(equals + 1);
    } else {
        return false;
    }
    return true;
}

void ShaderPakWriter::setHeader(const std::string& text) {
    hasHeader_ = true;
    header_ = text;
}

void ShaderPakWriter::addSource(const std::string& fileName, const std::string& text) {
    sources_.emplace_back(fileName, text);
}

std::string ShaderPakWriter::keyOf(const ShaderPakVariant& variant) const {
    // GLSL has no options text; its preamble is the define lines.
    std::string preamble = shaderpak::makeGLSLDefinesPreamble(variant.defines);
    return shaderpak::makePakKey(variant.name.c_str(), variant.stage, "", preamble,
                                 shaderpak::kGLSLLineSeparator, header_,
                                 variant.alphaFunc.empty() ? nullptr : variant.alphaFunc.c_str());
}

void ShaderPakWriter::addVariant(const ShaderPakVariant& variant) {
    // A variant with fileName "GLSL/a.frag" that can discard gives "GLSL/a.frag;0;1;" followed by
    // its key.
    lines_.push_back(variant.fileName + ";" + (variant.preprocessed ? "1" : "0") + ";" +
                     (variant.canDiscard ? "1" : "0") + ";" + keyOf(variant));
}

void ShaderPakWriter::addRawLine(const std::string& line) {
    lines_.push_back(line);
}

std::string ShaderPakWriter::indexText() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += crlf_ ? "\r\n" : "\n";
    }
    return text;
}

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& data, std::string* error) {
    std::error_code ec;
    // The result in ec is not examined: without the directory the stream fails to open, and the
    // check below reports that.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
        if (error) {
            *error = "cannot write " + path.string();
        }
        return false;
    }
    return true;
}

}  // namespace

bool ShaderPakWriter::write(const std::string& root, std::string* error) const {
    std::filesystem::path base(root);
    if (!writeFile(base / shaderpak::kGLSLDirectory / shaderpak::kIndexFileName, indexText(),
                   error)) {
        return false;
    }
    // Keys are built from header_ with its real line ends, so the marks go into a copy.
    if (hasHeader_) {
        std::string stored = header_;
        for (char& c : stored) {
            if (c == '\n') {
                c = shaderpak::kLineEndMark;
            }
        }
        if (!writeFile(base / shaderpak::kGLSLHeaderFileName, stored, error)) {
            return false;
        }
    }
    // Written in the order added, so a repeated name ends up with the later text. The first
    // failure stops the run and leaves the files already written.
    for (const auto& [name, text] : sources_) {
        if (!writeFile(base / name, text, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace kqtools
