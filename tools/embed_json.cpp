// Build tool: turns a JSON file laid out for reading into a C++ source that
// returns its compact text from a function.
//
//   zoza_embed_json <input.json> <output.cpp> <namespace> <function>
//
// The compact text is the file without the white space outside its strings:
// every other character, numbers and strings included, is kept exactly as it
// is written, so the file's layout is free while its content is what the
// program reads. The tool checks the file for unterminated strings and for raw
// control characters inside strings, and refuses them.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool compact(const std::string& in, std::string& out, std::string& error)
{
    bool inString = false;
    bool escaped = false;
    std::size_t line = 1;
    for (char c : in) {
        if (c == '\n')
            ++line;
        if (inString) {
            if (static_cast<unsigned char>(c) < 0x20) {
                error = "control character inside a string on line " + std::to_string(line);
                return false;
            }
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        out += c;
        if (c == '"')
            inString = true;
    }
    if (inString) {
        error = "unterminated string";
        return false;
    }
    return true;
}

// Raw literal pieces of at most `limit` bytes (compilers limit the length of
// one literal), never splitting a UTF-8 sequence between two pieces.
std::string literalPieces(const std::string& text, const std::string& delimiter, std::size_t limit)
{
    std::string code;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + limit);
        while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        code += "    R\"" + delimiter + "(" + text.substr(at, end - at) + ")" + delimiter + "\"\n";
        at = end;
    }
    return code.empty() ? "    \"\"\n" : code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: zoza_embed_json <input.json> <output.cpp> <namespace> <function>\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    const std::string in((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string text;
    std::string error;
    if (!compact(in, text, error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    const std::string delimiter = "zoza";
    if (text.find(")" + delimiter + "\"") != std::string::npos) {
        std::cerr << argv[1] << ": holds the literal delimiter )" << delimiter << "\"\n";
        return 1;
    }

    std::ostringstream code;
    code << "// Made by the build from " << std::filesystem::path(argv[1]).filename().string()
         << "; edit that file instead.\n\n"
         << "namespace " << argv[3] << " {\n\n"
         << "const char* " << argv[4] << "()\n{\n    return\n"
         << literalPieces(text, delimiter, 4000) << "    ;\n}\n\n"
         << "} // namespace " << argv[3] << "\n";

    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << code.str();
    if (!output) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
