#include "protocol/command_dispatch.h"

namespace hw {

void handle_command(Bridge& /*bridge*/, Hub& /*hub*/, std::string_view /*command*/) {}

}  // namespace hw
