/*
 * Tells the snapshot's two work columns apart from the table's columns, comparing names without
 * regard to case, so "TMP_Marcado" also counts.
 */
#include "WorkColumns.h"

bool isWorkColumn(const QString& name)
{
    return name.compare(MarkColumn, Qt::CaseInsensitive) == 0 || name.compare(VerifiedColumn, Qt::CaseInsensitive) == 0;
}
