// velto-cli COMMAND 'JSON-ARGS': runs one command through the real dispatcher, headless.
// Prints the JSON result on stdout, or the error text on stderr with exit code 1.
// Events the command emits are printed on stderr as "event NAME PAYLOAD".
#include <cstdio>
#include <iostream>

#include "core/json.h"
#include "lib/dispatcher.h"
#include "lib/startup.h"

namespace {

class PrintingSink final : public velto::lib::EventSink {
 public:
  void emit(std::string_view event, const velto::json::Json& payload) override {
    std::cerr << "event " << event << " " << payload.dump() << "\n";
  }
  void emit_to(std::string_view window, std::string_view event, const velto::json::Json& payload) override {
    std::cerr << "event " << event << " " << payload.dump() << " to " << window << "\n";
  }
  void send_channel(std::uint64_t id, const velto::json::Json& message) override {
    std::cerr << "channel " << id << " " << message.dump() << "\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  velto::lib::prepare_process();
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: velto-cli COMMAND ['JSON-ARGS']\n";
    return 2;
  }
  velto::json::Json args = velto::json::Json::object();
  if (argc == 3) {
    try {
      args = velto::json::parse(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << "velto-cli: the arguments are not JSON: " << e.what() << "\n";
      return 2;
    }
  }
  velto::lib::AppState app(std::make_shared<PrintingSink>());
  velto::lib::Dispatcher dispatcher(app);
  auto answer = dispatcher.call({argv[1], args, {"cli", "velto-cli"}}, velto::lib::Dispatcher::RawAnswers::Keep);
  if (answer.ok) {
    // A raw answer is re-indented as text: the same bytes as dump_pretty of its value.
    auto write = [](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), stdout); };
    if (answer.raw)
      velto::json::pretty_from_compact(answer.raw->view(), write);
    else
      write(velto::json::dump_pretty(answer.value));
    write("\n");
    std::fflush(stdout);
    return 0;
  }
  std::cerr << (answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump()) << "\n";
  return 1;
}
