/*
 * Computes the median and range of repeated values; each of these returns 0 for an empty series,
 * so its text is "0.00". median sorts a copy and leaves values in their order: 3, 1, 2 gives 2,
 * and 1, 2, 3, 4 gives 2.5.
 */
#include "Series.h"

#include <algorithm>
#include <cstdio>

namespace bench::divergence {

double Series::median() const
{
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Series::min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }

double Series::max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

std::string Series::text() const
{
    char buffer[64];
    if (values.size() > 1)
        std::snprintf(buffer, sizeof buffer, "%.2f (%.2f-%.2f)", median(), min(), max());
    else
        std::snprintf(buffer, sizeof buffer, "%.2f", median());
    return buffer;
}

}  // namespace bench::divergence
