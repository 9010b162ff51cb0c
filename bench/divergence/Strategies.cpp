/*
 * Maps the command line's strategy names to comparison objects. Most names come from a fixed table
 * built once from the program's strategy list plus "automatic". A parsed "server:F/N/R" form
 * builds the server-digest comparison with those bucket sizes. knownStrategies checks a whole list
 * before a run, makeStrategy builds one strategy, and wayTaken reads back from the captions which
 * way a run went.
 */
#include "Strategies.h"

#include "ComparisonChoice.h"
#include "ServerDigestComparison.h"

#include <map>
#include <optional>
#include <stdexcept>

namespace bench::divergence {

namespace {

// The program's strategies by their benchmark names, and "automatic".
const std::map<QString, ComparisonMode>& modes()
{
    // The table is built on first use and kept for the life of the process. emplace keeps the
    // entry already there, so a listed strategy whose name is "automatic" would not replace it.
    static const std::map<QString, ComparisonMode> byName = [] {
        std::map<QString, ComparisonMode> names{{QStringLiteral("automatic"), ComparisonMode{}}};
        for (const StrategyEntry& entry : comparisonStrategies())
            names.emplace(QString::fromLatin1(entry.benchName), ComparisonMode{&entry});
        return names;
    }();
    return byName;
}

// "server:F/N/R": the server-digest strategy with other bucket sizes (first level, next levels,
// read row by row), for measuring them.
std::optional<comparison::BucketSizes> bucketSizesOf(const QString& name)
{
    const QString prefix = QStringLiteral("server:");
    if (!name.startsWith(prefix))
        return std::nullopt;
    // For example, "server:1000/100/10" gives the sizes 1000, 100 and 10, while "server:1000/100",
    // a zero part or a non-numeric part gives nothing, and the name counts as unknown.
    const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    std::uint64_t sizes[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        sizes[i] = parts[i].toULongLong(&ok);
        if (!ok || sizes[i] == 0)
            return std::nullopt;
    }
    return comparison::BucketSizes{sizes[0], sizes[1], sizes[2]};
}

}  // namespace

bool knownStrategies(const QStringList& names)
{
    if (names.isEmpty())
        return false;
    for (const QString& name : names)
        if (!modes().count(name) && !bucketSizesOf(name))
            return false;
    return true;
}

std::unique_ptr<ComparisonStrategy> makeStrategy(const QString& name)
{
    // The bucket-size form is tried first, so such a name never reaches the table lookup or its
    // exception.
    if (const auto sizes = bucketSizesOf(name))
        return std::make_unique<comparison::ServerDigestComparison>(*sizes);
    const auto at = modes().find(name);
    if (at == modes().end())
        throw std::runtime_error("no comparison strategy called " + name.toStdString());
    return makeComparison(at->second);
}

std::string wayTaken(const QStringList& captions)
{
    for (const QString& caption : captions)
        if (caption.contains(QLatin1String("resumos dos servidores")))
            return "server";
    // With no captions at all there is nothing to judge by. Otherwise any run that never showed
    // that caption is taken as streaming.
    return captions.isEmpty() ? "unknown" : "streaming";
}

}  // namespace bench::divergence
