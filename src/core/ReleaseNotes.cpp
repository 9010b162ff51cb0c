/*
 * Creates and fills the release notes' temporary work tables on a server connection, and moves the
 * notes text between the shipped resource, a file on disk and those tables. ReadNotes gets the raw
 * bytes, and writeNotesFile copies them whole to a file. LoadNotesFile then parses such a file and
 * sends one insert per header or change line through the DAO's statement builders, in file order.
 * The tables have to exist before anything is inserted: the create methods drop any temporary
 * table of that name and make it empty again.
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
    // The static local's initializer runs only once, so the resource is registered on the first
    // call and every later call does nothing.
    static const bool registered = [] {
        Q_INIT_RESOURCE(history);
        return true;
    }();
    // The flag exists only to trigger the initializer; Q_UNUSED keeps the compiler quiet about it.
    Q_UNUSED(registered);
}

namespace {

// It builds the error rather than throwing it, so that callers write "throw fileError(...)" and
// the throw stays visible at each failure point.
ProgramError fileError(const QString& text) { return ProgramError(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Work tables

void TAlteracoesDAO::createHeaderTable(ServerSide& dm)
{
    // Only the temporary table may go: a permanent table of that name is not ours.
    dm.exec(QStringLiteral("drop temporary table if exists tblDivergenciaHeader;"));
    // Versao is the primary key, so the server refuses a second header with the same version text.
    dm.exec(QStringLiteral("create temporary table tblDivergenciaHeader (descricao varchar(200), "
                                "versao varchar(50), data varchar(50), PRIMARY KEY (versao))"));
}

void TAlteracoesDAO::createDetailTable(ServerSide& dm)
{
    dm.exec(QStringLiteral("drop temporary table if exists tblDivergenciaDetail;"));
    // This table has no key: many lines share one version, and lines inserted without a header all
    // carry the empty version.
    dm.exec(QStringLiteral("create temporary table tblDivergenciaDetail (versao varchar(50), descricao varchar(200))"));
}

QString TAlteracoesDAO::headerInsertSql(const Connection& db, const VersionHeader& header)
{
    return QStringLiteral("insert into tblDivergenciaHeader(descricao, versao, data) VALUES(") +
           db.quoteText(header.descricao) + QLatin1Char(',') + db.quoteText(header.versao) + QLatin1Char(',') +
           db.quoteText(header.data) + QLatin1Char(')');
}

QString TAlteracoesDAO::detailInsertSql(const Connection& db, const VersionDetail& detail)
{
    // A detail with no header pointer gets an empty QString, so a change line that comes before
    // any header is stored under an empty versao.
    const QString versao = detail.versao ? detail.versao->versao : QString();
    return QStringLiteral("insert into tblDivergenciaDetail(versao, descricao) VALUES(") + db.quoteText(versao) +
           QStringLiteral(", ") + db.quoteText(detail.descricao) + QLatin1Char(')');
}

QString TAlteracoesDAO::detailSelectSql(const Connection& db, const QString& versao)
{
    return QStringLiteral("select * from tblDivergenciaDetail where versao = ") + db.quoteText(versao);
}

void TAlteracoesDAO::insertHeader(ServerSide& dm, const VersionHeader& header)
{
    dm.exec(headerInsertSql(dm.db, header));
}

void TAlteracoesDAO::insertDetail(ServerSide& dm, const VersionDetail& detail)
{
    dm.exec(detailInsertSql(dm.db, detail));
}

std::unique_ptr<Query> TAlteracoesDAO::SelectHeaders(ServerSide& dm)
{
    return dm.open(QStringLiteral("select * from tblDivergenciaHeader"));
}

std::unique_ptr<Query> TAlteracoesDAO::SelectDetails(ServerSide& dm, const QString& versao)
{
    return dm.open(detailSelectSql(dm.db, versao));
}

// ---------------------------------------------------------------------------------------------
// Notes file

QString notesResourcePath() { return QStringLiteral(":/LISTANEWS"); }

QString notesFileName() { return QStringLiteral("listanews.txt"); }

QByteArray ReadNotes(const QString& source)
{
    initHistoryResources();
    // QFile also opens ":/" resource paths, so the same code reads the shipped notes and a file on
    // disk.
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Não foi possível ler as notas de versão \"%1\": %2")
                            .arg(source, input.errorString()));
    QByteArray bytes = input.readAll();
    // A read can fail after the open succeeded; checking error() here keeps a partial read from
    // being returned as the notes.
    if (input.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("Não foi possível ler as notas de versão \"%1\": %2")
                            .arg(source, input.errorString()));
    return bytes;
}

void writeNotesFile(const QString& source, const QString& path)
{
    // The source is read first, so an unreadable source throws before the destination file is
    // touched.
    const QByteArray bytes = ReadNotes(source);
    // Written whole or not at all: a short write must not pass for the notes.
    QSaveFile output(path);
    // When no temporary file can be made beside the target, QSaveFile writes straight into it, and
    // in that case a failure may leave a partial file.
    output.setDirectWriteFallback(true);
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        throw fileError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), output.errorString()));
}

QStringList LoadNotesFile(ServerSide& dm, const QString& path)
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
    // Latin-1 maps each byte to one character, so no byte of the file is rejected during decoding.
    for (const TNotesLine& line : ParseNotes(QString::fromLatin1(bytes))) {
        if (const auto* header = std::get_if<std::shared_ptr<const VersionHeader>>(&line)) {
            TAlteracoesDAO::insertHeader(dm, **header);
            // Only header lines add to the returned list, in the order they appear in the file.
            versions << (*header)->versao;
        } else {
            // Any line that is not a header is stored as a change line under the version its
            // detail points to.
            TAlteracoesDAO::insertDetail(dm, std::get<VersionDetail>(line));
        }
    }
    return versions;
}

