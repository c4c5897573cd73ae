// Helpers shared by the unit tests of permsig: setting up the process-wide
// tables for given N and n, and capturing what a routine prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "labels.h"
#include "wy.h"

using namespace permsig;

namespace permsig_test {

// Runs f and returns what it wrote to standard output.
inline std::string capture_stdout(const std::function<void()>& f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Sets N, n and J and builds the search and Fisher test tables.
inline void setup_tables(int n_trans, int n_pos, int n_perm = 1, double target_fwer = 0.05) {
  N = n_trans;
  n = n_pos;
  J = n_perm;
  wy_init(target_fwer);
}

// Releases the tables again, returning the results block that wy_end prints.
inline std::string release_tables() { return capture_stdout([] { wy_end(); }); }

}  // namespace permsig_test
