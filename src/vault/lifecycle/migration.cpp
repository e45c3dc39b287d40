/*
 * Rewrites old type keys in two layers: migrate_note_text works on text in memory, and
 * migrate_is_a_to_type walks a folder, reads each note, passes it through that function and writes
 * back what changed. Nothing returned means leave the file alone, so a migrated note is not
 * written again on the next run. A bad vault path throws, while trouble with reading or writing a
 * single note is logged and the walk goes on.
 */
#include "vault/lifecycle/migration.h"

#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/text.h"
#include "core/walk.h"
#include "vault/model/filename_rules.h"

namespace velto::vault::migration {
namespace {

constexpr std::string_view kTarget = "velto_lib::vault::migration";

std::string_view ltrim(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\f' || s[i] == '\v')) ++i;
  return s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = ltrim(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// The value of an old type line, or nothing when the line is not one.
std::optional<std::string_view> old_type_value(std::string_view line) {
  auto t = ltrim(line);
  // The colon belongs to the match, so "is_a_type:" and "is_a :" are not old keys.
  for (std::string_view prefix : {"is_a:", "\"Is A\":", "'Is A':", "Is A:"})
    if (t.substr(0, prefix.size()) == prefix) return trim(t.substr(prefix.size()));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> migrate_note_text(std::string_view text) {
  if (text.substr(0, 4) != "---\n") return std::nullopt;
  auto rest = text.substr(4);
  // The first later line that starts with three dashes closes the block; its newline and dashes
  // are the 4 characters skipped for `body`, which begins with the rest of that line.
  auto close = rest.find("\n---");
  if (close == std::string_view::npos) return std::nullopt;
  auto front = rest.substr(0, close);
  auto body = rest.substr(close + 4);

  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < front.size()) {
    auto nl = front.find('\n', start);
    auto line = front.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Rewritten lines end in a plain newline, so a CRLF inside the frontmatter comes out as LF;
    // the body keeps its endings.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  std::optional<std::string_view> kept;
  bool has_type = false;
  std::vector<std::string_view> out;
  for (auto line : lines) {
    if (auto v = old_type_value(line)) {
      // A later old line overwrites an earlier one: values A then B leave B.
      kept = v;
      continue;
    }
    if (ltrim(line).substr(0, 5) == "type:") has_type = true;
    out.push_back(line);
  }
  if (!kept) return std::nullopt;

  std::string result = "---\n";
  // An existing type line wins and the old value is dropped; otherwise the new line goes first, so
  // "status: Active", "is_a: A" becomes "type: A", "status: Active".
  if (!has_type) {
    result += "type: ";
    result += *kept;
    result += '\n';
  }
  for (auto line : out) {
    result += line;
    result += '\n';
  }
  result += "---";
  result += body;
  return result;
}

std::size_t migrate_is_a_to_type(const std::string& vault) {
  struct stat vst{};
  if (::stat(vault.c_str(), &vst) != 0 || !S_ISDIR(vst.st_mode)) fail("Vault path does not exist or is not a directory: {}", vault);
  std::size_t count = 0;
  // Every folder, hidden ones and ".git" included; links to folders are not entered, a
  // link to a file is read through.
  static const fs::WalkOptions kEveryFolder{};
  std::string root = vault;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  fs::walk(root, kEveryFolder, [&](const fs::WalkEntry& entry) {
    if (entry.kind == fs::WalkKind::Folder || !has_note_extension(entry.name)) return fs::WalkStep::Continue;
    const std::string& path = entry.path;
    struct stat st{};
    // A link is judged by what it points to; one that dangles or leads to something other than a
    // regular file is skipped.
    if (entry.kind != fs::WalkKind::File && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
      return fs::WalkStep::Continue;
    std::error_code fec;
    auto text = fs::read_file(path, fec);
    if (fec) {
      log::warn(kTarget, "Failed to migrate {}: {}", path, fmt::format("Failed to read {}: {}", path, fs::error_text(fec)));
      return fs::WalkStep::Continue;
    }
    if (!text::is_valid_utf8(text)) {
      log::warn(kTarget, "Failed to migrate {}: {}", path, fmt::format("Failed to read {}: invalid UTF-8", path));
      return fs::WalkStep::Continue;
    }
    auto migrated = migrate_note_text(text);
    if (!migrated) return fs::WalkStep::Continue;
    // The new text goes to a temporary file that then replaces the note, so a crash or a
    // full disk leaves the old note whole; a linked note is replaced at its target and
    // stays a link.
    if (auto wec = fs::atomic_write(fs::link_target(path), *migrated, {.sync = true})) {
      log::warn(kTarget, "Failed to migrate {}: {}", path, fmt::format("Failed to write {}: {}", path, fs::error_text(*wec)));
      return fs::WalkStep::Continue;
    }
    log::info(kTarget, "Migrated is_a → type: {}", path);
    // Reached after a successful write, so a note seen again through a link counts once.
    ++count;
    return fs::WalkStep::Continue;
  });
  return count;
}

}  // namespace velto::vault::migration
