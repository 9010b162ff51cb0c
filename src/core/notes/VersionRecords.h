#pragma once
// Version records of the release notes and the reading of the notes' fixed-column text.

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

// One version header line of the notes.
struct VersionHeader {
    QString data;
    QString descricao;
    QString versao;
};

// One change line; versao is the header above it, or none for a line before the first header.
struct VersionDetail {
    QString descricao;
    std::shared_ptr<const VersionHeader> versao;
};

// A meaningful line of the notes: a header or a change line, kept in the notes' order so that
// they can be stored in the order they were read.
using NotesLine = std::variant<std::shared_ptr<const VersionHeader>, VersionDetail>;

// Lines end at CR, LF or CR LF; a terminator at the very end does not start another line.
QStringList splitNotesLines(const QString& text);

// True when the line holds nothing but blanks and control characters.
bool isBlankNotesLine(const QString& line);

// True for a version header line ("*" in column 1).
bool isHeaderLine(const QString& line);

// The fields of a header line, each taken unchanged from its columns (counted from 1):
// versao 2-15, descricao 17-116, data 117-130. A field past the end of the line is empty.
VersionHeader parseHeaderLine(const QString& line);

// Headers and change lines of a notes text, blank lines left out.
std::vector<NotesLine> parseNotes(const QString& text);
