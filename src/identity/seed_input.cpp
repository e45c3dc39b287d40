#include "identity/seed_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::identity::seeder {

std::optional<std::error_code> write_atomic(const std::string& path, std::string_view bytes) {
  return fs::atomic_write(path, bytes, {.sync = true});
}

std::optional<std::error_code> write_atomic_no_link(const std::string& path, std::string_view bytes) {
  // A vault may come from someone else's repository: a symbolic link planted at one of
  // the identity files' places is refused, never written through nor replaced.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return write_atomic(path, bytes);
}

std::optional<std::error_code> create_vault_folder(const std::string& vault, std::string_view relative) {
  const auto refused = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  char buf[PATH_MAX];
  if (!::realpath(vault.c_str(), buf)) return std::error_code(errno, std::generic_category());
  const std::string root = buf;
  std::string folder = vault;
  for (const auto& name : text::split(relative, '/')) {
    if (name.empty()) continue;
    folder = paths::join(folder, name);
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::error_code(errno, std::generic_category());
      if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return std::error_code(errno, std::generic_category());
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A vault cloned from someone else can hold such a link.
      if (!::realpath(folder.c_str(), buf)) return refused;
      const std::string target = buf;
      const bool inside = target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
                          (root == "/" || target[root.size()] == '/');
      if (!inside || ::stat(folder.c_str(), &st) != 0) return refused;
    }
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  }
  return std::nullopt;
}

namespace {

// Plain scalars that a YAML reader (1.1 or 1.2 core schema) turns into something other
// than this very string: booleans, nulls, numbers, dates.
bool resolves_to_non_string(std::string_view s) {
  // Latin-1 so that every byte is one character, whatever the text holds.
  static const RE2 special(
      "(?:y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|null|Null|NULL|~"
      "|[-+]?[0-9][0-9_]*(?:\\.[0-9_]*)?(?:[eE][-+]?[0-9]+)?"
      "|[-+]?\\.[0-9]+(?:[eE][-+]?[0-9]+)?"
      "|[-+]?0[xX][0-9a-fA-F_]+|0o[0-7]+|[-+]?0b[01_]+"
      "|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt ].*)?"
      "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\\.[0-9_]*)?)",
      RE2::Latin1);
  return RE2::FullMatch(s, special);
}

bool needs_quotes(std::string_view s) {
  if (s.empty()) return false;
  // Characters a plain scalar cannot start with.
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(s.front()) != std::string_view::npos) return true;
  if (s.front() == ' ' || s.back() == ' ') return true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;           // line breaks, tabs, controls
    if (c == '"' || c == '\'' || c == '#' || c == ':') return true;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;  // NEL
    if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9))
      return true;  // line and paragraph separators
    if (c == 0xef && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xbb &&
        static_cast<unsigned char>(s[i + 2]) == 0xbf)
      return true;  // byte-order mark
  }
  return resolves_to_non_string(s);
}

}  // namespace

std::string yaml_escape(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02X}", c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
          out += "\\N";
          ++i;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\L" : "\\P";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace velto::identity::seeder
