// The comparison written the straightforward way: std::getline over
// std::ifstream, std::regex_match with the pattern texts, std::string keys
// in std::unordered_map, std::cout with a flush per line. It is the
// reference of setaudit's differential test and the yardstick of its
// benchmarks: same reading rules and the same reports, plain or JSON (-o),
// with the lists sorted by key, and the same warnings, as setaudit; no -v
// and no error handling beyond the basics (paths are taken to be valid
// UTF-8).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Group 1 holds the items, each followed by a blank, and may be empty; group 2 holds the support.
// "1 2 (7)" gives "1 2 " and "7". JSONFIre numbers its groups the same way, so main reads m[1] and
// m[2] without asking which form matched.
const std::regex FIre("((?:[0-9]+ )*)\\(([0-9]+)\\)", std::regex::optimize);
const std::regex JSONFIre("\\s*\"((?:(?:[0-9]+_)*[0-9]+)|\\*)\": ([0-9]+),?",
                          std::regex::optimize);
// Leading blanks and a trailing comma are optional, so one pattern serves the indented lines of a
// JSON file and the bare ones of a plain file.
const std::regex epsilonRe("\\s*eps: [0-9]+(.[0-9][0-9]*)?,?", std::regex::optimize);
const std::regex thetaRe("\\s*minimum_frequency: [0-9]+(.[0-9][0-9]*)?,?",
                         std::regex::optimize);

int fail(const char* msg) {
  std::cerr << msg << std::endl;
  return 1;
}

// std::getline that counts the lines read in `n`.
bool read_line(std::istream& in, std::string& line, unsigned long long& n) {
  if (!std::getline(in, line)) return false;
  // Counting only after a successful read makes the first line number 1 and leaves `n` at the last
  // line read when the file ends.
  ++n;
  return true;
}

// Watches the supports of a block for the first one larger than the one
// before it (the size line's, for the first line of the block) and writes
// the warning about it.
struct OrderCheck {
  const char* file;
  std::string path;
  const char* meaning;  // of the size line's support
  unsigned long long size_line, size;
  // `before` starts as the size line's support, so the first line of the block is compared with
  // it. A `rise_line` of 0 means no rise so far, which works because line numbers start at 1.
  unsigned long long before, rise_line = 0, rise_support = 0, rise_before = 0;

  OrderCheck(const char* f, std::string p, const char* m, unsigned long long line,
             unsigned long long s)
      : file(f), path(std::move(p)), meaning(m), size_line(line), size(s), before(s) {}

  void see(unsigned long long support, unsigned long long line) {
    if (support > before && rise_line == 0) {
      rise_line = line;
      rise_support = support;
      rise_before = before;
    }
    // Updated on every line, also after a rise, so each support is compared with its direct
    // neighbour: with size 10 and supports 5, 3, 4, the 4 is reported as larger than 3.
    before = support;
  }

  void warn() const {
    if (rise_line == 0) return;
    std::cerr << "Warning: line " << rise_line << " of the " << file << " file " << path
              << " has a larger support (" << rise_support << ") than ";
    // A support above the size is blamed on the size line even if an itemset line stands between
    // them: with size 10 and supports 8, 12, the message names the 10 and not the 8.
    if (rise_support > size)
      std::cerr << "the size line on line " << size_line << " (" << size
                << "), which must hold " << meaning;
    else
      std::cerr << "the itemset line before it (" << rise_before << ")";
    std::cerr << ": the file is not in normal form; run setrank on it first." << std::endl;
  }
};

// Brings both input forms to one key, so that a plain file can be compared with a JSON one: "1 2 "
// loses its last blank and becomes "1_2", and no items become "*". The match points into the line
// it was made from, so call this before the next line is read.
std::string key_of(const std::smatch& m, bool json) {
  std::string k = m[1].str();
  if (json) return k;
  if (k.empty()) return "*";
  k.pop_back();
  std::replace(k.begin(), k.end(), ' ', '_');
  return k;
}

