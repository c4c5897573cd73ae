// Release of permsig's tables in the termination phase.
#pragma once

#include <cstdlib>

// Frees a table allocated with malloc or calloc and leaves its pointer null,
// so that no stale pointer to it remains.
template <class T>
void release(T*& table) {
  free(table);
  table = nullptr;
}
