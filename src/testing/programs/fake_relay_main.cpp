// velto-fake-relay: the loopback relay alone, for by-hand runs of the relay commands.
//   velto-fake-relay INBOX.json [FILES_DIR] [--https]
// INBOX.json: {"<address>": [<payload>, ...], ...}; each payload becomes a message with
// the id "m<n>". Files under FILES_DIR (second argument, optional) are served at
// "/files/<name>". Invites minted against it can be resolved from it. Prints the base
// address, then serves until stopped.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "core/fs.h"
#include "core/json.h"
#include "testing/fake_relay.h"

int main(int argc, char** argv) {
  using namespace velto;
  if (argc < 2) {
    std::cerr << "usage: velto-fake-relay INBOX.json [FILES_DIR] [--https]\n";
    return 2;
  }
  bool https = false;
  std::string files;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--https") {
      https = true;
    } else if (a.starts_with("-") || !files.empty()) {
      std::cerr << "unexpected argument " << a << "\nusage: velto-fake-relay INBOX.json [FILES_DIR] [--https]\n";
      return 2;
    } else {
      files = a;
    }
  }
  std::error_code ec;
  std::string text = fs::read_file(argv[1], ec);
  if (ec) {
    std::cerr << "cannot read " << argv[1] << ": " << ec.message() << "\n";
    return 1;
  }
  json::Json inbox;
  try {
    inbox = json::parse(text);
  } catch (const std::exception& e) {
    std::cerr << "invalid inbox file: " << e.what() << "\n";
    return 1;
  }
  bool shaped = inbox.is_object();
  for (const auto& entry : inbox.items()) shaped = shaped && entry.value().is_array();
  if (!shaped) {
    std::cerr << "invalid inbox file: expected {\"<address>\": [<payload>, ...], ...}\n";
    return 1;
  }
  if (!files.empty() && !std::filesystem::is_directory(files, ec)) {
    std::cerr << "not a folder: " << files << "\n";
    return 1;
  }
  testing::FakeRelay relay(testing::FakeRelay::Options{.https = https});
  int n = 0;
  for (auto& [address, payloads] : inbox.items())
    for (const auto& p : payloads) relay.add_message(address, "m" + std::to_string(++n), p);
  if (!files.empty())
    for (const auto& entry : std::filesystem::directory_iterator(files, ec)) {
      std::error_code read_ec;
      testing::FakeRelay::File f;
      f.body = fs::read_file(entry.path().string(), read_ec);
      if (!read_ec) relay.serve_file("/files/" + entry.path().filename().string(), std::move(f));
    }
  std::cout << relay.url() << std::endl;
  if (https) std::cout << "ca: " << relay.ca_file() << std::endl;
  for (;;) ::pause();  // serves until it is stopped
}
