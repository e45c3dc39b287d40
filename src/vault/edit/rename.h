// Note renames and moves with wikilink rewriting. Every move goes through the rename
// journal; afterwards each link that named the note by its old title, path or file name
// is rewritten to the new path stem in every Markdown file of the vault (the vault's own
// folders only: links are not followed out of it, ".git" is skipped), except where that
// old name also names another note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace velto::vault {

struct RenameResult {
  std::string new_path;
  std::uint64_t updated_files = 0;
  std::uint64_t failed_updates = 0;
};
json::Json to_json(const RenameResult& r);

struct DetectedRename {
  std::string old_path;
  std::string new_path;
};
json::Json to_json(const DetectedRename& r);
// An object with both keys, or the two texts as an array. Throws json::DecodeError.
DetectedRename detected_rename_from_json(const json::Json& v);

std::string title_to_slug(std::string_view title);
std::string to_path_stem(const std::string& path, const std::string& vault);
std::optional<std::string> extract_fm_title_value(std::string_view text);
std::vector<std::string> collect_legacy_wikilink_targets(const std::string& old_title, const std::string& old_stem);
// (files rewritten, files failed). `renamed` is the note's new path, which is skipped.
std::pair<std::uint64_t, std::uint64_t> update_wikilinks_in_vault(const std::string& vault,
                                                                   const std::vector<std::string>& targets,
                                                                   const std::string& new_stem,
                                                                   const std::string& renamed);

RenameResult rename_note(const std::string& vault, const std::string& note_path, std::string_view new_title,
                         const std::optional<std::string>& old_title);
RenameResult rename_note_filename(const std::string& vault, const std::string& note_path, std::string_view new_stem);
RenameResult move_note_to_folder(const std::string& vault, const std::string& note_path, const std::string& folder);
std::optional<RenameResult> auto_rename_untitled(const std::string& vault, const std::string& note_path);
std::vector<DetectedRename> detect_renames(const std::string& vault);
std::uint64_t update_wikilinks_for_renames(const std::string& vault, const std::vector<DetectedRename>& renames);

}  // namespace velto::vault
