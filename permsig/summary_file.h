// The summary file of -j FILE.json: one JSON object, written after a
// successful run, with what the report says in a form a program can read.
//
//   {
//     "inputs": {"class_labels_file", "transactions_file": the paths as
//                given; "J", "alpha", "sigma_lamp", "seed": the arguments
//                as typed, as strings; "seed_used": the seed of the seed
//                block, a number},
//     "data": {"N", "n", "positive_label": the label of the file (0 or 1)
//              that the search counts as positive, the minority class},
//     "results": {"corrected_threshold", "fwer_at_threshold",
//                 "minimum_support_used", "significant_itemsets" (the
//                 table's rows with -o, else null: only the listing's
//                 miner run finds them), "significant_file" (the -o path
//                 or null), "minimum_p_values" (the J sorted minima)},
//     "profile": the figures of the profiling report (profile_report.h),
//                each named with its unit: cpu_seconds_*, *_kib, *_mib
//   }
//
// Reals are the doubles the report prints, written as the shortest
// decimal that reads back as the same double, or null if not finite; so
// each reads back to the report's text under the report's format. Strings
// are JSON strings; a path that is not valid UTF-8 is refused before the
// run (check_summary_names), so every path in the file is the one given.
//
// The file is one of the run's files (output_file.h): created before the
// search, removed unless the run succeeds, so a failed run leaves none.
#pragma once

#include "arguments.h"
#include "profile_report.h"

namespace permsig {

// Refuses, with status 1 and "Error in function main: ...", a path of the
// summary that is not valid UTF-8.
void check_summary_names(const Arguments& a);

// The lifecycle, in this order: summary_init takes the file created at
// `path`; summary_results writes the inputs, the data and the results
// (after wy_threshold and the listing, before wy_release); summary_end
// writes the profile and closes the file. A failed write ends the run with
// status 1 and "Error in function main while writing the file PATH".
void summary_init(const char* path, int fd);
void summary_results(const Arguments& a);
void summary_end(const ProfileFigures& f);

}  // namespace permsig
