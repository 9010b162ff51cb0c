#include "Config.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

using sandbox::ConfigFile;

TEST(Config, MissingFileSectionOrKeyGivesTheCallersDefault)
{
    const ProgramConfig missing(QStringLiteral("/nonexistent/sistema_quv.ini"));
    EXPECT_EQ(missing.read("ip", "local", "0.0.0.0"), QStringLiteral("0.0.0.0"));

    ConfigFile file(QByteArray("[ip]\r\nlocal=10.0.0.1\r\n"));
    const ProgramConfig config(file.path());
    EXPECT_EQ(config.read("ip", "database", "ERRO"), QStringLiteral("ERRO"));
    EXPECT_EQ(config.read("ip", "database", ""), QString());
    EXPECT_EQ(config.read("FilialMatriz", "CodFisica", ""), QString());
}

TEST(Config, ValuesAreReadLikeProfileStrings)
{
    ConfigFile file(QByteArray("; comment\r\n"
                               "[IP]\r\n"
                               "  Local =  10.0.0.1  \r\n"
                               "local=second\r\n"
                               "central=\"quoted value\"\r\n"
                               "database='x'\r\n"
                               "senha=\r\n"
                               "noequals\r\n"
                               "[FilialMatriz]\r\n"
                               "CodFisica=12\r\n"
                               "[ip]\r\n"
                               "other=late\r\n"
                               "nome=Jo\xe3o\n"));
    const ProgramConfig config(file.path());
    EXPECT_EQ(config.read("ip", "LOCAL", "d"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(config.read("ip", "central", "d"), QStringLiteral("quoted value"));
    EXPECT_EQ(config.read("ip", "database", "d"), QStringLiteral("x"));
    // A key present with nothing after "=" is empty, not the default.
    EXPECT_EQ(config.read("ip", "senha", "default"), QString());
    EXPECT_EQ(config.read("filialmatriz", "codfisica", ""), QStringLiteral("12"));
    // Only the first section of a name is searched.
    EXPECT_EQ(config.read("ip", "other", "none"), QStringLiteral("none"));
}

TEST(Config, LongValuesAreCutAt2047Bytes)
{
    const QByteArray longValue(3000, 'x');
    ConfigFile file("[ip]\r\nlocal=" + longValue + "\r\nlatin=" + QByteArray(2100, '\xe9') + "\r\n");
    const ProgramConfig config(file.path());
    EXPECT_EQ(config.read("ip", "local", "").size(), 2047);
    EXPECT_EQ(config.read("ip", "latin", ""), QString(2047, QChar(0xE9)));
    EXPECT_EQ(config.read("ip", "missing", QString(3000, 'y')).size(), 2047);
}

TEST(Config, EveryReadSeesTheFileAsItIsNow)
{
    ConfigFile file(QByteArray("[FilialMatriz]\r\nCodFisica=12\r\n"));
    const ProgramConfig config(file.path());
    EXPECT_EQ(config.read("FilialMatriz", "CodFisica", ""), QStringLiteral("12"));
    file.rewrite("[FilialMatriz]\r\nCodFisica=34\r\n");
    EXPECT_EQ(config.read("FilialMatriz", "CodFisica", ""), QStringLiteral("34"));
}
