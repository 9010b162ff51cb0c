#pragma once
// The statements of the run's work tables on the local connection: the chosen tables
// ("tmp_tabelas") and the per-column filters ("tmp_filtros"). Names are as wide as the server
// allows a name (64 characters).

#include <QString>

QString CreateTablesTableSql();
QString CreateFiltersTableSql();
