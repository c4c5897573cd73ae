#include "block_reader.h"

char* read_buf = nullptr;
