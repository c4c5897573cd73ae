/*
 * Turns a lost write on standard output into a failed run, naming the report file once one has
 * taken its place.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fail.h"

namespace permsig {

namespace {
const char* report_path = nullptr;  // the file standard output goes to, if any
}  // namespace

void flush_stdout(const char* fn) {
  // ferror also catches an earlier printf that failed, which a successful fflush would not show.
  if (fflush(stdout) == 0 && !ferror(stdout)) return;
  if (report_path) fail_run("Error in function %s while writing the file %s\n", fn, report_path);
  fail_run("Error in function %s: couldn't write to the standard output\n", fn);
}

void report_to_file(int fd, const char* path) {
  fflush(stdout);
  if (dup2(fd, STDOUT_FILENO) < 0) fail_run("Error in function main when opening file %s\n", path);
  close(fd);
  report_path = path;
}

}  // namespace permsig
