/*
 * Keeps a JSON file in the user's home that maps a hash of e-mail and SIRET to the identity
 * registered for them. lookup reads it; record reads it, sets one entry and writes the whole file
 * back. File-system, parse and decode errors are turned into RegistryError, whose kind tells them
 * apart. A file that does not exist yet counts as an empty registry, not as an error.
 */
#include "identity/registry.h"

#include <cerrno>

#include "core/crypto.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::identity::registry {
namespace {

std::string message_of(RegistryError::Kind kind, const std::string& detail) {
  switch (kind) {
    case RegistryError::Kind::NoHome: return "could not resolve the user's home directory";
    case RegistryError::Kind::Io: return "registry i/o error: " + detail;
    case RegistryError::Kind::Parse: return "registry parse error: " + detail;
  }
  return detail;
}

// Turns the missing home that registry_path reports as an empty result into an exception, for
// lookup and record alike.
std::string home_or_fail() {
  auto path = registry_path();
  if (!path) throw RegistryError(RegistryError::Kind::NoHome, "");
  return *path;
}

// The key names must stay the same as those written by to_json, or saved entries can no longer be
// read.
RegistryEntry entry_from(const json::Json& v) {
  json::RecordReader r(v, "RegistryEntry", {"address", "workspacePath", "createdAt", "displayName"});
  return {r.req_string("address"), r.req_string("workspacePath"), r.req_string("createdAt"),
          r.req_string("displayName")};
}

// Reads the file; nothing when it does not exist.
std::optional<RegistryFile> read_if_present(const std::string& path) {
  std::error_code ec;
  std::string text = fs::read_file(path, ec);
  // Absence alone counts as "nothing". Any other error is thrown; otherwise record would start
  // from an empty registry and overwrite a file it merely failed to read.
  if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
  if (ec) throw RegistryError(RegistryError::Kind::Io, fs::error_text(ec));
  return read_at(path);
}

}  // namespace

RegistryError::RegistryError(Kind k, const std::string& detail)
    : std::runtime_error(message_of(k, detail)), kind(k) {}

std::optional<std::string> registry_path() {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  return paths::join(paths::join(*home, ".velto"), "identity-registry.json");
}

std::string compute_identity_hash(const std::optional<std::string>& siret, const std::string& email) {
  const std::string mail = text::unicode_lower(text::trim(email));
  const std::string company = siret ? text::trim(*siret) : std::string();
  return crypto::sha256_hex(company.empty() ? mail : company + "|" + mail);
}

RegistryFile read_at(const std::string& path) {
  std::error_code ec;
  const std::string text = fs::read_file(path, ec);
  if (ec) throw RegistryError(RegistryError::Kind::Io, fs::error_text(ec));
  try {
    const json::Json doc = json::parse(text);
    json::RecordReader r(doc, "RegistryFile", {"version", "entries"});
    RegistryFile file;
    file.version = json::as_u32(r.require("version"));
    // "entries" may be absent, which leaves the map empty; present but not an object, it is a
    // decode error.
    if (const json::Json* entries = r.get("entries")) {
      if (!entries->is_object()) json::type_mismatch(*entries, "a map");
      for (const auto& [hash, value] : entries->items()) file.entries[hash] = entry_from(value);
    }
    return file;
  } catch (const json::ParseError& e) {
    throw RegistryError(RegistryError::Kind::Parse, e.what());
  } catch (const json::DecodeError& e) {
    throw RegistryError(RegistryError::Kind::Parse, e.what());
  }
}

std::optional<RegistryEntry> lookup(const std::string& hash) {
  auto file = read_if_present(home_or_fail());
  if (!file) return std::nullopt;
  auto it = file->entries.find(hash);
  if (it == file->entries.end()) return std::nullopt;
  return it->second;
}

void record(const std::string& hash, const RegistryEntry& entry) {
  const std::string path = home_or_fail();
  RegistryFile file = read_if_present(path).value_or(RegistryFile{});
  file.version = 1;
  // Replaces an earlier entry under the same hash; the others are written back as they were read.
  file.entries[hash] = entry;
  if (auto ec = fs::create_dirs(fs::parent(path))) throw RegistryError(RegistryError::Kind::Io, fs::error_text(*ec));
  std::string bytes;
  try {
    // Serialised before the file is touched, so a value that cannot be written as JSON leaves the
    // old registry in place.
    bytes = serialise(file);
  } catch (const json::Json::exception& e) {
    throw RegistryError(RegistryError::Kind::Parse, e.what());
  }
  // Replaces the file as a whole, so a reader finds the old or the new registry and not a
  // half-written one.
  if (auto ec = fs::atomic_write(path, bytes, {.sync = true}))
    throw RegistryError(RegistryError::Kind::Io, fs::error_text(*ec));
}

json::Json to_json(const RegistryEntry& e) {
  json::Json j = json::Json::object();
  j["address"] = e.address;
  j["workspacePath"] = e.workspace_path;
  j["createdAt"] = e.created_at;
  j["displayName"] = e.display_name;
  return j;
}

std::string serialise(const RegistryFile& file) {
  json::Json doc = json::Json::object();
  // Written as 1 whatever file.version holds.
  doc["version"] = 1;
  json::Json entries = json::Json::object();
  for (const auto& [hash, entry] : file.entries) entries[hash] = to_json(entry);
  doc["entries"] = std::move(entries);
  return json::dump_pretty(doc);
}

}  // namespace velto::identity::registry
