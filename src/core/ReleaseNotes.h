#pragma once
// The release notes: the shipped text, its file beside the program and its work tables.

#include "VersionRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class Connection;
class Query;
class ServerSide;

// The work tables of the release notes, temporary tables of the local connection.
class TAlteracoesDAO {
public:
    TAlteracoesDAO() = delete;

    static void CreateHeaderTable(ServerSide& dm);
    static void CreateDetailTable(ServerSide& dm);
    static void InsertHeader(ServerSide& dm, const VersionHeader& header);
    // A change line without a header goes under the empty version.
    static void InsertDetail(ServerSide& dm, const VersionDetail& detail);
    static std::unique_ptr<Query> SelectHeaders(ServerSide& dm);
    static std::unique_ptr<Query> SelectDetails(ServerSide& dm, const QString& versao);

    // The statements with their values, each quoted and escaped for the connection.
    static QString HeaderInsertSql(const Connection& db, const VersionHeader& header);
    static QString DetailInsertSql(const Connection& db, const VersionDetail& detail);
    static QString DetailSelectSql(const Connection& db, const QString& versao);
};

// The notes shipped inside the program, and the file they are written to while the window is open.
QString NotesResourcePath();
QString NotesFileName();

// The notes' bytes from a resource or a file.
QByteArray ReadNotes(const QString& source);

// Copies the notes byte for byte from source (a resource or a file) to path, replacing any file there.
void WriteNotesFile(const QString& source, const QString& path);
// Reads a notes file (Latin-1) and stores its headers and change lines in the work tables,
// in the order they appear; returns the version texts in that order.
QStringList LoadNotesFile(ServerSide& dm, const QString& path);

