/*
 * Tests how lines of the temporary table tmp_filtros become the SQL condition of a filter, on a
 * scratch database of the local server. Each test opens the local side on its own scratch database
 * and creates tmp_filtros in SetUp, adds lines through addFilter, and checks the resulting text
 * either directly or by letting the server count matching rows through countWhere. The text goes
 * into the query unchanged, so these counts show how the server itself reads the generated
 * quoting, escaping and connectives.
 */
#include "FilterWhere.h"
#include "ProgramError.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "WorkTables.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class FilterWhereTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The connection must be open on the scratch database before tmp_filtros is created; being
        // temporary, that table lives only on this connection.
        side.db.open(sandbox::params(sandbox::localHost(), db.name()));
        side.exec(createFiltersTableSql());
    }

    // Values are quoted with the connection's quoteText; marcado defaults to "S", so a line counts
    // as checked unless a test passes "N".
    void addFilter(const QString& tabela, const QString& campo, const QString& conectivo, const QString& comparativo,
                   const QString& valor1, const QString& valor2 = {}, const QString& marcado = QStringLiteral("S"))
    {
        const Connection& c = side.db;
        side.exec(QStringLiteral("insert into tmp_filtros(tabela,campo,conectivo,comparativo,valor1,valor2,marcado) "
                                    "values(%1,%2,%3,%4,%5,%6,%7)")
                         .arg(c.quoteText(tabela), c.quoteText(campo), c.quoteText(conectivo), c.quoteText(comparativo),
                              c.quoteText(valor1), c.quoteText(valor2), c.quoteText(marcado)));
    }

    // How many rows of the table the filter lets through, on the server.
    int countWhere(const QString& table, const QString& where)
    {
        // Only the table name is quoted here; the condition is pasted in as produced, so the
        // server parses exactly what the filter code wrote.
        auto q = side.open(QStringLiteral("select count(*) from %1 where %2").arg(Connection::quoteName(table), where));
        return q->text(0).toInt();
    }

    // Declared before side, so the scratch database exists when SetUp opens side on it, and side
    // is destroyed first.
    sandbox::ScratchDatabase db{QStringLiteral("flt")};
    ServerSide side{Side::Local};
};

}  // namespace

TEST_F(FilterWhereTest, EveryCaptionGivesItsCondition)
{
    // Each expected fragment starts with a space and uses double quotes; "Entre" wraps each bound
    // in parentheses and both value-list captions yield an in list.
    const std::pair<const char*, const char*> cases[] = {
        {"Igual (=)", " = \"v1\""},
        {"Maior Igual (>=)", " >= \"v1\""},
        {"Menor Igual (<=)", " <= \"v1\""},
        {"Maior (>)", " > \"v1\""},
        {"Menor (<)", " < \"v1\""},
        {"Entre (>= e <=)", " between (\"v1\") and (\"v2\")"},
        {"Iniciando Com", " like \"v1%\""},
        {"Que Contenha", " like \"%v1%\""},
        {"Diferente (<>)", " <> \"v1\""},
        {"Que não Contenha", " not like \"%v1%\""},
        {"Terminando Com", " like \"%v1\""},
        {"É Nulo", " is null"},
        {"Não é nulo", " is not null"},
        {"Entre os valores x,y", " in (\"v1\")"},
        {"Fora dos valores x,y", " not in (\"v1\")"},
    };
    // The table is in the same order as comparisonCaptions, which the index check below confirms
    // caption by caption.
    ASSERT_EQ(comparisonCaptions().size(), std::size(cases));
    int index = 0;
    for (const auto& [caption, condition] : cases) {
        EXPECT_EQ(comparisonCaptions().at(index++), QString::fromUtf8(caption));
        EXPECT_EQ(comparisonSql(side.db, QString::fromUtf8(caption), QStringLiteral("v1"), QStringLiteral("v2")),
                  QString::fromUtf8(condition))
            << caption;
    }
    // A between with an empty second bound is still produced, as and (""), rather than rejected.
    EXPECT_EQ(comparisonSql(side.db, BetweenCaption, QStringLiteral("1"), {}),
              QStringLiteral(" between (\"1\") and (\"\")"));
    // Captions match exactly, case included, so "igual (=)" is unknown and throws ProgramError.
    EXPECT_THROW(comparisonSql(side.db, QStringLiteral("igual (=)"), QStringLiteral("1"), {}), ProgramError);
}

