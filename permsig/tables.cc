/*
 * Ends the run with one line naming the function and the table, or the row of it, that could not
 * be allocated.
 */
#include "tables.h"

#include <cstdio>

#include "fail.h"

namespace permsig {

void alloc_error(const char* fn, const char* array) {
  fail_run("Error in function %s: couldn't allocate memory for array %s\n", fn, array);
}

void alloc_error_row(const char* fn, const char* array, int row, const char* part) {
  fail_run("Error in function %s: couldn't allocate memory for array %s[%d]%s\n", fn, array,
           row, part);
}

}  // namespace permsig
