// A repository's address before any synchronisation: the one check of a URL typed by the
// user, the clone into a new or empty folder, and the priming of git's credential helpers.
#pragma once

#include <string>

namespace velto::git {

// The trimmed URL when it is an https://, ssh:// or user@host:path address without an
// embedded password and not starting with "-"; throws CommandError otherwise.
std::string validate_remote_url(const std::string& url);

namespace clone {
// Clones `url` into `destination` (absent or an empty folder): "Cloned to {}". Throws
// CommandError; a failed clone removes the destination folder.
std::string clone_repo(const std::string& url, const std::string& destination);
}  // namespace clone

namespace credentials {
// The text given to "git credential fill" for an http(s) URL, or empty when the URL is not
// primed (other schemes, scp-like addresses, no host).
std::string credential_request(const std::string& url);
// Asks git's credential helpers for the URL's credentials and throws the answer away.
// Never fails.
void request_remote_credentials(const std::string& vault, const std::string& url);
}  // namespace credentials

}  // namespace velto::git
