#include "platform/mail_accounts.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto::platform::mail_accounts {
namespace {

// The git asked for the user's address runs in English like every other git child: a git
// that answers with its locale shows what it was given.
TEST(MailAccounts, GitIsAskedInEnglish) {
  testing::TempDir bin;
  testing::write_script(bin / "git", "printf '%s' \"$LC_ALL-${LANGUAGE:-none}@example.org\"\n");
  testing::FrenchDesktop french;
  testing::ScopedEnv path("PATH", bin.path() + ":/usr/bin:/bin");
  EXPECT_EQ(own_card_emails(), std::vector<std::string>{"C.UTF-8-none@example.org"});
}

}  // namespace
}  // namespace velto::platform::mail_accounts
