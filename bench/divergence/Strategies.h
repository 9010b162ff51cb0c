#pragma once
// The comparison strategies a run can be told to use, by the names the command line gives them.

#include "Comparison.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace bench::divergence {

// "streaming" (every row to the program), "server" (digests on the servers) or "automatic" (the
// link is measured and one of the two picked); "server:F/N/R" is the server digests with other
// bucket sizes (rows per bucket of the first level, of the next levels, read row by row).
bool knownStrategies(const QStringList& names);

std::unique_ptr<ComparisonStrategy> makeStrategy(const QString& name);

// Which way a run went, from the progress captions it showed while reading the tables: the
// server-digest strategy names its passes over the servers' digests, the streaming one does not.
std::string wayTaken(const QStringList& captions);

}  // namespace bench::divergence
