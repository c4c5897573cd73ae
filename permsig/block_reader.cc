#include "block_reader.h"

namespace permsig {

char* read_buf = nullptr;

}  // namespace permsig
