/*
 * Reads one value per call by scanning the file from the top. Section headers switch a flag, and
 * key lines inside the wanted section are split at their first '='.
 */
#include "Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <utility>

ProgramConfig::ProgramConfig(QString filePath) : filePath_(std::move(filePath)) {}

ProgramConfig ProgramConfig::besideExecutable()
{
    return ProgramConfig(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sistema_quv.ini")));
}

namespace {

QByteArray unquoted(QByteArray value)
{
    // Strips quotes only when both ends carry the same mark: 'abc' gives abc, but "abc' stays as
    // it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

}  // namespace

QString ProgramConfig::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue.left(MaxValueLength);
    // The file is single-byte text (Latin-1); lines may end in CR LF.
    const QByteArray wantedSection = section.toLatin1().trimmed().toLower();
    const QByteArray wantedKey = key.toLatin1().trimmed().toLower();
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            // A header with no ']' takes the rest of the line as its name, so "[Banco" names
            // section banco.
            const QByteArray name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
            // The first section of a name wins; later ones are not searched.
            if (inSection)
                break;
            inSection = name == wantedSection;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(';'))
            continue;
        const qsizetype equals = line.indexOf('=');
        // Lines without '=' are skipped, and only the text before the first '=' is the key, so
        // "a=b=c" gives key a and value b=c.
        if (equals < 0 || line.left(equals).trimmed().toLower() != wantedKey)
            continue;
        return QString::fromLatin1(unquoted(line.mid(equals + 1).trimmed()).left(MaxValueLength));
    }
    return defaultValue.left(MaxValueLength);
}
