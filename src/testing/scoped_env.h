// Test helpers: scoped environment variables, executable scripts and a fake `node`.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "testing/temp_home.h"

namespace velto::testing {

// Sets (or, with nothing, unsets) a variable and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A French desktop for the children this process starts: messages in French wherever a
// program ships the translation (git does), with no French locale installed.
class FrenchDesktop {
 public:
  FrenchDesktop()
      : lang_("LANG", "C.UTF-8"), language_("LANGUAGE", "fr"), all_("LC_ALL", std::nullopt),
        messages_("LC_MESSAGES", std::nullopt) {}

 private:
  ScopedEnv lang_, language_, all_, messages_;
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
