#pragma once
// The divergent rows of the table shown, both grids, as a file that a spreadsheet on a Brazilian
// Windows desktop opens directly: UTF-8 with a BOM, ";" between fields, CR LF between lines,
// quotes only where a value needs them, values as the server sent them (decimals keep their
// point and scale, NULL is an empty field).

#include "ResultSet.h"
#include "RowDifferences.h"

#include <QByteArray>
#include <QString>

// Columns: "Servidor", "Situação", "Colunas diferentes", then the table's columns (the local
// grid's order; the work columns left out). The local grid's rows come first.
QByteArray divergencesCsv(const ResultSet& local, const ResultSet& central, const TableDifferences& differences);
// Writes it; fails with the file's error.
void writeDivergencesCsv(const QString& path, const ResultSet& local, const ResultSet& central,
                         const TableDifferences& differences);
