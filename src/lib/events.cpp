/*
 * Records events and channel messages in two separate lists, in arrival order, with one mutex
 * guarding both so that handlers on different threads can send at once.
 */
#include "lib/events.h"

namespace velto::lib {

void RecordingEventSink::emit(std::string_view event, const json::Json& payload) {
  std::lock_guard lock(mu_);
  // The empty window marks a broadcast.
  events_.push_back({std::string(event), payload, {}});
}

void RecordingEventSink::emit_to(std::string_view window, std::string_view event, const json::Json& payload) {
  std::lock_guard lock(mu_);
  events_.push_back({std::string(event), payload, std::string(window)});
}

void RecordingEventSink::send_channel(std::uint64_t id, const json::Json& message) {
  std::lock_guard lock(mu_);
  channel_.push_back({id, message});
}

std::vector<RecordingEventSink::Event> RecordingEventSink::events() const {
  std::lock_guard lock(mu_);
  // Copied under the lock, so the caller's snapshot is unaffected by later events.
  return events_;
}

std::vector<RecordingEventSink::ChannelMessage> RecordingEventSink::channel_messages() const {
  std::lock_guard lock(mu_);
  return channel_;
}

}  // namespace velto::lib
