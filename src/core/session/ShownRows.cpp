/*
 * Owns the two Query objects, one per side, that hold the rows on screen, along with their table,
 * the difference descriptions and the identities of rows the update sent in this run. show
 * replaces all of these with a new comparison result and marks again as sent the rows whose
 * identities were recorded for that table; markSent records those identities. Marks are written as
 * S or N into the mark column, either one row through the cursor or all rows in one statement on
 * the side's worker. Identities are built from key column bytes, so they still match after a table
 * is compared again.
 */
#include "ShownRows.h"

#include "WorkColumns.h"
#include "ProgramError.h"
#include "RowWrites.h"
#include "ServerSide.h"

ShownRows::ShownRows(ServerPair& servers)
    : servers_(servers),
      rows_{std::make_unique<Query>(servers.local.db), std::make_unique<Query>(servers.central.db)}
{
}

ShownRows::~ShownRows() = default;

void ShownRows::show(const QString& tabela, ComparisonResult& result)
{
    // The previous rows are closed before the new ones are adopted.
    forget();
    const QString sql = snapshotSelectSql(tabela);
    // The descriptions first: a view that follows the rows finds them described when they arrive.
    differences_ = std::move(result.differences);
    // Both sides adopt the same select statement. instants[0] belongs to the local side and
    // instants[1] to the central side.
    rows(Side::Local).adopt(std::move(result.local), sql, std::move(result.instants[0]));
    rows(Side::Central).adopt(std::move(result.central), sql, std::move(result.instants[1]));
    table_ = tabela;
    // Example: a row sent before moving away has its identity in sent_, so after the table is
    // compared again the row is found at its new place by that identity and described as sent.
    if (const auto sent = sent_.constFind(tabela); sent != sent_.constEnd())
        for (Side side : {Side::Local, Side::Central}) {
            std::vector<int> again;
            for (int row = 0; row < rows(side).rowCount(); ++row)
                if ((*sent)[index(side)].contains(identity(side, row)))
                    again.push_back(row);
            differences_.markSent(side, again);
        }
}

void ShownRows::forget()
{
    table_.clear();
    for (auto& side : rows_) {
        try {
            side->close();
        } catch (const DbError&) {
            // The failed mark is dropped with its row; the rows must go either way.
            side->close();
        }
    }
    differences_ = {};
}

void ShownRows::forgetSent() { sent_.clear(); }

bool ShownRows::isEmpty() const { return rows(Side::Local).isEmpty() && rows(Side::Central).isEmpty(); }

void ShownRows::toggleMark(Side side)
{
    Query& query = rows(side);
    if (!query.isOpen() || query.isEmpty())
        return;
    query.setText(MarkColumn, isMarked(side, query.currentRow()) ? QStringLiteral("N") : QStringLiteral("S"));
}

void ShownRows::markAll(Side side, bool marked)
{
    Query& query = rows(side);
    if (!query.isOpen() || query.isEmpty())
        return;
    // One statement for the whole grid, on the side's worker while the window paints.
    ServerSide& server = servers_[side];
    const std::uint64_t found =
        query.setAll(MarkColumn, marked ? QByteArrayLiteral("S") : QByteArrayLiteral("N"),
                     [&server](const std::function<void(Connection&)>& statement) {
                         awaitResult(server.run([&statement](Connection& db) { statement(db); }));
                     });
    // A grid that no longer matches its snapshot says so instead of passing for done.
    if (found != static_cast<std::uint64_t>(query.rowCount()))
        throw ProgramError(QStringLiteral("%1 tem %2 registros no servidor, mas a grade mostra %3; atualize a verificação")
                               .arg(baseTable(query.fields()))
                               .arg(found)
                               .arg(query.rowCount()));
}

bool ShownRows::isMarked(Side side, int row) const
{
    const Query& query = rows(side);
    const int column = query.fieldIndex(MarkColumn);
    // A result set without the mark column counts as unmarked.
    return column >= 0 && query.text(row, column) == QLatin1String("S");
}

void ShownRows::writePendingMarks()
{
    for (auto& side : rows_)
        side->submit();
}

void ShownRows::markSent(Side side, const std::vector<int>& sentRows)
{
    differences_.markSent(side, sentRows);
    if (table_.isEmpty())
        return;
    QSet<QByteArray>& sent = sent_[table_][index(side)];
    for (int row : sentRows)
        sent.insert(identity(side, row));
}

QByteArray ShownRows::identity(Side side, int row) const
{
    const Query& query = rows(side);
    const auto& fields = query.fields();
    // When any column is part of the primary key, only key columns form the identity. Otherwise
    // every column except the work columns does.
    const bool keyed = std::any_of(fields.begin(), fields.end(), [](const FieldInfo& field) { return field.primaryKey; });
    const RowInstants instants = query.instantsOf(row);
    QByteArray identity;
    for (int column = 0; column < query.fieldCount(); ++column) {
        const FieldInfo& field = fields[static_cast<std::size_t>(column)];
        if ((keyed && !field.primaryKey) || isWorkColumn(field.name))
            continue;
        FieldValue value = query.value(row, column);
        // The text a session shows is one text for the two instants of a repeated hour.
        for (const auto& [name, instant] : instants)
            if (name.compare(field.name, Qt::CaseInsensitive) == 0)
                value = instant;
        if (!value) {
            // NULL becomes a single zero byte, and every other value is byte 1 followed by its
            // length, a colon and its bytes. This keeps different value sequences from giving the
            // same identity. Example: ab then NULL gives byte 1, 2:ab, byte 0.
            identity += '\0';
            continue;
        }
        identity += '\1' + QByteArray::number(value->size()) + ':' + *value;
    }
    return identity;
}
