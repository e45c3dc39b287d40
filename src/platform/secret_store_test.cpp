/*
 * Takes both stores through the same life of an item: absent, stored, replaced and removed. The
 * in-memory store is used directly, while the libsecret one is tested only inside a keyring
 * session.
 */
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include "testing/keyring_session.h"

namespace velto::platform {
namespace {

TEST(MemorySecretStore, StoresReplacesAndRemovesWithInjectedFailures) {
  MemorySecretStore s;
  EXPECT_EQ(s.load("svc", "a"), std::nullopt);
  // The length of 2 is needed: built from the pointer alone, the string would end at the leading
  // zero byte.
  s.store("svc", "a", std::string("\0\x01", 2), "first");
  s.store("svc", "a", "new", "second");
  // Two stores under the same pair leave one item, with the later secret and label.
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.load("svc", "a"), "new");
  EXPECT_EQ(s.label_of("svc", "a"), "second");
  EXPECT_EQ(s.load("other", "a"), std::nullopt);
  s.fail_next_store("refused");
  EXPECT_THROW(s.store("svc", "a", "x", "l"), SecretStoreError);
  EXPECT_EQ(s.load("svc", "a"), "new");  // a failed store leaves the old secret
  s.fail_next_load("locked");
  EXPECT_THROW(s.load("svc", "a"), SecretStoreError);
  EXPECT_TRUE(s.remove("svc", "a"));
  EXPECT_FALSE(s.remove("svc", "a"));
}

TEST(LibsecretStore, RealKeyringStoresReplacesInPlaceAndDeletes) {
  if (!velto::testing::in_keyring_session()) {
    // The string is this test's own suite and name; keep it in step with the TEST line when
    // renaming.
    velto::testing::run_in_keyring_session("LibsecretStore.RealKeyringStoresReplacesInPlaceAndDeletes");
    return;
  }
  auto store = make_libsecret_store();
  const std::string binary("\x00\xff\x10 secret\n", 10);
  EXPECT_EQ(store->load("com.velto.test", "acct"), std::nullopt);
  store->store("com.velto.test", "acct", binary, "Velto test");
  EXPECT_EQ(store->load("com.velto.test", "acct"), binary);
  store->store("com.velto.test", "acct", "second", "Velto test");
  EXPECT_EQ(store->load("com.velto.test", "acct"), "second");
  EXPECT_EQ(store->load("com.velto.test", "ACCT"), std::nullopt);  // accounts are exact
  EXPECT_TRUE(store->remove("com.velto.test", "acct"));
  EXPECT_EQ(store->load("com.velto.test", "acct"), std::nullopt);
  // Removing an absent item answers false and does not throw.
  EXPECT_FALSE(store->remove("com.velto.test", "acct"));
}

}  // namespace
}  // namespace velto::platform
