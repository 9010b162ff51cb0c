#pragma once
// Marking rows of a snapshot cursor through its "tmp_marcado" flag ("S" marked, "N" not).
// A changed mark reaches the server when the cursor leaves the row.

#include <QString>

class Query;
class ServerSide;

inline const QString MarkColumn = QStringLiteral("tmp_marcado");
// The snapshot's other work column: whether the update command has looked at the row.
inline const QString VerifiedColumn = QStringLiteral("tmp_verificado");
// One of the two: the snapshot's own, never a column of the table.
bool isWorkColumn(const QString& name);

// Flips the current row's mark; nothing on an empty or closed cursor.
void toggleMark(Query& query);
// Sets every row's mark to the value in one statement; the cursor stays on its row.
void markAll(Query& query, const QString& value);
// The same for a side's grid rows, the statement running on the side's worker while the window paints.
void markAll(ServerSide& side, const QString& value);
// Whether the row's mark is "S" (false when the cursor has no such column).
bool isMarkedRow(const Query& query, int row);
