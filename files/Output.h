// Where a program's output goes: the batch program's results, a document's PDF. Standard output; a
// regular file (or a path where none is yet), written beside its place under a hidden part name and
// put there only when everything was written, so a failure leaves the old file as it was and no new
// one; or a device, a FIFO or a Unix socket, written to directly and never replaced. Anything else
// (a folder, a file the user may not write) is refused before anything is written. Every write,
// flush and the final commit is checked, and a failure carries the system's reason. A part file
// that a killed run left beside the same target is removed by the next run.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace files {

// The output cannot be written; the message names it and says why.
class OutputError : public std::runtime_error {
 public:
  OutputError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  // Why, without the name: the system's words ("No space left on device") or ours ("it is a folder").
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

class Output {
 public:
  // "-" is standard output. Throws OutputError when the name cannot be written safely.
  explicit Output(const std::string& name);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view bytes);
  // Everything written reaches its place: flushed, synced, and a file put in place of the old one.
  void finish();
  // What messages call it: the path, or "standard output".
  const std::string& label() const { return label_; }

 private:
  enum class Kind { StandardOutput, File, Direct };
  [[noreturn]] void fail(const char* doing, int error);
  [[noreturn]] void refuse(const std::string& why);
  void discard();

  Kind kind_ = Kind::StandardOutput;
  std::string label_;
  std::string target_;     // the file put in place (a link's target, resolved)
  std::string temporary_;  // the file written beside it
  int fd_ = -1;
  bool finished_ = false;
};

}  // namespace files
