/*
 * Renames and moves notes, then points the wikilinks of the vault's other notes at the new path.
 * The three direct operations ask for pending renames to be recovered, read the note, take its old
 * title and path stem, stage what is to be moved, commit the move, and only then rewrite links. A
 * note whose links cannot be rewritten is counted in the result and does not undo the move.
 * Renames found through git have already happened, so they go straight to the same link rewriter.
 */
#include "vault/edit/rename.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <unordered_map>

#include "core/error.h"
#include "core/fs.h"
#include "core/parallel.h"
#include "core/process.h"
#include "core/text.h"
#include "core/walk.h"
#include "frontmatter/ops.h"
#include "git/runner.h"
#include "vault/model/filename_rules.h"
#include "vault/model/parsing.h"
#include "vault/edit/file.h"
#include "vault/edit/rename_transaction.h"

namespace velto::vault {
namespace {
using json::Json;

std::string file_name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return text::utf8_lossy(slash == std::string::npos ? path : path.substr(slash + 1));
}

// A bare "note.md" gives "", which the rename operations treat as an error; "/note.md" gives "/".
std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows links, so a link whose target is gone counts as absent.
bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::string read_note_text(const std::string& path) {
  std::error_code ec;
  std::string t = fs::read_file(path, ec);
  if (ec) fail("Failed to read {}: {}", text::utf8_lossy(path), fs::error_text(ec));
  if (!text::is_valid_utf8(t)) fail("Failed to read {}: {}", text::utf8_lossy(path), "stream did not contain valid UTF-8");
  return t;
}

std::string current_title(const std::string& text, const std::string& filename) {
  return parsing::extract_title(extract_fm_title_value(text), text, filename);
}

// Markdown files of the vault, in walk order: the vault's own folders (a link to a
// folder is not entered, so the walk never leaves the vault), ".git" and the rename
// journal skipped, hidden folders included; a link named *.md is read through when its
// target is a file inside.
std::vector<std::string> vault_notes(const std::string& root, const std::string& canonical_root) {
  static const fs::WalkOptions kLinkRewrite{.skip_folders = {".git", kRenameJournalDir}};
  std::vector<std::string> out;
  fs::walk(root, kLinkRewrite, [&](const fs::WalkEntry& e) {
    if (e.kind == fs::WalkKind::Folder || !has_note_extension(e.name)) return fs::WalkStep::Continue;
    if (e.kind == fs::WalkKind::Link) {
      struct stat t {};
      // Follows the link, so dangling links and links to folders drop out here.
      if (::stat(e.path.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return fs::WalkStep::Continue;
      char buf[PATH_MAX];
      // Resolves every link on the way, so the comparison below is between real locations and not
      // between spellings.
      if (!::realpath(e.path.c_str(), buf)) return fs::WalkStep::Continue;
      // The character after the root must be "/": with root "/v", the target "/v2/a.md" shares the
      // prefix but has "2" there and is left out.
      std::string_view target(buf);
      // A link to a file outside the vault is not ours to rewrite.
      if (!text::starts_with(target, canonical_root) || target.size() <= canonical_root.size() ||
          target[canonical_root.size()] != '/')
        return fs::WalkStep::Continue;
    } else if (e.kind != fs::WalkKind::File) {
      return fs::WalkStep::Continue;
    }
    out.push_back(e.path);
    return fs::WalkStep::Continue;
  });
  return out;
}

// Compares path text without asking the file system: "/v//a/./b" equals "/v/a/b". Links are not
// resolved, ".." is kept as it is, and a leading slash makes no difference.
bool same_path(const std::string& a, const std::string& b) {
  auto norm = [](const std::string& p) {
    std::vector<std::string> out;
    for (auto& c : text::split(p, '/'))
      if (!c.empty() && c != ".") out.push_back(c);
    return out;
  };
  return norm(a) == norm(b);
}

std::string stem_of_name(const std::string& name) {
  return text::ends_with(name, ".md") ? name.substr(0, name.size() - 3) : name;
}

// Written and Failed feed the two totals of a link pass; Unchanged counts in neither.
enum class Rewrite { Unchanged, Written, Failed };

// Rewrites the links of one note read as `read`. Once the rewritten text is on disk,
// just before it replaces the note, the note is read again: a save that landed since (an
// agent's, another program's) is rewritten in turn, a few times at most, and never
// overwritten with the older text. Only the rename itself is left between that check
// and the replace.
Rewrite rewrite_links(const std::string& path, std::string read, const RE2& pattern, const std::string& rewrite) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A plain search spares notes without any wikilink the cost of the pattern.
    if (read.find("[[") == std::string::npos) return Rewrite::Unchanged;
    // The replacement works on a copy, because `read` must stay byte for byte what was on disk for
    // the later comparison.
    std::string text = read;
    if (RE2::GlobalReplace(&text, pattern, rewrite) == 0) return Rewrite::Unchanged;
    std::optional<std::string> changed;  // the note's newer bytes, when a save landed
    // Handed to the save as its last check: an empty result lets the replacement go ahead, an
    // error code stops it.
    auto unchanged_since_read = [&]() -> std::optional<std::error_code> {
      pass_rename_step("link_rewrite_staged");
      std::error_code ec;
      std::string now = fs::read_file(path, ec);
      if (ec) return ec;
      if (!text::is_valid_utf8(now)) return std::make_error_code(std::errc::illegal_byte_sequence);
      if (now == read) return std::nullopt;
      changed = std::move(now);
      // The code merely stops the save. What tells a newer note from a real failure is that
      // `changed` is now set.
      return std::make_error_code(std::errc::operation_canceled);
    };
    try {
      // Whole, through a temporary file; links written through.
      save_note_content(path, text, unchanged_since_read);
    } catch (const CommandError&) {
      // With no newer text the save failed for another reason, and repeating it is not tried.
      if (!changed) return Rewrite::Failed;
      read = std::move(*changed);
      continue;
    }
    return Rewrite::Written;
  }
  // Each of the four attempts met yet another save, so the note keeps its newest text and is
  // counted as failed.
  return Rewrite::Failed;
}

RenameResult unchanged_result(const std::string& path) { return {text::utf8_lossy(path), 0, 0}; }

// The new path is passed twice over: as a stem it becomes the link text, and in full it lets the
// pass leave out the renamed note itself.
RenameResult finalize_rename(const std::string& vault, const std::vector<std::string>& targets, const std::string& new_path) {
  auto [rewritten, failed] = update_wikilinks_in_vault(vault, targets, to_path_stem(new_path, vault), new_path);
  return {text::utf8_lossy(new_path), rewritten, failed};
}

// lstat looks at the path itself, where stat would report on the link's target.
bool is_link(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A note that is a symbolic link gets its new text the way a save writes through a
// link: its target is replaced whole (keeping its mode) and the link stays.
void write_through_link(const std::string& note_path, const std::string& text) {
  if (auto ec = fs::atomic_write(fs::link_target(note_path), text, {.sync = true}))
    fail("Failed to replace {}: {}", text::utf8_lossy(note_path), fs::error_text(*ec));
}

RenameResult persist_title_only_update(const RenameWorkspace& ws, const std::string& note_path, const std::string& text) {
  // A rename onto the path would replace the link with a regular file, so links are written
  // through instead.
  if (is_link(note_path)) {
    write_through_link(note_path, text);
    return unchanged_result(note_path);
  }
  auto staged = ws.stage_note_content(text);
  // The rename puts a different file in the note's place, so the old mode has to be carried over
  // beforehand.
  staged.keep_mode_of(note_path);
  if (::rename(staged.path().c_str(), note_path.c_str()) != 0)
    fail("Failed to replace {}: {}", text::utf8_lossy(note_path),
         fs::error_text(std::error_code(errno, std::generic_category())));
  staged.consumed();
  return unchanged_result(note_path);
}

// What the journal moves into `folder`: the note's new text, or, for a note that is a
// symbolic link, the link itself, its text made to name the same target from there (so
// later edits still reach that file). A new text for a link goes to its target first.
StagedFile stage_for_move(const RenameWorkspace& ws, const std::string& note_path, const std::string& folder,
                          const std::string& text, const std::string& text_as_read) {
  if (!is_link(note_path)) return ws.stage_note_content(text);
  std::error_code ec;
  std::filesystem::path link = std::filesystem::read_symlink(note_path, ec);
  if (ec) fail("Failed to read {}: {}", text::utf8_lossy(note_path), fs::error_text(ec));
  // A relative link is read from the folder it sits in, so a move to another folder changes its
  // meaning. For "/v/a/n.md" holding "../x/t.md" and moving to "/v/b/c", the target is "/v/x/t.md"
  // and the new text "../../x/t.md".
  if (link.is_relative() && !same_path(parent_of(note_path), folder)) {
    auto target = (std::filesystem::path(parent_of(note_path)) / link).lexically_normal();
    auto relative = target.lexically_relative(std::filesystem::path(folder).lexically_normal());
    // An empty result means no relative form exists, for example between an absolute and a
    // relative path; the joined target is then used as it is.
    link = relative.empty() ? target : relative;
  }
  // Filename changes and folder moves pass the same text twice, so only a changed title writes to
  // the target here.
  if (text != text_as_read) write_through_link(note_path, text);
  return ws.stage_link(link.string());
}

// Recovery runs first so that the existence check sees the vault as recovery leaves it.
void require_note(const std::string& vault, const std::string& note_path) {
  recover_pending_rename_transactions(vault);
  if (!exists(note_path)) fail("File does not exist: {}", text::utf8_lossy(note_path));
}

}  // namespace

Json to_json(const RenameResult& r) {
  Json o = Json::object();
  o["new_path"] = r.new_path;
  o["updated_files"] = r.updated_files;
  o["failed_updates"] = r.failed_updates;
  return o;
}

Json to_json(const DetectedRename& r) {
  Json o = Json::object();
  o["old_path"] = r.old_path;
  o["new_path"] = r.new_path;
  return o;
}

DetectedRename detected_rename_from_json(const Json& v) {
  // Two forms are accepted: an array of exactly two strings, old path first, or an object with
  // both fields.
  if (v.is_array()) {
    if (v.size() != 2) throw json::DecodeError(fmt::format("invalid length {}, expected struct DetectedRename with 2 elements", v.size()));
    return {json::as_string(v[0]), json::as_string(v[1])};
  }
  if (!v.is_object()) throw json::DecodeError("invalid type, expected struct DetectedRename");
  if (!v.contains("old_path")) throw json::DecodeError("missing field `old_path`");
  if (!v.contains("new_path")) throw json::DecodeError("missing field `new_path`");
  return {json::as_string(v["old_path"]), json::as_string(v["new_path"])};
}

// Joins the runs of letters and digits with single dashes: "Été & Co. 2" gives "été-co-2". A title
// with no letter or digit gives "untitled".
std::string title_to_slug(std::string_view title) {
  std::string lowered = text::unicode_lower(title);
  std::string out, piece;
  const auto* s = reinterpret_cast<const uint8_t*>(lowered.data());
  int32_t i = 0, n = static_cast<int32_t>(lowered.size());
  auto flush = [&] {
    // Neighbouring separators flush an empty piece, and dropping it avoids doubled or leading
    // dashes.
    if (piece.empty()) return;
    if (!out.empty()) out += '-';
    out += piece;
    piece.clear();
  };
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // Malformed bytes give a negative c and act as separators; beyond ASCII, letters and numerals
    // of any script are kept.
    bool alnum = c >= 0 && (c < 0x80 ? (std::isalnum(c) != 0)
                                     : (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                                        u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE));
    if (alnum)
      piece.append(lowered, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    else
      flush();
  }
  // The last piece has no separator after it to flush it.
  flush();
  return out.empty() ? "untitled" : out;
}

// For vault "/v/" the path "/v/a/b.md" gives "a/b". A path outside the vault stays whole apart
// from its ".md".
std::string to_path_stem(const std::string& path, const std::string& vault) {
  std::string rel = path;
  std::string root = vault;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Requiring "/" right after the root keeps "/v2/a.md" from being cut as if it lay in "/v".
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    rel = path.substr(root.size() + 1);
  }
  rel = text::replace_all(text::utf8_lossy(rel), "\\", "/");
  if (rel.size() >= 3 && text::ends_with(rel, ".md")) rel.resize(rel.size() - 3);
  return rel;
}

