// The steps every relay call takes (the relay's inbox, acknowledgements and messages,
// profile publishing, certification, invites, and the attachments a relay message
// names), so that each caller says only what it sends and how its own failures read:
// an address that is to receive a credential is checked before anything is sent, the
// call family's time limit and trusted roots are applied, the answer's body is read up to
// a cap, and the ways a call can fail are told apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/http.h"

namespace velto::http {

// How the calls of one family are sent. Each family has its own defaults; a test passes
// its own settings (a shorter limit, a loopback server's certificate) with the call.
struct CallSettings {
  std::chrono::milliseconds timeout{20000};  // the whole request, body included
  std::string ca_file;                       // extra trusted roots: tests only
};

// What is done with the answer's body (ignored when the request has its own `on_chunk`).
struct BodyRule {
  enum class Mode {
    Keep,     // collected into Response::body, at most `cap` bytes
    Discard,  // read to its end and thrown away
  };
  Mode mode = Mode::Keep;
  std::size_t cap = std::numeric_limits<std::size_t>::max();
  // When set, only an answer of this status has its body read: any other ends as soon as
  // its first bytes arrive, its status known and its body left unread.
  std::optional<long> only_status;
};

// A call that gave no answer to read.
struct CallError : std::runtime_error {
  enum class Kind {
    Refused,    // the address may not receive a credential: what() is the address check's reason
    Transport,  // no answer came (connection, TLS, time limit ...): the client's text
    Body,       // the answer broke off after its body had begun: the client's text
    TooLarge,   // the body went past the cap
  };
  CallError(Kind kind, std::string what) : std::runtime_error(std::move(what)), kind(kind) {}
  Kind kind;
};

// Sends `request` with `settings`. A request that `carries_secret` goes only to an
// address `check_update_address` accepts. Any HTTP status is an answer; only the
// failures above throw.
Response call(Request request, const CallSettings& settings, const BodyRule& body = {});

}  // namespace velto::http
