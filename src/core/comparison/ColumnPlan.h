#pragma once
// Which columns a comparison reads on each server, in one order, and how each pair compares.

#include "BothServers.h"
#include "FilterWhere.h"
#include "ValueForms.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace comparison {

using Shape = std::vector<FieldInfo>;

std::size_t indexOf(Side side);
// "lojas_leram" in any letter case: never compared.
bool isMarker(const QString& name);
int findColumn(const Shape& fields, const QString& name);

// The columns both sides read, in the same order, how each pair compares, and how each side
// reads them.
struct ColumnPlan {
    QStringList names;
    std::vector<CompareAs> compareAs;
    std::vector<int> keyPositions;
    std::array<Shape, 2> fields;       // per side: the planned columns as that server has them
    std::array<bool, 2> zoneSwitch{};  // per side: TIMESTAMP values are read in UTC
};

// Fails naming a column that one server lacks, or a key column that cannot be compared.
ColumnPlan planColumns(const std::array<Shape, 2>& shapes, const QString& tabela, const QStringList& keyColumns);
// What "select * from <from>" gives on each server.
std::array<Shape, 2> shapesOf(ServerPair& servers, const QString& from, const WhileWaiting& whileWaiting);
// The run's filter as each server reads it.
std::array<QString, 2> filtersFor(ServerPair& servers, const QList<FilterRow>& filters, const ColumnPlan& plan,
                                  const std::array<Shape, 2>& shapes);

}  // namespace comparison
