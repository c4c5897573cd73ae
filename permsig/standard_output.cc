#include "standard_output.h"

#include <cstdio>
#include <cstdlib>

void flush_stdout(const char* fn) {
  if (fflush(stdout) == 0 && !ferror(stdout)) return;
  fprintf(stderr, "Error in function %s: couldn't write to the standard output\n", fn);
  exit(1);
}
