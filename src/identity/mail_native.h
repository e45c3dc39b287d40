// E-mail detection for the onboarding: the user's addresses from the user's own card,
// then the mail clients' accounts, then the online accounts (platform/mail_accounts.h);
// the first source with an address gives the whole answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::identity::mail_native {

enum class DetectionSource { Contacts, Mail, Icloud };

struct DetectedMailAccounts {
  std::optional<std::string> primary;
  std::vector<std::string> all;
  std::optional<DetectionSource> source;
};

// Trimmed values holding "@", each once (compared in Unicode lower case), first spelling kept.
std::vector<std::string> address_list(const std::vector<std::string>& raw);
// Chooses among the three sources' raw lists (all three are always gathered).
DetectedMailAccounts choose(const std::vector<std::string>& contacts, const std::vector<std::string>& mail,
                            const std::vector<std::string>& online);
// Gathers the three sources of this system and chooses.
DetectedMailAccounts detect_emails_native();
// {"primary", "all", "source" only when one was chosen}; source "contacts", "mail", "icloud".
json::Json to_json(const DetectedMailAccounts& d);

}  // namespace velto::identity::mail_native
