// kelmar-history list|show|diff|restore ...: see --help.
#include "cli/history_command.h"
#include "cli/program_entry.h"

int main(int argc, char** argv) {
  return kelmar::RunCommandMain("kelmar-history", argc, argv, kelmar::RunHistoryCommand);
}
