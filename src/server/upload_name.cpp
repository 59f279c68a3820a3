#include "server/upload_name.h"

namespace norvelk::server {

namespace {

// Longest extension kept whole when a name is shortened; ".docx" and ".pdf"
// are what matters, the rest only has to survive as far as the check's message.
constexpr std::size_t kMaxKeptExtensionBytes = 16;

// Backs `n` off to the start of a UTF-8 sequence, so that a cut never leaves
// half a letter of a Russian name behind.
std::size_t utf8Boundary(std::string_view s, std::size_t n) {
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

std::string cleanUploadName(std::string_view raw) {
    const std::size_t slash = raw.find_last_of("/\\");
    if (slash != std::string_view::npos)
        raw.remove_prefix(slash + 1);
    std::string name;
    name.reserve(raw.size());
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F)
            name += c;
    }
    if (name.empty() || name == "." || name == "..")
        return {};
    if (name.front() == '-')
        name.front() = '_';
    if (name.size() > kMaxUploadNameBytes) {
        const std::size_t dot = name.rfind('.');
        std::string ext;
        if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes)
            ext = name.substr(dot);
        name.resize(utf8Boundary(name, kMaxUploadNameBytes - ext.size()));
        name += ext;
    }
    return name;
}

std::string nameForUnnamedUpload(std::string_view firstBytes) {
    if (firstBytes.starts_with(std::string_view("PK\x03\x04", 4)))
        return "document.docx";
    // A PDF header may follow some junk; readers look for it in the first kilobyte.
    if (firstBytes.substr(0, 1024).find("%PDF-") != std::string_view::npos)
        return "document.pdf";
    return "document";
}

} // namespace norvelk::server
