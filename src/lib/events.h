// Where the backend's push events ("vault-changed", "menu-event", stream events, ...)
// and per-call channel messages go. The desktop shell delivers them to the windows;
// tests and the CLI record or print them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::lib {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends `event` with `payload` to every window. Delivery failures are dropped.
  virtual void emit(std::string_view event, const json::Json& payload) = 0;
  // Sends `event` with `payload` to the window labelled `window` only.
  virtual void emit_to(std::string_view window, std::string_view event, const json::Json& payload) = 0;
  // Sends one message on a per-call channel created by the front-end.
  virtual void send_channel(std::uint64_t channel_id, const json::Json& message) = 0;
};

// Drops everything.
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const json::Json&) override {}
  void emit_to(std::string_view, std::string_view, const json::Json&) override {}
  void send_channel(std::uint64_t, const json::Json&) override {}
};

// Keeps every event and channel message, for tests.
class RecordingEventSink final : public EventSink {
 public:
  struct Event {
    std::string name;
    json::Json payload;
    std::string window;  // the one window it was sent to; empty when sent to every window
  };
  struct ChannelMessage {
    std::uint64_t channel;
    json::Json message;
  };
  void emit(std::string_view event, const json::Json& payload) override;
  void emit_to(std::string_view window, std::string_view event, const json::Json& payload) override;
  void send_channel(std::uint64_t channel_id, const json::Json& message) override;
  std::vector<Event> events() const;
  std::vector<ChannelMessage> channel_messages() const;

 private:
  mutable std::mutex mu_;
  std::vector<Event> events_;
  std::vector<ChannelMessage> channel_;
};

}  // namespace velto::lib