// Reads the title line by line without a YAML parser. A note that does not open with "---" on a
// line of its own has no title here, and a title that is empty once trimmed and unquoted is passed
// over in favour of a later one.
std::optional<std::string> extract_fm_title_value(std::string_view t) {
  if (!text::starts_with(t, "---\n")) return std::nullopt;
  auto body = t.substr(4);
  auto end = body.find("\n---");
  // Without a closing line, the rest of the note is searched.
  auto block = end == std::string_view::npos ? body : body.substr(0, end);
  for (auto& raw : text::split(block, '\n')) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = text::trim_start(line);
    std::string value;
    if (text::starts_with(line, "title:"))
      value = line.substr(6);
    else if (text::starts_with(line, "\"title\":"))
      value = line.substr(8);
    else
      continue;
    value = text::trim(value);
    while (!value.empty() && value.front() == '"') value.erase(0, 1);
    while (!value.empty() && value.back() == '"') value.pop_back();
    while (!value.empty() && value.front() == '\'') value.erase(0, 1);
    while (!value.empty() && value.back() == '\'') value.pop_back();
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// Lists the texts old links may use, without blanks or repeats. Title "Old" with stem "a/old"
// gives "Old", "a/old" and "old"; for a note at the vault root the last two coincide and are
// listed once.
std::vector<std::string> collect_legacy_wikilink_targets(const std::string& old_title, const std::string& old_stem) {
  std::vector<std::string> out;
  auto add = [&](const std::string& s) {
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  add(old_title);
  add(old_stem);
  auto slash = old_stem.find_last_of('/');
  add(slash == std::string::npos ? old_stem : old_stem.substr(slash + 1));
  return out;
}

// Returns how many notes were rewritten and how many could not be read or written. Targets that
// match another note's file name are dropped first, since that needs no reading; then those that
// match another note's title; the remaining ones form a single pattern that is applied to each
// note.
std::pair<std::uint64_t, std::uint64_t> update_wikilinks_in_vault(const std::string& vault,
                                                                   const std::vector<std::string>& targets_in,
                                                                   const std::string& new_stem,
                                                                   const std::string& renamed) {
  std::string root = vault;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  char rbuf[PATH_MAX];
  // Links are later checked against the resolved root. If it cannot be resolved, the given path
  // stands in.
  std::string canonical_root = ::realpath(root.c_str(), rbuf) ? std::string(rbuf) : root;
  const std::vector<std::string> files = vault_notes(root, canonical_root);
  // The renamed note is left out because it may still carry its old title, which would otherwise
  // block the very links that should follow it.
  std::vector<std::string> others;
  for (auto& f : files)
    if (!same_path(f, renamed)) others.push_back(f);

  // A title or file name that another note still carries keeps its links: they may well
  // mean that note. The full old path stem is never ambiguous.
  std::vector<std::string> targets;
  for (auto& t : targets_in) {
    if (t.empty()) continue;
    // The stem of a note at the vault root has no "/", so it is tested like a plain name: "old" is
    // dropped when "b/old.md" exists.
    bool is_path_stem = t.find('/') != std::string::npos;
    bool taken = false;
    if (!is_path_stem) {
      for (auto& f : others) {
        std::string name = file_name_of(f);
        std::string stem = stem_of_name(name);
        if (stem == t) {
          taken = true;
          break;
        }
        // The title of another note: only notes that could carry it are read for it.
        if (parsing::slug_to_title(stem) == t) {
          taken = true;
          break;
        }
      }
    }
    if (!taken) targets.push_back(t);
  }
  if (targets.empty()) return {0, 0};
  // Read every file once (in parallel); a note other than the renamed one whose own
  // title is a target keeps that target's links, as they may mean it.
  std::vector<std::optional<std::string>> texts(others.size());
  // A flat table with one row per note and one column per target: with three targets, note 2 and
  // target 1 meet at 2 * 3 + 1 = 7. It holds char because the threads write neighbouring cells at
  // once, and vector<bool> would pack those into shared bytes.
  std::vector<char> blocks(others.size() * targets.size(), 0);
  auto run_parallel = [&](auto&& fn) { parallel::parallel_for(others.size(), fn); };
  run_parallel([&](std::size_t i) {
    std::error_code ec;
    std::string t = fs::read_file(others[i], ec);
    // The note's entry in `texts` stays empty, which marks it as unreadable for the count below.
    if (ec || !text::is_valid_utf8(t)) return;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      // Path stems cannot be blocked by a title, and the plain search spares deriving the title of
      // a note that never mentions the target.
      if (targets[k].find('/') != std::string::npos || t.find(targets[k]) == std::string::npos) continue;
      if (derive_markdown_title_from_content(t, file_name_of(others[i])) == targets[k]) blocks[i * targets.size() + k] = 1;
    }
    texts[i] = std::move(t);
  });
  std::vector<std::string> kept;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    bool blocked = false;
    for (std::size_t i = 0; i < others.size() && !blocked; ++i) blocked = blocks[i * targets.size() + k];
    if (!blocked) kept.push_back(targets[k]);
  }
  std::uint64_t unreadable = 0;
  for (auto& t : texts) unreadable += t ? 0 : 1;
  // Every target is blocked, so no link changes, but notes that could not be read are still
  // reported.
  if (kept.empty()) return {0, unreadable};
  std::string alternatives;
  // Quoting makes a title such as "C++ (1)" match literally.
  for (std::size_t i = 0; i < kept.size(); ++i) alternatives += (i ? "|" : "") + RE2::QuoteMeta(kept[i]);
  // The one captured group is the optional alias with its bar. With new stem "b/new",
  // "[[Old|see]]" becomes "[[b/new|see]]" and "[[Old]]" becomes "[[b/new]]". Anything else after
  // the name, as in "[[Old#part]]", does not match.
  RE2 pattern("\\[\\[(?:" + alternatives + ")(\\|[^\\]]*?)?\\]\\]");
  if (!pattern.ok()) return {0, 0};
  // RE2 gives a backslash in the replacement a special meaning, so those of the stem are doubled,
  // while "\1" puts the alias back.
  std::string rewrite = "[[" + text::replace_all(new_stem, "\\", "\\\\") + "\\1]]";
  pass_rename_step("links_read");
  // Unreadable notes count as failed from the start. Both totals are atomic because several
  // threads raise them.
  std::atomic<std::uint64_t> rewritten{0}, failed{unreadable};
  run_parallel([&](std::size_t i) {
    if (!texts[i]) return;
    // Each index is handled by one call, so its text can be moved out without a lock.
    switch (rewrite_links(others[i], std::move(*texts[i]), pattern, rewrite)) {
      case Rewrite::Unchanged: break;
      case Rewrite::Written: ++rewritten; break;
      case Rewrite::Failed: ++failed; break;
    }
  });
  return {rewritten.load(), failed.load()};
}

