// Standard input, output and error of a process: made safe at start-up, and
// written without ever blocking the editor for long or hiding a failed write
// from a command-line program.
#pragma once
#include <new>
#include <string>
#include <string_view>

#include "platform/line_sink.h"

namespace kelmar {

// First thing in every main, before anything opens a file or a connection.
// Any of descriptors 0-2 that is closed gets /dev/null, so nothing opened
// later (a map, a texture, the X connection) can take its number and receive
// the program's output. SIGPIPE is ignored: a stream whose reader has gone
// fails its writes with EPIPE instead of ending the program.
void PrepareStandardStreams();

// Whether descriptor fd (0, 1 or 2) was closed when PrepareStandardStreams
// ran. Writes to such a stream count as failed for a command-line program.
bool StandardStreamWasClosed(int fd);

// Writes all of `bytes` to descriptor fd, waiting at most waitMs in all for a
// stream that does not take them (a pipe nobody reads, a stopped terminal).
// False when not everything was written: error, closed reader, or timeout.
bool WriteWithin(int fd, std::string_view bytes, int waitMs);

// Standard output and error of a command-line program. Standard output
// carries what the program was asked for (a report, a listing); the first
// failure to write it is remembered and Finish turns it into exit status 2.
// Standard error carries diagnostics, best effort: if they cannot be
// written there is nowhere left to say so.
class CommandStreams {
 public:
  explicit CommandStreams(std::string program) : program_(std::move(program)) {}

  // `text` followed by `end` on standard output, byte for byte (a picture,
  // a map file).
  void Out(std::string_view text, std::string_view end = "\n");
  // `text` as one line on standard error. Lines, here and through the
  // sinks, are for a terminal: a byte it would obey instead of show (ESC, CR,
  // a byte that is not UTF-8) is printed as \xNN (PrintableText).
  void Err(std::string_view text);
  LineSink OutSink();
  LineSink ErrSink();

  // Flushes standard output. Returns `status` when all of it was written;
  // otherwise 2, after one line on standard error naming the reason.
  int Finish(int status);

  // Finish(command()), where memory running out is one line on standard
  // error and exit status 2 instead of an abort; the command's own objects
  // are unwound first, so a half-written output file is removed by its owner.
  template <typename Command>
  int Run(Command&& command) {
    int status = 2;
    try {
      status = command();
    } catch (const std::bad_alloc&) {
      Err(program_ + ": out of memory");
    }
    return Finish(status);
  }

 private:
  std::string program_;
  int outError_ = 0;  // errno of the first failed write, 0 while none failed
};

}  // namespace kelmar
