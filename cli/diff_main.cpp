// kelmar-diff OLD.qm NEW.qm [options]: see --help.
#include "cli/diff_command.h"
#include "cli/program_entry.h"

int main(int argc, char** argv) {
  return kelmar::RunCommandMain("kelmar-diff", argc, argv, kelmar::RunDiffCommand);
}
