/*
 * Tests how release notes text is read into version headers and change lines, the notes file the
 * program ships, the statements ChangeHistoryQueries builds and runs, and ChangeHistoryWindow.
 * Parsing goes through splitNotesLines, parseHeaderLine and parseNotes, and versionsOf and flatten
 * turn parseNotes's mix of shared headers and details into lists that compare simply. On a scratch
 * database, the window tests expect opening to write the notes file into notesDir, fill
 * tblDivergenciaHeader and tblDivergenciaDetail, list the headers and show the current version's
 * lines, and every close to delete the file. customNotes swaps in a test's own notes.
 */
#include "Children.h"
#include "MessageRecorder.h"
#include "Sandbox.h"
#include "ChangeHistoryWindow.h"
#include "MarkedRowPainter.h"
#include "ServerSide.h"
#include "VersionRecords.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A header line laid out in the notes' fixed columns.
QString headerLine(const QString& versao, const QString& descricao, const QString& data)
{
    // An asterisk, versao padded or cut to 14, one space, descricao padded or cut to 100, then
    // data as given; that is 1+14+1+100 = 116 characters before the date, so a 10-character date
    // makes 126.
    return QLatin1Char('*') + versao.leftJustified(14, QLatin1Char(' '), true) + QLatin1Char(' ') +
           descricao.leftJustified(100, QLatin1Char(' '), true) + data;
}

// One version as the notes describe it.
struct Version {
    // Fields as the parser returns them, padding included; lines holds the change lines under this
    // header.
    QString versao;
    QString descricao;
    QString data;
    QStringList lines;
};

// The versions of a notes text, in the notes' order.
QList<Version> versionsOf(const QString& text)
{
    QList<Version> versions;
    // A header starts a new Version and each later detail joins the last one; details before the
    // first header are dropped, as no version exists yet to hold them.
    for (const NotesLine& line : parseNotes(text)) {
        if (const auto* header = std::get_if<std::shared_ptr<const VersionHeader>>(&line))
            versions.append({(*header)->versao, (*header)->descricao, (*header)->data, {}});
        else if (!versions.isEmpty())
            versions.last().lines << std::get<VersionDetail>(line).descricao;
    }
    return versions;
}

// Every line of a parsed notes text as "H|versao|descricao|data" or "D|versao|descricao".
QStringList flatten(const std::vector<NotesLine>& parsed)
{
    QStringList out;
    for (const NotesLine& line : parsed) {
        if (const auto* header = std::get_if<std::shared_ptr<const VersionHeader>>(&line)) {
            out << QStringLiteral("H|%1|%2|%3").arg((*header)->versao, (*header)->descricao, (*header)->data);
        } else {
            const VersionDetail& detail = std::get<VersionDetail>(line);
            out << QStringLiteral("D|%1|%2").arg(detail.versao ? detail.versao->versao : QStringLiteral("<none>"),
                                                 detail.descricao);
        }
    }
    return out;
}

// The shipped notes, read from notesResourcePath; tests compare the file the window writes with
// these bytes.
QByteArray shippedNotes() { return readNotes(notesResourcePath()); }

QStringList columnTexts(const Query& query, const QString& field)
{
    QStringList texts;
    // requireField gives the column index once, and each row's text is then read by that index.
    const int column = query.requireField(field);
    for (int row = 0; row < query.rowCount(); ++row)
        texts << query.text(row, column);
    return texts;
}

// A padded field as the grid shows it: the blanks that pad it are not drawn.
QString displayed(QString text)
{
    // Only trailing blanks are dropped; leading ones stay.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // These ASSERTs return only from this helper, not from the test; Truncate replaces any earlier
    // content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so a comparison with expected bytes
    // fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading the notes text

TEST(NotesText, LinesEndAtCrLfOrBoth)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"a\r\n\r\n\r\n", {"a", "", ""}},
        {"", {}},
    };
    // CR LF is one break, a lone CR or LF is one, and LF then CR counts as two; a break at the
    // very end adds no empty line, so "a" and three CR LFs give "a" and two empty lines, and empty
    // text gives no lines at all.
    for (const auto& c : cases)
        EXPECT_EQ(splitNotesLines(QString::fromLatin1(c.text)), c.lines) << QString::fromLatin1(c.text).toStdString();
}

