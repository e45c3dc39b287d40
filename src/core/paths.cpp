/*
 * Finds the home folder and builds other paths from it: tilde expansion, the XDG folders and the
 * list of nvm version folders, with join doing the gluing. Splitting a path into components stands
 * apart and works on the text alone, without touching the disk.
 */
#include "core/paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "core/text.h"

namespace velto::paths {

std::optional<std::string> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw{};
  struct passwd* result = nullptr;
  // getpwuid_r also returns 0 when no entry matches and then leaves `result` null, so both are
  // tested. pw_dir points into `buf`, hence the copy into a string.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
      result->pw_dir && *result->pw_dir)
    return std::string(result->pw_dir);
  return std::nullopt;
}

std::string join(std::string_view a, std::string_view b) {
  if (!b.empty() && b.front() == '/') return std::string(b);
  std::string out(a);
  if (out.empty() || out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string expand_tilde(std::string_view path) {
  auto home = home_dir();
  if (!home) return text::utf8_lossy(path);
  if (path == "~") return text::utf8_lossy(*home);
  // For "~//etc" the rest is "/etc", which is absolute, so join drops the home folder.
  if (text::starts_with(path, "~/")) return text::utf8_lossy(join(*home, path.substr(2)));
  return text::utf8_lossy(path);
}

namespace {
std::optional<std::string> xdg(const char* var, const char* fallback) {
  // A relative value counts as unset.
  if (const char* v = std::getenv(var); v && *v == '/') return std::string(v);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return join(*home, fallback);
}
}  // namespace

std::optional<std::string> config_dir() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::optional<std::string> data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }

std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  if (!p.empty() && p.front() == '/') out.emplace_back("/");
  std::size_t i = 0;
  // `i` may equal the size after a trailing slash; that last part is empty and dropped. For "a/b"
  // it runs 0, 2, 4 and stops.
  while (i <= p.size()) {
    auto j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    auto part = p.substr(i, j - i);
    // "./a" gives ".", "a", but "/./a" gives "/", "a". A ".." is kept, not resolved.
    if (!part.empty() && !(part == "." && !out.empty())) out.emplace_back(part);
    i = j + 1;
  }
  return out;
}

std::vector<std::string> nvm_version_folders(std::string_view home, NameOrder order, bool folders_only) {
  namespace stdfs = std::filesystem;
  std::vector<std::string> names;
  const std::string root = join(home, ".nvm/versions/node");
  std::error_code ec;
  stdfs::directory_iterator it(root, ec);
  for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    // A separate error code lets a broken link be skipped without ending the loop through `ec`.
    if (folders_only && !stdfs::is_directory(it->path(), e2)) continue;
    names.push_back(it->path().filename().string());
  }
  // The directory iterator promises no order, so the sort makes the result repeatable.
  std::sort(names.begin(), names.end());
  if (order == NameOrder::Descending) std::reverse(names.begin(), names.end());
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back(root + "/" + n);
  return out;
}

}  // namespace velto::paths
