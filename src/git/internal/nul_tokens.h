// Reassembles NUL-terminated records of "git ... -z" output from the runner's stdout
// lines (which are split at "\n", so a "\n" inside a record is put back).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velto::git::internal {

class NulTokens {
 public:
  explicit NulTokens(std::function<void(std::string_view)> on_token) : on_token_(std::move(on_token)) {}
  // One stdout line without its "\n".
  void line(std::string_view l) {
    if (pending_newline_) buf_ += '\n';
    pending_newline_ = true;
    std::size_t start = 0;
    while (true) {
      auto nul = l.find('\0', start);
      if (nul == std::string_view::npos) break;
      buf_.append(l.substr(start, nul - start));
      on_token_(buf_);
      buf_.clear();
      start = nul + 1;
    }
    buf_.append(l.substr(start));
  }
  // The text after the last NUL, if any, is the last record.
  void finish() {
    if (!buf_.empty()) on_token_(buf_);
    buf_.clear();
  }

 private:
  std::function<void(std::string_view)> on_token_;
  std::string buf_;
  bool pending_newline_ = false;
};

}  // namespace velto::git::internal
