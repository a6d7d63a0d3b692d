// kelmar-check MAP.qm... [--textures DIR] [--json]: see --help.
#include "cli/check_command.h"
#include "cli/program_entry.h"

int main(int argc, char** argv) {
  return kelmar::RunCommandMain("kelmar-check", argc, argv, kelmar::RunCheckCommand);
}
