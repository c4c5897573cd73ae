/*
 * Keeps one transactions file in memory and intersects chosen transactions to recover the items
 * they share. Loading fills the shared table and sizes the stamp array; each query then narrows a
 * list of item ids, transaction by transaction, and turns the survivors into sorted item values.
 * The working buffers are shared by all calls, so queries must not run concurrently.
 */
#include "closure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "errors.h"
#include "fail.h"
#include "transaction_reader.h"

namespace permsig {

namespace {

fim::Transactions* transactions = nullptr;
// Per item id: the number of the last transaction pass that saw it.
std::vector<uint32_t> seen;
uint32_t pass = 0;
std::vector<uint32_t> common;  // ids held by every transaction so far

[[noreturn]] void fail(const char* fn, const std::string& why) {
  fail_run("Error in function %s: %s\n", fn, why.c_str());
}

// The ids of the first transaction that every later one holds too.
void intersect(const int* tids, int x, std::vector<uint64_t>* items) {
  const fim::Transactions& t = *transactions;
  const size_t first = (size_t)tids[0];
  common.assign(t.items.begin() + (ptrdiff_t)t.offsets[first], t.items.begin() + (ptrdiff_t)t.offsets[first + 1]);
  // Stops early once nothing is left, since further transactions can only remove ids.
  for (int k = 1; k < x && !common.empty(); k++) {
    if (++pass == 0) {  // wrapped: forget every earlier pass
      std::fill(seen.begin(), seen.end(), 0);
      pass = 1;
    }
    const size_t tid = (size_t)tids[k];
    // Stamping with the pass number spares clearing the array for each transaction; a repeated id
    // just gets the same stamp.
    for (uint64_t i = t.offsets[tid]; i < t.offsets[tid + 1]; i++) seen[t.items[i]] = pass;
    size_t kept = 0;
    // Compacts in place: kept never overtakes the read position. With common 2, 5, 9 and only 2
    // and 9 stamped, it becomes 2, 9 and kept is 2.
    for (uint32_t id : common)
      if (seen[id] == pass) common[kept++] = id;
    common.resize(kept);
  }
  items->clear();
  for (uint32_t id : common) items->push_back(t.item_values[id]);
  std::sort(items->begin(), items->end());
}

}  // namespace

void load_closure_transactions(const char* fn, const char* path, int64_t n_transactions) {
  release_closure_transactions();
  try {
    transactions = new fim::Transactions(fim::read_transactions(path));
    seen.assign(transactions->n_item_ids, 0);
  } catch (const fim::FimError& e) {
    // The reader's reason, without its own "Error: ".
    std::string why = e.what();
    if (why.rfind("Error: ", 0) == 0) why.erase(0, 7);
    fail(fn, why);
  } catch (const std::bad_alloc&) {
    fail(fn, "couldn't allocate memory for array transactions");
  }
  // Matches the zeroed stamps: the first pass is 1, so 0 means not seen.
  pass = 0;
  if ((int64_t)transactions->n_transactions() != n_transactions)
    fail(fn, "the transactions file " + std::string(path) + " holds " +
                 std::to_string(transactions->n_transactions()) + " transactions, not the " +
                 std::to_string(n_transactions) + " it held at the start of the run");
}

void closure_items(const int* tids, int x, std::vector<uint64_t>* items) {
  try {
    intersect(tids, x, items);
  } catch (const std::bad_alloc&) {
    fail("closure_items", "couldn't allocate memory for array items");
  }
}

void release_closure_transactions() {
  delete transactions;
  transactions = nullptr;
  // Swapping with an empty temporary gives up the capacity too, which clear() would keep.
  std::vector<uint32_t>().swap(seen);
  std::vector<uint32_t>().swap(common);
}

}  // namespace permsig
