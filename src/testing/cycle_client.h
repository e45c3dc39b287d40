// The test client of the mission-cycle tests: the RFC 8032 test-1 key signs cycle messages.
#pragma once

#include <string>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/json.h"
#include "mission_cycle/messages.h"

namespace velto::testing {

inline const std::string kTestSeed =
    *encoding::unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
inline const std::string kTestPublicKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
inline const std::string kTestAddress = "21fe31dfa154a261";

// Sets `params["signature"]` to the test key's signature of the canonical payload.
inline void sign_params(const std::string& method, json::Json& params, const std::string& seed = kTestSeed) {
  params["signature"] = encoding::hex(crypto::ed25519_sign(seed, mission_cycle::canonical_signed_payload(method, params)));
}

// A relay payload of the method with `params` signed by the test key.
inline json::Json signed_message(const std::string& method, json::Json params) {
  sign_params(method, params);
  return json::Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace velto::testing
