/*
 * Sets one frontmatter line of a Mission note for two commands, one per status field. A command's
 * value is compared with its list first; then the note path is resolved and the note's type
 * checked, and the canonical path goes to the rewriter, which reads the note again and replaces
 * the file. No state is kept between calls, and a refusal by these checks leaves through fail()
 * before the write.
 */
#include "commands/mission/status_cmds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "commands/vault/boundary.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "lib/dispatcher.h"
#include "mission_cycle/mission_note.h"

namespace velto::commands::mission {
namespace {

using json::Json;

// Compared byte for byte, so "In_Review" and " paid" are refused. The lists are not
// interchangeable: "pending" is a payment status and no mission status, "failed" the reverse.
constexpr std::string_view kMissionStatuses[] = {"paid", "in_review", "delivered", "certified", "failed"};
constexpr std::string_view kPaymentStatuses[] = {"pending", "manual", "paid", "free"};

bool is_marker(std::string_view line) { return text::trim_view(line) == "---"; }

// Strips every `quote` from both ends.
std::string_view strip_all(std::string_view s, char quote) {
  while (!s.empty() && s.front() == quote) s.remove_prefix(1);
  while (!s.empty() && s.back() == quote) s.remove_suffix(1);
  // Quotes need not pair up: "Mission with one quote in front still gives Mission, and a value
  // made of quotes alone ends up empty.
  return s;
}

std::string read_note(const std::string& path) {
  std::error_code ec;
  std::string text = fs::read_file(path, ec);
  if (ec) fail("Could not read note: {}", fs::error_text(ec));
  if (!text::is_valid_utf8(text)) fail("Could not read note: stream did not contain valid UTF-8");
  return text;
}

// A replace by rename would go through a note the user made read-only, where a write in
// place is refused: the note's own write bits decide, also for a process that could
// write anyway.
std::optional<std::error_code> refuse_read_only(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::error_code(errno, std::generic_category());
  // The mode test refuses 0444 even for root, to whom access() would grant the write; access()
  // then covers a note that has a write bit, but not for this process.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    return std::error_code(EACCES, std::generic_category());
  return std::nullopt;
}

template <std::size_t N>
bool allowed(const std::string_view (&values)[N], const std::string& value) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

void update_field(const std::string& vault_path, const std::string& note_path, std::string_view key,
                  const std::string& value) {
  rewrite_frontmatter_field(resolve_mission_note_path(vault_path, note_path), key, value);
}

const lib::CommandRegistrar status_cmd("mission_update_status", [](lib::Context& c) -> Json {
  update_mission_status(c.args.text("vaultPath"), c.args.text("notePath"), c.args.text("status"));
  return nullptr;
});

const lib::CommandRegistrar payment_cmd("mission_update_payment_status", [](lib::Context& c) -> Json {
  update_payment_status(c.args.text("vaultPath"), c.args.text("notePath"), c.args.text("status"));
  return nullptr;
});

}  // namespace

std::string resolve_mission_note_path(const std::string& vault_path, const std::string& note_path) {
  namespace stdfs = std::filesystem;
  std::error_code ec;
  // canonical() needs an existing path; its error_code form lets a missing vault end in fail()
  // instead of a filesystem_error.
  const std::string vault = stdfs::canonical(vault_path, ec).string();
  if (ec) fail("Could not resolve vault path: {}", fs::error_text(ec));
  const stdfs::path note = stdfs::canonical(note_path, ec);
  if (ec) fail("Could not resolve note path: {}", fs::error_text(ec));
  if (!vault::path_has_prefix(note.string(), vault)) fail("Mission note must be inside the active vault.");
  // Tested on the resolved target, so a link's own name does not count, and with case: ".MD" is
  // refused.
  if (note.extension() != ".md") fail("Mission note must be a Markdown file.");
  if (!frontmatter_has_mission_type(read_note(note.string())))
    fail("Mission status can only be changed on Mission notes.");
  return note.string();
}

bool frontmatter_has_mission_type(std::string_view text) {
  bool inside = false;
  for (std::string_view raw : mission_cycle::split_lines(text)) {
    std::string_view line = text::trim_view(raw);
    if (line == "---") {
      // A second marker closes the block before a type line was seen. A block without one is read
      // to the end of the text.
      if (inside) return false;
      inside = true;
      continue;
    }
    if (!inside || line.size() <= 4 || !line.starts_with("type:")) continue;
    // Double quotes go first, then single ones: "'Mission'" gives Mission, while '"Mission"' keeps
    // its double quotes and is no match.
    std::string_view value = strip_all(strip_all(text::trim_view(line.substr(5)), '"'), '\'');
    return value == "Mission";
  }
  return false;
}

void rewrite_frontmatter_field(const std::string& note_path, std::string_view key, std::string_view value) {
  const std::string original = read_note(note_path);
  // The views point into original, which must stay alive and unchanged until out is built.
  const std::vector<std::string_view> lines = mission_cycle::split_lines(original);
  auto open = std::find_if(lines.begin(), lines.end(), is_marker);
  if (open == lines.end()) fail("No frontmatter found.");
  auto close = std::find_if(open + 1, lines.end(), is_marker);
  // An unclosed note can pass the type check; it is stopped here, as a new line would have no
  // closing marker to go before.
  if (close == lines.end()) fail("No frontmatter end marker found.");

  const std::string new_line = fmt::format("{}: {}", key, value);
  const std::string prefix = fmt::format("{}:", key);
  // The colon belongs to the prefix, so "mission_status_note:" is not taken for mission_status.
  // The search ends at close, which therefore doubles as the not-found result.
  auto target = std::find_if(open + 1, close, [&](std::string_view l) { return text::trim_start_view(l).starts_with(prefix); });

  std::string out;
  out.reserve(original.size() + new_line.size() + 1);
  bool first = true;
  auto put = [&](std::string_view l) {
    if (!first) out += '\n';
    out += l;
    first = false;
  };
  const bool replace = target != close;
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (replace && it == target) {
      put(new_line);
      continue;
    }
    if (!replace && it == close) put(new_line);
    put(*it);
  }
  // put() writes feeds between lines and none after the last, so the final one is added back here.
  if (original.ends_with('\n')) out += '\n';

  std::optional<std::error_code> err = refuse_read_only(note_path);
  if (!err) err = fs::atomic_write(note_path, out, {.sync = true});
  if (err) fail("Could not write note: {}", fs::error_text(*err));
}

void update_mission_status(const std::string& vault_path, const std::string& note_path, const std::string& status) {
  if (!allowed(kMissionStatuses, status)) fail("Invalid mission_status: {}", status);
  update_field(vault_path, note_path, "mission_status", status);
}

void update_payment_status(const std::string& vault_path, const std::string& note_path, const std::string& status) {
  if (!allowed(kPaymentStatuses, status)) fail("Invalid payment_status: {}", status);
  update_field(vault_path, note_path, "payment_status", status);
}

}  // namespace velto::commands::mission
