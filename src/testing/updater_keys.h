// Test keys and signatures made with the minisign tool itself.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/process.h"
#include "core/text.h"
#include "testing/temp_home.h"

namespace velto::testing {

struct Key {
  std::string secret_path;
  std::string public_file;  // text of the .pub file
};

inline Key make_key(const std::string& stem) {
  auto r = process::run({.program = "minisign", .args = {"-G", "-W", "-f", "-p", stem + ".pub", "-s", stem + ".key"}});
  EXPECT_TRUE(r.success()) << r.err;
  return {stem + ".key", velto::testing::read_file(stem + ".pub")};
}

// The .minisig text for `data`; `legacy` signs the file itself instead of its hash.
inline std::string sign(const Key& key, const std::string& path, const std::string& data, bool legacy) {
  velto::testing::write_file(path, data);
  std::vector<std::string> args{"-S", "-s", key.secret_path, "-m", path, "-x", path + ".minisig"};
  if (legacy) args.push_back("-l");
  auto r = process::run({.program = "minisign", .args = args});
  EXPECT_TRUE(r.success()) << r.err;
  return velto::testing::read_file(path + ".minisig");
}

inline std::string replace_trusted_comment(const std::string& sig, const std::string& comment) {
  std::string out;
  for (const auto& line : text::split(sig, '\n'))
    out += (text::starts_with(line, "trusted comment: ") ? "trusted comment: " + comment : line) + "\n";
  return out;
}

}  // namespace velto::testing
