/*
 * Turns the release notes shipped as a Qt resource into rows of two temporary work tables on a
 * ServerSide's connection. writeNotesFile copies the notes byte for byte to a file. loadNotesFile
 * reads that file back as Latin-1, parses it with parseNotes, inserts each header and change line
 * in file order, and returns the headers' versions. The ChangeHistoryQueries statements quote
 * every value through the connection, and the create functions must run before any insert or
 * select because each one drops and recreates its table. Every file failure is thrown as a
 * ProgramError that names the path and gives Qt's error text.
 */
#include "ReleaseNotes.h"

#include "ProgramError.h"
#include "ServerSide.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

// The resources of a static library are only linked in when something refers to them.
static void initHistoryResources()
{
    // The lambda runs only on the first call, through a function-local static, so the resource is
    // registered at most once however often the notes are read.
    static const bool registered = [] {
        Q_INIT_RESOURCE(history);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Builds the error thrown by every file operation below.
ProgramError fileError(const QString& text) { return ProgramError(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Work tables

void ChangeHistoryQueries::createHeaderTable(ServerSide& side)
{
    // Only the temporary table may go: a permanent table of that name is not ours.
    side.exec(QStringLiteral("drop temporary table if exists tblDivergenciaHeader;"));
    // versao is the primary key, so a second header with the same version text violates the key
    // when it is inserted.
    side.exec(QStringLiteral("create temporary table tblDivergenciaHeader (descricao varchar(200), "
                                "versao varchar(50), data varchar(50), PRIMARY KEY (versao))"));
}

void ChangeHistoryQueries::createDetailTable(ServerSide& side)
{
    side.exec(QStringLiteral("drop temporary table if exists tblDivergenciaDetail;"));
    // Keyed by the order of its lines, for servers that demand a primary key of every table.
    side.exec(QStringLiteral("create temporary table tblDivergenciaDetail (versao varchar(50), descricao varchar(200), "
                             "ordem int auto_increment primary key)"));
}

QString ChangeHistoryQueries::headerInsertSql(const Connection& db, const VersionHeader& header)
{
    return QStringLiteral("insert into tblDivergenciaHeader(descricao, versao, data) VALUES(") +
           db.quoteText(header.descricao) + QLatin1Char(',') + db.quoteText(header.versao) + QLatin1Char(',') +
           db.quoteText(header.data) + QLatin1Char(')');
}

QString ChangeHistoryQueries::detailInsertSql(const Connection& db, const VersionDetail& detail)
{
    // The version is read through the shared header pointer, so every detail under one header
    // stores the same text.
    const QString versao = detail.versao ? detail.versao->versao : QString();
    return QStringLiteral("insert into tblDivergenciaDetail(versao, descricao) VALUES(") + db.quoteText(versao) +
           QStringLiteral(", ") + db.quoteText(detail.descricao) + QLatin1Char(')');
}

QString ChangeHistoryQueries::detailSelectSql(const Connection& db, const QString& versao)
{
    // ordem grows with each insert, so ordering by it returns the change lines in the order
    // loadNotesFile inserted them, which is the file's order.
    return QStringLiteral("select versao, descricao from tblDivergenciaDetail where versao = ") + db.quoteText(versao) +
           QStringLiteral(" order by ordem");
}

void ChangeHistoryQueries::insertHeader(ServerSide& side, const VersionHeader& header)
{
    side.exec(headerInsertSql(side.db, header));
}

void ChangeHistoryQueries::insertDetail(ServerSide& side, const VersionDetail& detail)
{
    side.exec(detailInsertSql(side.db, detail));
}

std::unique_ptr<Query> ChangeHistoryQueries::selectHeaders(ServerSide& side)
{
    // select * returns the columns in their created order: descricao, versao, data.
    return side.open(QStringLiteral("select * from tblDivergenciaHeader"));
}

std::unique_ptr<Query> ChangeHistoryQueries::selectDetails(ServerSide& side, const QString& versao)
{
    return side.open(detailSelectSql(side.db, versao));
}

// ---------------------------------------------------------------------------------------------
// Notes file

QString notesResourcePath() { return QStringLiteral(":/LISTANEWS"); }

QString notesFileName() { return QStringLiteral("listanews.txt"); }

QByteArray readNotes(const QString& source)
{
    // Registration comes before the open, because a resource path opens only once the resources
    // are linked in.
    initHistoryResources();
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Não foi possível ler as notas de versão \"%1\": %2")
                            .arg(source, input.errorString()));
    QByteArray bytes = input.readAll();
    // readAll returns whatever it managed to read, so this check keeps a partial read from passing
    // for the whole notes.
    if (input.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("Não foi possível ler as notas de versão \"%1\": %2")
                            .arg(source, input.errorString()));
    return bytes;
}

void writeNotesFile(const QString& source, const QString& path)
{
    const QByteArray bytes = readNotes(source);
    // Written whole or not at all: a short write must not pass for the notes.
    QSaveFile output(path);
    // Where no temporary file can be created beside path and renamed, QSaveFile writes directly
    // into path instead.
    output.setDirectWriteFallback(true);
    // The conditions short-circuit. A failed open skips the write, and commit runs only after
    // every byte was accepted. Without a commit, QSaveFile discards the temporary file when output
    // is destroyed.
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        throw fileError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), output.errorString()));
}

QStringList loadNotesFile(ServerSide& side, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));

    QStringList versions;
    // Latin-1 maps each byte to one character, so the columns that parseHeaderLine counts are byte
    // positions in the file.
    for (const NotesLine& line : parseNotes(QString::fromLatin1(bytes))) {
        // A header is inserted and its version recorded. The only other alternative is
        // VersionDetail, so std::get below always finds it.
        if (const auto* header = std::get_if<std::shared_ptr<const VersionHeader>>(&line)) {
            ChangeHistoryQueries::insertHeader(side, **header);
            versions << (*header)->versao;
        } else {
            ChangeHistoryQueries::insertDetail(side, std::get<VersionDetail>(line));
        }
    }
    return versions;
}

