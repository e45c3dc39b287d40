// The git module's own settings: the product author address written into vault
// repositories, the web host whose remotes get commit links, and the time limit of every
// git run that talks to a remote.
#pragma once

#include <chrono>
#include <string>

namespace velto::git {

struct GitOptions {
  std::string author_name = "Velto";
  std::string author_email = "vault@velto.app";
  std::string github_host = "github.com";
  // Generous: a first clone of a large vault over a slow line still fits.
  std::chrono::seconds network_timeout{600};
};

// The settings in force: the defaults, with the network time limit taken from
// VELTO_GIT_NETWORK_TIMEOUT_SECONDS when that holds a positive whole number. Read at
// every call.
GitOptions git_options();

}  // namespace velto::git
