#include "Sandbox.h"

#include "Cipher.h"

#include <QFile>
#include <QUuid>

namespace sandbox {

QString localHost() { return QStringLiteral(TESSIVAR_TEST_LOCAL_HOST); }
QString centralHost() { return QStringLiteral(TESSIVAR_TEST_CENTRAL_HOST); }
QString password() { return QStringLiteral(TESSIVAR_TEST_DB_PASSWORD); }
QString deadHost() { return QStringLiteral("127.0.0.99"); }

ConnectionParams params(const QString& host, const QString& database)
{
    ConnectionParams p;
    p.host = host;
    p.user = QStringLiteral("root");
    p.password = password();
    p.database = database;
    p.connectTimeoutSeconds = 5;
    return p;
}

namespace {
void execAll(const QString& host, const QString& database, const QString& sql)
{
    Connection connection;
    connection.open(params(host, database));
    for (const QString& statement : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty())
            connection.exec(statement);
}
}  // namespace

ScratchDatabase::ScratchDatabase(const QString& prefix)
    : name_(prefix + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12))
{
    for (const QString& host : {localHost(), centralHost()})
        execAll(host, {}, QStringLiteral("create database `%1`").arg(name_));
}

ScratchDatabase::~ScratchDatabase()
{
    for (const QString& host : {localHost(), centralHost()}) {
        try {
            execAll(host, {}, QStringLiteral("drop database if exists `%1`").arg(name_));
        } catch (const std::exception&) {
            // A server that went away takes its databases with it at the next sandbox reset.
        }
    }
}

void ScratchDatabase::execLocal(const QString& sql) { execAll(localHost(), name_, sql); }
void ScratchDatabase::execCentral(const QString& sql) { execAll(centralHost(), name_, sql); }

void ScratchDatabase::createFilial(const QString& localRows, const QString& centralRows)
{
    const QString table = QStringLiteral("create table filial (filial_id int primary key, versao varchar(20));\n"
                                         "insert into filial values ");
    execLocal(table + localRows);
    execCentral(table + centralRows);
}

Connection ScratchDatabase::connectLocal() const
{
    Connection connection;
    connection.open(params(localHost(), name_));
    return connection;
}

Connection ScratchDatabase::connectCentral() const
{
    Connection connection;
    connection.open(params(centralHost(), name_));
    return connection;
}

ConfigFile::ConfigFile(const QMap<QString, QStringList>& sections)
{
    QByteArray content;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        content += "[" + it.key().toLatin1() + "]\r\n";
        for (const QString& line : it.value())
            content += line.toLatin1() + "\r\n";
    }
    rewrite(content);
}

ConfigFile::ConfigFile(const QByteArray& rawContent) { rewrite(rawContent); }

QString ConfigFile::path() const { return dir_.filePath(QStringLiteral("sistema_quv.ini")); }

void ConfigFile::rewrite(const QByteArray& rawContent)
{
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the test configuration file");
    file.write(rawContent);
}

QMap<QString, QStringList> configFor(const ScratchDatabase& db, const QString& codFisica, const QString& codLogica)
{
    return {
        {QStringLiteral("ip"),
         {QStringLiteral("local=") + localHost(), QStringLiteral("central=") + centralHost(),
          QStringLiteral("database=") + db.name(),
          QStringLiteral("senha=") + CipherText(QStringLiteral("E"), password(), cipherKey())}},
        {QStringLiteral("FilialMatriz"),
         {QStringLiteral("CodFisica=") + codFisica, QStringLiteral("CodLogica=") + codLogica}},
    };
}

}  // namespace sandbox
