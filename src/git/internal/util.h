// Private helpers of the git module: one git run with the options the callers need,
// git's output split into lines, the full Unicode lower-casing the failure classes use,
// credential redaction and literal pathspecs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace velto::git::internal {

struct RunOptions {
  std::map<std::string, std::string> env;  // added to the runner's environment
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> stdin_data;
  bool discard_stdout = false;
  process::LineFn on_stdout_line;
  bool keep_stdout = true;  // false: lines are only delivered, `Result::out` stays empty
  bool no_cwd = false;  // run in the application's own folder instead of `folder`
};

// Runs git (the runner's program, PATH and fixed flags) with `args` in `folder`.
// Throws process::SpawnError when git cannot be started.
process::Result run(const std::string& folder, const std::vector<std::string>& args,
                    const RunOptions& options = {});

// Runs `git log ...` (args begin with "log"). Nothing when the repository has no commit
// yet; throws CommandError "Failed to run git log: {}" when git cannot start and
// "git log failed: {}" (git's error output) for any other failure.
std::optional<process::Result> run_log(const std::string& folder, const std::vector<std::string>& args,
                                       const RunOptions& options = {});

// The environment of every git run that talks to a remote: never a terminal prompt, never
// an SSH pass-phrase helper, never an interactive credential manager window.
std::map<std::string, std::string> network_env();
// Options of a network run: network_env and the configured time limit.
RunOptions network_run();
// The configured network time limit in whole seconds (for messages).
long long network_timeout_seconds();

// Text split at "\n" with one "\r" before it dropped; a last line without "\n" counts, and
// a final "\n" does not start another line.
std::vector<std::string> lines(std::string_view text);
// Full Unicode lower-casing (ICU, root locale).
std::string unicode_lower(std::string_view text);
// An unsigned 32-bit decimal number, or nothing.
std::optional<std::uint32_t> parse_u32(std::string_view text);
// "scheme://user:password@host" anywhere in `text` becomes "scheme://user:***@host".
std::string redact_credentials(std::string_view text);
// ":(literal)" + path: git matches the path exactly, with no glob or magic.
std::string literal(std::string_view path);
// The system error text of a spawn failure.
std::string spawn_text(const process::SpawnError& e);
// Lossy UTF-8 of bytes, trimmed.
std::string trimmed(std::string_view bytes);

}  // namespace velto::git::internal
