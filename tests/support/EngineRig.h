#pragma once
// Both sandbox servers opened as the program opens them, with the run's work tables on the local
// side, for tests that drive the engine without a screen.

#include "Comparison.h"
#include "Progress.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "ShownRows.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <utility>

// Records what the progress panel would show.
class RecordingProgress : public ProgressSink {
public:
    QStringList captions;
    QList<int> maxima;
    int position = 0;
    bool hidden = true;

    void showProgress(const QString& message, int maximum) override;
    void stepProgress() override { ++position; }
    void setProgress(int value) override { position = value; }
    void hideProgress() override { hidden = true; }
};

// Both comparison strategies, by name: every case that depends on how the snapshots are built
// runs on each.
inline const std::pair<const char*, std::unique_ptr<ComparisonStrategy> (*)()> Strategies[] = {
    {"streaming", makeDigestComparison}, {"server digests", makeServerDigestComparison}};

// The values of a column of the rows, sorted; "NULL" for a NULL.
QStringList sortedValues(const ResultSet& rows, int column = 0);

class EngineRig {
public:
    explicit EngineRig(const QString& prefix);

    // Every row of the table passes the run's filter (its column is not null).
    void filterAll(const QString& tabela, const QString& column);
    // One more active filter row of the table, as the filter editor stores it.
    void addFilter(const QString& tabela, const QString& column, const QString& comparativo, const QString& valor1);
    void listTables(const QStringList& names);
    // Builds the table's snapshots on both servers as a run does.
    SnapshotRows build(const QString& tabela, const WhileWaiting& whileWaiting = {}, ProgressSink* progress = nullptr);
    // Compares the table's snapshots, built before, as a run does.
    ComparisonResult compare(const QString& tabela, ComparisonDirection direction, RecordingProgress& progress);
    // Builds both snapshots, compares them and shows what is left.
    void showTable(const QString& tabela);

    sandbox::ScratchDatabase db;
    ServerPair servers;
    ShownRows shown{servers};
    // The comparison strategy the rig builds and compares with.
    std::unique_ptr<ComparisonStrategy> (*strategy)() = makeDigestComparison;
};
