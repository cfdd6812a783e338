#pragma once
// Files and outside tools the cfdidoc tests share: SAT's reference folder, xmllint against
// SAT's schemas, zbarimg for QR images, and a shell runner.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tools {

// SAT's reference files, or empty when this clone does not have them.
inline std::string sharedDir() {
    const std::string dir = ZELQOR_SHARED_DIR;
    return std::filesystem::exists(dir + "/sat/catalog.xml") ? dir : std::string();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Runs a shell command; returns its exit status and, when asked, its standard output.
inline int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    std::string text;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (output) *output = text;
    return status;
}

inline bool haveTool(const char* name) {
    return run(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// xmllint against SAT's schemas of the CFDI version ("3.3" or "4.0"); "" when valid, otherwise
// its complaint. Needs sharedDir().
inline std::string satSchemaErrors(const std::string& xmlPath, const std::string& version = "3.3") {
    const std::string dir = sharedDir();
    const std::string wrapper = version == "4.0" ? "cfdi40-nomina12-tfd11.xsd" : "cfdi33-nomina12-tfd11.xsd";
    std::string output;
    const int status = run("XML_CATALOG_FILES='" + dir + "/sat/catalog.xml' xmllint --nonet --noout --schema '" +
                               dir + "/sat/" + wrapper + "' '" + xmlPath + "' 2>&1",
                           &output);
    return status == 0 ? std::string() : output;
}

// The text zbarimg reads from a picture, without its final line break; "" when none.
inline std::string zbarDecode(const std::string& path) {
    std::string text;
    run("zbarimg -q --raw '" + path + "' 2>/dev/null", &text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace tools