RenameResult rename_note(const std::string& vault, const std::string& note_path, std::string_view new_title_in,
                         const std::optional<std::string>& old_title_in) {
  require_note(vault, note_path);
  std::string new_title = text::trim(new_title_in);
  if (new_title.empty()) throw CommandError("New title cannot be empty");
  std::string content = read_note_text(note_path);
  std::string filename = file_name_of(note_path);
  // A given old title wins over the one in the note, which matters when the note already carries
  // the new title.
  std::string old_title = old_title_in ? *old_title_in : current_title(content, filename);
  std::string new_name = title_to_slug(new_title) + ".md";
  if (new_title == old_title && new_name == filename) return unchanged_result(note_path);
  std::string new_text = content;
  if (new_title != old_title) {
    try {
      new_text = frontmatter::update_frontmatter_content(content, "title", frontmatter::FrontmatterValue{new_title});
    } catch (const CommandError&) {
      new_text = content;  // a title that cannot be written does not stop the rename
    }
  }
  auto ws = RenameWorkspace::create(vault);
  // Different titles can share a slug: "My note" and "My Note!" both give "my-note.md". The file
  // then stays where it is and gets its new text, with no journal operation and no link pass.
  if (new_name == filename) return persist_title_only_update(ws, note_path, new_text);
  std::string parent = parent_of(note_path);
  if (parent.empty()) throw CommandError("Cannot determine parent directory");
  auto op = ws.operation(note_path);
  const std::string old_stem = to_path_stem(note_path, vault);
  // The old title and stem are handed over before the move is committed, and the same pair selects
  // the links to rewrite after it.
  op.set_link_targets(old_title, old_stem);
  auto staged = stage_for_move(ws, note_path, parent, new_text, content);
  auto committed = op.rename_with_candidates(staged, new_name, parent);
  // The links use the path the operation reports, which need not be the name first asked for.
  return finalize_rename(vault, collect_legacy_wikilink_targets(old_title, old_stem), committed.new_path);
}

