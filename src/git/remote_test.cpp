// Remote status, pull, push, conflicts, clone and connection against a loopback HTTPS git
// server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "git/clone.h"
#include "git/conflict.h"
#include "git/connect.h"
#include "git/internal/util.h"
#include "git/remote.h"
#include "git/repo.h"
#include "testing/git_http_server.h"
#include "testing/git_vault.h"
#include "testing/errors.h"
#include "testing/scoped_env.h"

namespace velto::git {
namespace {
using testing::error_of;

using testing::ScopedEnv;
using testing::GitVault;

class Remote : public ::testing::Test {
 protected:
  Remote() : ca("GIT_SSL_CAINFO", server.ca_file()) {}

  // The vault connected to a fresh remote "notes" holding one commit; `other` is a second
  // clone of it, standing for another machine.
  void connect_vault() {
    server.create_bare("notes");
    v.commit_file("a.md", "a\n", "base");
    ensure_author_config(v.path());  // as set-up and cloning leave it
    v.git({"remote", "add", "origin", server.url("notes")});
    v.git({"push", "-q", "-u", "origin", "main"});
    GitVault::git_in(v.home(), {"clone", "-q", server.url("notes"), other});
  }
  void other_commit(const std::string& rel, const std::string& content, const std::string& msg) {
    testing::write_file(other + "/" + rel, content);
    GitVault::git_in(other, {"add", "-A"});
    GitVault::git_in(other, {"commit", "-q", "-m", msg});
    GitVault::git_in(other, {"push", "-q"});
  }

  // main tracks origin/main without a first push.
  void track_origin() {
    v.git({"config", "branch.main.remote", "origin"});
    v.git({"config", "branch.main.merge", "refs/heads/main"});
  }

