#pragma once
// The repeats of one figure: their median and range.

#include <string>
#include <vector>

namespace bench::divergence {

struct Series {
    std::vector<double> values;
    double median() const;
    double min() const;
    double max() const;
    // "median (min-max)", or the one value alone.
    std::string text() const;
};

}  // namespace bench::divergence