TEST(NotesText, HeaderFieldsComeFromTheirColumnsUntrimmed)
{
    // Expected versao and descricao keep their padding, since the parser returns the columns
    // untrimmed.
    const QString versao = QStringLiteral("1.3.0.0").leftJustified(14);
    const QString descricao = QStringLiteral("Alterações diversas").leftJustified(100);
    const QString full = headerLine(QStringLiteral("1.3.0.0"), QStringLiteral("Alterações diversas"),
                                    QStringLiteral("01/02/2011"));
    // 1+14+1+100+10 = 126 characters.
    ASSERT_EQ(full.size(), 126);
    const QString longer = full + QStringLiteral("ABCDEFGHIJ");  // 136 characters

    // Ten extra characters yield only 14 in data, "01/02/2011ABCD"; 117 characters leave one date
    // character, "0", and 116 none; 17 leave descricao "A" and 16 leave it empty; "*1.0" gives
    // versao "1.0" unpadded.
    const struct {
        QString line;
        VersionHeader expected;  // data, descricao, versao
    } cases[] = {
        {full, {QStringLiteral("01/02/2011"), descricao, versao}},
        {longer, {QStringLiteral("01/02/2011ABCD"), descricao, versao}},
        {full.left(117), {QStringLiteral("0"), descricao, versao}},
        {full.left(116), {QString(), descricao, versao}},
        {full.left(17), {QString(), QStringLiteral("A"), versao}},
        {full.left(16), {QString(), QString(), versao}},
        {QStringLiteral("*1.0"), {QString(), QString(), QStringLiteral("1.0")}},
        {QStringLiteral("*"), {QString(), QString(), QString()}},
    };
    for (const auto& c : cases) {
        const VersionHeader header = parseHeaderLine(c.line);
        // The line length marks which case failed.
        SCOPED_TRACE(c.line.size());
        EXPECT_EQ(header.versao, c.expected.versao);
        EXPECT_EQ(header.descricao, c.expected.descricao);
        EXPECT_EQ(header.data, c.expected.data);
    }
}

TEST(NotesText, ChangeLinesBelongToTheHeaderAboveAndBlankLinesAreSkipped)
{
    const QString first = headerLine(QStringLiteral("2.0"), QStringLiteral("Segunda"), QStringLiteral("02/02/2012"));
    const QString second = headerLine(QStringLiteral("1.0"), QStringLiteral("Primeira"), QStringLiteral("01/01/2011"));
    // CR LF, lone LF and lone CR breaks, a line before any header, blank and control-only lines,
    // and a line whose asterisk follows a space.
    const QString text = QStringLiteral("-> antes de tudo\r\n") + first + QStringLiteral("\r\n-> um\r\n") +
                         QStringLiteral("   \t \r\n\x01\x7f\r\n\r\n") +  // blank and control-only lines
                         QStringLiteral("-> dois \n") + QStringLiteral("  recuado\r") + second +
                         QStringLiteral("\r\n *não é cabeçalho\r\n\r\n\r\n");

    const std::vector<NotesLine> parsed = parseNotes(text);
    const VersionHeader h1 = parseHeaderLine(first);
    const VersionHeader h2 = parseHeaderLine(second);
    const QStringList expected = {
        QStringLiteral("D|<none>|-> antes de tudo"),
        QStringLiteral("H|%1|%2|%3").arg(h1.versao, h1.descricao, h1.data),
        QStringLiteral("D|%1|-> um").arg(h1.versao),
        QStringLiteral("D|%1|-> dois ").arg(h1.versao),
        QStringLiteral("D|%1|  recuado").arg(h1.versao),
        QStringLiteral("H|%1|%2|%3").arg(h2.versao, h2.descricao, h2.data),
        QStringLiteral("D|%1| *não é cabeçalho").arg(h2.versao),
    };
    // Blank and control-only lines are gone; "-> dois " keeps its trailing blank and "  recuado"
    // its indent; with a leading space, " *não é cabeçalho" is read as a change line of the second
    // version.
    EXPECT_EQ(flatten(parsed), expected);

    // Change lines refer to their header record itself.
    ASSERT_EQ(parsed.size(), 7u);
    const auto& header = std::get<std::shared_ptr<const VersionHeader>>(parsed[1]);
    // Pointer equality shows the details hold the very header object parseNotes made, shared
    // rather than copied.
    EXPECT_EQ(std::get<VersionDetail>(parsed[2]).versao.get(), header.get());
    EXPECT_EQ(std::get<VersionDetail>(parsed[4]).versao.get(), header.get());
}

