#include "ComparisonChoice.h"

#include "ColumnPlan.h"
#include "Config.h"
#include "RowDigests.h"
#include "ProgramError.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

const QString Section = QStringLiteral("comparacao");
const QString Key = QStringLiteral("estrategia");

// Measured on the benchmark machine over 1,000,000 rows: the streaming strategy's servers and
// program work about 1.5 µs per row besides the transfer; the servers' digests about 3.7 µs per
// row over their three passes, plus a round trip per pass and statement and the passes' own
// start (which makes a small table stream whatever the link).
constexpr double StreamingSecondsPerRow = 1.5e-6;
constexpr double ServerDigestSecondsPerRow = 3.7e-6;
constexpr double ServerDigestRoundTrips = 8;
constexpr double ServerDigestPassesSeconds = 0.02;
// Streaming holds every row's key and digest in the program, about 80 bytes a row (93 MiB at
// 1,000,000 rows, 324 MiB at 4,000,000). Past this many rows on either server the servers digest
// whatever the link, so that the program's memory stays bounded (about 640 MB here).
constexpr double StreamingRowsLimit = 8e6;

TableEstimate tableEstimate(Connection& db, const QString& tabela)
{
    const ResultSet rows = db.query(
        QStringLiteral("select table_rows, data_length from information_schema.tables where table_schema = database() "
                       "and lower(table_name) = lower(%1)")
            .arg(db.quoteText(tabela)));
    if (rows.isEmpty())
        return {};
    const auto number = [&](int column) {
        const FieldRef field = rows.field(0, column);
        return field.null ? 0.0 : QByteArray(field.data, static_cast<qsizetype>(field.size)).toDouble();
    };
    return {number(0), number(1)};
}

std::optional<double> streamingEstimate(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables)
{
    if (std::max(tables[0].rows, tables[1].rows) > StreamingRowsLimit)
        return std::nullopt;
    return streamingSeconds(links, tables);
}

std::optional<double> serverDigestEstimate(const std::array<LinkEstimate, 2>& links,
                                           const std::array<TableEstimate, 2>& tables)
{
    return serverDigestSeconds(links, tables);
}

const StrategyEntry Strategies[] = {
    {"programa", "streaming", makeDigestComparison, streamingEstimate},
    {"servidores", "server", makeServerDigestComparison, serverDigestEstimate},
};

// Picks, table by table, the strategy the links and the statistics say is quicker. The links are
// measured once per connection: a connection made again is measured again.
class AutomaticComparison : public ComparisonStrategy {
public:
    SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting,
                                ProgressSink* progress) override
    {
        const std::array<LinkEstimate, 2> links = linksOf(servers, whileWaiting);
        const std::array<TableEstimate, 2> tables = onBothServers<TableEstimate>(
            servers, [&](ServerSide&, Connection& db) { return tableEstimate(db, tabela); }, whileWaiting);
        return strategyOf(chosenStrategy(links, tables)).buildSnapshots(servers, tabela, whileWaiting, progress);
    }

private:
    struct Measured {
        std::uint64_t session = 0;
        LinkEstimate link;
    };

    std::array<LinkEstimate, 2> linksOf(ServerPair& servers, const WhileWaiting& whileWaiting)
    {
        return onBothServers<LinkEstimate>(
            servers,
            [&](ServerSide& side, Connection& db) {
                std::optional<Measured>& measured = measured_[comparison::indexOf(side.side())];
                if (!measured || measured->session != db.sessionNumber())
                    measured = Measured{db.sessionNumber(), measureLink(db)};
                return measured->link;
            },
            whileWaiting);
    }

    // One of each strategy, made when first chosen.
    ComparisonStrategy& strategyOf(const StrategyEntry& entry)
    {
        std::unique_ptr<ComparisonStrategy>& strategy = strategies_[&entry];
        if (!strategy)
            strategy = entry.make();
        return *strategy;
    }

    std::map<const StrategyEntry*, std::unique_ptr<ComparisonStrategy>> strategies_;
    std::array<std::optional<Measured>, 2> measured_;
};

}  // namespace

std::span<const StrategyEntry> comparisonStrategies() { return Strategies; }

ComparisonMode comparisonModeFrom(const ProgramConfig& config)
{
    const QString value = config.read(Section, Key, QString()).toLower();
    if (value.isEmpty() || value == QLatin1String("automatica"))
        return {};
    QStringList words{QStringLiteral("automatica")};
    for (const StrategyEntry& entry : Strategies) {
        if (value == QLatin1String(entry.configWord))
            return {&entry};
        words << QLatin1String(entry.configWord);
    }
    const QString last = words.takeLast();
    throw ProgramError(QStringLiteral("O valor \"%1\" da %2 não é válido: use %3 ou %4.")
                           .arg(config.read(Section, Key, QString()), config.whereIs(Section, Key),
                                words.join(QStringLiteral(", ")), last));
}

std::unique_ptr<ComparisonStrategy> makeComparison(ComparisonMode mode)
{
    if (mode.forced)
        return mode.forced->make();
    return std::make_unique<AutomaticComparison>();
}

double streamingSeconds(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables)
{
    double seconds = 0;
    for (std::size_t side = 0; side < 2; ++side)
        seconds = std::max(seconds, tables[side].rows * StreamingSecondsPerRow +
                                        tables[side].bytes / std::max(links[side].bytesPerSecond, 1.0));
    return seconds;
}

double serverDigestSeconds(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables)
{
    double seconds = 0;
    for (std::size_t side = 0; side < 2; ++side)
        seconds = std::max(seconds, tables[side].rows * ServerDigestSecondsPerRow +
                                        ServerDigestRoundTrips * links[side].roundTripSeconds);
    return seconds + ServerDigestPassesSeconds;
}

const StrategyEntry& chosenStrategy(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables)
{
    const StrategyEntry* quickest = nullptr;
    double quickestSeconds = 0;
    for (const StrategyEntry& entry : Strategies) {
        const std::optional<double> seconds = entry.estimatedSeconds(links, tables);
        if (seconds && (!quickest || *seconds < quickestSeconds)) {
            quickest = &entry;
            quickestSeconds = *seconds;
        }
    }
    // Every table can be digested by the servers, so one always qualifies.
    return quickest ? *quickest : Strategies[std::size(Strategies) - 1];
}
