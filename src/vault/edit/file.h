// Note files: reading a note's text or bytes, saving it whole (atomically, keeping its
// mode and owner, through a symbolic link to its target), creating a note only when
// nothing is at its path. The dates and size of a file: `vault/model/file_metadata.h`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vault/model/file_metadata.h"

namespace velto::vault {

// The path used for file I/O ("\\?\" device paths get backslashes).
std::string normalized_for_file_io(std::string_view path);

// The note's bytes: "File does not exist: {}", "Path is not a file: {}", "Failed to read {}: {}".
std::string read_existing_note_bytes(const std::string& path);
// The note's text; bytes that are not UTF-8 give "File is not valid UTF-8 text: {}".
std::string get_note_content(const std::string& path);
// Replaces the note with `content` (missing parents created; a read-only file refused;
// refused permission retried after 25, 50, 100 and 200 ms). A failed save leaves the
// old content whole. `before_replace`, when given, is the writer's last check, made once
// the new bytes are on disk and just before they replace the note (see
// fs::AtomicWriteOptions); its error fails the save with the note untouched.
void save_note_content(const std::string& path, std::string_view content,
                       const std::function<std::optional<std::error_code>()>& before_replace = {});
// The retrying write of a save, with the write and the pause given (tests replace them).
using NoteWriter = std::function<std::optional<std::error_code>(const std::string& target, std::string_view content)>;
using Pause = std::function<void(std::chrono::milliseconds)>;
void write_with_permission_retry(const std::string& target, std::string_view content, const NoteWriter& write,
                                 const Pause& pause, const std::string& shown_path);
// Creates a new note whole or not at all; "File already exists: {}" when anything is at
// the path.
void create_note_content(const std::string& path, std::string_view content);
// The checks before a write: the parent exists, the file (if any) has a write bit.
void validate_save_path(const std::string& io_path, const std::string& shown_path);
// "Failed to {verb} {path}: {error}", or the invalid-path text for EINVAL.
std::string note_io_error(std::string_view verb, std::string_view path, const std::error_code& ec);

}  // namespace velto::vault