TEST_F(FilterWhereTest, ValueListsAreCutAtCommasTrimmedAndEmptyElementsDropped)
{
    // Splitting happens at commas, then trimming, then empty pieces are dropped; when nothing is
    // left a single empty element remains, as " , " gives in ("").
    const std::pair<const char*, const char*> cases[] = {
        {"1,2,3", " in (\"1\",\"2\",\"3\")"},
        {" a , b ,,c, ", " in (\"a\",\"b\",\"c\")"},
        {" , ", " in (\"\")"},
    };
    for (const auto& [typed, condition] : cases)
        EXPECT_EQ(comparisonSql(side.db, QStringLiteral("Entre os valores x,y"), QString::fromLatin1(typed), {}),
                  QString::fromLatin1(condition));
    EXPECT_EQ(comparisonSql(side.db, QStringLiteral("Fora dos valores x,y"), QStringLiteral("7, 8"), {}),
              QStringLiteral(" not in (\"7\",\"8\")"));
}

TEST_F(FilterWhereTest, TypedWildcardsAreLiteralAndValuesAreQuotedForTheirServer)
{
    // Typed "_" and "%" are escaped with "!" while the added wildcards stay bare: "a_%" becomes
    // a!_!% and then gains a leading and/or trailing %.
    const std::pair<const char*, const char*> likes[] = {
        {"Iniciando Com", " like \"a!_!%%\" escape \"!\""},
        {"Que Contenha", " like \"%a!_!%%\" escape \"!\""},
        {"Que não Contenha", " not like \"%a!_!%%\" escape \"!\""},
        {"Terminando Com", " like \"%a!_!%\" escape \"!\""},
    };
    for (const auto& [caption, condition] : likes)
        EXPECT_EQ(comparisonSql(side.db, QString::fromUtf8(caption), QStringLiteral("a_%"), {}), QString::fromUtf8(condition))
            << caption;
    // The escape character itself is doubled, so a typed "!" stays a literal: "a!" becomes a!!%.
    EXPECT_EQ(comparisonSql(side.db, QStringLiteral("Iniciando Com"), QStringLiteral("a!"), {}),
              QStringLiteral(" like \"a!!%\" escape \"!\""));

    // The same rows give each server its own quoting.
    FilterRow row;
    row.campo = QStringLiteral("t");
    row.conectivo = QStringLiteral("AND");
    row.comparativo = QStringLiteral("Igual (=)");
    row.valor1 = QStringLiteral("a\\b\"");
    const QList<FilterRow> rows{row};
    // The column name is followed by the fragment's own leading space, hence two spaces; under the
    // default mode a backslash and a quote are escaped with a backslash.
    EXPECT_EQ(filterWhereText(rows, side.db), QStringLiteral("`t`  = \"a\\\\b\\\"\""));
    // With NO_BACKSLASH_ESCAPES the same row quotes by doubling the quote and keeps the backslash
    // as is, so the text follows the connection's mode at the time of the call.
    side.exec(QStringLiteral("set sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    EXPECT_EQ(filterWhereText(rows, side.db), QStringLiteral("`t`  = \"a\\b\"\"\""));
}

TEST_F(FilterWhereTest, RowsJoinWithoutTheFirstConnective)
{
    addFilter(QStringLiteral("PRODUTO"), QStringLiteral("codigo"), QStringLiteral("AND"), QStringLiteral("Maior (>)"),
              QStringLiteral("100"));
    addFilter(QStringLiteral("PRODUTO"), QStringLiteral("nome"), QStringLiteral("OR"), QStringLiteral("Iniciando Com"),
              QStringLiteral("CA"));
    // The first row's connective is dropped, the second's joins: codigo > 100 OR nome like 'CA%'.
    db.execLocal(QStringLiteral("create table produto (codigo int, nome varchar(10));\n"
                                "insert into produto values (50, 'CASA'), (150, 'BOLA'), (60, 'BOLA'), (200, 'CARRO')"));
    const QString where = buildFilterWhere(side, QStringLiteral("PRODUTO"));
    EXPECT_TRUE(where.startsWith(QStringLiteral("`codigo`"))) << where.toStdString();
    // codigo > 100 keeps 150 and 200 and like CA% keeps 50 and 200, so three rows pass and only
    // (60, BOLA) is left for the negation.
    EXPECT_EQ(countWhere(QStringLiteral("produto"), where), 3);
    EXPECT_EQ(countWhere(QStringLiteral("produto"), QStringLiteral("not (%1)").arg(where)), 1);
}

