// Draws the null-distribution picture from a finished permsig run: reads
// the threshold and the MINIMUM P-VALS line from its standard output (saved
// to a file) and the rows of its -o table (support, log10_p_value and
// enriched_label), then calls write_null_plot.
//   null_plot_demo N n ALPHA PERMSIG_OUTPUT SIGNIFICANT_TSV OUT.svg
// (SIGNIFICANT_TSV "-": no significant itemsets drawn).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "null_plot.h"
#include "output_file.h"

using namespace permsig;

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s N n ALPHA PERMSIG_OUTPUT SIGNIFICANT_TSV OUT.svg\n",
                 argv[0]);
    return 1;
  }
  const int N = std::atoi(argv[1]), n = std::atoi(argv[2]);
  const double alpha = std::strtod(argv[3], nullptr);
  std::ifstream out(argv[4]);
  std::string line;
  double threshold = -1;
  std::vector<double> mins;
  const std::string kThreshold = "\t Corrected significance threshold: ";
  while (std::getline(out, line)) {
    if (line.rfind(kThreshold, 0) == 0)
      threshold = std::strtod(line.c_str() + kThreshold.size(), nullptr);
    if (line.rfind("MINIMUM P-VALS", 0) == 0 && std::getline(out, line)) {
      std::istringstream fields(line);
      std::string f;
      while (std::getline(fields, f, ',')) mins.push_back(std::strtod(f.c_str(), nullptr));
    }
  }
  if (threshold < 0 || mins.empty()) {
    std::fprintf(stderr, "%s: no threshold or minimum p-values found\n", argv[4]);
    return 1;
  }
  std::vector<ItemsetPoint> sig;
  const bool with_sig = std::string(argv[5]) != "-";
  if (with_sig) {
    std::ifstream tsv(argv[5]);
    std::getline(tsv, line);  // header
    while (std::getline(tsv, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      std::string field;
      while (std::getline(fields, field, '\t')) f.push_back(field);
      if (f.size() == 8)
        sig.push_back({std::atoi(f[1].c_str()), std::strtod(f[5].c_str(), nullptr), f[7] == "1"});
    }
  }
  // The picture stays only if this program ends with status 0.
  const outfile::Created file = outfile::create(argv[6]);
  if (file.fd < 0 ||
      !write_null_plot(file.fd, mins.data(), static_cast<int>(mins.size()), N, n, alpha,
                       threshold, with_sig ? &sig : nullptr) ||
      close(file.fd) != 0) {
    std::fprintf(stderr, "can't write %s\n", argv[6]);
    return 1;
  }
  return 0;
}
