#include "Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

ProgramConfig::ProgramConfig(QString filePath) : filePath_(std::move(filePath)) {}

ProgramConfig ProgramConfig::besideExecutable()
{
    return ProgramConfig(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sistema_quv.ini")));
}

namespace {

QByteArray unquoted(QByteArray value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// One key looked up, with what was seen on the way, so a message can say why it has no value.
struct Lookup {
    bool missingFile = false;
    QString unreadable;  // why an existing file could not be opened
    bool blank = true;   // nothing but blanks before the search ended
    bool anySection = false;
    bool sectionFound = false;
    std::optional<QByteArray> value;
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
    // The file is single-byte text (Latin-1); lines may end in CR LF.
    const QByteArray wantedSection = section.toLatin1().trimmed().toLower();
    const QByteArray wantedKey = key.toLatin1().trimmed().toLower();
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        result.blank = result.blank && line.isEmpty();
        if (line.startsWith('[')) {
            result.anySection = true;
            const qsizetype close = line.indexOf(']');
            const QByteArray name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
            // The first section of a name wins; later ones are not searched.
            if (inSection)
                break;
            inSection = name == wantedSection;
            result.sectionFound = result.sectionFound || inSection;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(';'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed().toLower() != wantedKey)
            continue;
        result.value = unquoted(line.mid(equals + 1).trimmed()).left(ProgramConfig::MaxValueLength);
        return result;
    }
    return result;
}

}  // namespace

QString ProgramConfig::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Lookup found = lookUp(filePath_, section, key);
    return found.value ? QString::fromLatin1(*found.value) : defaultValue.left(MaxValueLength);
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