TEST_F(FilterWhereTest, IncompleteOrInactiveRowsAreSkipped)
{
    const QString t = QStringLiteral("CLIENTE");
    // Each of these five lines is skipped: unchecked, no connective, no comparison, "É Nulo" with
    // an empty value, and another table's line.
    addFilter(t, QStringLiteral("a"), QStringLiteral("AND"), QStringLiteral("Igual (=)"), QStringLiteral("1"), {},
              QStringLiteral("N"));
    addFilter(t, QStringLiteral("b"), QString(), QStringLiteral("Igual (=)"), QStringLiteral("1"));
    addFilter(t, QStringLiteral("c"), QStringLiteral("AND"), QString(), QStringLiteral("1"));
    addFilter(t, QStringLiteral("d"), QStringLiteral("AND"), QStringLiteral("É Nulo"), QString());
    addFilter(QStringLiteral("OUTRA"), QStringLiteral("e"), QStringLiteral("AND"), QStringLiteral("Igual (=)"),
              QStringLiteral("1"));
    EXPECT_EQ(buildFilterWhere(side, t), QString());
    // "É Nulo" still needs a value to be active, but the value does not appear in the SQL, and the
    // OR of the first active line is dropped.
    addFilter(t, QStringLiteral("f"), QStringLiteral("OR"), QStringLiteral("É Nulo"), QStringLiteral("0"));
    EXPECT_EQ(buildFilterWhere(side, t), QStringLiteral("`f`  is null"));
}

TEST_F(FilterWhereTest, MixedConnectivesFollowSqlPrecedence)
{
    // Rows: (1, grupo 1, N), (2, grupo 2, S), (3, grupo 2, N), (4, grupo 3, S).
    side.exec(QStringLiteral("create table produto (id int primary key, grupo int, ativo char(1));\n"));
    side.exec(QStringLiteral("insert into produto values (1, 1, 'N'), (2, 2, 'S'), (3, 2, 'N'), (4, 3, 'S')"));
    addFilter(QStringLiteral("PRODUTO"), QStringLiteral("grupo"), QStringLiteral("AND"), QStringLiteral("Igual (=)"),
              QStringLiteral("1"));
    addFilter(QStringLiteral("PRODUTO"), QStringLiteral("grupo"), QStringLiteral("OR"), QStringLiteral("Igual (=)"),
              QStringLiteral("2"));
    // AND binds tighter than OR, so ids 1 and 2 pass; grouping left to right, (grupo 1 or 2) and
    // ativo S, would keep only id 2.
    addFilter(QStringLiteral("PRODUTO"), QStringLiteral("ativo"), QStringLiteral("AND"), QStringLiteral("Igual (=)"),
              QStringLiteral("S"));
    // grupo = 1 OR (grupo = 2 AND ativo = S)
    EXPECT_EQ(countWhere(QStringLiteral("produto"), buildFilterWhere(side, QStringLiteral("PRODUTO"))), 2);
}

TEST_F(FilterWhereTest, HostileValuesAndNamesStayValues)
{
    // The table and column names are reserved words or hold a space, so they only work if
    // quoteName backticks them.
    side.exec(QStringLiteral("create table `order` (`select` int primary key, `nome completo` varchar(60))"));
    const QStringList hostile{
        QStringLiteral("a\"b"), QStringLiteral("x\\y"), QStringLiteral("\" or \"1\"=\"1"),
        QStringLiteral("'; drop table `order`; --"), QStringLiteral("100%"), QStringLiteral("São João"),
        QStringLiteral("\\\" or 1=1 -- ")};
    int id = 0;
    for (const QString& value : hostile)
        side.exec(QStringLiteral("insert into `order` values (%1, %2)").arg(++id).arg(side.db.quoteText(value)));
    // The filter table is emptied for each value so that exactly one line is active and must match
    // only the row holding that value.
    for (const QString& value : hostile) {
        side.exec(QStringLiteral("delete from tmp_filtros"));
        addFilter(QStringLiteral("ORDER"), QStringLiteral("nome completo"), QStringLiteral("AND"),
                  QStringLiteral("Igual (=)"), value);
        EXPECT_EQ(countWhere(QStringLiteral("order"), buildFilterWhere(side, QStringLiteral("ORDER"))), 1)
            << value.toStdString();
    }
    side.exec(QStringLiteral("delete from tmp_filtros"));
    // The list splits at the comma and trims, matching both the "São João" row and the a"b row.
    addFilter(QStringLiteral("ORDER"), QStringLiteral("nome completo"), QStringLiteral("AND"),
              QStringLiteral("Entre os valores x,y"), QStringLiteral("São João , a\"b"));
    EXPECT_EQ(countWhere(QStringLiteral("order"), buildFilterWhere(side, QStringLiteral("ORDER"))), 2);
    side.exec(QStringLiteral("delete from tmp_filtros"));
    // Split at its comma this gives the elements x") and ("São João, whose quotes and parentheses
    // stay inside the values, so no row matches.
    addFilter(QStringLiteral("ORDER"), QStringLiteral("nome completo"), QStringLiteral("AND"),
              QStringLiteral("Entre os valores x,y"), QStringLiteral("x\"), (\"São João"));
    EXPECT_EQ(countWhere(QStringLiteral("order"), buildFilterWhere(side, QStringLiteral("ORDER"))), 0);
    // A connective that is not one of the two words never reaches a statement.
    addFilter(QStringLiteral("ORDER"), QStringLiteral("select"), QStringLiteral("OR 1=1 OR"),
              QStringLiteral("Igual (=)"), QStringLiteral("1"));
    // This line is added beside the remaining list line, and the unknown connective throws
    // ProgramError before any query is built.
    EXPECT_THROW(buildFilterWhere(side, QStringLiteral("ORDER")), ProgramError);
    // All seven rows are still there, so none of the hostile text ever ran as a statement.
    EXPECT_EQ(countWhere(QStringLiteral("order"), QStringLiteral("1")), hostile.size());
}

