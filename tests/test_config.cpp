/*
 * Exercises ProgramConfig, which reads sections and keys from a sistema_quv.ini written to a
 * temporary file by sandbox::ConfigFile. read takes a section, a key and a default. It matches
 * names without regard to case, trims blanks, strips quotes, searches only the first section of a
 * name, cuts values at 2047 bytes and opens the file again on every call. The file may be cp1252,
 * UTF-8 or UTF-16 in either byte order. problemWith returns a Portuguese sentence naming the
 * file's folder and what is missing, empty or unreadable, or empty text when nothing is wrong;
 * contains and whereIs report on one key.
 */
#include "Config.h"

#include "Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using sandbox::ConfigFile;

TEST(Config, MissingFileSectionOrKeyGivesTheCallersDefault)
{
    // A path that cannot exist, so every read falls back to its default.
    const ProgramConfig missing(QStringLiteral("/nonexistent/sistema_quv.ini"));
    EXPECT_EQ(missing.read("ip", "local", "0.0.0.0"), QStringLiteral("0.0.0.0"));

    ConfigFile file(QByteArray("[ip]\r\nlocal=10.0.0.1\r\n"));
    const ProgramConfig config(file.path());
    // The section exists but the key does not, so the default comes back as given.
    EXPECT_EQ(config.read("ip", "database", "ERRO"), QStringLiteral("ERRO"));
    EXPECT_EQ(config.read("ip", "database", ""), QString());
    // A section absent from the file behaves the same way.
    EXPECT_EQ(config.read("FilialMatriz", "CodFisica", ""), QString());
}

TEST(Config, ValuesAreReadLikeProfileStrings)
{
    // Lines end in CRLF as a Windows editor writes them; the leading comment and the "noequals"
    // line without "=" leave the keys around them readable.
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
    // Names match without case and the blanks around "Local" and its value are trimmed; the later
    // "local=second" loses to the first occurrence.
    EXPECT_EQ(config.read("ip", "LOCAL", "d"), QStringLiteral("10.0.0.1"));
    // Surrounding double quotes are removed.
    EXPECT_EQ(config.read("ip", "central", "d"), QStringLiteral("quoted value"));
    // Single quotes are removed too.
    EXPECT_EQ(config.read("ip", "database", "d"), QStringLiteral("x"));
    // A key present with nothing after "=" is empty, not the default.
    EXPECT_EQ(config.read("ip", "senha", "default"), QString());
    // Section names also match without case.
    EXPECT_EQ(config.read("filialmatriz", "codfisica", ""), QStringLiteral("12"));
    // Only the first section of a name is searched.
    EXPECT_EQ(config.read("ip", "other", "none"), QStringLiteral("none"));
}

TEST(Config, LongValuesAreCutAt2047Bytes)
{
    const QByteArray longValue(3000, 'x');
    // 2100 bytes of 0xE9, each one character in cp1252.
    ConfigFile file("[ip]\r\nlocal=" + longValue + "\r\nlatin=" + QByteArray(2100, '\xe9') + "\r\n");
    const ProgramConfig config(file.path());
    // The 3000-byte value is cut to 2047.
    EXPECT_EQ(config.read("ip", "local", "").size(), 2047);
    // The cut counts 2047 of the cp1252 bytes, giving 2047 characters.
    EXPECT_EQ(config.read("ip", "latin", ""), QString(2047, QChar(0xE9)));
    // The default is cut the same way: 3000 characters come back as 2047.
    EXPECT_EQ(config.read("ip", "missing", QString(3000, 'y')).size(), 2047);
}

namespace {

// UTF-16 as Notepad's "Unicode" saves it: a byte-order mark, then each character of the text
// (here all in the Basic Multilingual Plane) as two bytes in the given order.
QByteArray utf16(const QString& text, bool bigEndian)
{
    // FE FF marks big-endian, FF FE little-endian.
    QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        // Each character is split into its high and low byte and written in the chosen order.
        bytes += bigEndian ? QByteArray{1, high} + low : QByteArray{1, low} + high;
    }
    return bytes;
}

}  // namespace