double number_after(const std::string& line, const std::string& label) {
  // The label must occur in the line; main calls this only after the matching pattern has accepted
  // it. strtod stops at a trailing comma, so "eps: 0.1," gives 0.1.
  return std::strtod(line.c_str() + line.find(label) + label.size(), nullptr);
}

// `s` as a JSON string: quotes, backslashes and control characters escaped.
std::string json_string(const std::string& s) {
  std::ostringstream out;
  out << '"';
  // Reading the bytes as unsigned keeps those of multi-byte UTF-8 characters above 0x20, so they
  // are copied unchanged and not escaped as control characters.
  for (const unsigned char c : s) {
    switch (c) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '\b': out << "\\b"; break;
      case '\f': out << "\\f"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      default:
        if (c < 0x20)
          out << "\\u00" << std::hex << std::setw(2) << std::setfill('0')
              << static_cast<int>(c) << std::dec;
        else
          out << c;
    }
  }
  out << '"';
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::system_clock::now();
  bool json_app = false, json_gro = false, json_out = false;
  int c;
  while ((c = getopt(argc, argv, "jJo")) != -1) {
    if (c == 'j') json_app = true;
    else if (c == 'J') json_gro = true;
    else if (c == 'o') json_out = true;
    else return fail("Error: wrong option.");
  }
  if (argc - optind != 2) return fail("Error: wrong number of arguments");
  const std::string gpath = argv[optind], apath = argv[optind + 1];
  std::ifstream g(gpath);
  if (!g) return fail("Error: can't open the groundtruth file.");
  std::ifstream a(apath);
  if (!a) return fail("Error: can't open the approximation file.");

  std::string line;
  std::smatch m;
  unsigned long long an = 0, gn = 0;  // lines read from each file
  // The loop ends on a match or on a failed read, and the stream's state tells the two apart
  // afterwards. Theta, epsilon and the size line are searched for in this order, each from where
  // the last search stopped.
  while (read_line(a, line, an) && !std::regex_match(line, m, thetaRe)) {}
  if (!a) return fail("Error: malformed input: can't find theta.");
  const double theta = number_after(line, "minimum_frequency: ");
  while (read_line(a, line, an) && !std::regex_match(line, m, epsilonRe)) {}
  if (!a) return fail("Error: malformed input: can't find epsilon.");
  const double eps = number_after(line, "eps: ");
  const std::regex& are = json_app ? JSONFIre : FIre;
  while (read_line(a, line, an) && !std::regex_match(line, m, are)) {}
  if (!a) return fail("Error: malformed input: can't find any itemset.");
  // The first itemset line after epsilon is taken as the size line whatever its key. Its support
  // is the divisor of every frequency in this file.
  const unsigned long long asz = std::stoull(m[2].str());
  OrderCheck aorder("approximation", apath, "the size of the sample", an, asz);
  // With theta 0.1 and eps 0.25 the bound is 0, not negative.
  const double lb = std::max(0.0, theta - eps);
  std::unordered_map<std::string, double> af;
  while (read_line(a, line, an) && std::regex_match(line, m, are)) {
    const unsigned long long s = std::stoull(m[2].str());
    aorder.see(s, an);
    const double f = static_cast<double>(s) / asz;
    // Relies on decreasing supports: nothing after the first itemset below lb is read. A frequency
    // equal to lb stays, and so does 4 of 20 with theta 0.3 and eps 0.1, where lb comes out as
    // 0.19999999999999998.
    if (f < lb) break;
    // emplace keeps the first entry when a key is listed twice.
    af.emplace(key_of(m, json_app), f);
  }
  a.close();
  aorder.warn();

  const std::regex& gre = json_gro ? JSONFIre : FIre;
  while (read_line(g, line, gn) && !std::regex_match(line, m, gre)) {}
  if (!g) return fail("Error: malformed input: can't find any itemset in the groundtruth file.");
  const unsigned long long gsz = std::stoull(m[2].str());
  OrderCheck gorder("groundtruth", gpath, "the number of transactions", gn, gsz);
  unsigned long long orig = 0, tp = 0, fp = 0, possfp = 0, wrongeps = 0;
  std::unordered_map<std::string, double> fn;
  std::vector<double> errs;
  double err_sum = 0;
  bool more = false, below = false;
  double f = 0;
  // An itemset of frequency f found in af: its error counts, and it leaves af.
  const auto matched = [&](std::unordered_map<std::string, double>::iterator it) {
    const double e = std::fabs(it->second - f);
    // An error of exactly eps / 2 is still within bounds.
    if (e > 0.5 * eps) ++wrongeps;
    err_sum += e;
    errs.push_back(e);
    // Erasing is what makes the last count work: whatever is left in `af` after both loops had no
    // match in the ground truth and is reported as nafp.
    af.erase(it);
  };
  while (read_line(g, line, gn) && std::regex_match(line, m, gre)) {
    const unsigned long long support = std::stoull(m[2].str());
    gorder.see(support, gn);
    const double s = static_cast<double>(support);
    f = s / gsz;
    // Leaves `f` and `m` describing this line, because the next loop begins with it and doesn't
    // read first. A frequency equal to theta still counts as frequent.
    if (f < theta) { more = true; break; }
    ++orig;
    const std::string k = key_of(m, json_gro);
    auto it = af.find(k);
    if (it != af.end()) {
      ++tp;
      matched(it);
    } else {
      // Stores the support, not the frequency; the division by gsz waits until the list is
      // printed.
      fn.emplace(k, s);
    }
  }
  // Goes through the itemsets below theta down to the first one below lb. That last one is counted
  // in `possfp` too: after theta 0.5 and lb 0.2, the frequencies 0.4, 0.3, 0.1 give 3.
  while (more) {
    ++possfp;
    if (f < lb) { below = true; break; }
    auto it = af.find(key_of(m, json_gro));
    if (it != af.end()) {
      ++fp;
      matched(it);
    }
    more = read_line(g, line, gn) && std::regex_match(line, m, gre);
    if (more) {
      const unsigned long long support = std::stoull(m[2].str());
      gorder.see(support, gn);
      f = static_cast<double>(support) / gsz;
    }
  }
  gorder.warn();
  // `below` is set only by an itemset under lb, so a block that ends sooner brings the warning. It
  // follows the one about the order, and the differential test compares standard error as a whole.
  if (!below)
    std::cerr << "Warning: reached the end of the itemsets in the ground truth possibly "
                 "*before* having finished to read all the possible acceptable false "
                 "positives." << std::endl;

  const double n = static_cast<double>(errs.size());
  // Without any match this is 0 / 0, a NaN, which the deviation and the five order statistics
  // below then take over.
  const double avg = err_sum / n;
  double sq = 0;
  for (double e : errs) sq += (e - avg) * (e - avg);
  const double stdev = std::sqrt(sq / n);
  std::sort(errs.begin(), errs.end());
  double mn = avg, mx = avg, med = avg, q1 = avg, q3 = avg;
  const size_t k = errs.size(), h = k / 2;
  if (k > 0) {
    mn = errs.front();
    mx = errs.back();
    med = k % 2 ? errs[h] : (errs[h - 1] + errs[h]) * 0.5;
    // The quartiles are read at a quarter and three quarters of the sorted errors, averaging two
    // neighbours when h is odd. Eight errors give h 4, i1 2, i3 6, so errs[2] and errs[6]; seven
    // give h 3, i1 2, i3 5, so the means of errs[1], errs[2] and of errs[4], errs[5]. Two errors
    // put i3 at 2, past the end, hence the test against k.
    const size_t i1 = (h + 1) / 2, i3 = h + i1;
    q1 = h % 2 ? (errs[i1 - 1] + errs[i1]) * 0.5 : errs[i1];
    q3 = i3 >= k ? errs.back() : h % 2 ? (errs[i3 - 1] + errs[i3]) * 0.5 : errs[i3];
  }

  // The pieces that tell the two layouts apart; a JSON number can't be a
  // NaN or an infinity.
  const std::string tab = json_out ? "\t" : "", quotes = json_out ? "\"" : "",
                    comma = json_out ? "," : "", open_supp = json_out ? ": " : "(",
                    close_supp = json_out ? "" : ")";
  // Returns the stream so that the comma and line end can be chained after the value.
  const auto real = [&](double v) -> std::ostream& {
    if (json_out && !std::isfinite(v)) return std::cout << "null";
    return std::cout << v;
  };
  const auto text = [&](const std::string& v) { return json_out ? json_string(v) : v; };
  const auto key = [&](const char* k) -> std::ostream& {
    return std::cout << tab << quotes << k << quotes << ": ";
  };

  const std::time_t t = std::chrono::system_clock::to_time_t(start);
  std::ostringstream date;
  date << std::put_time(std::localtime(&t), "%F %T");
  if (json_out) std::cout << "{" << std::endl;
  else std::cout << "## Compare FIs" << std::endl << std::endl;
  key("date") << text(date.str()) << comma << std::endl;
  key("groundtruth") << text(gpath) << comma << std::endl;
  key("approximation") << text(apath) << comma << std::endl;
  key("theta"); real(theta) << comma << std::endl;
  key("epsilon"); real(eps) << comma << std::endl;
  key("lb"); real(lb) << comma << std::endl;
  key("orig") << orig << comma << std::endl;
  key("tp") << tp << comma << std::endl;
  key("fn") << fn.size() << comma << std::endl;
  key("fp") << fp << comma << std::endl;
  key("possfp") << possfp << comma << std::endl;
  key("nafp") << af.size() << comma << std::endl;
  key("fpfrac"); real(static_cast<double>(fp) / possfp) << comma << std::endl;
  key("wrongeps") << wrongeps << comma << std::endl;
  key("err_avg"); real(avg) << comma << std::endl;
  key("err_stdev"); real(stdev) << comma << std::endl;
  key("err_min"); real(mn) << comma << std::endl;
  key("err_max"); real(mx) << comma << std::endl;
  key("err_med"); real(med) << comma << std::endl;
  key("err_1q"); real(q1) << comma << std::endl;
  // The line is left open: whether a comma, a blank line or just a line end follows depends on the
  // lists below.
  key("err_3q"); real(q3);

  // The ordered maps sort the lists by key as text, so "10" comes before "2".
  const std::map<std::string, double> fns(fn.begin(), fn.end());
  const std::map<std::string, double> nafps(af.begin(), af.end());
  const auto entries = [&](const std::map<std::string, double>& list, double divisor) {
    size_t left = list.size();
    for (const auto& [k, v] : list) {
      std::cout << tab << tab << quotes << k << quotes << open_supp;
      real(v / divisor) << close_supp << (--left != 0 ? comma : "") << std::endl;
    }
  };
  if (!fns.empty()) {
    if (json_out)
      std::cout << comma << std::endl << tab << quotes << "fns" << quotes << ": {" << std::endl;
    else
      std::cout << std::endl << std::endl << "### False Negatives" << std::endl << std::endl;
    entries(fns, static_cast<double>(gsz));
    if (json_out) {
      std::cout << tab << "}";
      // If the second list follows, the line stays open for the comma that separates the two.
      if (nafps.empty()) std::cout << std::endl;
    }
  }
  if (!nafps.empty()) {
    // In the plain layout the comma is empty and this is only a line end: the blank line after the
    // first list, or the end of the "err_3q" line, which then needs one more.
    std::cout << comma << std::endl;
    if (json_out) {
      std::cout << tab << quotes << "nafps" << quotes << ": {" << std::endl;
    } else {
      if (fns.empty()) std::cout << std::endl;
      std::cout << "### Non-acceptable False Positives" << std::endl << std::endl;
    }
    entries(nafps, 1);
    if (json_out) std::cout << tab << "}" << std::endl;
  }
  if (fns.empty() && nafps.empty()) std::cout << std::endl;
  if (json_out) std::cout << "}" << std::endl;
  return 0;
}