RenameResult rename_note_filename(const std::string& vault, const std::string& note_path, std::string_view new_stem_in) {
  require_note(vault, note_path);
  std::string stem = text::trim(new_stem_in);
  // A typed ".md" is dropped so that it is not doubled, and the second trim handles "Plan .md",
  // which leaves "Plan " with a space.
  if (text::ends_with(stem, ".md")) stem = text::trim(stem.substr(0, stem.size() - 3));
  if (stem.empty()) throw CommandError("New filename cannot be empty");
  validate_portable_name_segment(stem, "Invalid filename");
  std::string content = read_note_text(note_path);
  std::string filename = file_name_of(note_path);
  std::string title = current_title(content, filename);
  std::string new_name = stem + ".md";
  // Compared before the workspace is created, so an unchanged name touches nothing.
  if (new_name == filename) return unchanged_result(note_path);
  std::string parent = parent_of(note_path);
  if (parent.empty()) throw CommandError("Cannot determine parent directory");
  auto ws = RenameWorkspace::create(vault);
  auto op = ws.operation(note_path);
  const std::string old_stem = to_path_stem(note_path, vault);
  op.set_link_targets(title, old_stem);
  // The text is passed as both new and old because this operation leaves the title inside the note
  // alone.
  auto staged = stage_for_move(ws, note_path, parent, content, content);
  auto committed = op.rename_exact(staged, parent + "/" + new_name);
  return finalize_rename(vault, collect_legacy_wikilink_targets(title, old_stem), committed.new_path);
}