TEST(Config, TheFileIsReadAsWindowsEditorsSaveIt)
{
    // The same file in each form, "á" and "ç" written out byte by byte.
    const QString text = QStringLiteral("[ip]\r\nlocal=10.0.0.1\r\ndatabase=loj\u00e1\r\nsenha=7B20E95C1FA3D8406E2B\r\n"
                                        "[FilialMatriz]\r\nCodFisica=12\r\nnome=Pra\u00e7a\r\n");
    // The same text as UTF-8, where "á" is C3 A1 and "ç" is C3 A7.
    const QByteArray utf8("[ip]\r\nlocal=10.0.0.1\r\ndatabase=loj\xc3\xa1\r\nsenha=7B20E95C1FA3D8406E2B\r\n"
                          "[FilialMatriz]\r\nCodFisica=12\r\nnome=Pra\xc3\xa7\x61\r\n");
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cp1252 (ANSI)", QByteArray("[ip]\r\nlocal=10.0.0.1\r\ndatabase=loj\xe1\r\nsenha=7B20E95C1FA3D8406E2B\r\n"
                                     "[FilialMatriz]\r\nCodFisica=12\r\nnome=Pra\xe7\x61\r\n")},
        {"UTF-8 without a byte-order mark", utf8},
        {"UTF-8 with a byte-order mark", QByteArray("\xef\xbb\xbf") + utf8},
        {"UTF-16 little-endian (Notepad's Unicode)", utf16(text, false)},
        {"UTF-16 big-endian", utf16(text, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each encoding gets its own file and its own ProgramConfig.
        ConfigFile file(c.content);
        const ProgramConfig config(file.path());
        EXPECT_EQ(config.read("ip", "local", "d"), QStringLiteral("10.0.0.1"));
        EXPECT_EQ(config.read("ip", "database", "d"), QStringLiteral("loj\u00e1"));
        EXPECT_EQ(config.read("ip", "senha", "d"), QStringLiteral("7B20E95C1FA3D8406E2B"));
        EXPECT_EQ(config.read("FilialMatriz", "CodFisica", "d"), QStringLiteral("12"));
        EXPECT_EQ(config.read("FilialMatriz", "nome", "d"), QStringLiteral("Pra\u00e7a"));
        // A key absent in every encoding still gives the default.
        EXPECT_EQ(config.read("FilialMatriz", "CodLogica", "d"), QStringLiteral("d"));
        // The message names the folder with the platform's native separators and the one missing
        // key of the two asked for.
        EXPECT_EQ(config.problemWith(QStringLiteral("ip"), {QStringLiteral("local"), QStringLiteral("central")}),
                  QStringLiteral("Na seção [ip] do arquivo de configuração sistema_quv.ini da pasta %1, falta a chave "
                                 "central.")
                      .arg(QDir::toNativeSeparators(QFileInfo(file.path()).absolutePath())));
    }
}

TEST(Config, ACp1252FileReadsItsWholeCodePage)
{
    // 0x80-0x9F are cp1252's own (the euro, quotes, dashes), 0x81 one it leaves undefined; 0xA0, a
    // no-break space, is part of a value, not a blank around it.
    ConfigFile file(QByteArray("[ip]\r\nca=C:\\Autoridades\\\x80uro \x93\x61\x94 \x96 \x8a\x9f.pem\r\n"
                               "outro=\xa0x\xa0\r\nindefinido=\x81\r\n"));
    const ProgramConfig config(file.path());
    EXPECT_EQ(config.read("ip", "ca", ""),
              QStringLiteral("C:\\Autoridades\\\u20acuro \u201ca\u201d \u2013 \u0160\u0178.pem"));
    EXPECT_EQ(config.read("ip", "outro", ""), QStringLiteral("\u00a0x\u00a0"));
    // A byte cp1252 leaves undefined becomes the code point of the same number, 0x81.
    EXPECT_EQ(config.read("ip", "indefinido", ""), QString(QChar(0x81)));
}

TEST(Config, EveryReadSeesTheFileAsItIsNow)
{
    ConfigFile file(QByteArray("[FilialMatriz]\r\nCodFisica=12\r\n"));
    const ProgramConfig config(file.path());
    EXPECT_EQ(config.read("FilialMatriz", "CodFisica", ""), QStringLiteral("12"));
    file.rewrite("[FilialMatriz]\r\nCodFisica=34\r\n");
    // Nothing is cached: the value written after the ProgramConfig was made is the one read.
    EXPECT_EQ(config.read("FilialMatriz", "CodFisica", ""), QStringLiteral("34"));
}

