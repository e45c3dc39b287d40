// Where Linux keeps the user's own e-mail addresses, as raw values in each source's
// order. Every source answers an empty list when it is absent, unreadable or broken; none
// starts a mail program or waits on anything for long.
#pragma once

#include <string>
#include <vector>

namespace velto::platform::mail_accounts {

// The user's own card: the e-mail of git's global identity (`git config --global
// --get-all user.email`, at most 3 seconds), the one identity card every Linux
// developer machine keeps for its user.
std::vector<std::string> own_card_emails();
// The enabled mail accounts of the desktop mail clients: Evolution's mail identities
// ($XDG_CONFIG_HOME/evolution/sources/*.source, by file name) then Thunderbird's
// identities (~/.thunderbird/profiles.ini, each profile's prefs.js).
std::vector<std::string> mail_client_emails();
// The desktop's online accounts (GNOME Online Accounts, $XDG_CONFIG_HOME/goa-1.0/
// accounts.conf): each account's PresentationIdentity then Identity.
std::vector<std::string> online_account_emails();

}  // namespace velto::platform::mail_accounts
