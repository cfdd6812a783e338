#pragma once
// What several fuzz targets share: reading an input piece by piece, and a private folder for
// the targets whose unit reads files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// The sealed receipt the providers' answers claim to stamp: its Sello is the one the seeds'
// stamps carry, so that a stamp in an answer is read past the check that it is this one's.
inline const std::string kSealedReceipt =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" Version=\"3.3\" Sello=\"U0VMTE8=\"/>";

// An input taken apart from its front: a byte to choose with, then texts up to a separator.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::string_view rest() const { return rest_; }

    // The next byte, 0 once the input is used up.
    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    // The text up to the next separator (dropped) or the end.
    std::string text(char separator) {
        const std::size_t end = rest_.find(separator);
        std::string out(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return out;
    }

private:
    std::string_view rest_;
};

// A folder of this process's own under the temporary folder, made once and removed at exit.
// Never destroyed itself, so that the removal at exit can still name it.
inline const std::filesystem::path& privateFolder() {
    static const std::filesystem::path* const folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        auto* made = new std::filesystem::path(base / ("zelqor-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*made);
        return made;
    }();
    static const bool removedAtExit = [] {
        return std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        }) == 0;
    }();
    (void)removedAtExit;
    return *folder;
}

}  // namespace fuzz
