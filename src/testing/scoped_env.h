// Test helpers: scoped environment variables, executable scripts and a fake `node`.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/temp_home.h"

namespace velto::testing {

// Sets (or, with nothing, unsets) a variable and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Writes an executable shell script.
inline void write_script(const std::string& path, const std::string& body) {
  velto::testing::write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// A fake `node` that answers `--version` with `version`.
inline void write_fake_node(const std::string& path, const std::string& version) {
  write_script(path, "if [ \"$1\" = --version ]; then echo '" + version + "'; exit 0; fi\nexit 1\n");
}

}  // namespace velto::testing
