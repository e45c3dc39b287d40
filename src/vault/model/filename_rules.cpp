/*
 * Decides whether a typed name can serve as a file or folder name, throwing the caller's message
 * at the first broken rule.
 */
#include "vault/model/filename_rules.h"

#include <string>

#include "core/error.h"
#include "core/text.h"

namespace velto::vault {
namespace {

bool is_reserved(std::string stem) {
  for (auto& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  // Needs exactly four characters with a final digit 1 to 9: COM1 is reserved, COM0 and COM10 are
  // not.
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
      stem[3] <= '9')
    return true;
  return false;
}

}  // namespace

void validate_portable_name_segment(std::string_view name, std::string_view message) {
  std::string n = text::trim(name);
  auto reject = [&] { throw CommandError(std::string(message)); };
  // `reject` throws, so the back() call below never sees an empty string.
  if (n.empty() || n == "." || n == "..") reject();
  if (n.back() == '.') reject();
  for (std::size_t i = 0; i < n.size(); ++i) {
    auto c = static_cast<unsigned char>(n[i]);
    if (c < 0x20 || c == 0x7F) reject();
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < n.size()) {
      auto d = static_cast<unsigned char>(n[i + 1]);
      if (d >= 0x80 && d <= 0x9F) reject();
    }
    if (std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) reject();
  }
  auto dot = n.find('.');
  // Only the part before the first dot counts, so "nul.tar.md" is refused because of "nul".
  if (is_reserved(dot == std::string::npos ? n : n.substr(0, dot))) reject();
}

}  // namespace velto::vault
