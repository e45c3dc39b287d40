#include "identity/keychain.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "testing/keyring_session.h"

namespace velto::identity::keychain {
namespace {

using platform::MemorySecretStore;

TEST(Keychain, GenerateStoresTheSeedUnderTheAddressAndLoadRebuildsIt) {
  MemorySecretStore store;
  const Identity id = generate_and_store(store);
  EXPECT_EQ(store.load(kService, id.address()), id.seed_for_storage());
  EXPECT_EQ(store.size(), 1u);
  auto loaded = load(store, id.address());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->public_key_hex(), id.public_key_hex());
  EXPECT_EQ(store.size(), 1u);  // the refresh replaced the item, it did not add one
  EXPECT_FALSE(load(store, "0000"));
  std::string upper = id.address();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(load(store, upper));  // accounts are matched exactly
}

TEST(Keychain, WrongSizedOrMisfiledSeedsAreCorruptedAndLeftInPlace) {
  MemorySecretStore store;
  const Identity other = Identity::generate();
  const Identity mine = Identity::generate();
  struct Case {
    std::string account, data;
  } cases[] = {{"a31", std::string(31, 'x')}, {"a33", std::string(33, 'x')},
               // a valid seed filed under someone else's address
               {mine.address(), other.seed_for_storage()}};
  for (const auto& c : cases) {
    store.store(kService, c.account, c.data, "old");
    try {
      load(store, c.account);
      ADD_FAILURE() << c.account;
    } catch (const KeychainError& e) {
      EXPECT_EQ(e.kind, KeychainError::Kind::Corrupted);
      EXPECT_STREQ(e.what(), "stored keychain entry is corrupted");
    }
    EXPECT_EQ(store.load(kService, c.account), c.data);
    EXPECT_EQ(store.label_of(kService, c.account), "old");
  }
}

TEST(Keychain, BackendFailuresAreReportedAndAFailedRefreshOnlyWarns) {
  MemorySecretStore store;
  store.fail_next_store("no Secret Service is available (test)");
  try {
    generate_and_store(store);
    ADD_FAILURE();
  } catch (const KeychainError& e) {
    EXPECT_EQ(e.kind, KeychainError::Kind::Backend);
    EXPECT_STREQ(e.what(), "keychain backend error: no Secret Service is available (test)");
  }
  EXPECT_EQ(store.size(), 0u);

  const Identity id = generate_and_store(store);
  store.fail_next_load("locked");
  EXPECT_THROW(load(store, id.address()), KeychainError);

  std::vector<std::string> warnings;
  log::set_sink([&](log::Level, std::string_view target, std::string_view msg) {
    warnings.push_back(std::string(target) + "|" + std::string(msg));
  });
  store.fail_next_store("refused");
  auto loaded = load(store, id.address());
  log::set_sink({});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(store.load(kService, id.address()), id.seed_for_storage());  // never lost
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "velto_lib::identity::keychain|failed to refresh identity Keychain ACL for " + id.address() +
                             ": keychain backend error: refused");
}

TEST(Keychain, RealSecretServiceStoresLoadsAndDeletesAnIdentity) {
  if (!velto::testing::in_keyring_session()) {
    velto::testing::run_in_keyring_session("Keychain.RealSecretServiceStoresLoadsAndDeletesAnIdentity");
    return;
  }
  auto store = platform::make_libsecret_store();
  const Identity id = generate_and_store(*store);
  auto loaded = load(*store, id.address());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->address(), id.address());
  EXPECT_EQ(loaded->sign_hex("m"), id.sign_hex("m"));
  EXPECT_TRUE(load(*store, id.address()));  // the in-place refresh kept it
  EXPECT_TRUE(store->remove(kService, id.address()));
  EXPECT_FALSE(load(*store, id.address()));
}

}  // namespace
}  // namespace velto::identity::keychain
