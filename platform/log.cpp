#include "platform/log.h"

#include <string>

#include "platform/quoted_text.h"
#include "platform/standard_streams.h"

namespace kelmar {

// The editor's lines are a log: one that cannot be written is dropped, and a
// stream that stops taking lines (a pipe nobody reads) may hold the editor up
// once for a moment, then not at all until it takes a line again.
namespace {

constexpr int kWaitMs = 200;

void WriteLine(int fd, std::string_view text, std::string_view end) {
  static bool stalled[3] = {false, false, false};
  std::string line = PrintableText(text);
  line.append(end);
  stalled[fd] = !WriteWithin(fd, line, stalled[fd] ? 0 : kWaitMs);
}

}  // namespace

void WriteStdoutLine(std::string_view text) { WriteLine(1, text, "\r\n"); }

void WriteStderrLine(std::string_view text) { WriteLine(2, text, "\n"); }

}  // namespace kelmar
