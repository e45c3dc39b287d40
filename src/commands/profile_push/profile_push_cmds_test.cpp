/*
 * Exercises the profile publishing and identity readout commands end to end, once through a
 * dispatcher in this process and once through the command-line program. Both tests build the same
 * chain in the same order: a secret store, an identity generated into it, a vault seeded for that
 * identity, and a fake relay whose address reaches the commands as RELAY_URL. The `args` record
 * that the prepare command answers is passed unchanged to the push command, so the two are tested
 * as one path.
 */
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/process.h"
#include "identity/keychain.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "platform/secret_store.h"
#include "testing/fake_relay.h"
#include "testing/git_vault.h"
#include "testing/keyring_session.h"
#include "testing/scoped_env.h"
#include "testing/seeded_vault.h"

namespace velto::commands::profile_push {
namespace {

using json::Json;

TEST(ProfilePushCommands, FourCommandsReadNothingBackIntoTheVault) {
  auto store = std::make_shared<platform::MemorySecretStore>();
  // The commands find the store through this process-wide setting, not through an argument, so it
  // has to be set before the first call. The test ends by setting it back to null.
  platform::set_secret_store(store);
  const identity::Identity id = identity::keychain::generate_and_store(*store);
  testing::GitVault vault;
  testing::seed_vault(vault.path(), id);
  // Committing the seeded files gives a baseline: the empty `git status --porcelain` after the
  // four calls then shows that they left no change for git to report.
  vault.git({"add", "-A"});
  vault.git({"commit", "-qm", "seeded"});
  testing::FakeRelay relay;
  testing::ScopedEnv url("RELAY_URL", relay.url());

  lib::AppState app;
  lib::Dispatcher d(app);
  const Json at{{"vaultPath", vault.path()}};
  auto prepared = d.call({"prepare_profile_push", at, {}});
  ASSERT_TRUE(prepared.ok) << prepared.value;
  EXPECT_EQ(prepared.value["address"], id.relay_address());
  auto pushed = d.call({"push_profile", Json{{"args", prepared.value["args"]}}, {}});
  ASSERT_TRUE(pushed.ok) << pushed.value;
  EXPECT_EQ(pushed.value, (Json{{"success", true}, {"profile_url", relay.url() + "/a/" + id.relay_address()}}));
  EXPECT_EQ(d.call({"read_velto_address", at, {}}).value, id.relay_address());
  EXPECT_EQ(d.call({"read_velto_identity_summary", at, {}}).value,
            (Json{{"address", id.relay_address()}, {"displayName", "Jeanne Dupont"}, {"publicKeyHex", id.public_key_hex()}}));
  EXPECT_EQ(vault.git({"status", "--porcelain"}), "");

  // The arguments are read before anything runs; a module failure is the answer's text.
  Json args = prepared.value["args"];
  args.erase("competencies");
  auto refused = d.call({"push_profile", Json{{"args", args}}, {}});
  EXPECT_EQ(refused.value, "invalid args `args` for command `push_profile`: missing field `competencies`");
  // Still the 3 requests of the earlier calls: the refused record sent nothing.
  EXPECT_EQ(relay.requests().size(), 3u);
  auto missing = d.call({"prepare_profile_push", Json{{"vaultPath", vault / "nope"}}, {}});
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.value.get<std::string>().starts_with("cannot read ")) << missing.value;
  platform::set_secret_store(nullptr);
}

// The command-line program against a real Secret Service holding the identity, as the
// desktop runs it.
TEST(ProfilePushCommands, CommandLineProgramPublishesFromARealKeyring) {
  // Outside a keyring session the test only starts itself again by name inside one and returns;
  // the nested run takes the path below. The string must stay equal to the suite and test names.
  if (!testing::in_keyring_session()) {
    testing::run_in_keyring_session("ProfilePushCommands.CommandLineProgramPublishesFromARealKeyring");
    return;
  }
  auto store = platform::make_libsecret_store();
  const identity::Identity id = identity::keychain::generate_and_store(*store);
  testing::TempDir vault;
  testing::seed_vault(vault.path(), id);
  testing::FakeRelay relay;
  // Passes the command name and its arguments as compact JSON, and sets RELAY_URL for the child
  // alone. A non-zero exit is recorded as a failure, but the output is still returned.
  auto cli = [&](const std::string& command, const Json& args) {
    auto r = process::run({.program = VELTO_CLI,
                           .args = {command, json::dump_compact(args)},
                           .env_overrides = {{"RELAY_URL", relay.url()}}});
    EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err;
    return r.out;
  };
  const Json at{{"vaultPath", vault.path()}};
  const std::string prepared = cli("prepare_profile_push", at);
  const Json answer = json::parse(prepared);
  // Parsing and dumping again must give the same text, which pins the output to pretty-printed
  // JSON plus one newline.
  EXPECT_EQ(prepared, json::dump_pretty(answer) + "\n");
  EXPECT_EQ(answer["source"], "profile.public.json");
  EXPECT_EQ(cli("push_profile", Json{{"args", answer["args"]}}),
            json::dump_pretty(Json{{"success", true}, {"profile_url", relay.url() + "/a/" + id.relay_address()}}) + "\n");
  EXPECT_EQ(cli("read_velto_address", at), "\"" + id.relay_address() + "\"\n");
  EXPECT_EQ(json::parse(cli("read_velto_identity_summary", at))["displayName"], "Jeanne Dupont");
  // The key was written to the Secret Service, not to this object's memory, so it is removed
  // explicitly.
  store->remove(identity::keychain::kService, id.address());
}

}  // namespace
}  // namespace velto::commands::profile_push
