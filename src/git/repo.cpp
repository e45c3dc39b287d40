#include "git/repo.h"

#include <array>
#include <filesystem>
#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"
#include "git/internal/util.h"
#include "git/options.h"
#include "git/runner.h"

namespace velto::git {
namespace stdfs = std::filesystem;

const std::string_view kDefaultGitignore =
    "# Velto app files (machine-specific, never commit)\n"
    ".velto/settings.json\n"
    "\n"
    "# macOS\n"
    ".DS_Store\n"
    ".AppleDouble\n"
    ".LSOverride\n"
    "\n"
    "# Thumbnails\n"
    "._*\n"
    "\n"
    "# Editors\n"
    ".vscode/\n"
    ".idea/\n"
    "*.swp\n"
    "*.swo\n";

namespace {

bool entry_exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || ::stat(path.c_str(), &st) == 0;
}

std::string canonical_or_same(const std::string& p) {
  std::error_code ec;
  auto c = stdfs::canonical(p, ec);
  return ec ? stdfs::path(p).lexically_normal().string() : c.string();
}

}  // namespace

void ensure_author_config(const std::string& vault) {
  const auto opts = git_options();
  const std::array<std::pair<const char*, std::string>, 2> keys = {
      std::pair{"user.name", opts.author_name}, std::pair{"user.email", opts.author_email}};
  for (const auto& [key, value] : keys) {
    process::Result r;
    try {
      r = internal::run(vault, {"config", "--local", key});
    } catch (const process::SpawnError& e) {
      fail("Failed to check git config {}: {}", key, internal::spawn_text(e));
    }
    if (r.success() && !internal::trimmed(r.out).empty()) continue;
    run_git(vault, {"config", "--local", key, value});
  }
}

void ensure_gitignore(const std::string& vault) {
  auto path = paths::join(vault, ".gitignore");
  if (entry_exists(path)) return;
  if (auto err = fs::atomic_write(path, kDefaultGitignore)) fail("Failed to write .gitignore: {}", fs::error_text(*err));
}

void ensure_gitignore_rule(const std::string& vault, const std::string& rule) {
  auto path = paths::join(vault, ".gitignore");
  std::string content;
  std::error_code ec;
  if (stdfs::exists(stdfs::symlink_status(path, ec)) || stdfs::exists(path, ec)) {
    std::error_code rec;
    content = fs::read_file(path, rec);
    if (rec) fail("Failed to read .gitignore: {}", fs::error_text(rec));
    if (!text::is_valid_utf8(content)) fail("Failed to read .gitignore: stream did not contain valid UTF-8");
  }
  for (const auto& line : internal::lines(content))
    if (text::trim(line) == rule) return;
  if (!content.empty() && content.back() != '\n') content += '\n';
  content += rule;
  content += '\n';
  if (auto err = fs::atomic_write(path, content)) fail("Failed to write .gitignore: {}", fs::error_text(*err));
}

void exclude_locally(const std::string& vault, const std::string& rule) {
  std::string v = vault;
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  struct stat st{};
  if (::stat((v + "/.git").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const std::string file = v + "/.git/info/exclude";
  std::error_code ec;
  std::string current = fs::read_file(file, ec);
  for (const auto& l : text::split(current, '\n'))
    if (text::trim(l) == rule) return;
  if (!current.empty() && current.back() != '\n') current += '\n';
  current += rule + "\n";
  fs::create_dirs(v + "/.git/info");
  fs::atomic_write(file, current);
}

void init_repo(const std::string& vault) {
  run_git(vault, {"init"});
  ensure_author_config(vault);
  ensure_gitignore(vault);
  run_git(vault, {"add", "."});
  run_git(vault, {"-c", "commit.gpgsign=false", "commit", "-m", "Initial vault setup"});
}

std::string broad_folder_refusal(const std::string& folder) {
  auto message = [&] {
    return fmt::format(
        "Choose a dedicated vault folder before initializing Git. '{}' looks like a broad personal folder; "
        "create or select a subfolder such as '{}' instead.",
        folder, paths::join(folder, "Velto"));
  };
  // The file-system root and the home folder are never a vault, whatever they hold.
  auto canon = canonical_or_same(folder);
  if (canon == "/") return message();
  if (auto home = paths::home_dir(); home && !home->empty() && canon == canonical_or_same(*home)) return message();

  auto name = stdfs::path(folder).lexically_normal().filename().string();
  if (name.empty()) name = stdfs::path(folder).lexically_normal().parent_path().filename().string();
  if (!text::is_valid_utf8(name)) return {};
  static const std::array<std::string_view, 9> broad = {"music",    "movies",    "public",    "videos",   "desktop",
                                                        "pictures", "documents", "downloads", "templates"};
  auto lower = text::ascii_lower(name);
  bool is_broad = false;
  for (auto b : broad) is_broad = is_broad || lower == b;
  if (!is_broad) return {};
  static const std::array<const char*, 4> marker_files = {"AGENTS.md", "CLAUDE.md", "type.md", "note.md"};
  static const std::array<const char*, 3> marker_dirs = {"attachments", "type", "views"};
  std::error_code ec;
  for (auto f : marker_files)
    if (stdfs::is_regular_file(paths::join(folder, f), ec)) return {};
  for (auto d : marker_dirs)
    if (stdfs::is_directory(paths::join(folder, d), ec)) return {};
  return message();
}

void init_git_repo(const std::string& vault_path) {
  auto folder = paths::expand_tilde(vault_path);
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) fail("Choose an existing vault folder before initializing Git");
  if (!S_ISDIR(st.st_mode)) fail("Choose a folder before initializing Git");
  if (auto refusal = broad_folder_refusal(folder); !refusal.empty()) throw CommandError(refusal);
  init_repo(folder);
}

}  // namespace velto::git