RenameResult move_note_to_folder(const std::string& vault, const std::string& note_path, const std::string& folder) {
  require_note(vault, note_path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) fail("Folder does not exist: {}", text::utf8_lossy(folder));
  if (!S_ISDIR(st.st_mode)) fail("Folder is not a directory: {}", text::utf8_lossy(folder));
  std::string content = read_note_text(note_path);
  std::string filename = file_name_of(note_path);
  std::string title = current_title(content, filename);
  std::string folder_path = folder;
  while (folder_path.size() > 1 && folder_path.back() == '/') folder_path.pop_back();
  std::string target = folder_path + "/" + filename;
  // A move into the folder the note is already in ends here as unchanged.
  if (same_path(target, note_path)) return unchanged_result(note_path);
  auto ws = RenameWorkspace::create(vault);
  auto op = ws.operation(note_path);
  const std::string old_stem = to_path_stem(note_path, vault);
  op.set_link_targets(title, old_stem);
  auto staged = stage_for_move(ws, note_path, folder_path, content, content);
  auto committed = op.rename_exact(staged, target);
  return finalize_rename(vault, collect_legacy_wikilink_targets(title, old_stem), committed.new_path);
}

// Gives a note with a placeholder name the name of its first-level heading. "untitled-note-12.md"
// qualifies and "untitled-draft.md" does not, as the part after the last dash may hold nothing but
// digits. No result means that no rename was called for.
std::optional<RenameResult> auto_rename_untitled(const std::string& vault, const std::string& note_path) {
  std::string name = file_name_of(note_path);
  if (name.empty()) return std::nullopt;
  std::string stem = stem_of_name(name);
  if (!text::starts_with(stem, "untitled-")) return std::nullopt;
  auto last = stem.substr(stem.find_last_of('-') + 1);
  for (char c : last)
    if (c < '0' || c > '9') return std::nullopt;
  std::string content = read_note_text(note_path);
  auto h1 = parsing::extract_h1_title(content);
  if (!h1) return std::nullopt;
  // With no old title given, rename_note takes the one the note has now. If that already equals
  // the heading, the text stays as it is and only the file name changes.
  return rename_note(vault, note_path, *h1, std::nullopt);
}

