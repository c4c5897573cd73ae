// The comparison written the straightforward way, as a yardstick for the
// benchmarks: std::getline over std::ifstream, std::regex_match with the
// pattern texts, std::string keys in std::unordered_map, std::cout with a
// flush per line. Same reading rules and the same plain report (lists sorted
// by key) as setaudit, without its error handling beyond the basics.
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
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// In "12 7 (345)" group 1 is "12 7 " with its trailing space and group 2 is the support. Group 1
// is empty for a line such as "(1000)". JSONFIre keeps the same group numbers, so the loops in
// main can use either pattern.
const std::regex FIre("((?:[0-9]+ )*)\\(([0-9]+)\\)", std::regex::optimize);
const std::regex JSONFIre("\\s*\"((?:(?:[0-9]+_)*[0-9]+)|\\*)\": ([0-9]+),?",
                          std::regex::optimize);
// This pattern and thetaRe only recognise their line; the value itself is read by number_after.
const std::regex epsilonRe("\\s*eps: [0-9]+(.[0-9][0-9]*)?,?", std::regex::optimize);
const std::regex thetaRe("\\s*minimum_frequency: [0-9]+(.[0-9][0-9]*)?,?",
                         std::regex::optimize);

int fail(const char* msg) {
  std::cerr << msg << std::endl;
  return 1;
}

// Brings both formats to one key, so that a plain file can be compared with a JSON one: "12 7 "
// becomes "12_7" and an empty item list becomes "*". The order of the items is kept, so an itemset
// matches only if both files list its items in the same order. The match points into the line it
// was made from, so call this before the next getline.
std::string key_of(const std::smatch& m, bool json) {
  std::string k = m[1].str();
  if (json) return k;
  if (k.empty()) return "*";
  k.pop_back();
  std::replace(k.begin(), k.end(), ' ', '_');
  return k;
}

