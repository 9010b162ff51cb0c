/*
 * Builds the divergence CSV in memory and writes it in one step. divergencesCsv takes its columns
 * from the local rows' fields, or from the central ones when the local side has none. It writes a
 * header line and then one line per row of each side, local first, giving the side's label, the
 * row's difference state and its values. csvLine joins the fields and csvField quotes those that
 * need it. writeDivergencesCsv replaces the file through QSaveFile and throws a ProgramError
 * carrying the file's error.
 */
#include "DivergenceExport.h"

#include "WorkColumns.h"
#include "ProgramError.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

namespace {

QByteArray csvField(const QByteArray& value)
{
    // Only a field holding the separator, a quote or a line break is quoted, and its quotes are
    // doubled, so a"b becomes "a""b".
    if (!value.contains(';') && !value.contains('"') && !value.contains('\n') && !value.contains('\r'))
        return value;
    QByteArray quoted = value;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray csvLine(const QList<QByteArray>& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ';';
        line += csvField(fields[i]);
    }
    return line + "\r\n";
}

// The text the server sent, line breaks and all; bytes that are no UTF-8 text (a BLOB, say) as
// hexadecimal.
QByteArray valueBytes(FieldRef value)
{
    if (value.null)
        return {};
    const QByteArray bytes(value.bytes().data(), static_cast<qsizetype>(value.bytes().size()));
    // A round trip through QString changes any byte sequence that is not valid UTF-8, so an
    // unchanged result means the bytes are text.
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        return bytes;
    return "0x" + bytes.toHex().toUpper();
}

}  // namespace

QByteArray divergencesCsv(const ResultSet& local, const ResultSet& central, const TableDifferences& differences)
{
    QStringList columns;
    for (const FieldInfo& field : local.fields().empty() ? central.fields() : local.fields())
        if (!isWorkColumn(field.name))
            columns << field.name;
    // The UTF-8 byte order mark goes first, so a spreadsheet reads the file as UTF-8.
    QByteArray csv("\xEF\xBB\xBF");
    QList<QByteArray> header{"Servidor", "Situação", "Colunas diferentes"};
    for (const QString& name : columns)
        header << name.toUtf8();
    csv += csvLine(header);
    for (Side side : {Side::Local, Side::Central}) {
        const ResultSet& rows = side == Side::Local ? local : central;
        std::vector<int> at;
        for (const QString& name : columns)
            at.push_back(rows.fieldIndex(name));
        for (int row = 0; row < rows.rowCount(); ++row) {
            const RowDifference* described = differences.row(side, row);
            QList<QByteArray> fields{sideLabel(side).toUtf8()};
            // With no description the row gets two empty cells. An unpaired row is labelled as
            // existing only on this side. A paired row lists the differing columns by name, taken
            // from this side's fields.
            if (!described) {
                fields << QByteArray() << QByteArray();
            } else if (!described->paired()) {
                fields << QStringLiteral("só %1").arg(sideLabel(side)).toUtf8() << QByteArray();
            } else {
                QStringList names;
                for (int column : described->columns)
                    names << rows.fields()[static_cast<std::size_t>(column)].name;
                fields << QByteArrayLiteral("diferente") << names.join(QStringLiteral(", ")).toUtf8();
            }
            for (int column : at)
                fields << (column < 0 ? QByteArray() : valueBytes(rows.field(row, column)));
            csv += csvLine(fields);
        }
    }
    return csv;
}

void writeDivergencesCsv(const QString& path, const ResultSet& local, const ResultSet& central,
                         const TableDifferences& differences)
{
    // Written whole or not at all: a half-written file is never left where the old one was.
    QSaveFile file(path);
    const QByteArray csv = divergencesCsv(local, central, differences);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        throw ProgramError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
}