TEST(Config, ProblemsNameTheFileItsFolderAndWhatIsMissingOrUnreadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sistema_quv.ini"));
    const QString folder = QDir::toNativeSeparators(dir.path());
    // Opening of the messages about the whole file.
    const QString file = QStringLiteral("O arquivo de configuração sistema_quv.ini da pasta ") + folder;
    // Opening of the messages about keys of [ip].
    const QString place = QStringLiteral("Na seção [ip] do arquivo de configuração sistema_quv.ini da pasta ") + folder;
    const QStringList keys{QStringLiteral("local"), QStringLiteral("central"), QStringLiteral("database"),
                           QStringLiteral("senha")};
    // The cases run from no file through an empty or blank file, one with no bracketed section and
    // one without [ip], to keys missing or empty. Missing keys are named before empty ones, and
    // the "late" database in the second [ip] counts as missing. An empty expectation means no
    // problem.
    const struct {
        const char* name;
        std::optional<QByteArray> content;  // none: no file at all
        QString expected;
    } cases[] = {
        {"missing", std::nullopt,
         QStringLiteral("O arquivo de configuração sistema_quv.ini não existe na pasta ") + folder + u'.'},
        {"empty", QByteArray(), file + QStringLiteral(" está vazio.")},
        {"blanks only", QByteArray("  \r\n\t\r\n"), file + QStringLiteral(" está vazio.")},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR senha=x", 25),
         file + QStringLiteral(" não tem nenhuma seção entre colchetes: não é um arquivo de configuração "
                               "(falta a seção [ip]).")},
        {"another section only", QByteArray("[ws]\r\nservidor=http://x\r\n"),
         file + QStringLiteral(" não tem a seção [ip].")},
        {"keys missing and empty", QByteArray("[IP]\r\nLocal=\r\ncentral=c\r\n[ip]\r\ndatabase=late\r\n"),
         place + QStringLiteral(", faltam as chaves database, senha, e a chave local está vazia.")},
        {"one key missing", QByteArray("[ip]\r\nlocal=a\r\ncentral=b\r\ndatabase=c\r\n"),
         place + QStringLiteral(", falta a chave senha.")},
        {"two keys empty", QByteArray("[ip]\r\nlocal=\"\"\r\ncentral=\r\ndatabase=c\r\nsenha=d\r\n"),
         place + QStringLiteral(", as chaves local, central estão vazias.")},
        {"every key with a value", QByteArray("[ip]\r\nlocal=a\r\ncentral=b\r\ndatabase=c\r\nsenha=d\r\n"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file, so the missing case really lacks one and no earlier
        // content remains.
        QFile::remove(path);
        if (c.content) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(*c.content);
        }
        EXPECT_EQ(ProgramConfig(path).problemWith(QStringLiteral("ip"), keys), c.expected);
    }

    // A folder in the file's place cannot be read; the reason comes from the system.
    QFile::remove(path);
    // A directory at the file's path exists but cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sistema_quv.ini")));
    const ProgramConfig unreadable(path);
    EXPECT_TRUE(unreadable.problemWith(QStringLiteral("ip"), keys).startsWith(file + QStringLiteral(" não pode ser lido: ")))
        << unreadable.problemWith(QStringLiteral("ip"), keys).toStdString();
    // When the file cannot be read, read still falls back to the default.
    EXPECT_EQ(unreadable.read(QStringLiteral("ip"), QStringLiteral("local"), QStringLiteral("0.0.0.0")),
              QStringLiteral("0.0.0.0"));
}

TEST(Config, ContainsAndWhereIsNameOneKey)
{
    ConfigFile file(QByteArray("[ip]\r\nsenha=\r\n"));
    const ProgramConfig config(file.path());
    // contains matches without case and counts a key with an empty value as present.
    EXPECT_TRUE(config.contains(QStringLiteral("IP"), QStringLiteral("Senha")));
    EXPECT_FALSE(config.contains(QStringLiteral("ip"), QStringLiteral("local")));
    // A section absent from the file has no keys.
    EXPECT_FALSE(config.contains(QStringLiteral("ws"), QStringLiteral("senha")));
    // whereIs names the key, its section, the file and the native folder path, for use inside
    // longer messages.
    EXPECT_EQ(config.whereIs(QStringLiteral("ip"), QStringLiteral("senha")),
              QStringLiteral("chave senha da seção [ip] do arquivo de configuração sistema_quv.ini da pasta ") +
                  QDir::toNativeSeparators(QFileInfo(file.path()).absolutePath()));
}

TEST(Config, TheReadmeExampleReadsAsItsCommentsSay)
{
    QFile readme(QStringLiteral(TESSIVAR_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    // The first ini fence; its opening "```ini\n" is 7 bytes long.
    const qsizetype start = text.indexOf("```ini\n");
    ASSERT_GE(start, 0);
    // The closing fence is searched from just after the opening one.
    const qsizetype end = text.indexOf("```", start + 7);
    // Only the text between the fences becomes the configuration file.
    ConfigFile file(text.mid(start + 7, end - start - 7));
    const ProgramConfig config(file.path());
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"ip", "local", "192.168.10.5"},
        {"ip", "central", "matriz.example"},
        {"ip", "database", "loja"},
        {"ip", "senha", "7B20E95C1FA3D8406E2B"},
        {"FilialMatriz", "CodFisica", "12"},
        {"FilialMatriz", "CodLogica", "12"},
        {"ws", "servidor", "https://login.example:8443"},
        {"comparacao", "estrategia", "automatica"},
        {"tls", "local", "desligado"},
        {"tls", "central", "exigir"},
        {"tls", "ca", "autoridades/matriz.pem"},
    };
    // A "?" result shows a key the example lacks.
    for (const auto& e : expected)
        EXPECT_EQ(config.read(QLatin1String(e.section), QLatin1String(e.key), QStringLiteral("?")), QLatin1String(e.value))
            << e.key;
}
