#include "ColumnPlan.h"

#include "ProgramError.h"
#include "UtcSession.h"

#include <algorithm>

namespace comparison {

namespace {

const QString MarkerColumn = QStringLiteral("lojas_leram");

}  // namespace

std::size_t indexOf(Side side) { return side == Side::Local ? 0 : 1; }

// Column names are case-insensitive in the server.
bool isMarker(const QString& name) { return name.compare(MarkerColumn, Qt::CaseInsensitive) == 0; }

int findColumn(const Shape& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Every column but "lojas_leram" must exist on both servers, whichever side is walked: a column
// on one side only is a difference no list could show.
void requireColumns(const Shape& own, const Shape& other, Side otherSide, const QString& tabela)
{
    for (const FieldInfo& field : own)
        if (!isMarker(field.name) && findColumn(other, field.name) < 0)
            throw ProgramError(QStringLiteral("A coluna %1 da tabela %2 não existe no servidor %3")
                     .arg(field.name, tabela, sideLabel(otherSide)));
}

ColumnPlan planColumns(const std::array<Shape, 2>& shapes, const QString& tabela, const QStringList& keyColumns)
{
    requireColumns(shapes[0], shapes[1], Side::Central, tabela);
    requireColumns(shapes[1], shapes[0], Side::Local, tabela);

    ColumnPlan plan;
    for (const FieldInfo& field : shapes[0]) {
        if (isMarker(field.name))
            continue;
        const FieldInfo& central = shapes[1][static_cast<std::size_t>(findColumn(shapes[1], field.name))];
        plan.names << field.name;
        plan.compareAs.push_back(compareAsFor(field, central));
        plan.fields[0].push_back(field);
        plan.fields[1].push_back(central);
    }
    for (std::size_t side = 0; side < 2; ++side)
        plan.zoneSwitch[side] = std::any_of(shapes[side].begin(), shapes[side].end(),
                                            [](const FieldInfo& field) { return field.zoneDependent; });
    for (const QString& key : keyColumns) {
        const auto at = std::find_if(plan.names.begin(), plan.names.end(),
                                     [&](const QString& name) { return name.compare(key, Qt::CaseInsensitive) == 0; });
        if (at == plan.names.end())
            throw ProgramError(QStringLiteral("A coluna %1 da chave da tabela %2 não pode ser comparada").arg(key, tabela));
        plan.keyPositions.push_back(static_cast<int>(at - plan.names.begin()));
    }
    return plan;
}

std::array<Shape, 2> shapesOf(ServerPair& servers, const QString& from, const WhileWaiting& whileWaiting)
{
    return onBothServers<Shape>(
        servers,
        [&](ServerSide&, Connection& db) {
            return db.query(QStringLiteral("select * from ") + from + QStringLiteral(" limit 0")).fields();
        },
        whileWaiting);
}

// The run's filter as each server reads it: its own quoting, and for a TIMESTAMP filter column
// while the session reads in UTC, a typed time of the session's own zone turned into its instant
// (the session's own comparison picks the same one), its text shown in that zone for a pattern.
std::array<QString, 2> filtersFor(ServerPair& servers, const QList<FilterRow>& filters, const ColumnPlan& plan,
                                  const std::array<Shape, 2>& shapes)
{
    std::array<QString, 2> where;
    for (Side side : {Side::Local, Side::Central}) {
        const std::size_t index = indexOf(side);
        where[index] = filterWhereText(filters, servers[side].db, [&](const QString& campo) {
            const int column = findColumn(shapes[index], campo);
            if (!plan.zoneSwitch[index] || column < 0 || !shapes[index][static_cast<std::size_t>(column)].zoneDependent)
                return FilterColumn{};
            return FilterColumn{UtcSession::shownInOwnZone(campo), &UtcSession::instantOfOwnZoneText};
        });
    }
    return where;
}

}  // namespace comparison
