/*
 * Turns filter rows into SQL condition text. Each caption in Comparisons maps to a function that
 * writes the condition following the column name, and comparisonNamed finds that function by exact
 * caption. filterWhereText joins the rows' conditions with their connectives, quoting values
 * through the target connection and, when columnReading is given, reading a column another way.
 * comparisonSql writes one condition with plain quoting, and buildFilterWhere applies the local
 * server's active rows.
 */
#include "FilterWhere.h"

#include "ProgramError.h"

#include "ServerSide.h"
#include "WorkTables.h"


namespace {

// "a, b,,c " -> ("a","b","c"); a list with no element left compares with the empty text.
QString valueList(const std::function<QString(const QString&)>& quote, const QString& typed)
{
    // Each element is trimmed before it is quoted, and empty elements are dropped.
    QStringList elements;
    for (const QString& element : typed.split(QLatin1Char(',')))
        if (!element.trimmed().isEmpty())
            elements << quote(element.trimmed());
    // An empty list becomes a single quoted empty text, so the statement never holds "in ()",
    // which the server would refuse.
    if (elements.isEmpty())
        elements << quote(QString());
    return QLatin1Char('(') + elements.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The typed text is literal: LIKE's wildcards and the escape character are escaped, and the
// escape character is named only when needed, so a plain value keeps its plain pattern.
constexpr QChar LikeEscape = QLatin1Char('!');

// For example, a typed "50%" under "Que Contenha" is escaped to "50!%", giving like with the
// quoted "%50!%%" followed by escape with the quoted "!".
QString likeCondition(const Connection& c, const QString& prefix, const QString& typed, const QString& suffix)
{
    QString escaped;
    for (const QChar ch : typed) {
        if (ch == LikeEscape || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += LikeEscape;
        escaped += ch;
    }
    QString condition = "like " + c.quoteText(prefix + escaped + suffix);
    // Each escaped character adds one to the length, so a length difference shows that an escape
    // was written.
    if (escaped.size() != typed.size())
        condition += QStringLiteral(" escape ") + c.quoteText(QString(LikeEscape));
    return condition;
}

// Quotes a typed value for a comparison by value.
using ValueQuote = std::function<QString(const QString& typed)>;

struct Comparison {
    // Must equal the stored "comparativo" exactly; comparisonNamed compares without trimming or
    // case folding.
    QString caption;
    // Compares the column's text with a pattern (LIKE), not its value with a value.
    bool pattern;
    // The lambdas capture nothing, so even with auto parameters they convert to this pointer type.
    // The connection is used only by the pattern comparisons, the quote only by the comparisons by
    // value, and v2 only by "Entre".
    QString (*condition)(const Connection& c, const ValueQuote& q, const QString& v1, const QString& v2);
};

// This order is the order of comparisonCaptions. Pattern comparisons quote through the connection
// itself and so skip a column's valueLiteral. The null tests ignore both values.
const Comparison Comparisons[] = {
    {QStringLiteral("Igual (=)"), false, [](auto&, auto& q, auto& v1, auto&) { return "= " + q(v1); }},
    {QStringLiteral("Maior Igual (>=)"), false, [](auto&, auto& q, auto& v1, auto&) { return ">= " + q(v1); }},
    {QStringLiteral("Menor Igual (<=)"), false, [](auto&, auto& q, auto& v1, auto&) { return "<= " + q(v1); }},
    {QStringLiteral("Maior (>)"), false, [](auto&, auto& q, auto& v1, auto&) { return "> " + q(v1); }},
    {QStringLiteral("Menor (<)"), false, [](auto&, auto& q, auto& v1, auto&) { return "< " + q(v1); }},
    {BetweenCaption, false,
     [](auto&, auto& q, auto& v1, auto& v2) { return QStringLiteral("between (%1) and (%2)").arg(q(v1), q(v2)); }},
    {QStringLiteral("Iniciando Com"), true, [](auto& c, auto&, auto& v1, auto&) { return likeCondition(c, {}, v1, "%"); }},
    {QStringLiteral("Que Contenha"), true, [](auto& c, auto&, auto& v1, auto&) { return likeCondition(c, "%", v1, "%"); }},
    {QStringLiteral("Diferente (<>)"), false, [](auto&, auto& q, auto& v1, auto&) { return "<> " + q(v1); }},
    {QStringLiteral("Que não Contenha"), true,
     [](auto& c, auto&, auto& v1, auto&) { return "not " + likeCondition(c, "%", v1, "%"); }},
    {QStringLiteral("Terminando Com"), true, [](auto& c, auto&, auto& v1, auto&) { return likeCondition(c, "%", v1, {}); }},
    {IsNullCaption, false, [](auto&, auto&, auto&, auto&) { return QStringLiteral("is null"); }},
    {IsNotNullCaption, false, [](auto&, auto&, auto&, auto&) { return QStringLiteral("is not null"); }},
    {QStringLiteral("Entre os valores x,y"), false, [](auto&, auto& q, auto& v1, auto&) { return "in " + valueList(q, v1); }},
    {QStringLiteral("Fora dos valores x,y"), false,
     [](auto&, auto& q, auto& v1, auto&) { return "not in " + valueList(q, v1); }},
};

const Comparison& comparisonNamed(const QString& comparativo)
{
    for (const Comparison& comparison : Comparisons)
        if (comparison.caption == comparativo)
            return comparison;
    // One row with an unknown caption makes the whole WHERE text fail.
    throw ProgramError(QStringLiteral("Comparação de filtro desconhecida: \"%1\"").arg(comparativo));
}

}  // namespace

const QStringList& comparisonCaptions()
{
    // Built once, on the first call, from the table above.
    static const QStringList captions = [] {
        QStringList list;
        for (const Comparison& comparison : Comparisons)
            list << comparison.caption;
        return list;
    }();
    return captions;
}

QString comparisonSql(const Connection& connection, const QString& comparativo, const QString& valor1,
                         const QString& valor2)
{
    // Plain quoting, with no column reading, as for a column read by its name.
    const ValueQuote quote = [&](const QString& typed) { return connection.quoteText(typed); };
    // The leading blank lets the caller append the condition directly after a column name.
    return QLatin1Char(' ') + comparisonNamed(comparativo).condition(connection, quote, valor1, valor2);
}

QList<FilterRow> readActiveFilters(ServerSide& local, const QString& tabela)
{
    return readActiveFilterRows(local.db, tabela);
}

QString filterWhereText(const QList<FilterRow>& rows, const Connection& target,
                        const std::function<FilterColumn(const QString& campo)>& columnReading)
{
    QString where;
    for (const FilterRow& row : rows) {
        const Comparison& comparison = comparisonNamed(row.comparativo);
        // Without columnReading, every column is read by its quoted name and every value is
        // plainly quoted.
        const FilterColumn reading = columnReading ? columnReading(row.campo) : FilterColumn{};
        // asText replaces the name only for LIKE comparisons; comparisons by value keep the quoted
        // name so that valueLiteral can adapt the value instead.
        const QString campo = comparison.pattern && !reading.asText.isEmpty() ? reading.asText
                                                                              : Connection::quoteName(row.campo);
        // Captures reading by reference; it is called only within this iteration, while reading is
        // alive.
        const ValueQuote quote = [&](const QString& typed) {
            const QString literal = target.quoteText(typed);
            return reading.valueLiteral ? reading.valueLiteral(literal) : literal;
        };
        const QString condition = QLatin1Char(' ') + comparison.condition(target, quote, row.valor1, row.valor2);
        // The first row's connective is never written or checked; every later row is joined by its
        // own connective, so rows A, then OR B, give A's condition, "OR", and B's condition.
        if (where.isEmpty()) {
            where = campo + QLatin1Char(' ') + condition;
            continue;
        }
        // The connective is written into the statement, so only the two words the editor offers pass.
        if (row.conectivo != QLatin1String("AND") && row.conectivo != QLatin1String("OR"))
            throw ProgramError(QStringLiteral("Conectivo de filtro inválido: \"%1\"").arg(row.conectivo));
        where += QLatin1Char(' ') + row.conectivo + QLatin1Char(' ') + campo + QLatin1Char(' ') + condition;
    }
    // Empty when there are no rows.
    return where;
}

QString buildFilterWhere(ServerSide& side, const QString& tabela)
{
    // No columnReading: columns by name and values quoted for the local server.
    return filterWhereText(readActiveFilters(side, tabela), side.db);
}