// The editor, the OK rule and a run read the same line of "tmp_filtros" as one filter row.
TEST_F(FilterWhereTest, AFilterLineReadsBackAsTheRowWritten)
{
    // Compares the eight fields the filter table stores for a line.
    const auto sameRow = [](const FilterRow& a, const FilterRow& b) {
        return std::tie(a.tabela, a.campo, a.tipo, a.marcado, a.conectivo, a.comparativo, a.valor1, a.valor2) ==
               std::tie(b.tabela, b.campo, b.tipo, b.marcado, b.conectivo, b.comparativo, b.valor1, b.valor2);
    };
    const QString t = QStringLiteral("PRODUTO");
    const FilterRow cases[] = {
        {t, QStringLiteral("preco"), QStringLiteral("decimal(10,2)"), true, QStringLiteral("OR"),
         BetweenCaption, QStringLiteral("1.5"), QStringLiteral("9")},
        {t, QStringLiteral("nome"), QStringLiteral("varchar(40)"), false, QStringLiteral("AND"),
         QStringLiteral("Que Contenha"), QStringLiteral("a\"b'c\\d"), {}},
        {t, QStringLiteral("cadastro"), QStringLiteral("datetime"), true, QStringLiteral("AND"),
         QStringLiteral("Igual (=)"), {}, {}},
    };
    for (const FilterRow& written : cases) {
        SCOPED_TRACE(written.campo.toStdString());
        side.exec(QStringLiteral("delete from tmp_filtros"));
        // The same column is also listed for another table, to show that saving touches only the
        // line of the given table.
        insertFilterField(side.db, t, written.campo, written.tipo);
        insertFilterField(side.db, QStringLiteral("OUTRA"), written.campo, written.tipo);
        // A freshly inserted field line reads back unchecked and carries the type it was given.
        const QList<FilterRow> fresh = readFilterRows(side.db, t);
        ASSERT_EQ(fresh.size(), 1);
        EXPECT_FALSE(fresh.front().marcado);
        EXPECT_EQ(fresh.front().tipo, written.tipo);
        EXPECT_EQ(fresh.front().isDateField(), written.tipo == QStringLiteral("datetime"));

        // Saving updates the existing line instead of adding one, since exactly one line is read
        // back afterwards.
        saveFilterRow(side.db, written);
        const QList<FilterRow> read = readFilterRows(side.db, t);
        ASSERT_EQ(read.size(), 1);
        EXPECT_TRUE(sameRow(read.front(), written));
        // The other table's line of the same column is left as it was.
        EXPECT_FALSE(readFilterRows(side.db, QStringLiteral("OUTRA")).front().marcado);

        // The marked list includes a checked line even when its value is empty, as in the datetime
        // case.
        const QList<FilterRow> marked = readMarkedFilterRows(side.db, t);
        ASSERT_EQ(marked.size(), written.marcado ? 1 : 0);
        if (written.marcado) {
            EXPECT_EQ(marked.front().conectivo, written.conectivo);
            EXPECT_EQ(marked.front().comparativo, written.comparativo);
            EXPECT_EQ(marked.front().valor1, written.valor1);
        }
        const QList<FilterRow> active = readActiveFilterRows(side.db, t);
        // Active lines must be both checked and have a first value: the first case gives one, the
        // unchecked and the empty-value cases give none.
        ASSERT_EQ(active.size(), written.marcado && !written.valor1.isEmpty() ? 1 : 0);
        if (!active.isEmpty()) {
            EXPECT_TRUE(sameRow(active.front(), written));
        }
    }
}

TEST_F(FilterWhereTest, MissingFilterTableIsTheServersError)
{
    // With tmp_filtros gone, the failure comes from the server as DbError, not as the ProgramError
    // raised for bad filter lines.
    side.exec(QStringLiteral("drop temporary table tmp_filtros"));
    EXPECT_THROW(buildFilterWhere(side, QStringLiteral("X")), DbError);
}
