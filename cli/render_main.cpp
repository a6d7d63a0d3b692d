// kelmar-render MAP.qm -o OUT.png [options]: see --help.
#include "cli/render_command.h"
#include "cli/program_entry.h"

int main(int argc, char** argv) {
  return kelmar::RunCommandMain("kelmar-render", argc, argv, kelmar::RunRenderCommand);
}
