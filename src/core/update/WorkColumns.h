#pragma once
// The snapshot's two work columns: "tmp_marcado" holds a row's mark ("S" marked, "N" not), written
// by the rows' owner (ShownRows); "tmp_verificado" whether the update command has looked at it.

#include <QString>

inline const QString MarkColumn = QStringLiteral("tmp_marcado");
inline const QString VerifiedColumn = QStringLiteral("tmp_verificado");
// One of the two: the snapshot's own, never a column of the table.
bool isWorkColumn(const QString& name);
