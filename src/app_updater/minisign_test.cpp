/*
 * Signs a small text with freshly made keys and checks that minisign_verify accepts it, then that
 * altered inputs give the exact error text. The temporary folder holds the keys and signed files
 * and must outlive the signing calls.
 */
#include "app_updater/minisign.h"

#include <gtest/gtest.h>

#include "testing/updater_keys.h"
#include "core/encoding.h"
#include "testing/temp_home.h"

namespace velto::app_updater {
namespace {
using velto::testing::TempDir;

TEST(Minisign, VerifiesWhatTheMinisignToolSigned) {
  TempDir dir;
  auto key = testing::make_key(dir / "k");
  auto other = testing::make_key(dir / "other");
  const std::string data = "the package bytes\n";
  // The last argument of sign selects the legacy form, so both algorithm branches are exercised.
  auto sig = testing::sign(key, dir / "data", data, false);
  auto legacy = testing::sign(key, dir / "legacy", data, true);

  EXPECT_EQ(minisign_verify(key.public_file, sig, data), std::nullopt);
  EXPECT_EQ(minisign_verify(encoding::base64(key.public_file), encoding::base64(sig), data), std::nullopt);
  EXPECT_EQ(minisign_verify(key.public_file, legacy, data), std::nullopt);  // "Ed": unhashed

  // Every case spoils one input and leaves the others valid, so the expected message shows which
  // stage refused it. The other key is well formed and fails on its key id, before any signature
  // is checked.
  struct Case {
    const char* what;
    std::string key, sig, data, error;
  } cases[] = {
      {"tampered data", key.public_file, sig, data + "x", "the signature does not match the package"},
      {"legacy, tampered", key.public_file, legacy, "x" + data, "the signature does not match the package"},
      {"other key", other.public_file, sig, data, "the signature was made with another key"},
      {"trusted comment changed", key.public_file, testing::replace_trusted_comment(sig, "timestamp:0"), data,
       "the signature's trusted comment does not match"},
      {"not a signature", key.public_file, "hello", data, "the signature is not a minisign signature"},
      {"not a key", "nope", sig, data, "the update public key is not a minisign public key"},
  };
  for (const auto& c : cases) EXPECT_EQ(minisign_verify(c.key, c.sig, c.data), c.error) << c.what;
}

}  // namespace
}  // namespace velto::app_updater
