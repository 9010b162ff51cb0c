#include "WorkTables.h"

QString CreateTablesTableSql()
{
    return QStringLiteral("create temporary table tmp_tabelas(tabela varchar(64), pkey varchar(64))");
}

QString CreateFiltersTableSql()
{
    // "tipo" holds describe's type text, which for an ENUM or a SET lists every member.
    return QStringLiteral(
        "create temporary table tmp_filtros(tabela varchar(64),campo varchar(64),conectivo varchar(50), "
        "comparativo varchar(50), valor1 varchar(50),valor2 varchar(50), marcado varchar(1) DEFAULT \"N\", "
        "tipo text)");
}
