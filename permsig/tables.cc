#include "tables.h"

#include <cstdio>

void alloc_error(const char* fn, const char* array) {
  fprintf(stderr, "Error in function %s: couldn't allocate memory for array %s\n", fn, array);
  exit(1);
}

void alloc_error_row(const char* fn, const char* array, int row, const char* part) {
  fprintf(stderr, "Error in function %s: couldn't allocate memory for array %s[%d]%s\n", fn, array,
          row, part);
  exit(1);
}