// The label has to be in the line, which the callers ensure by matching the pattern first. strtod
// stops at the trailing comma.
double number_after(const std::string& line, const std::string& label) {
  return std::strtod(line.c_str() + line.find(label) + label.size(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::system_clock::now();
  bool json_app = false, json_gro = false;
  int c;
  while ((c = getopt(argc, argv, "jJ")) != -1) {
    if (c == 'j') json_app = true;
    else if (c == 'J') json_gro = true;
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
  // The three searches go on from where the last one stopped, so the file must give the minimum
  // frequency, then eps, then the itemsets. The stream tests false only when no line could be
  // read, not when the match was on the last line.
  while (std::getline(a, line) && !std::regex_match(line, m, thetaRe)) {}
  if (!a) return fail("Error: malformed input: can't find theta.");
  const double theta = number_after(line, "minimum_frequency: ");
  while (std::getline(a, line) && !std::regex_match(line, m, epsilonRe)) {}
  if (!a) return fail("Error: malformed input: can't find epsilon.");
  const double eps = number_after(line, "eps: ");
  const std::regex& are = json_app ? JSONFIre : FIre;
  while (std::getline(a, line) && !std::regex_match(line, m, are)) {}
  if (!a) return fail("Error: malformed input: can't find any itemset.");
  // The first itemset line gives the divisor for all later ones: after "(1000)", a support of 345
  // is a frequency of 0.345.
  const unsigned long long asz = std::stoull(m[2].str());
  const double lb = std::max(0.0, theta - eps);
  std::unordered_map<std::string, double> af;
  // Stops at the first frequency under lb, so the itemsets have to come in descending order of
  // support. For a repeated key, emplace keeps the first value.
  while (std::getline(a, line) && std::regex_match(line, m, are)) {
    const double f = static_cast<double>(std::stoull(m[2].str())) / asz;
    if (f < lb) break;
    af.emplace(key_of(m, json_app), f);
  }
  a.close();

  const std::regex& gre = json_gro ? JSONFIre : FIre;
  while (std::getline(g, line) && !std::regex_match(line, m, gre)) {}
  if (!g) return fail("Error: malformed input: can't find any itemset in the groundtruth file.");
  const unsigned long long gsz = std::stoull(m[2].str());
  unsigned long long orig = 0, tp = 0, fp = 0, possfp = 0, wrongeps = 0;
  // Holds supports, not frequencies; they are divided by gsz when printed.
  std::unordered_map<std::string, double> fn;
  std::vector<double> errs;
  double err_sum = 0;
  bool more = false, below = false;
  double f = 0;
  // First pass, over the itemsets with frequency at least theta. On leaving through the break,
  // line, m and f still describe the first itemset below theta, and the second loop starts with it
  // before reading on.
  while (std::getline(g, line) && std::regex_match(line, m, gre)) {
    const double s = static_cast<double>(std::stoull(m[2].str()));
    f = s / gsz;
    if (f < theta) { more = true; break; }
    ++orig;
    const std::string k = key_of(m, json_gro);
    auto it = af.find(k);
    if (it != af.end()) {
      ++tp;
      const double e = std::fabs(it->second - f);
      if (e > 0.5 * eps) ++wrongeps;
      err_sum += e;
      errs.push_back(e);
      // Matched entries leave af, so what remains after both loops are the non-acceptable false
      // positives.
      af.erase(it);
    } else {
      fn.emplace(k, s);
    }
  }
  // Second pass, from below theta down to lb: an itemset found in af here is an acceptable false
  // positive. It doesn't run if the file ended in the first pass.
  while (more) {
    ++possfp;
    if (f < lb) { below = true; break; }
    auto it = af.find(key_of(m, json_gro));
    if (it != af.end()) {
      ++fp;
      const double e = std::fabs(it->second - f);
      if (e > 0.5 * eps) ++wrongeps;
      err_sum += e;
      errs.push_back(e);
      af.erase(it);
    }
    more = std::getline(g, line) && std::regex_match(line, m, gre);
    if (more) f = static_cast<double>(std::stoull(m[2].str())) / gsz;
  }
  if (!below)
    std::cerr << "Warning: reached the end of the itemsets in the ground truth possibly "
                 "*before* having finished to read all the possible acceptable false "
                 "positives." << std::endl;

  // If nothing matched, n is 0 and avg becomes NaN, which the order statistics below then take
  // over as their starting value.
  const double n = static_cast<double>(errs.size());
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
    // Quartiles are read from the sorted errors by the parity of h. For k = 8, h is 4, i1 is 2 and
    // i3 is 6, giving errs[2] and errs[6]. For k = 6, h is 3, so q1 averages errs[1] and errs[2],
    // and q3 averages errs[4] and errs[5]. For k = 2, i3 is 2, past the end, hence the fallback to
    // the last error.
    const size_t i1 = (h + 1) / 2, i3 = h + i1;
    q1 = h % 2 ? (errs[i1 - 1] + errs[i1]) * 0.5 : errs[i1];
    q3 = i3 >= k ? errs.back() : h % 2 ? (errs[i3 - 1] + errs[i3]) * 0.5 : errs[i3];
  }

  const std::time_t t = std::chrono::system_clock::to_time_t(start);
  std::cout << "## Compare FIs" << std::endl << std::endl;
  std::cout << "date: " << std::put_time(std::localtime(&t), "%F %T") << std::endl;
  std::cout << "groundtruth: " << gpath << std::endl;
  std::cout << "approximation: " << apath << std::endl;
  std::cout << "theta: " << theta << std::endl;
  std::cout << "epsilon: " << eps << std::endl;
  std::cout << "lb: " << lb << std::endl;
  std::cout << "orig: " << orig << std::endl;
  std::cout << "tp: " << tp << std::endl;
  std::cout << "fn: " << fn.size() << std::endl;
  std::cout << "fp: " << fp << std::endl;
  std::cout << "possfp: " << possfp << std::endl;
  std::cout << "nafp: " << af.size() << std::endl;
  std::cout << "fpfrac: " << static_cast<double>(fp) / possfp << std::endl;
  std::cout << "wrongeps: " << wrongeps << std::endl;
  std::cout << "err_avg: " << avg << std::endl;
  std::cout << "err_stdev: " << stdev << std::endl;
  std::cout << "err_min: " << mn << std::endl;
  std::cout << "err_max: " << mx << std::endl;
  std::cout << "err_med: " << med << std::endl;
  std::cout << "err_1q: " << q1 << std::endl;
  // No line break here: each of the cases below ends this line itself, with a blank line before a
  // list.
  std::cout << "err_3q: " << q3;
  // Copied into ordered maps because the hash maps have no fixed order. Keys sort as text, so "10"
  // comes before "9".
  const std::map<std::string, double> fns(fn.begin(), fn.end());
  const std::map<std::string, double> nafps(af.begin(), af.end());
  if (!fns.empty()) {
    std::cout << std::endl << std::endl << "### False Negatives" << std::endl << std::endl;
    for (const auto& [key, s] : fns) std::cout << key << "(" << s / gsz << ")" << std::endl;
  }
  if (!nafps.empty()) {
    std::cout << std::endl;
    // Without a list of false negatives the err_3q line is still open, so one more break is needed
    // to get the blank line.
    if (fns.empty()) std::cout << std::endl;
    std::cout << "### Non-acceptable False Positives" << std::endl << std::endl;
    for (const auto& [key, v] : nafps) std::cout << key << "(" << v << ")" << std::endl;
  }
  if (fns.empty() && nafps.empty()) std::cout << std::endl;
  return 0;
}
