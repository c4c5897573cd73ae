#include "standard_output.h"

#include <cstdio>
#include <cstdlib>

#include "fail.h"

void flush_stdout(const char* fn) {
  if (fflush(stdout) == 0 && !ferror(stdout)) return;
  fail_run("Error in function %s: couldn't write to the standard output\n", fn);
}
