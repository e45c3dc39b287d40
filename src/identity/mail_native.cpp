#include "identity/mail_native.h"

#include <set>

#include "core/text.h"
#include "platform/mail_accounts.h"

namespace velto::identity::mail_native {

std::vector<std::string> address_list(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& value : raw) {
    std::string v = text::trim(value);
    if (v.find('@') == std::string::npos) continue;
    if (!seen.insert(text::unicode_lower(v)).second) continue;
    out.push_back(std::move(v));
  }
  return out;
}

DetectedMailAccounts choose(const std::vector<std::string>& contacts, const std::vector<std::string>& mail,
                            const std::vector<std::string>& online) {
  const std::pair<const std::vector<std::string>*, DetectionSource> order[] = {
      {&contacts, DetectionSource::Contacts}, {&mail, DetectionSource::Mail}, {&online, DetectionSource::Icloud}};
  for (const auto& [raw, source] : order) {
    auto list = address_list(*raw);
    if (list.empty()) continue;
    return {list.front(), std::move(list), source};
  }
  return {};
}

DetectedMailAccounts detect_emails_native() {
  namespace m = platform::mail_accounts;
  const auto contacts = m::own_card_emails();
  const auto mail = m::mail_client_emails();
  const auto online = m::online_account_emails();
  return choose(contacts, mail, online);
}

json::Json to_json(const DetectedMailAccounts& d) {
  json::Json j = json::Json::object();
  j["primary"] = json::opt(d.primary);
  j["all"] = d.all;
  if (d.source) {
    switch (*d.source) {
      case DetectionSource::Contacts: j["source"] = "contacts"; break;
      case DetectionSource::Mail: j["source"] = "mail"; break;
      case DetectionSource::Icloud: j["source"] = "icloud"; break;
    }
  }
  return j;
}

}  // namespace velto::identity::mail_native
