// Test fixture helpers: a fresh temporary folder, and a temporary HOME (with the XDG
// variables cleared) that is put back when the object goes away.
#pragma once

#include <optional>
#include <string>

namespace velto::testing {

// A new empty folder under $TMPDIR, removed (recursively) on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path()/rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Points HOME at a fresh folder and unsets XDG_CONFIG_HOME / XDG_DATA_HOME.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }

 private:
  TempDir dir_;
  std::optional<std::string> old_home_, old_config_, old_data_;
};

// Writes a file (creating parent folders); aborts the test on failure.
void write_file(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace velto::testing