std::vector<DetectedRename> detect_renames(const std::string& vault) {
  auto spec = git::git_command();
  spec.cwd = vault;
  // Compares tracked files with the last commit, staged or not; -M turns on rename detection and
  // the filter keeps renames only.
  for (const char* a : {"diff", "HEAD", "--name-status", "--diff-filter=R", "-M"}) spec.args.push_back(a);
  process::Result r;
  try {
    r = process::run(spec);
  } catch (const std::exception& e) {
    fail("Failed to run git diff: {}", e.what());
  }
  std::vector<DetectedRename> out;
  // A git failure, such as a repository without a commit, counts as no renames and not as an
  // error.
  if (!r.success()) return out;
  for (auto& raw : text::split(text::utf8_lossy(r.out), '\n')) {
    auto fields = text::split(raw, '\t');
    // A rename line has three tab-separated fields, as in "R100", old path, new path. The number
    // is a similarity score that varies, so only the "R" is tested.
    if (fields.size() < 3 || !text::starts_with(fields[0], "R")) continue;
    if (text::ends_with(fields[1], ".md") && text::ends_with(fields[2], ".md")) out.push_back({fields[1], fields[2]});
  }
  return out;
}

// Handles the renames one after another, so each pass reads the notes as the one before left them.
// The total counts rewrites: a note changed for two renames counts twice.
std::uint64_t update_wikilinks_for_renames(const std::string& vault, const std::vector<DetectedRename>& renames) {
  std::uint64_t total = 0;
  for (auto& r : renames) {
    std::string old_path = vault + "/" + r.old_path, new_path = vault + "/" + r.new_path;
    std::string old_stem = to_path_stem(old_path, vault);
    auto slash = old_stem.find_last_of('/');
    // The old title is derived from the old file name; the note is not read for it.
    std::string title = parsing::slug_to_title(slash == std::string::npos ? old_stem : old_stem.substr(slash + 1));
    auto targets = collect_legacy_wikilink_targets(title, old_stem);
    total += update_wikilinks_in_vault(vault, targets, to_path_stem(new_path, vault), new_path).first;
  }
  return total;
}

}  // namespace velto::vault
