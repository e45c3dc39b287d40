#include "testing/keyring_session.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/process.h"
#include "testing/temp_home.h"

namespace velto::testing {

bool in_keyring_session() { return std::getenv("VELTO_KEYRING_SESSION_CHILD") != nullptr; }

void run_in_keyring_session(const std::string& test_filter) {
  const char* path = std::getenv("PATH");
  const std::string path_value = path ? path : "/usr/bin:/bin";
  if (!process::find_in_path("dbus-run-session", path_value) ||
      !process::find_in_path("gnome-keyring-daemon", path_value))
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";

  TempDir home;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  process::Spec spec{
      .program = "dbus-run-session",
      .args = {"--", "sh", "-c",
               "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90; "
               "exec \"$0\" --gtest_filter=\"$1\"",
               self, test_filter}};
  spec.env_overrides["HOME"] = home.path();
  spec.env_overrides["XDG_DATA_HOME"] = home.path() + "/.local/share";
  spec.env_overrides["XDG_CONFIG_HOME"] = home.path() + "/.config";
  spec.env_overrides["XDG_RUNTIME_DIR"] = home.path();
  spec.env_overrides["VELTO_KEYRING_SESSION_CHILD"] = "1";
  spec.env_overrides["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  const auto r = process::run(spec, {.timeout = std::chrono::seconds(120)});
  ASSERT_NE(r.exit_code, 90) << "gnome-keyring-daemon could not be started:\n" << r.err;
  EXPECT_TRUE(r.success()) << r.out << r.err;
  // The child must really have run the body, not filtered everything out.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

}  // namespace velto::testing
