// Connecting a vault repository to a remote for the first time: only an empty remote, or
// one whose branch of the same name holds nothing the vault lacks; any other outcome rolls
// the connection back.
#pragma once

#include <string>
#include <vector>

#include "git/remote.h"

namespace velto::git::connect {

using GitAddRemoteResult = remote::GitPushResult;

struct RemoteConnection {
  std::string branch;
  std::string upstream;  // "origin/<branch>"
  static RemoteConnection make(const std::string& branch) { return {branch, "origin/" + branch}; }
};

// The whole flow; throws CommandError only for local failures.
GitAddRemoteResult git_add_remote(const std::string& vault, const std::string& url);
// Fetch, history check, push with tracking; never throws.
GitAddRemoteResult finish_remote_connection(const std::string& vault, const RemoteConnection& connection);
GitAddRemoteResult push_with_tracking(const std::string& vault, const std::string& branch,
                                      const std::string& success_message);
// auth_error, network_error or error from a git failure text.
GitAddRemoteResult classify_connect_error(const std::string& text);
// Removes every remote and the branch's upstream setting. Throws CommandError.
void disconnect_all_remotes(const std::string& vault);
std::vector<std::string> list_remotes(const std::string& vault);

}  // namespace velto::git::connect
