#pragma once
// notes/: the release notes shipped in the program and the version records they are read into.
//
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
class ChangeHistoryQueries {
public:
    ChangeHistoryQueries() = delete;

    static void createHeaderTable(ServerSide& side);
    static void createDetailTable(ServerSide& side);
    static void insertHeader(ServerSide& side, const VersionHeader& header);
    // A change line without a header goes under the empty version.
    static void insertDetail(ServerSide& side, const VersionDetail& detail);
    static std::unique_ptr<Query> selectHeaders(ServerSide& side);
    static std::unique_ptr<Query> selectDetails(ServerSide& side, const QString& versao);

    // The statements with their values, each quoted and escaped for the connection.
    static QString headerInsertSql(const Connection& db, const VersionHeader& header);
    static QString detailInsertSql(const Connection& db, const VersionDetail& detail);
    static QString detailSelectSql(const Connection& db, const QString& versao);
};

// The notes shipped inside the program, and the file they are written to while the window is open.
QString notesResourcePath();
QString notesFileName();

// The notes' bytes from a resource or a file.
QByteArray readNotes(const QString& source);

// Copies the notes byte for byte from source (a resource or a file) to path, replacing any file there.
void writeNotesFile(const QString& source, const QString& path);
// Reads a notes file (Latin-1) and stores its headers and change lines in the work tables,
// in the order they appear; returns the version texts in that order.
QStringList loadNotesFile(ServerSide& side, const QString& path);

