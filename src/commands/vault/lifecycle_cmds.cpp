// Whole-vault commands: create an empty or a starter vault, name the default folder, check
// a folder, repair the active vault's seeded files and run the type-key migration on it.
#include <filesystem>
#include <system_error>

#include "commands/expand_tilde.h"
#include "commands/vault/boundary.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "git/repo.h"
#include "lib/dispatcher.h"
#include "vault/lifecycle/config_seed.h"
#include "vault/lifecycle/getting_started.h"
#include "vault/lifecycle/migration.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;
namespace stdfs = std::filesystem;
namespace gs = velto::vault::getting_started;

// Makes a vault in a folder that is missing or empty and returns its resolved path. The checks
// come first, so a refused target is left as it was; failures are thrown with a message for the
// user.
std::string create_empty_vault(const std::string& raw_target) {
  auto target = expand_tilde(raw_target);
  std::error_code ec;
  // Must come before the filesystem calls, which would cut a path at a NUL byte: "E", NUL, "/new"
  // would otherwise create the folder E.
  if (auto bad = fs::check_path(target)) fail("Failed to inspect target folder: {}", fs::error_text(*bad));
  auto st = stdfs::status(target, ec);
  // An existing target must be an empty folder. A missing one is fine and is created below; other
  // errors, such as a denied permission, stop here instead of being taken for a missing folder.
  if (!ec && stdfs::exists(st)) {
    if (stdfs::is_directory(st)) {
      stdfs::directory_iterator it(target, ec);
      if (ec) fail("Failed to inspect target folder: {}", fs::error_text(ec));
      // Hidden entries count as well, so a folder holding nothing but .DS_Store is refused.
      if (it != stdfs::directory_iterator()) fail("Choose an empty folder to create a new vault");
    } else {
      fail("Choose a folder path for the new vault");
    }
  } else if (ec && ec != std::errc::no_such_file_or_directory) {
    fail("Failed to inspect target folder: {}", fs::error_text(ec));
  }
  if (auto e = fs::create_dirs(target)) fail("Failed to create vault directory: {}", fs::error_text(*e));
  // The repository is set up before the seeded files are written, which keeps them out of the
  // first commit: it holds .gitignore alone.
  velto::git::init_repo(target);
  velto::vault::config_seed::seed_config_files(target);
  auto canonical = stdfs::canonical(target, ec);
  // If the path cannot be resolved, the vault has still been created, so the expanded target is
  // returned instead of an error. The text is made valid UTF-8 because it goes into a JSON answer.
  return ec ? target : text::utf8_lossy(canonical.string());
}

// The folder for the starter vault: the expanded target when one is given and not empty,
// else the default path.
std::string resolve_getting_started_target(const std::optional<std::string>& target) {
  // Only a truly empty string selects the default. A target of three spaces is passed on, and the
  // creation step refuses it with "Target path is required".
  if (target && !target->empty()) return expand_tilde(*target);
  return text::utf8_lossy(gs::default_vault_path());
}

const CommandRegistrar create_empty_vault_cmd("create_empty_vault", [](Context& c) -> Json {
  return create_empty_vault(c.args.text("targetPath"));
});

const CommandRegistrar create_getting_started_vault_cmd("create_getting_started_vault", [](Context& c) -> Json {
  return gs::create_getting_started_vault(resolve_getting_started_target(c.args.opt_text("targetPath")));
});

const CommandRegistrar get_default_vault_path_cmd("get_default_vault_path", [](Context&) -> Json {
  return text::utf8_lossy(gs::default_vault_path());
});

const CommandRegistrar check_vault_exists_cmd("check_vault_exists", [](Context& c) -> Json {
  return gs::vault_exists(expand_tilde(c.args.text("path")));
});

const CommandRegistrar repair_vault_cmd("repair_vault", [](Context& c) -> Json {
  // When another vault is active this throws before the three steps below write anything.
  auto b = VaultBoundary::from_request(c.args.text("vaultPath"));
  // The type-key migration is part of a repair, so old `is_a` keys are rewritten here without a
  // separate call to the migration command.
  velto::vault::migration::migrate_is_a_to_type(b.root);
  velto::vault::config_seed::repair_config_files(b.root);
  velto::git::ensure_gitignore(b.root);
  return "Vault repaired";
});

const CommandRegistrar migrate_is_a_to_type_cmd("migrate_is_a_to_type", [](Context& c) -> Json {
  auto b = VaultBoundary::from_request(c.args.text("vaultPath"));
  // The answer is the number of notes changed: a vault with one old-style note gives 1.
  return velto::vault::migration::migrate_is_a_to_type(b.root);
});

}  // namespace
}  // namespace velto::commands::vault
