/*
 * Gives tests a throwaway folder, a HOME that points into one, and whole-file reads and writes.
 */
#include "testing/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velto::testing {
namespace {
std::optional<std::string> get(const char* k) {
  const char* v = std::getenv(k);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
// An empty optional stands for a variable that was not set, so it is unset again, not set to "".
void put(const char* k, const std::optional<std::string>& v) {
  if (v)
    ::setenv(k, v->c_str(), 1);
  else
    ::unsetenv(k);
}
}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the X's in this buffer, so afterwards `tmpl` holds the real folder name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "velto-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome()
    : old_home_(get("HOME")), old_config_(get("XDG_CONFIG_HOME")), old_data_(get("XDG_DATA_HOME")) {
  ::setenv("HOME", dir_.path().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
}

// The variables go back before `dir_` is destroyed, so HOME does not name a removed folder.
TempHome::~TempHome() {
  put("HOME", old_home_);
  put("XDG_CONFIG_HOME", old_config_);
  put("XDG_DATA_HOME", old_data_);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace velto::testing
