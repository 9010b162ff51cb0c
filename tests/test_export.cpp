// The divergent rows exported as CSV, read back as a spreadsheet would read them.
#include "DivergenceExport.h"
#include "EngineRig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A ";" CSV as a spreadsheet reads it: quoted fields may hold ";", doubled quotes and line breaks.
QList<QStringList> readCsv(const QString& text)
{
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    // While quoted is set, ";" and CR LF are kept as text instead of ending a field or a record.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote yields one literal quote and skips its partner: diz
            // ""olá"" reads back as diz "olá".
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A lone quote only closes the quoted part; later characters still go into the
                // same field.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return lines;
}

}  // namespace

TEST(DivergenceExport, HostileTextAndDecimalsReadBackAsTheServerHoldsThem)
{
    EngineRig rig{QStringLiteral("exp")};
    const QString table = QStringLiteral(
        "create table hostil (id int primary key, nome varchar(60), preco decimal(10,3), obs varchar(10) null,"
        " lojas_leram varchar(10)) character set utf8mb4");
    rig.db.execLocal(table);
    rig.db.execCentral(table);
    // Each value tests one hazard: the separator, quotes, CR LF and bare LF, characters outside
    // ASCII including one beyond 16 bits, and a leading "=".
    const QStringList hostile{QStringLiteral("a;b"), QStringLiteral("diz \"olá\""), QStringLiteral("linha\r\nnova\nfim"),
                              QStringLiteral("ação ✓ 😀"), QStringLiteral("=1+1")};
    // Local ids are 1 to 5, each with preco 1234.500, obs NULL and an empty lojas_leram.
    for (int i = 0; i < hostile.size(); ++i)
        rig.servers.local.db.exec(QStringLiteral("insert into hostil values (%1, %2, 1234.500, null, '')")
                                      .arg(i + 1)
                                      .arg(rig.servers.local.db.quoteText(hostile[i])));
    // Row 1 differs in nome; row 9 is only central, with an empty obs (not NULL).
    rig.servers.central.db.exec(QStringLiteral("insert into hostil values (1, 'outro', 1234.500, null, ''),"
                                               " (9, 'só central', 0.010, '', '')"));
    rig.filterAll(QStringLiteral("HOSTIL"), QStringLiteral("id"));
    rig.build(QStringLiteral("HOSTIL"));
    RecordingProgress progress;
    const ComparisonResult result = rig.compare(QStringLiteral("HOSTIL"), ComparisonDirection::Both, progress);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostil.csv"));
    writeDivergencesCsv(path, result.local, result.central, result.differences);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with the UTF-8 byte order mark, which is cut off before parsing.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> lines = readCsv(QString::fromUtf8(bytes.mid(3)));
    // One header, five local rows (row 1 differs, rows 2 to 5 are only local) and two central rows
    // (row 1 and row 9): eight lines.
    ASSERT_EQ(lines.size(), 1 + hostile.size() + 2);
    EXPECT_EQ(lines[0], (QStringList{"Servidor", "Situação", "Colunas diferentes", "id", "nome", "preco", "obs",
                                     "lojas_leram"}));
    // A NULL obs and an empty lojas_leram both export as empty fields, like row 9's empty obs
    // below.
    EXPECT_EQ(lines[1], (QStringList{"local", "diferente", "nome", "1", "a;b", "1234.500", "", ""}));
    for (int i = 1; i < hostile.size(); ++i)
        EXPECT_EQ(lines[1 + i], (QStringList{"local", "só local", "", QString::number(i + 1), hostile[i], "1234.500", "", ""}));
    EXPECT_EQ(lines[6], (QStringList{"central", "diferente", "nome", "1", "outro", "1234.500", "", ""}));
    EXPECT_EQ(lines[7], (QStringList{"central", "só central", "", "9", "só central", "0.010", "", ""}));
}

TEST(DivergenceExport, AFileThatCannotBeWrittenIsAnError)
{
    QTemporaryDir dir;
    try {
        // The folders nao/existe do not exist under the temporary directory, so the file cannot be
        // created.
        writeDivergencesCsv(dir.filePath(QStringLiteral("nao/existe/x.csv")), ResultSet(), ResultSet(), TableDifferences());
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Não foi possível gravar o arquivo")))
            << error.what();
    }
}
