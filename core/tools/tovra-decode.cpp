// tovra-decode: shows how the core reads a file: its encoding, byte-order mark, line ends and
// text. Usage: tovra-decode FILE [--text]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "text/decode.hpp"

using namespace tovra::core;

namespace {

// Reads the whole file as raw bytes, hands them to decode_text once and prints what the result
// says, with describe putting the encoding into words. The exit status is 2 without a file
// argument, 1 when the file can't be opened and 0 otherwise.
std::string describe(const TextEncoding& e) {
    switch (e.kind) {
    case TextEncoding::Kind::Utf8: return "UTF-8";
    case TextEncoding::Kind::Utf16Le: return "UTF-16LE";
    case TextEncoding::Kind::Utf16Be: return "UTF-16BE";
    case TextEncoding::Kind::Latin1: return "ISO-8859-1";
    case TextEncoding::Kind::Legacy: return e.name;
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tovra-decode FILE [--text]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "tovra-decode: cannot open \u201c" << argv[1] << "\u201d: " << std::strerror(errno) << "\n";
        return 1;
    }
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function instead of reading the file.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const DecodedText d = decode_text(bytes);
    std::cout << "encoding: " << describe(d.encoding) << "\n"
              << "byte-order mark: " << (d.bom ? "yes" : "no") << "\n"
              << "line ends: " << (d.crlf ? "CR LF" : "LF") << (d.mixed ? " (mixed)" : "") << "\n"
              << "bytes: " << bytes.size() << ", text bytes: " << d.text.size() << "\n";
    // The option counts only after the file name; in first place it would be opened as a file.
    if (argc > 2 && std::strcmp(argv[2], "--text") == 0) std::cout << "\n" << d.text;
    return 0;
}
