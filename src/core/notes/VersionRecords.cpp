/*
 * Reads the notes' fixed-column text. splitNotesLines cuts it at each line terminator, and
 * parseNotes drops blank lines and turns every other line into a header or a change line, using
 * parseHeaderLine to slice a header's fields by column. Each change line shares the header parsed
 * most recently above it, so the records keep the notes' grouping and order.
 */
#include "VersionRecords.h"

namespace {

// Columns counted from 1, both ends included; nothing is trimmed.
QString columns(const QString& line, qsizetype first, qsizetype last)
{
    // Example: first 17, last 116 on a 20-character line gives mid(16, 100), which stops at the
    // line's end and yields 4 characters. A line of 16 characters or fewer yields an empty field.
    if (line.size() < first)
        return {};
    return line.mid(first - 1, last - first + 1);
}

}  // namespace

QStringList splitNotesLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            ++i;
            continue;
        }
        lines << text.mid(start, i - start);
        // CR followed by LF is one terminator. The LF is skipped so that it does not end an extra
        // empty line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = ++i;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

bool isBlankNotesLine(const QString& line)
{
    for (const QChar c : line)
        if (c.unicode() > 0x20 && c.category() != QChar::Other_Control)
            return false;
    return true;
}

bool isHeaderLine(const QString& line) { return line.startsWith(QLatin1Char('*')); }

VersionHeader parseHeaderLine(const QString& line)
{
    VersionHeader header;
    header.versao = columns(line, 2, 15);
    header.descricao = columns(line, 17, 116);
    header.data = columns(line, 117, 130);
    return header;
}

std::vector<NotesLine> parseNotes(const QString& text)
{
    std::vector<NotesLine> result;
    std::shared_ptr<const VersionHeader> current;
    for (const QString& line : splitNotesLines(text)) {
        if (isBlankNotesLine(line))
            continue;
        if (isHeaderLine(line)) {
            current = std::make_shared<const VersionHeader>(parseHeaderLine(line));
            result.emplace_back(current);
        } else {
            result.emplace_back(VersionDetail{line, current});
        }
    }
    return result;
}
