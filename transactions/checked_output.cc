/*
 * Turns the buffer's recorded error into the FimError callers see.
 */
#include "checked_output.h"

#include "errors.h"

namespace fim {

void CheckedOutput::fail() const {
  throw FimError("Error: cannot write " + what_ + ": " + velora::write_error_reason(buf_.error()));
}

}  // namespace fim
