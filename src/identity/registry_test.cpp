#include "identity/registry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "testing/temp_home.h"

namespace velto::identity::registry {
namespace {

TEST(Registry, IdentityHashTrimsAndLowerCasesTheEmailAndPrefixesTheSiret) {
  struct Case {
    std::optional<std::string> siret;
    std::string email, hashed;
  } cases[] = {
      {std::nullopt, "  Jean.Dupont@Example.FR \t", "jean.dupont@example.fr"},
      {"   ", "a@b.c", "a@b.c"},                       // a blank SIRET is no SIRET
      {" 123 456 ", "A@B.C", "123 456|a@b.c"},         // inner spaces stay
      {std::nullopt, "ÉLODIE@EXAMPLE.FR", "élodie@example.fr"},  // full Unicode lower-casing
  };
  for (const auto& c : cases) EXPECT_EQ(compute_identity_hash(c.siret, c.email), crypto::sha256_hex(c.hashed)) << c.hashed;
  EXPECT_NE(compute_identity_hash("12345678901234", "a@b.c"), compute_identity_hash(std::nullopt, "a@b.c"));
}

TEST(Registry, RecordCreatesLooksUpReplacesAndKeepsHashOrder) {
  testing::TempHome home;
  EXPECT_EQ(lookup("h"), std::nullopt);  // no file: no entry, no error
  record("bbb", {"addr-b", "/v/b", "2026-01-01T00:00:00Z", "B"});
  record("aaa", {"addr-a", "/v/a", "2026-01-02T00:00:00Z", "A"});
  record("bbb", {"addr-b2", "/v/b2", "2026-01-03T00:00:00Z", "B2"});
  EXPECT_EQ(lookup("bbb")->address, "addr-b2");
  EXPECT_EQ(lookup("aaa")->workspace_path, "/v/a");
  EXPECT_EQ(testing::read_file(home / ".velto/identity-registry.json"),
            R"({
  "version": 1,
  "entries": {
    "aaa": {
      "address": "addr-a",
      "workspacePath": "/v/a",
      "createdAt": "2026-01-02T00:00:00Z",
      "displayName": "A"
    },
    "bbb": {
      "address": "addr-b2",
      "workspacePath": "/v/b2",
      "createdAt": "2026-01-03T00:00:00Z",
      "displayName": "B2"
    }
  }
})");
}

TEST(Registry, OtherVersionsAreRewrittenAndMalformedFilesAreNeverReplaced) {
  testing::TempHome home;
  const std::string path = home / ".velto/identity-registry.json";
  testing::write_file(path, R"({"version": 7, "extra": 1})");
  EXPECT_EQ(lookup("x"), std::nullopt);  // no "entries" reads as empty
  record("x", {"a", "w", "c", "d"});
  EXPECT_EQ(read_at(path).version, 1u);
  EXPECT_EQ(testing::read_file(path).find("extra"), std::string::npos);

  const std::string bad[] = {R"({"entries": {}})", "{not json", R"({"version": 1, "entries": {"x": {"address": "a"}}})"};
  for (const auto& text : bad) {
    testing::write_file(path, text);
    try {
      record("y", {"a", "w", "c", "d"});
      ADD_FAILURE() << text;
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.kind, RegistryError::Kind::Parse) << text;
      EXPECT_EQ(std::string(e.what()).rfind("registry parse error: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(testing::read_file(path), text);
    EXPECT_THROW(lookup("x"), RegistryError);
  }
}

TEST(Registry, UnwritableFolderIsAnIoErrorAndNoHomeIsReported) {
  testing::TempHome home;
  testing::write_file(home / ".velto", "a file where the folder should be");
  try {
    record("x", {"a", "w", "c", "d"});
    ADD_FAILURE();
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.kind, RegistryError::Kind::Io);
    EXPECT_EQ(std::string(e.what()).rfind("registry i/o error: ", 0), 0u);
  }
  EXPECT_EQ(RegistryError(RegistryError::Kind::NoHome, "").what(),
            std::string("could not resolve the user's home directory"));
}

}  // namespace
}  // namespace velto::identity::registry
