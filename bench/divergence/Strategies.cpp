#include "Strategies.h"

#include "ComparisonChoice.h"

#include <map>
#include <stdexcept>

namespace bench::divergence {

namespace {

const std::map<QString, ComparisonMode>& modes()
{
    static const std::map<QString, ComparisonMode> byName{{QStringLiteral("streaming"), ComparisonMode::Streaming},
                                                          {QStringLiteral("server"), ComparisonMode::ServerDigests},
                                                          {QStringLiteral("automatic"), ComparisonMode::Automatic}};
    return byName;
}

}  // namespace

bool knownStrategies(const QStringList& names)
{
    if (names.isEmpty())
        return false;
    for (const QString& name : names)
        if (!modes().count(name))
            return false;
    return true;
}

std::unique_ptr<ComparisonStrategy> makeStrategy(const QString& name)
{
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
    return captions.isEmpty() ? "unknown" : "streaming";
}

}  // namespace bench::divergence