  testing::GitHttpServer server;
  ScopedEnv ca;
  GitVault v;
  std::string other = v.home() + "/other";
};

TEST_F(Remote, StatusCountsAheadAndBehindAndKnowsWhenThereIsNoRemote) {
  v.commit_file("a.md", "a\n", "base");
  auto none = remote::git_remote_status(v.path());
  EXPECT_EQ(remote::to_json(none).dump(), R"({"branch":"main","ahead":0,"behind":0,"hasRemote":false})");
  EXPECT_EQ(remote::git_pull(v.path()).status, "no_remote");
  auto push = remote::git_push(v.path());
  EXPECT_EQ(push.status, "no_remote");
  EXPECT_EQ(push.message, "No remote configured");

  server.create_bare("notes");
  v.git({"remote", "add", "origin", server.url("notes")});
  auto no_upstream = remote::git_remote_status(v.path());
  EXPECT_TRUE(no_upstream.has_remote);
  EXPECT_EQ(no_upstream.ahead, 0u);

  v.git({"push", "-q", "-u", "origin", "main"});
  GitVault::git_in(v.home(), {"clone", "-q", server.url("notes"), other});
  v.commit_file("b.md", "b\n", "local 1");
  v.commit_file("c.md", "c\n", "local 2");
  other_commit("d.md", "d\n", "remote 1");
  auto s = remote::git_remote_status(v.path());
  EXPECT_EQ(s.branch, "main");
  EXPECT_EQ(s.ahead, 2u);
  EXPECT_EQ(s.behind, 1u);
}

TEST_F(Remote, PullFastForwardsAndThenIsUpToDate) {
  connect_vault();
  other_commit("b.md", "b\n", "remote b");
  other_commit("c.md", "c\n", "remote c");
  auto r = remote::git_pull(v.path());
  EXPECT_EQ(r.status, "updated");
  EXPECT_EQ(r.message, "2 file(s) updated");
  EXPECT_EQ(r.updated_files, (std::vector<std::string>{"b.md", "c.md"}));
  EXPECT_EQ(v.read("c.md"), "c\n");
  auto again = remote::git_pull(v.path());
  EXPECT_EQ(remote::to_json(again).dump(),
            R"({"status":"up_to_date","message":"Already up to date","updatedFiles":[],"conflictFiles":[]})");
}

TEST_F(Remote, ConflictingPullIsResolvedToEachSideAndConcluded) {
  connect_vault();
  v.commit_file("b.md", "b base\n", "b");
  v.git({"push", "-q"});
  GitVault::git_in(other, {"pull", "-q"});
  other_commit("a.md", "theirs a\n", "remote a");
  testing::write_file(other + "/b.md", "theirs b\n");
  other_commit("b.md", "theirs b\n", "remote b");
  v.write("a.md", "ours a\n");
  v.write("b.md", "ours b\n");
  v.git({"commit", "-q", "-am", "local"});

  auto r = remote::git_pull(v.path());
  EXPECT_EQ(r.status, "conflict");
  EXPECT_EQ(r.message, "Merge conflict in 2 file(s)");
  EXPECT_EQ(r.conflict_files, (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(conflict::get_conflict_mode(v.path()), "merge");

  EXPECT_EQ(error_of([&] { conflict::git_resolve_conflict(v.path(), "a.md", "Ours"); }),
            "Invalid strategy 'Ours': must be 'ours' or 'theirs'");
  // Only unmerged paths may be overwritten with one side.
  for (const char* path : {"c.md", ".", "*"})
    EXPECT_EQ(error_of([&] { conflict::git_resolve_conflict(v.path(), path, "theirs"); }),
              fmt::format("File '{}' has no unresolved conflict", path));
  conflict::git_resolve_conflict(v.path(), "a.md", "ours");
  EXPECT_EQ(error_of([&] { conflict::git_commit_conflict_resolution(v.path()); }),
            "Cannot commit: 1 file(s) still have unresolved conflicts");
  conflict::git_resolve_conflict(v.path(), "b.md", "theirs");
  conflict::git_commit_conflict_resolution(v.path());
  EXPECT_EQ(conflict::get_conflict_mode(v.path()), "none");
  EXPECT_EQ(v.read("a.md"), "ours a\n");
  EXPECT_EQ(v.read("b.md"), "theirs b\n");
  EXPECT_EQ(v.git({"log", "-1", "--format=%s"}), "Resolve merge conflicts\n");
  EXPECT_EQ(remote::git_push(v.path()).status, "ok");
}

TEST_F(Remote, RebaseStoppedByAConflictIsContinuedWithoutAnEditor) {
  connect_vault();
  other_commit("a.md", "theirs\n", "remote");
  v.write("a.md", "ours\n");
  v.git({"commit", "-q", "-am", "local edit"});
  v.git({"fetch", "-q"});
  EXPECT_FALSE(GitVault::try_git_in(v.path(), {"rebase", "origin/main"}).success());
  EXPECT_EQ(conflict::get_conflict_mode(v.path()), "rebase");
  EXPECT_EQ(conflict::get_conflict_files(v.path()), std::vector<std::string>{"a.md"});
  // In a rebase "theirs" is the local commit being replayed.
  conflict::git_resolve_conflict(v.path(), "a.md", "theirs");
  conflict::git_commit_conflict_resolution(v.path());
  EXPECT_EQ(conflict::get_conflict_mode(v.path()), "none");
  EXPECT_EQ(v.git({"log", "--format=%s"}), "local edit\nremote\nbase\n");
  EXPECT_EQ(v.read("a.md"), "ours\n");
}

TEST_F(Remote, PushIsOkOrRejectedWhenTheRemoteMovedOn) {
  connect_vault();
  v.commit_file("b.md", "b\n", "local");
  auto ok = remote::git_push(v.path());
  EXPECT_EQ(remote::to_json(ok).dump(), R"({"status":"ok","message":"Pushed to remote"})");
  GitVault::git_in(other, {"pull", "-q"});
  other_commit("c.md", "c\n", "remote");
  v.commit_file("d.md", "d\n", "local 2");
  auto rejected = remote::git_push(v.path());
  EXPECT_EQ(rejected.status, "rejected");
  EXPECT_EQ(rejected.message, "Push rejected: remote has new commits. Pull first, then push.");
}

// Under a French desktop git would answer in French: every answer is still read by its
// words (an empty pull, a rejected push, the failure classes of push and connect).
TEST_F(Remote, GitIsReadTheSameUnderAFrenchDesktop) {
  testing::FrenchDesktop french;
  connect_vault();
  EXPECT_EQ(remote::git_pull(v.path()).status, "up_to_date");
  other_commit("c.md", "c\n", "remote");
  v.commit_file("d.md", "d\n", "local");
  EXPECT_EQ(remote::git_push(v.path()).status, "rejected");

  testing::GitHttpServer locked({true, std::pair{std::string("ann"), std::string("pw")}});
  ScopedEnv locked_ca("GIT_SSL_CAINFO", locked.ca_file());
  locked.create_bare("private");
  v.git({"remote", "set-url", "origin", locked.url("private")});
  EXPECT_EQ(remote::git_push(v.path()).status, "auth_error");
  testing::ClosedLoopbackPort closed_port;
  v.git({"remote", "set-url", "origin", "https://127.0.0.1:" + closed_port.str() + "/x.git"});
  EXPECT_EQ(remote::git_push(v.path()).status, "network_error");

  v.git({"remote", "remove", "origin"});
  EXPECT_EQ(connect::git_add_remote(v.path(), locked.url("private")).status, "auth_error");
  EXPECT_EQ(connect::git_add_remote(v.path(), "https://127.0.0.1:" + closed_port.str() + "/x.git").status,
            "network_error");
}

TEST(PushClassification, FollowsTheFirstMatchingClass) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {" ! [rejected]        main -> main (fetch first)\nfatal: Authentication failed", "rejected", ""},
      {"remote: AUTHENTICATION FAILED for 'https://h/r.git/'", "auth_error", ""},
      {"error: The requested URL returned error: 4031", "auth_error", ""},
      {"fatal: unable to access 'https://h/': Could not resolve host: h", "network_error", ""},
      {"fatal: No configured push destination.", "no_remote", ""},
      {"error: something\nhint: Try again later.\nhint: second", "error", "Push failed: Try again later."},
      {"  fatal: odd failure  \n", "error", "Push failed: fatal: odd failure"},
  };
  for (auto [err, status, message] : cases) {
    auto r = remote::classify_push_error(err);
    EXPECT_EQ(r.status, status) << err;
    if (*message) {
      EXPECT_EQ(r.message, message) << err;
    }
  }
  EXPECT_EQ(remote::parse_updated_files(" a.md | 2 +-\n b/c.md | 1 +\n 2 files changed, 2 insertions(+)\n"),
            (std::vector<std::string>{"a.md", "b/c.md"}));
}

TEST_F(Remote, AuthenticationAndNetworkFailuresAreClassifiedWithoutPrompting) {
  testing::GitHttpServer locked({true, std::pair{std::string("ann"), std::string("pw")}});
  ScopedEnv locked_ca("GIT_SSL_CAINFO", locked.ca_file());
  locked.create_bare("private");
  v.commit_file("a.md", "a\n", "base");
  v.git({"remote", "add", "origin", locked.url("private")});
  track_origin();
  auto auth = remote::git_push(v.path());
  EXPECT_EQ(auth.status, "auth_error") << auth.message;
  auto pull = remote::git_pull(v.path());
  EXPECT_EQ(pull.status, "error");

  testing::ClosedLoopbackPort closed_port;
  auto closed = "https://127.0.0.1:" + closed_port.str() + "/x.git";
  v.git({"remote", "set-url", "origin", closed});
  auto net = remote::git_push(v.path());
  EXPECT_EQ(net.status, "network_error") << net.message;
  EXPECT_EQ(net.message, "Push failed: network error. Check your connection and try again.");
}

TEST_F(Remote, PasswordsInAnExistingRemoteUrlNeverReachMessages) {
  v.commit_file("a.md", "a\n", "base");
  testing::ClosedLoopbackPort closed_port;
  auto port = closed_port.str();
  v.git({"remote", "add", "origin", "https://ann:hunter2@127.0.0.1:" + port + "/x.git"});
  auto pull = remote::git_pull(v.path());
  EXPECT_EQ(pull.status, "error");
  EXPECT_EQ(pull.message.find("hunter2"), std::string::npos) << pull.message;
  EXPECT_EQ(internal::redact_credentials("fatal: 'https://ann:pw@h/r' and ssh://u@h/x"),
            "fatal: 'https://ann:***@h/r' and ssh://u@h/x");
}

TEST_F(Remote, NetworkRunsEndAtTheTimeLimit) {
  // A port that accepts connections and never answers.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ScopedEnv limit("VELTO_GIT_NETWORK_TIMEOUT_SECONDS", "1");
  v.commit_file("a.md", "a\n", "base");
  v.git({"remote", "add", "origin", "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.git"});
  track_origin();
  auto push = remote::git_push(v.path());
  EXPECT_EQ(push.status, "network_error");
  EXPECT_EQ(push.message,
            "Push failed: the remote did not answer within 1 seconds. Check your connection and try again.");
  auto pull = remote::git_pull(v.path());
  EXPECT_EQ(pull.status, "error");
  EXPECT_NE(pull.message.find("did not answer within 1 seconds"), std::string::npos);
  ::close(fd);
}

TEST(RemoteUrl, AcceptsHttpsSshAndScpFormsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  https://example.org/team/notes.git  ", "https://example.org/team/notes.git"},
      {"HTTPS://example.org/x", "HTTPS://example.org/x"},
      {"ssh://git@example.org/x.git", "ssh://git@example.org/x.git"},
      {"git@example.org:team/notes.git", "git@example.org:team/notes.git"},
      {"https://ann@example.org/x.git", "https://ann@example.org/x.git"},
      {"", "Enter a repository URL before continuing."},
      {"http://example.org/x", "Repository URL must use https://, ssh://, or git@host:path syntax."},
      {"file:///tmp/x", "Repository URL must use https://, ssh://, or git@host:path syntax."},
      {"example.org:team/x", "Repository URL must use https://, ssh://, or git@host:path syntax."},
      {"git@example.org:/abs", "Repository URL must use https://, ssh://, or git@host:path syntax."},
      {"a/git@example.org:x", "Repository URL must use https://, ssh://, or git@host:path syntax."},
      {"https://example.org/\x01", "Repository URL is invalid."},
      {"-oProxyCommand=touch@x:y", "Repository URL is invalid."},
      {"--upload-pack=touch@x:y", "Repository URL is invalid."},
      {"https://" + std::string(2041, 'a'), "Repository URL is invalid."},
      {"https://ann:secret@example.org/x.git",
       "Repository URL must not contain a password. Remove it from the URL and let git's credential helper store "
       "your credentials."},
  };
  for (const auto& [url, want] : cases) {
    std::string got;
    try {
      got = validate_remote_url(url);
    } catch (const CommandError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, want) << url;
  }
  EXPECT_EQ(validate_remote_url("https://" + std::string(2040, 'a')).size(), 2048u);
}

TEST(CredentialRequest, SendsSchemeHostUserAndPathButNeverThePassword) {
  EXPECT_EQ(credentials::credential_request(" https://ann:pw@example.org:8443/team/notes.git?x=1#frag "),
            "protocol=https\nhost=example.org:8443\nusername=ann\npath=team/notes.git\n\n");
  EXPECT_EQ(credentials::credential_request("http://example.org"), "protocol=http\nhost=example.org\n\n");
  for (const char* none : {"ssh://git@example.org/x", "git@example.org:x", "HTTPS://example.org/x", "https:///x"})
    EXPECT_EQ(credentials::credential_request(none), "") << none;
}

TEST_F(Remote, CloneMakesParentsAndCleansUpAfterAFailure) {
  connect_vault();
  auto dest = v.home() + "/deep/er/clone";
  EXPECT_EQ(clone::clone_repo(server.url("notes"), dest), "Cloned to " + dest);
  EXPECT_EQ(testing::read_file(dest + "/a.md"), "a\n");
  EXPECT_EQ(error_of([&] { clone::clone_repo(server.url("notes"), dest); }),
            "Destination '" + dest + "' already exists and is not empty");
  EXPECT_EQ(error_of([&] { clone::clone_repo(server.url("notes"), dest + "/a.md"); }),
            "Destination '" + dest + "/a.md' already exists and is not a directory");

  auto failed = v.home() + "/new/parent/target";
  auto err = error_of([&] { clone::clone_repo(server.url("missing"), failed); });
  EXPECT_EQ(err.rfind("git clone failed: ", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(failed));
  EXPECT_TRUE(std::filesystem::is_directory(v.home() + "/new/parent"));
  auto empty = v.home() + "/empty";
  std::filesystem::create_directories(empty);
  error_of([&] { clone::clone_repo(server.url("missing"), empty); });
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_EQ(error_of([&] { clone::clone_repo("-u=x@h:p", v.home() + "/z"); }), "Repository URL is invalid.");
}

TEST_F(Remote, ConnectPushesToAnEmptyRemoteAndTracksIt) {
  v.commit_file("a.md", "a\n", "base");
  server.create_bare("empty");
  auto r = connect::git_add_remote(v.path(), " " + server.url("empty") + " ");
  EXPECT_EQ(r.status, "connected") << r.message;
  EXPECT_EQ(r.message, "Remote connected. Velto pushed your local commits and is now tracking origin/main.");
  EXPECT_EQ(v.git({"rev-parse", "--abbrev-ref", "main@{upstream}"}), "origin/main\n");
  auto again = connect::git_add_remote(v.path(), server.url("empty"));
  EXPECT_EQ(again.status, "already_configured");
  EXPECT_EQ(again.message, "This vault already has a remote configured.");
}

TEST_F(Remote, ConnectAcceptsARemoteMadeFromThisVault) {
  v.commit_file("a.md", "a\n", "base");
  server.create_bare("made");
  GitVault::git_in(v.path(), {"push", "-q", server.url("made"), "main"});
  v.commit_file("b.md", "b\n", "newer local");
  auto r = connect::git_add_remote(v.path(), server.url("made"));
  EXPECT_EQ(r.status, "connected") << r.message;
  EXPECT_EQ(r.message, "Remote connected. This vault now tracks origin/main.");
}

TEST_F(Remote, ConnectRollsBackOnIncompatibleHistoryAndFailures) {
  v.commit_file("a.md", "a\n", "base");
  auto no_remote_left = [&] { return v.git({"remote"}) == ""; };

  // A remote whose only branch has another name.
  auto other_repo = v.home() + "/seed";
  std::filesystem::create_directories(other_repo);
  GitVault::git_in(other_repo, {"init", "-q", "--initial-branch=trunk"});
  testing::write_file(other_repo + "/x.md", "x\n");
  GitVault::git_in(other_repo, {"add", "-A"});
  GitVault::git_in(other_repo, {"commit", "-q", "-m", "seed"});
  server.create_bare("trunk");
  GitVault::git_in(other_repo, {"push", "-q", server.url("trunk"), "trunk"});
  auto r1 = connect::git_add_remote(v.path(), server.url("trunk"));
  EXPECT_EQ(r1.status, "incompatible_history");
  EXPECT_EQ(r1.message,
            "This repository already has git branches, but not 'main'. Use an empty repository or one created from "
            "this vault.");
  EXPECT_TRUE(no_remote_left());

  // Unrelated history on a branch of the same name.
  server.create_bare("unrelated");
  GitVault::git_in(other_repo, {"push", "-q", server.url("unrelated"), "trunk:main"});
  auto r2 = connect::git_add_remote(v.path(), server.url("unrelated"));
  EXPECT_EQ(r2.status, "incompatible_history");
  EXPECT_EQ(r2.message, "This repository has unrelated history. Use an empty repository or one created from this vault.");
  EXPECT_TRUE(no_remote_left());

  // The remote has a commit the vault lacks.
  server.create_bare("ahead");
  GitVault::git_in(v.path(), {"push", "-q", server.url("ahead"), "main"});
  auto clone_dir = v.home() + "/ahead-clone";
  GitVault::git_in(v.home(), {"clone", "-q", server.url("ahead"), clone_dir});
  testing::write_file(clone_dir + "/r.md", "r\n");
  GitVault::git_in(clone_dir, {"add", "-A"});
  GitVault::git_in(clone_dir, {"commit", "-q", "-m", "remote only"});
  GitVault::git_in(clone_dir, {"push", "-q"});
  auto r3 = connect::git_add_remote(v.path(), server.url("ahead"));
  EXPECT_EQ(r3.status, "incompatible_history");
  EXPECT_EQ(r3.message,
            "This repository already has commits on 'main' that are not in this vault. Velto will not connect it "
            "automatically.");
  EXPECT_TRUE(no_remote_left());

  auto r4 = connect::git_add_remote(v.path(), "http://example.org/x.git");
  EXPECT_EQ(r4.status, "error");
  EXPECT_EQ(r4.message, "Repository URL must use https://, ssh://, or git@host:path syntax.");
  auto r5 = connect::git_add_remote(v.path(), "   ");
  EXPECT_EQ(r5.message, "Enter a repository URL before connecting a remote.");
  testing::ClosedLoopbackPort closed_port;
  auto r6 = connect::git_add_remote(v.path(), "https://127.0.0.1:" + closed_port.str() + "/x.git");
  EXPECT_EQ(r6.status, "network_error");
  EXPECT_TRUE(no_remote_left());

  testing::GitHttpServer locked({true, std::pair{std::string("ann"), std::string("pw")}});
  ScopedEnv locked_ca("GIT_SSL_CAINFO", locked.ca_file());
  locked.create_bare("private");
  auto r7 = connect::git_add_remote(v.path(), locked.url("private"));
  EXPECT_EQ(r7.status, "auth_error") << r7.message;
  EXPECT_TRUE(no_remote_left());
}

TEST(ConnectClassification, TellsAuthNetworkAndOtherFailuresApart) {
  EXPECT_EQ(connect::classify_connect_error("remote: Repository NOT FOUND.").status, "auth_error");
  EXPECT_EQ(connect::classify_connect_error("fatal: Could Not Resolve Host: x").status, "network_error");
  EXPECT_EQ(connect::classify_connect_error("\n  \n").message, "Could not connect that remote: git reported an unknown error");
  EXPECT_EQ(connect::classify_connect_error("\nfatal: fatal: odd\nmore").message, "Could not connect that remote: odd");
}

}  // namespace
}  // namespace velto::git
