#include "Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringTokenizer>

#include <optional>
#include <utility>

ProgramConfig::ProgramConfig(QString filePath) : filePath_(std::move(filePath)) {}

ProgramConfig ProgramConfig::besideExecutable()
{
    return ProgramConfig(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sistema_quv.ini")));
}

namespace {

QString unquoted(QString value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The first 2047 characters, a character outside the Basic Multilingual Plane kept whole.
QString cut(const QString& value)
{
    if (value.size() <= ProgramConfig::MaxValueLength)
        return value;
    const bool splitsPair = value.at(ProgramConfig::MaxValueLength - 1).isHighSurrogate();
    return value.left(ProgramConfig::MaxValueLength - (splitsPair ? 1 : 0));
}

// Windows' code page 1252 where it differs from Latin-1 (0x80 to 0x9F); the five bytes it leaves
// undefined read as Windows reads them, as the control character of the same number.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromCp1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        text[i] = QChar(byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : char16_t(byte));
    }
    return text;
}

// Windows editors save the file in one of three ways: Notepad with a byte-order mark (UTF-8, or
// UTF-16 as "Unicode"), newer Notepad in UTF-8 without one, older tools in the ANSI code page. A
// mark decides; otherwise bytes that are valid UTF-8 are read as UTF-8 (plain ASCII reads the
// same either way, and cp1252 text with accents is almost never valid UTF-8).
QString decoded(const QByteArray& bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromCp1252(bytes) : text;
}

// Blanks as the profile reader takes them: ASCII only, so a no-break space (0xA0 in cp1252)
// stays part of a value.
QStringView trimmed(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// One key looked up, with what was seen on the way, so a message can say why it has no value.
struct Lookup {
    bool missingFile = false;
    QString unreadable;  // why an existing file could not be opened
    bool blank = true;   // nothing but blanks before the search ended
    bool anySection = false;
    bool sectionFound = false;
    std::optional<QString> value;
};

Lookup lookUp(const QString& path, const QString& section, const QString& key)
{
    Lookup result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.missingFile = !file.exists();
        result.unreadable = file.errorString();
        return result;
    }
    const QString wantedSection = trimmed(section).toString().toLower();
    const QString wantedKey = trimmed(key).toString().toLower();
    bool inSection = false;
    // Lines may end in CR LF.
    const QString text = decoded(file.readAll());
    for (QStringView rawLine : QStringTokenizer(text, u'\n')) {
        const QStringView line = trimmed(rawLine);
        result.blank = result.blank && line.isEmpty();
        if (line.startsWith(u'[')) {
            result.anySection = true;
            const qsizetype close = line.indexOf(u']');
            const QString name = trimmed(line.mid(1, close < 0 ? -1 : close - 1)).toString().toLower();
            // The first section of a name wins; later ones are not searched.
            if (inSection)
                break;
            inSection = name == wantedSection;
            result.sectionFound = result.sectionFound || inSection;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || trimmed(line.left(equals)).toString().toLower() != wantedKey)
            continue;
        result.value = cut(unquoted(trimmed(line.mid(equals + 1)).toString()));
        return result;
    }
    return result;
}

}  // namespace

QString ProgramConfig::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Lookup found = lookUp(filePath_, section, key);
    return found.value ? *found.value : cut(defaultValue);
}

bool ProgramConfig::contains(const QString& section, const QString& key) const
{
    return lookUp(filePath_, section, key).value.has_value();
}

QString ProgramConfig::problemWith(const QString& section, const QStringList& keys) const
{
    const QFileInfo info(filePath_);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString file = QStringLiteral("O arquivo de configuração %1 da pasta %2").arg(name, folder);
    QStringList missing;
    QStringList empty;
    for (const QString& key : keys) {
        const Lookup found = lookUp(filePath_, section, key);
        if (found.missingFile)
            return QStringLiteral("O arquivo de configuração %1 não existe na pasta %2.").arg(name, folder);
        if (!found.unreadable.isEmpty())
            return QStringLiteral("%1 não pode ser lido: %2.").arg(file, found.unreadable);
        if (found.blank)
            return QStringLiteral("%1 está vazio.").arg(file);
        if (!found.anySection)
            return QStringLiteral("%1 não tem nenhuma seção entre colchetes: não é um arquivo de configuração "
                                  "(falta a seção [%2]).")
                .arg(file, section);
        if (!found.sectionFound)
            return QStringLiteral("%1 não tem a seção [%2].").arg(file, section);
        if (!found.value)
            missing << key;
        else if (found.value->isEmpty())
            empty << key;
    }
    QStringList parts;
    if (!missing.isEmpty())
        parts << (missing.size() == 1 ? QStringLiteral("falta a chave %1") : QStringLiteral("faltam as chaves %1"))
                     .arg(missing.join(QStringLiteral(", ")));
    if (!empty.isEmpty())
        parts << (empty.size() == 1 ? QStringLiteral("a chave %1 está vazia") : QStringLiteral("as chaves %1 estão vazias"))
                     .arg(empty.join(QStringLiteral(", ")));
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Na seção [%1] do arquivo de configuração %2 da pasta %3, %4.")
        .arg(section, name, folder, parts.join(QStringLiteral(", e ")));
}

QString ProgramConfig::whereIs(const QString& section, const QString& key) const
{
    const QFileInfo info(filePath_);
    return QStringLiteral("chave %1 da seção [%2] do arquivo de configuração %3 da pasta %4")
        .arg(key, section, info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}
