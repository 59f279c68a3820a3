#pragma once
// The name under which an upload is stored and checked. The check names the
// file in its "Файл: " line and in some remarks, so the student's own name is
// kept; but it comes from the network and must never pick a path.
#include <string>
#include <string_view>

namespace norvelk::server {

// The longest stored name in bytes: below NAME_MAX (255 on every Linux file
// system), with room for nothing else, since the name is alone in its folder.
inline constexpr std::size_t kMaxUploadNameBytes = 200;

// The last path component of `raw` (either slash counts: browsers on Windows
// have sent full paths), without control characters, cut to
// kMaxUploadNameBytes at a UTF-8 boundary with its extension kept. A leading
// "-" becomes "_" so that the name cannot pass for an option of the child.
// Empty when nothing usable is left ("", ".", "..").
std::string cleanUploadName(std::string_view raw);

// The name for an upload that came without one: by its first bytes, so that a
// document sent as a bare body is still checked as what it is; anything else
// gets a name without extension and so the window's message for a wrong type.
std::string nameForUnnamedUpload(std::string_view firstBytes);

} // namespace norvelk::server
