#pragma once
// comparison/: how a table of two servers is compared. Comparison.h is the seam (a strategy builds
// the snapshots; compareSnapshots is shared); ComparisonChoice holds the table of strategies and
// the automatic choice; DigestComparison (streaming) and ServerDigestComparison are the strategies;
// SnapshotPipeline, Snapshots, ColumnPlan, RowDigests, RowPairing and ValueForms are what they share.
//
// Comparing the two snapshots of one table: afterwards each snapshot holds only its divergent rows
// (rows without a counterpart of the same key on the other server, and rows whose counterpart
// differs in a column other than "lojas_leram"), and the caller gets those rows for the grids.
//
// How rows are fetched and matched is a replaceable strategy; the default one streams both
// snapshots at once and matches rows by a digest of their exact key and values.

#include "Progress.h"
#include "RowDifferences.h"
#include "Snapshots.h"
#include "ResultSet.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class ServerPair;

enum class ComparisonDirection { LocalToCentral = 0, CentralToLocal = 1, Both = 2 };

ComparisonDirection directionFromIndex(int index);
QString comparisonCaption(bool walkingLocal);

struct ComparisonRequest {
    QString tabela;
    QStringList keyColumns;  // from the local server, in column order
    ComparisonDirection direction = ComparisonDirection::LocalToCentral;
    // Row counts of the snapshots when the caller knows them (they size the progress bar).
    std::optional<std::uint64_t> localRows;
    std::optional<std::uint64_t> centralRows;
};

struct ComparisonResult {
    ResultSet local;    // "select * from tmp_div_<table>" on each server, after the removal
    ResultSet central;
    std::uint64_t equalPairs = 0;
    TableDifferences differences;  // why each row of the two grids is listed
    // Per side, for a table with TIMESTAMP columns: each grid row's instants of them (see Query::adopt).
    std::array<ResultSet, 2> instants;
};

// How a table's divergent rows are found: a strategy builds the table's snapshots on both servers,
// with the local key and the run's filter, and may leave out of both the pairs it already found
// equal. The progress, when given, follows its reads. What comes after (compareSnapshots) is the
// same for every strategy.
class ComparisonStrategy {
public:
    virtual ~ComparisonStrategy() = default;
    virtual SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting,
                                        ProgressSink* progress = nullptr) = 0;
};

// Compares the table's two snapshots exactly, removes the equal pairs from both and reads what is
// left for the grids, with why each row is listed.
ComparisonResult compareSnapshots(ServerPair& servers, const ComparisonRequest& request, ProgressSink& progress);

// The default: rows streamed from both servers at once, each reduced to its key and a 128-bit
// digest of its canonical values. The snapshots are built from the divergent keys only, so no
// equal row is ever copied; a later comparison of a snapshot removes equal pairs in batches.
std::unique_ptr<ComparisonStrategy> makeDigestComparison();

// For a server across a slow link: each server digests its own rows by buckets of keys, and only
// the digests of buckets that differ, then the divergent rows, cross the link.
std::unique_ptr<ComparisonStrategy> makeServerDigestComparison();

// The caption of the progress panel while the tables are read.
inline const QString ReadingCaption = QStringLiteral("Obtendo dados...");

// The statement that reads a snapshot for a grid.
QString snapshotSelectSql(const QString& tabela);
