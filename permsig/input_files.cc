/*
 * Tests a path's type by stat and counts lines in one pass, keeping only a total and a flag.
 */
#include "input_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "block_reader.h"
#include "fail.h"

namespace permsig {

void require_regular_file(const char* what, const char* path) {
  struct stat st;
  // Every stat failure passes, not just a missing path; links are followed to their target.
  if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return;
  fail_run("Error in function main: the %s %s is not a regular file\n", what, path);
}

int64_t count_transactions(const char* path) {
  int64_t lines = 0;
  bool open_line = false;  // bytes after the last line end
  read_in_blocks(path, "count_transactions", [&](unsigned char byte) {
    lines += byte == '\n';
    open_line = byte != '\n';
    return true;
  });
  // "a\nb" gives 1 + 1 = 2, "a\n" gives 1 + 0 = 1, an empty file 0.
  return lines + open_line;
}

}  // namespace permsig
