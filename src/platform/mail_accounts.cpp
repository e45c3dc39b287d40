/*
 * Gathers the user's e-mail addresses from git's global configuration, the profile files of
 * Evolution and Thunderbird, and the GNOME Online Accounts file. Values are passed on as found:
 * duplicates stay in, and nothing tests that a value looks like an address. The file readers share
 * load_key_file and read_small, which turn a missing, oversized or malformed file into an empty
 * result, so a bad file costs only its own entries. Git alone is asked through a child process.
 */
#include "platform/mail_accounts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <glib.h>
#include <re2/re2.h>

#include "core/fs.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "platform/git_env.h"

namespace velto::platform::mail_accounts {
namespace {

namespace stdfs = std::filesystem;
constexpr std::uintmax_t kMaxFileSize = 8u << 20;  // account files are small; skip anything huge

struct KeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::optional<std::string> read_small(const std::string& path) {
  std::error_code ec;
  // is_regular_file is false for a missing path, so file_size is asked only about regular files.
  // If file_size fails it returns the largest uintmax_t, which is also over the limit. A file of
  // exactly 8 MiB still passes.
  if (!stdfs::is_regular_file(path, ec) || stdfs::file_size(path, ec) > kMaxFileSize || ec) return std::nullopt;
  std::string text = fs::read_file(path, ec);
  if (ec) return std::nullopt;
  return text;
}

KeyFile load_key_file(const std::string& path) {
  auto text = read_small(path);
  if (!text) return nullptr;
  KeyFile kf(g_key_file_new());
  // One syntax error rejects the whole file; the owning pointer frees the half-loaded key file on
  // this return.
  if (!g_key_file_load_from_data(kf.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) return nullptr;
  return kf;
}

std::optional<std::string> key_string(GKeyFile* kf, const char* group, const char* key) {
  // GLib hands back a newly allocated string, or null when the group or key is missing, so the
  // value is copied and then freed here.
  gchar* v = g_key_file_get_string(kf, group, key, nullptr);
  if (!v) return std::nullopt;
  std::string out(v);
  g_free(v);
  return out;
}

std::vector<std::string> groups_of(GKeyFile* kf) {
  std::vector<std::string> out;
  gsize n = 0;
  gchar** groups = g_key_file_get_groups(kf, &n);
  for (gsize i = 0; i < n; ++i) out.emplace_back(groups[i]);
  g_strfreev(groups);
  return out;
}

std::string config_home() {
  if (auto d = paths::config_dir()) return *d;
  return {};
}

void evolution_identities(std::vector<std::string>& out) {
  const std::string home = config_home();
  if (home.empty()) return;
  const std::string dir = paths::join(home, "evolution/sources");
  std::error_code ec;
  std::vector<std::string> files;
  // The error_code forms keep a missing or unreadable directory from throwing: the loop just ends,
  // with the names found so far.
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".source") files.push_back(it->path().string());
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    KeyFile kf = load_key_file(f);
    if (!kf) continue;
    if (!g_key_file_has_group(kf.get(), "Mail Identity")) continue;
    // Only the exact text "false" skips an identity. A file without the Enabled key counts as
    // enabled.
    if (auto enabled = key_string(kf.get(), "Data Source", "Enabled"); enabled && *enabled == "false") continue;
    if (auto a = key_string(kf.get(), "Mail Identity", "Address")) out.push_back(*a);
  }
}

void thunderbird_identities(std::vector<std::string>& out) {
  auto home = paths::home_dir();
  if (!home) return;
  const std::string base = paths::join(*home, ".thunderbird");
  KeyFile ini = load_key_file(paths::join(base, "profiles.ini"));
  if (!ini) return;
  // Latin-1 so that every byte is one character: an address is kept byte for byte.
  static const RE2 pref(R"re(^\s*user_pref\(\s*"mail\.identity\.[^"]+\.useremail"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\);)re",
                        RE2::Latin1);
  for (const auto& group : groups_of(ini.get())) {
    // Position 0 makes rfind a prefix test: "Profile0" passes, "General" does not.
    if (group.rfind("Profile", 0) != 0) continue;
    auto path = key_string(ini.get(), group.c_str(), "Path");
    if (!path || path->empty()) continue;
    auto relative = key_string(ini.get(), group.c_str(), "IsRelative");
    // Only IsRelative=0 makes Path stand alone. Otherwise, even with the key missing,
    // Path=abc.default becomes ~/.thunderbird/abc.default.
    const std::string folder = (relative && *relative == "0") ? *path : paths::join(base, *path);
    auto prefs = read_small(paths::join(folder, "prefs.js"));
    if (!prefs) continue;
    for (const auto& line : text::split(*prefs, '\n')) {
      std::string email;
      // The pattern's ^ holds the match to the start of the line, so a pref behind // is skipped.
      if (RE2::PartialMatch(line, pref, &email)) out.push_back(std::move(email));
    }
  }
}

}  // namespace

std::vector<std::string> own_card_emails() {
  std::vector<std::string> out;
  try {
    process::Spec spec{.program = "git", .args = {"config", "--global", "--get-all", "user.email"}};
    use_english_git(spec);
    const auto r = process::run(spec, {.timeout = std::chrono::seconds(3)});
    // git exits with an error when user.email is not set, which is an ordinary empty answer here.
    // A git that cannot be started ends the same way through the catch below.
    if (!r.success()) return out;
    for (auto& line : text::split(text::utf8_lossy(r.out), '\n')) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
  } catch (const process::SpawnError&) {
  }
  return out;
}

std::vector<std::string> mail_client_emails() {
  std::vector<std::string> out;
  evolution_identities(out);
  thunderbird_identities(out);
  return out;
}

std::vector<std::string> online_account_emails() {
  std::vector<std::string> out;
  const std::string home = config_home();
  if (home.empty()) return out;
  KeyFile kf = load_key_file(paths::join(home, "goa-1.0/accounts.conf"));
  if (!kf) return out;
  for (const auto& group : groups_of(kf.get())) {
    if (group.rfind("Account ", 0) != 0) continue;
    // Both keys are read, so one account can add two values, even equal ones.
    for (const char* key : {"PresentationIdentity", "Identity"})
      if (auto v = key_string(kf.get(), group.c_str(), key)) out.push_back(*v);
  }
  return out;
}

}  // namespace velto::platform::mail_accounts
