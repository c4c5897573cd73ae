// Stand-in closed itemset miner for the tests of permsig, with the miner's
// command line: [-l BYTES] [-t N] [-f tids|items|both|packed] MINSUP MAXSUP
// OUTFILE TRANSFILE, and `--version`, whose line ("fim_closed standin") makes
// permsig take it for the toolkit's own miner. It
// writes one line per closed itemset whose support lies in
// [max(1, MINSUP), MAXSUP]: with "tids" (the default) the comma-separated
// 0-based indices of the transactions that contain it; with "items" its
// items ascending, each followed by one space, then the support in
// parentheses ("3 7 12 (40)"); with "both" the items form, a tab, and the
// tids form; with "packed" the tids in binary: the 16-byte header (magic
// "\x89fimtids", N in 32 bits, the index width 2 or 4, three zeros), then
// little-endian indices, the top bit set on the last of every line. -t N
// (digits) is accepted and mines on one thread.
//
// Built with STANDIN_STRICT it is a miner of the plain interface instead:
// exactly the four arguments, MINSUP and MAXSUP decimal integers, and the
// tids form; anything else (an option, --version) is refused with status 2.
//
// Closed itemsets are exactly the intersections of non-empty sets of
// transactions, found here by intersecting every transaction with all the
// itemsets found so far. Only meant for small inputs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Itemset = std::vector<unsigned long long>;

#ifdef STANDIN_STRICT
namespace {

bool is_decimal(const char* s) {
  if (*s == '-' || *s == '+') s++;
  if (!*s) return false;
  for (; *s; s++)
    if (*s < '0' || *s > '9') return false;
  return true;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::string format = "tids";
  long long limit = -1;  // -l: the most bytes it may write
#ifdef STANDIN_STRICT
  if (argc != 5 || !is_decimal(argv[1]) || !is_decimal(argv[2])) {
    fprintf(stderr, "usage: miner MINSUP MAXSUP OUTFILE TRANSFILE\n");
    return 2;
  }
#else
  if (argc == 2 && std::string(argv[1]) == "--version") {
    printf("fim_closed standin\n");
    return 0;
  }
  bool threads_ok = true;
  while (argc >= 3 && (std::string(argv[1]) == "-f" || std::string(argv[1]) == "-l" ||
                       std::string(argv[1]) == "-t")) {
    if (argv[1][1] == 'f')
      format = argv[2];
    else if (argv[1][1] == 't')
      threads_ok = *argv[2] && std::string(argv[2]).find_first_not_of("0123456789") == std::string::npos;
    else
      limit = strtoll(argv[2], nullptr, 10);
    argv += 2;
    argc -= 2;
  }
  if (argc != 5 || !threads_ok ||
      (format != "tids" && format != "items" && format != "both" && format != "packed")) {
    fprintf(stderr,
            "usage: fim_closed [-l BYTES] [-t N] [-f tids|items|both|packed] MINSUP MAXSUP OUTFILE TRANSFILE\n");
    return 2;
  }
#endif
  long minsup = std::max(1L, strtol(argv[1], nullptr, 10));
  long maxsup = strtol(argv[2], nullptr, 10);
  std::ifstream in(argv[4]);
  if (!in) {
    fprintf(stderr, "fim_closed: cannot open %s\n", argv[4]);
    return 1;
  }
  std::vector<Itemset> trans;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Itemset t;
    unsigned long long item;
    while (ls >> item) t.push_back(item);
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    trans.push_back(t);
  }
  std::set<Itemset> closed;
  for (const Itemset& t : trans) {
    std::vector<Itemset> fresh{t};
    for (const Itemset& c : closed) {
      Itemset both;
      std::set_intersection(c.begin(), c.end(), t.begin(), t.end(), std::back_inserter(both));
      fresh.push_back(both);
    }
    closed.insert(fresh.begin(), fresh.end());
  }
  FILE* out = fopen(argv[3], "w");
  if (!out) {
    fprintf(stderr, "fim_closed: cannot write %s\n", argv[3]);
    return 1;
  }
  const size_t width = trans.size() <= 32768 ? 2 : 4;
  if (format == "packed") {
    unsigned char head[16] = {0x89, 'f', 'i', 'm', 't', 'i', 'd', 's'};
    for (int b = 0; b < 4; b++) head[8 + b] = (unsigned char)(trans.size() >> (8 * b));
    head[12] = (unsigned char)width;
    fwrite(head, 1, sizeof head, out);
  }
  for (const Itemset& c : closed) {
    std::vector<size_t> tids;
    for (size_t k = 0; k < trans.size(); k++)
      if (std::includes(trans[k].begin(), trans[k].end(), c.begin(), c.end())) tids.push_back(k);
    long s = (long)tids.size();
    if (s < minsup || s > maxsup) continue;
    if (format == "items" || format == "both") {
      for (unsigned long long item : c) fprintf(out, "%llu ", item);
      fprintf(out, "(%ld)", s);
      if (format == "both") fprintf(out, "\t");
    }
    if (format == "packed") {
      for (size_t k = 0; k < tids.size(); k++) {
        const unsigned long long v = tids[k] | (k + 1 == tids.size() ? 1ULL << (8 * width - 1) : 0);
        for (size_t b = 0; b < width; b++) fputc((int)((v >> (8 * b)) & 0xFF), out);
      }
    } else {
      if (format != "items")
        for (size_t k = 0; k < tids.size(); k++) fprintf(out, k ? ",%zu" : "%zu", tids[k]);
      fprintf(out, "\n");
    }
    if (limit >= 0 && ftell(out) > limit) {
      fprintf(stderr, "Error: the output would exceed the limit of %lld bytes set with -l\n", limit);
      fclose(out);
      remove(argv[3]);
      return 1;
    }
  }
  return fclose(out) == 0 ? 0 : 1;
}
