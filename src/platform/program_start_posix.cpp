#include "platform/program_start.h"

namespace hw::platform {

// Arguments and terminals already speak UTF-8 here.
std::vector<std::string> start_program(int argc, char** argv) { return {argv + 1, argv + argc}; }

// A program here always has its standard descriptors, whoever started it.
void use_parent_console_when_detached() {}

}  // namespace hw::platform
