// kelmar-check MAP.qm... [--textures DIR] [--json]: see --help.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "cli/check_command.h"

using namespace kelmar;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunCheckCommand(
      args,
      [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
      },
      WriteStderrLine);
}
