/*
 * Stages every change in the vault and commits it, with one further attempt that switches signing
 * off. run_commit hands a failure back as a value instead of throwing, which lets git_commit read
 * git's words through is_signing_failure and choose between retrying and reporting.
 */
#include "git/commit.h"

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "git/internal/util.h"
#include "git/repo.h"

namespace velto::git::commit {
namespace {

std::string detail_of(const CommitFailure& f) {
  // Standard error comes first, but git prints "nothing to commit" on standard output, hence the
  // fallback.
  auto err = text::trim(f.stderr_text);
  return err.empty() ? text::trim(f.stdout_text) : err;
}

}  // namespace

std::variant<std::string, CommitFailure> run_commit(const std::string& vault, const std::string& message,
                                                    bool unsigned_commit) {
  std::vector<std::string> args;
  // "-c" must stand before the subcommand. It overrides the setting for this one run and leaves
  // the user's configuration alone.
  if (unsigned_commit) args = {"-c", "commit.gpgsign=false"};
  args.insert(args.end(), {"commit", "-m", message});
  process::Result r;
  try {
    r = internal::run(vault, args);
  } catch (const process::SpawnError& e) {
    // Placed in the standard error slot, where detail_of looks first.
    return CommitFailure{"", "Failed to run git commit: " + internal::spawn_text(e)};
  }
  if (r.success()) return text::utf8_lossy(r.out);
  return CommitFailure{text::utf8_lossy(r.out), text::utf8_lossy(r.err)};
}

bool is_signing_failure(const std::string& detail) {
  auto d = text::ascii_lower(detail);
  auto has = [&](const char* s) { return d.find(s) != std::string::npos; };
  // "failed to write commit object" also ends failures unrelated to signing, so it counts only
  // together with "sign" or "gpg".
  return has("cannot run gpg") || has("gpg failed to sign") || has("failed to sign the data") || has("gpg.ssh") ||
         (has("failed to write commit object") && (has("sign") || has("gpg")));
}

std::string git_commit(const std::string& vault, const std::string& message) {
  // A save cut short by a crash leaves its temporary file beside the note.
  exclude_locally(vault, fs::kAtomicTempPattern);
  process::Result add;
  try {
    add = internal::run(vault, {"add", "-A"});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git add: {}", internal::spawn_text(e));
  }
  if (!add.success()) fail("git add failed: {}", text::utf8_lossy(add.err));
  // Must precede the commit, which git refuses when it has no author identity.
  ensure_author_config(vault);
  auto first = run_commit(vault, message, false);
  if (auto* out = std::get_if<std::string>(&first)) return *out;
  auto detail = detail_of(std::get<CommitFailure>(first));
  if (!is_signing_failure(detail)) fail("git commit failed: {}", detail);
  auto second = run_commit(vault, message, true);
  if (auto* out = std::get_if<std::string>(&second)) return *out;
  fail("git commit signing failed; retried without signing but git commit still failed: {}",
       detail_of(std::get<CommitFailure>(second)));
}

}  // namespace velto::git::commit