TEST(ShippedNotes, AreLatin1WithCrLfAndTwoTrailingEmptyLines)
{
    const QByteArray bytes = shippedNotes();
    ASSERT_FALSE(bytes.isEmpty());
    // "ç" and "õ"/"ã" are one byte each; no UTF-8 sequences.
    EXPECT_TRUE(bytes.contains('\xE7'));
    EXPECT_FALSE(bytes.contains("\xC3"));
    // Every line ends with CR LF and nothing else.
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    // Decoded as Latin-1, as the bytes are stored; since a final break adds no line, two empty
    // last entries mean three CR LFs follow the last text line.
    const QStringList lines = splitNotesLines(QString::fromLatin1(bytes));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 1], QString());
    EXPECT_EQ(lines[lines.size() - 2], QString());
    EXPECT_FALSE(lines[lines.size() - 3].isEmpty());
    // Every line taken as a header has exactly 126 characters, the full fixed layout.
    for (const QString& line : lines) {
        if (isHeaderLine(line)) {
            EXPECT_EQ(line.size(), 126) << line.toStdString();
        }
    }
}

TEST(ShippedNotes, HoldTwoVersionsNewestFirst)
{
    // Read through the same parser, so versao and descricao come back padded to 14 and 100, and
    // the expectations are padded the same way.
    const QList<Version> versions = versionsOf(QString::fromLatin1(shippedNotes()));
    ASSERT_EQ(versions.size(), 2);
    const struct {
        const char* versao;
        const char* data;
        qsizetype lines;
    } expected[] = {{"2.0.2.1", "19/07/2012", 1}, {"2.0.2.0", "08/05/2012", 2}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(versions[i].versao, QString::fromLatin1(expected[i].versao).leftJustified(14));
        EXPECT_EQ(versions[i].data, QString::fromLatin1(expected[i].data));
        EXPECT_EQ(versions[i].descricao, QStringLiteral("Alterações solicitadas por suporte nv2").leftJustified(100));
        // The first version has one change line and the second two, each starting with "-> ".
        EXPECT_EQ(versions[i].lines.size(), expected[i].lines);
        for (const QString& line : versions[i].lines)
            EXPECT_TRUE(line.startsWith(QStringLiteral("-> "))) << line.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Work tables and the window, on the local sandbox server

namespace {

// The window's widgets, found by their object names.
QTableView* versionGrid(const QWidget& window) { return child<QTableView>(&window, "versionGrid"); }
QPlainTextEdit* notesText(const QWidget& window) { return child<QPlainTextEdit>(&window, "notesText"); }
QLabel* titleLabel(const QWidget& window) { return child<QLabel>(&window, "titleLabel"); }
QLabel* notesImage(const QWidget& window) { return child<QLabel>(&window, "notesImage"); }
QPushButton* closeButton(const QWidget& window) { return child<QPushButton>(&window, "closeButton"); }


class History : public testing::Test {
protected:
    // Each test builds its own fixture, so the connection opens on a fresh scratch database named
    // "hist".
    void SetUp() override { local.db.open(sandbox::params(sandbox::localHost(), db.name())); }

    // Where the window writes the notes file; the opening tests expect window->notesPath() to
    // equal it.
    QString notesFile() const { return notesDir.filePath(QStringLiteral("listanews.txt")); }

    // A notes text of our own, as a file the window can take as its source.
    QString customNotes(const QByteArray& bytes)
    {
        // The counter gives each call a new file name, so one test can write several sources.
        const QString path = sourceDir.filePath(QStringLiteral("notes-%1.txt").arg(++sources));
        writeFile(path, bytes);
        return path;
    }

    std::unique_ptr<ChangeHistoryWindow> openWindow(const QString& source = {})
    {
        // No parent, notes written into notesDir; with an empty source the window shows the
        // shipped notes, as the opening tests compare against shippedNotes().
        auto window = std::make_unique<ChangeHistoryWindow>(local, nullptr, notesDir.path(), source);
        window->show();
        return window;
    }

    // What the grid shows of a column, top to bottom.
    static QStringList gridColumn(const ChangeHistoryWindow& window, const QString& field)
    {
        const QAbstractItemModel* model = versionGrid(window)->model();
        // The model column is taken from the header query's field index, relying on the grid
        // model's columns following the query's fields, hidden ones included.
        const int column = window.headerQuery()->requireField(field);
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    static QStringList memoLines(const ChangeHistoryWindow& window)
    {
        const QString text = notesText(window)->toPlainText();
        // An empty memo gives no lines rather than one empty line; otherwise the text splits on
        // '\n', the separator toPlainText uses.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    sandbox::ScratchDatabase db{QStringLiteral("hist")};
    ServerSide local{Side::Local};
    // Both directories are removed with the fixture; notesDir receives the window's file and
    // sourceDir holds notes the tests supply.
    QTemporaryDir notesDir;
    QTemporaryDir sourceDir;
    int sources = 0;
    // Collects the messages shown; tests expect none unless they provoke an error.
    MessageRecorder messages;
};

// Three versions, the middle one without change lines.
QByteArray threeVersions()
{
    // The middle version has a header but no change lines, so selecting it must leave the memo
    // empty.
    const QString text = headerLine(QStringLiteral("3.0"), QStringLiteral("Terceira"), QStringLiteral("03/03/2013")) +
                         QStringLiteral("\r\n-> três a\r\n-> três b\r\n") +
                         headerLine(QStringLiteral("2.0"), QStringLiteral("Segunda"), QStringLiteral("02/02/2012")) +
                         QStringLiteral("\r\n") +
                         headerLine(QStringLiteral("1.0"), QStringLiteral("Primeira"), QStringLiteral("01/01/2011")) +
                         QStringLiteral("\r\n-> um, com uma linha longa que a caixa de texto quebra na sua largura "
                                        "em vez de mostrar barras de rolagem\r\n");
    // Latin-1, as the shipped notes are, so each accented letter is one byte.
    return text.toLatin1();
}

}  // namespace

TEST_F(History, OrdinaryValuesGiveTheStatementsWordForWord)
{
    // Initialiser order is data, descricao, versao; descricao and versao carry trailing blanks to
    // show the statements keep padding.
    auto header = std::make_shared<const VersionHeader>(
        VersionHeader{QStringLiteral("19/07/2012"), QStringLiteral("Alterações nv2  "), QStringLiteral("2.0.2.1  ")});
    const Connection& db = local.db;
    // Plain values go inside double quotes as they are; the columns are named in the order
    // descricao, versao, data, not the struct's order.
    EXPECT_EQ(ChangeHistoryQueries::headerInsertSql(db, *header),
              QStringLiteral("insert into tblDivergenciaHeader(descricao, versao, data) "
                             "VALUES(\"Alterações nv2  \",\"2.0.2.1  \",\"19/07/2012\")"));
    // The detail insert takes versao from its shared header, padding included.
    EXPECT_EQ(ChangeHistoryQueries::detailInsertSql(db, VersionDetail{QStringLiteral("-> Uma mudança."), header}),
              QStringLiteral("insert into tblDivergenciaDetail(versao, descricao) VALUES(\"2.0.2.1  \", "
                             "\"-> Uma mudança.\")"));
    EXPECT_EQ(ChangeHistoryQueries::detailSelectSql(db, QStringLiteral("2.0.2.1  ")),
              QStringLiteral("select versao, descricao from tblDivergenciaDetail where versao = \"2.0.2.1  \" order by ordem"));
}

TEST_F(History, QuotesAndBackslashesAreStoredAsValues)
{
    // A double quote, a backslash, both together, a single quote, a statement-like tail and a
    // trailing backslash.
    const QStringList awkward = {
        QStringLiteral("a\"b"), QStringLiteral("c\\d"), QStringLiteral("\\\""), QStringLiteral("e'f"),
        QStringLiteral("\"); drop table x; -- "), QStringLiteral("fim\\"),
    };
    ChangeHistoryQueries::createHeaderTable(local);
    ChangeHistoryQueries::createDetailTable(local);
    for (const QString& value : awkward) {
        // data is the value doubled, so it differs from the other two columns and a mixed-up
        // column would show.
        auto header = std::make_shared<const VersionHeader>(VersionHeader{value + value, value, value});
        ChangeHistoryQueries::insertHeader(local, *header);
        ChangeHistoryQueries::insertDetail(local, VersionDetail{value, header});
    }
    // Row by row: the server keeps the rows in its own order.
    const auto headers = ChangeHistoryQueries::selectHeaders(local);
    ASSERT_EQ(headers->rowCount(), awkward.size());
    QStringList stored;
    for (headers->first(); !headers->atEnd(); headers->next()) {
        const QString value = headers->text(QStringLiteral("descricao"));
        stored << value;
        EXPECT_EQ(headers->text(QStringLiteral("versao")), value);
        EXPECT_EQ(headers->text(QStringLiteral("data")), value + value);
    }
    // Sorting both lists compares contents without relying on the server's row order.
    stored.sort();
    QStringList expected = awkward;
    expected.sort();
    EXPECT_EQ(stored, expected);
    for (const QString& value : awkward) {
        // Each value also finds exactly its own detail row through selectDetails.
        const auto details = ChangeHistoryQueries::selectDetails(local, value);
        EXPECT_EQ(columnTexts(*details, QStringLiteral("descricao")), QStringList{value});
    }
}

TEST_F(History, NotesFileFillsTheTablesInTheNotesOrder)
{
    // versao holds a double quote and a backslash, so lookups by version must get through quoting
    // too.
    const QString header = headerLine(QStringLiteral("1\"\\0"), QStringLiteral("Com \"aspas\" e \\"),
                                      QStringLiteral("01/01/2011"));
    // A line before the header, a line of blanks that is skipped, and a line ending in a
    // backslash.
    const QString text = QStringLiteral("-> sem versão\r\n") + header +
                         QStringLiteral("\r\n-> diz \"olá\"\r\n  \r\n-> c:\\caminho\\\r\n");
    const QString path = customNotes(text.toLatin1());
    ChangeHistoryQueries::createHeaderTable(local);
    ChangeHistoryQueries::createDetailTable(local);
    // The tables must exist before loadNotesFile fills them.
    loadNotesFile(local, path);

    // versionsOf drops the line before the header, leaving one version with two change lines.
    const QList<Version> versions = versionsOf(text);
    ASSERT_EQ(versions.size(), 1);
    const auto headers = ChangeHistoryQueries::selectHeaders(local);
    EXPECT_EQ(columnTexts(*headers, QStringLiteral("versao")), QStringList{versions[0].versao});
    EXPECT_EQ(columnTexts(*headers, QStringLiteral("descricao")), QStringList{versions[0].descricao});
    EXPECT_EQ(columnTexts(*headers, QStringLiteral("data")), QStringList{versions[0].data});
    EXPECT_EQ(columnTexts(*ChangeHistoryQueries::selectDetails(local, versions[0].versao), QStringLiteral("descricao")),
              versions[0].lines);
    // A line before the first header is kept under the empty version, which the grid never lists.
    EXPECT_EQ(columnTexts(*ChangeHistoryQueries::selectDetails(local, QString()), QStringLiteral("descricao")),
              QStringList{QStringLiteral("-> sem versão")});
}

TEST_F(History, OpeningListsTheVersionsNewestFirstAndShowsTheFirstOnesChanges)
{
    // No source given, so the shipped notes are listed.
    auto window = openWindow();
    EXPECT_EQ(messages.texts(), QStringList());
    const QList<Version> versions = versionsOf(QString::fromLatin1(shippedNotes()));
    ASSERT_EQ(versions.size(), 2);

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessivar Software Updates"));
    EXPECT_EQ(window->size(), QSize(475, 474));
    EXPECT_EQ(closeButton(*window)->text(), QStringLiteral("&Fechar (ESC)"));
    EXPECT_EQ(titleLabel(*window)->font().pixelSize(), 16);
    EXPECT_TRUE(titleLabel(*window)->font().bold());
    EXPECT_EQ(notesImage(*window)->size(), QSize(48, 48));
    EXPECT_FALSE(notesImage(*window)->pixmap().isNull());
    EXPECT_EQ(notesText(*window)->size(), QSize(457, 265));
    EXPECT_TRUE(notesText(*window)->isReadOnly());
    EXPECT_EQ(notesText(*window)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(notesText(*window)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(notesText(*window)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Columns by their on-screen order.
    const QHeaderView* header = versionGrid(*window)->horizontalHeader();
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Descricao", 240}, {"Versão", 100}, {"Data Liberação", 80}};
    // Exactly three sections are visible; the model's other columns are hidden.
    ASSERT_EQ(header->count() - header->hiddenSectionCount(), 3);
    for (int visual = 0; visual < 3; ++visual) {
        // Visual positions map to logical sections, since the shown order need not be the model's.
        const int logical = header->logicalIndex(visual);
        EXPECT_EQ(versionGrid(*window)->model()->headerData(logical, Qt::Horizontal).toString(),
                  QString::fromUtf8(columns[visual].title));
        EXPECT_EQ(header->sectionSize(logical), columns[visual].width);
    }
    EXPECT_FALSE(versionGrid(*window)->verticalHeader()->isVisible());
    EXPECT_EQ(versionGrid(*window)->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(versionGrid(*window)->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Grid cells show values without trailing padding, so expectations go through displayed().
    QStringList versoes, descricoes, datas;
    for (const Version& version : versions) {
        versoes << displayed(version.versao);
        descricoes << displayed(version.descricao);
        datas << displayed(version.data);
    }
    EXPECT_EQ(gridColumn(*window, QStringLiteral("versao")), versoes);
    EXPECT_EQ(gridColumn(*window, QStringLiteral("descricao")), descricoes);
    EXPECT_EQ(gridColumn(*window, QStringLiteral("data")), datas);
    // The values themselves keep their padding.
    EXPECT_EQ(window->headerQuery()->text(QStringLiteral("descricao")), versions[0].descricao);
    // The first row is current, the header query sits on it and the memo shows its lines.
    EXPECT_EQ(versionGrid(*window)->currentIndex().row(), 0);
    EXPECT_EQ(window->headerQuery()->text(QStringLiteral("versao")), versions[0].versao);
    EXPECT_EQ(memoLines(*window), versions[0].lines);

    // The notes file exists, byte for byte, while the window is open.
    EXPECT_EQ(window->notesPath(), notesFile());
    EXPECT_EQ(readFile(notesFile()), shippedNotes());
}

TEST_F(History, MovingTheSelectionReplacesTheChangeLines)
{
    const QByteArray notes = threeVersions();
    const QList<Version> versions = versionsOf(QString::fromLatin1(notes));
    ASSERT_EQ(versions.size(), 3);
    ASSERT_TRUE(versions[1].lines.isEmpty());
    auto window = openWindow(customNotes(notes));
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(memoLines(*window), versions[0].lines);

    // The grid drives the header result set ...
    Query& headers = *window->headerQuery();
    versionGrid(*window)->setFocus();
    // Each Down moves the grid row and the header query follows, changing versao and the memo; on
    // the middle version the memo is empty.
    for (int row : {1, 2}) {
        QTest::keyClick(versionGrid(*window), Qt::Key_Down);
        EXPECT_EQ(versionGrid(*window)->currentIndex().row(), row);
        EXPECT_EQ(headers.text(QStringLiteral("versao")), versions[row].versao);
        EXPECT_EQ(memoLines(*window), versions[row].lines);
    }

    // ... and follows it back.
    int first = -1;
    // The row of the newest version is found in the query by value rather than assumed to be row
    // 0.
    for (int row = 0; row < headers.rowCount(); ++row)
        if (headers.text(row, headers.requireField(QStringLiteral("versao"))) == versions[0].versao)
            first = row;
    ASSERT_GE(first, 0);
    // Seeking the query moves the grid back to row 0, selects it and reloads the memo.
    headers.seek(first);
    EXPECT_EQ(versionGrid(*window)->currentIndex().row(), 0);
    EXPECT_TRUE(versionGrid(*window)->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(memoLines(*window), versions[0].lines);
    EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(History, RowsAlternateLightBlueAndTheSelectedRowIsNavy)
{
    auto window = openWindow(customNotes(threeVersions()));
    auto* painter = qobject_cast<GridRowDelegate*>(versionGrid(*window)->itemDelegate());
    // The cases below call it, so this is an ASSERT.
    ASSERT_NE(painter, nullptr);
    const QPalette palette = versionGrid(*window)->palette();

    const struct {
        int row;
        bool selected;
        QColor brush;
        QColor text;
        bool bold;
    } cases[] = {
        {0, false, GridColors::OddRow, palette.color(QPalette::Text), false},
        {1, false, palette.color(QPalette::Base), palette.color(QPalette::Text), false},
        {2, false, GridColors::OddRow, palette.color(QPalette::Text), false},
        {1, true, GridColors::SelectedCell, Qt::white, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // canvasFor gives brush, font colour and weight without painting, so each case is checked
        // apart from the screen.
        const CellCanvas canvas = painter->canvasFor(c.row, c.selected, palette);
        EXPECT_EQ(canvas.brush, c.brush);
        EXPECT_EQ(canvas.fontColor, c.text);
        EXPECT_EQ(canvas.bold, c.bold);
    }

    // What reaches the screen: the first row selected, then window colour, then light blue.
    ASSERT_EQ(versionGrid(*window)->currentIndex().row(), 0);
    const QImage image = versionGrid(*window)->viewport()->grab().toImage();
    const QColor expected[] = {GridColors::SelectedCell, palette.color(QPalette::Base), GridColors::OddRow};
    // logicalIndex(0) is the column shown first; each pixel is read at the cell's centre x, one
    // pixel below its top.
    const int column = versionGrid(*window)->horizontalHeader()->logicalIndex(0);
    for (int row = 0; row < 3; ++row) {
        const QRect cell = versionGrid(*window)->visualRect(versionGrid(*window)->model()->index(row, column));
        EXPECT_EQ(image.pixelColor(cell.center().x(), cell.top() + 1), expected[row]) << row;
    }
}

TEST_F(History, EveryWayOfClosingDeletesTheNotesFileWhichOpeningOverwrote)
{
    // The close button, Escape on the grid, Escape on the memo, and close() as the close box
    // would.
    const std::pair<const char*, std::function<void(ChangeHistoryWindow&)>> ways[] = {
        {"button", [](ChangeHistoryWindow& w) { QTest::mouseClick(closeButton(w), Qt::LeftButton); }},
        {"Esc on the grid", [](ChangeHistoryWindow& w) { QTest::keyClick(versionGrid(w), Qt::Key_Escape); }},
        {"Esc on the memo", [](ChangeHistoryWindow& w) { QTest::keyClick(notesText(w), Qt::Key_Escape); }},
        {"close box", [](ChangeHistoryWindow& w) { w.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // A stale file comes first, so the test shows opening overwrites it with the shipped
        // notes.
        writeFile(notesFile(), "left from before\r\n");
        auto window = openWindow();
        EXPECT_EQ(readFile(notesFile()), shippedNotes());
        close(*window);
        EXPECT_FALSE(window->isVisible());
        // Every way ends the dialog as Rejected and removes the file.
        EXPECT_EQ(window->result(), QDialog::Rejected);
        EXPECT_FALSE(QFile::exists(notesFile()));
    }
    EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(History, OpensModallyAndTwiceOnTheSameConnection)
{
    const QList<Version> versions = versionsOf(QString::fromLatin1(shippedNotes()));
    // Two passes on one connection: the second opening must list, show and write the file just as
    // the first did.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ChangeHistoryWindow window(local, nullptr, notesDir.path());
        QStringList listed, shown;
        bool fileWhileOpen = false;
        // exec() blocks in its own event loop, so the checks run from a zero-delay timer that
        // fires once that loop is running.
        QTimer::singleShot(0, &window, [&] {
            listed = gridColumn(window, QStringLiteral("versao"));
            shown = memoLines(window);
            fileWhileOpen = QFile::exists(notesFile());
            QTest::keyClick(versionGrid(window), Qt::Key_Escape);
            if (window.isVisible())
                window.done(-1);  // never leave the test waiting on an open window
        });
        // Escape must have ended exec with Rejected; the fallback done(-1) would return -1 and
        // fail here.
        EXPECT_EQ(window.exec(), QDialog::Rejected);
        EXPECT_EQ(listed.size(), versions.size());
        EXPECT_EQ(listed.value(0), displayed(versions[0].versao));
        EXPECT_EQ(shown, versions[0].lines);
        EXPECT_TRUE(fileWhileOpen);
        EXPECT_FALSE(QFile::exists(notesFile()));
    }
    EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(History, PermanentTablesOfTheSameNamesSurvive)
{
    // Permanent tables with the window's table names, one row each, made through the scratch
    // database.
    db.execLocal(QStringLiteral("create table tblDivergenciaHeader (id int);\n"
                                "insert into tblDivergenciaHeader values (7);\n"
                                "create table tblDivergenciaDetail (id int);\n"
                                "insert into tblDivergenciaDetail values (8)"));
    for (int opening = 0; opening < 2; ++opening) {
        auto window = openWindow();
        // On this connection the window still lists its two versions, not the permanent rows.
        EXPECT_EQ(gridColumn(*window, QStringLiteral("versao")).size(), 2);
        window->close();
    }
    EXPECT_EQ(messages.texts(), QStringList());

    // Seen from another connection, where no temporary table hides them.
    Connection other = db.connectLocal();
    for (const char* table : {"tblDivergenciaHeader", "tblDivergenciaDetail"}) {
        Query rows(other);
        rows.setSql(QStringLiteral("select id from %1").arg(QLatin1String(table)));
        rows.open();
        // Each permanent table still holds its single row.
        EXPECT_EQ(rows.rowCount(), 1) << table;
    }
}

TEST_F(History, AnErrorEndsThePreparationAndGoesToTheGeneralDisplay)
{
    // The same header twice, so the second one fails.
    const QString duplicate = headerLine(QStringLiteral("1.0"), QStringLiteral("Uma"), QStringLiteral("01/01/2011"));
    const struct {
        const char* name;
        QString directory;
        QByteArray notes;
        bool fileWritten;
        bool tablesMade;
    } cases[] = {
        {"notes file cannot be written", notesDir.filePath(QStringLiteral("missing/folder")), {}, false, false},
        {"duplicate version", notesDir.path(), (duplicate + QStringLiteral("\r\n-> a\r\n") + duplicate).toLatin1(),
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Each case gets its own connection, so temporary tables made in one case are not seen in
        // the next.
        ServerSide fresh{Side::Local};
        fresh.db.open(sandbox::params(sandbox::localHost(), db.name()));
        // Empty notes mean the shipped notes are used.
        ChangeHistoryWindow window(fresh, nullptr, c.directory, c.notes.isEmpty() ? QString() : customNotes(c.notes));
        window.show();

        // Exactly one error message, titled with the application name.
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
        EXPECT_EQ(messages.messages()[0].title, QCoreApplication::applicationName());
        EXPECT_EQ(QFile::exists(window.notesPath()), c.fileWritten);
        // After the failure there is no header query and the grid is empty.
        EXPECT_EQ(window.headerQuery(), nullptr);
        EXPECT_EQ(versionGrid(window)->model()->rowCount(), 0);
        // The rows read before the failure stay where they went.
        bool tablesMade = true;
        // A failing select means the header table was never made, and the catch records that.
        try {
            EXPECT_EQ(ChangeHistoryQueries::selectHeaders(fresh)->rowCount(), 1);
        } catch (const DbError&) {
            tablesMade = false;
        }
        EXPECT_EQ(tablesMade, c.tablesMade);
        // Closing after a failure still deletes the notes file.
        window.close();
        EXPECT_FALSE(QFile::exists(window.notesPath()));
    }
}
