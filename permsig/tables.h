// permsig's tables: arrays of plain values, each allocated once with malloc
// or calloc by the routine that owns it and released with free in the
// termination phase (a pass's buffers at the end of the pass).
//
// Running out of memory ends the process with status 1 and no report, after
// one line on standard error:
//   "Error in function <fn>: couldn't allocate memory for array <array>\n"
// A row of a per-row table is named "<array>[<row>]", and a part of a row
// "<array>[<row>]<part>" (the block of a support's lists, "trans_per_frq[4][0]").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace permsig {

// The failure itself, for tables grown with realloc.
[[noreturn]] void alloc_error(const char* fn, const char* array);
[[noreturn]] void alloc_error_row(const char* fn, const char* array, int row, const char* part);

// `count` entries of T, zero-filled (calloc) when `zeroed`, left as malloc
// leaves them otherwise; a size beyond the address space is a failure too.
// REQUIRES: count >= 1 (a null result always means out of memory).
template <class T>
T* try_alloc(size_t count, bool zeroed) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(zeroed ? calloc(count, sizeof(T)) : malloc(count * sizeof(T)));
}

// A whole table, and one row (or part of a row) of a per-row table.
template <class T>
T* alloc_table(size_t count, const char* fn, const char* array, bool zeroed) {
  T* table = try_alloc<T>(count, zeroed);
  if (!table) alloc_error(fn, array);
  return table;
}
template <class T>
T* alloc_row(size_t count, const char* fn, const char* array, int row, bool zeroed,
             const char* part = "") {
  T* table = try_alloc<T>(count, zeroed);
  if (!table) alloc_error_row(fn, array, row, part);
  return table;
}

// Frees a table and leaves its pointer null, so that no stale pointer to it
// remains.
template <class T>
void release(T*& table) {
  free(table);
  table = nullptr;
}

}  // namespace permsig
