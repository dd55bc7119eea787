#pragma once
// Figures of repeated benchmark runs: each side is run in alternating rounds and reported by its
// median and its minimum, as one run on a shared machine says little.

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kw::bench {

// The rounds asked for by the first argument, else `fallback`.
inline int Rounds(int argc, char** argv, int fallback) { return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback; }

class TSeries {
 public:
  void Add(double value) { values_.push_back(value); }
  bool Empty() const { return values_.empty(); }
  double Median() const {
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  double Min() const { return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end()); }

 private:
  std::vector<double> values_;
};

}  // namespace kw::bench
