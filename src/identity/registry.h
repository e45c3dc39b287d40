// The identity registry, ~/.velto/identity-registry.json: which identities were created
// on this computer, filed under a hash of the SIRET and the e-mail given at onboarding.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/json.h"

namespace velto::identity::registry {

struct RegistryEntry {
  std::string address;
  std::string workspace_path;
  std::string created_at;
  std::string display_name;
};

struct RegistryFile {
  std::uint32_t version = 1;
  std::map<std::string, RegistryEntry> entries;  // by identity hash, byte order
};

// "could not resolve the user's home directory", "registry i/o error: {}" or
// "registry parse error: {}".
struct RegistryError : std::runtime_error {
  enum class Kind { NoHome, Io, Parse };
  RegistryError(Kind kind, const std::string& detail);
  Kind kind;
};

// ~/.velto/identity-registry.json, nothing without a home folder.
std::optional<std::string> registry_path();
// SHA-256 hex of "{siret}|{email}" (both trimmed, e-mail lower-cased), or of the e-mail
// alone when the SIRET is absent or blank.
std::string compute_identity_hash(const std::optional<std::string>& siret, const std::string& email);
// Reads and decodes the file (Io when missing or unreadable, Parse when malformed).
RegistryFile read_at(const std::string& path);
// The entry filed under the hash; a missing file means no entry.
std::optional<RegistryEntry> lookup(const std::string& hash);
// Files the entry under the hash (replacing one there) and rewrites the file atomically
// and durably; a corrupt file is never replaced.
void record(const std::string& hash, const RegistryEntry& entry);

// The entry as the front-end reads it: {address, workspacePath, createdAt, displayName}.
json::Json to_json(const RegistryEntry& entry);
// The indented file form.
std::string serialise(const RegistryFile& file);

}  // namespace velto::identity::registry
