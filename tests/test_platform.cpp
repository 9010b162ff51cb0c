/*
 * Tests the output-file helpers. firstWritableFile walks candidate folders in order and settles on
 * the first where the file can be created, returning its native path plus a notice naming the
 * first folder whenever a later one is used. heldBackReportFile and statementLogFile apply this to
 * the program's two output files, and fileVersionOf reads a file's version. The OutputFolders
 * fixture makes a temporary root holding a plain file, so any path under that file can never
 * become a folder.
 */
#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <gtest/gtest.h>

namespace {

// Expected paths are compared in native form because the returned path uses the platform's
// separators, backslashes on Windows.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

#ifdef Q_OS_WIN
bool runningUnderWine()
{
    // Wine's ntdll exports wine_get_version and Windows' own does not, so finding that symbol
    // tells the two apart.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif

class OutputFolders : public testing::Test {
protected:
    void SetUp() override
    {
        // Every path the tests build hangs off root, so nothing can go on if the temporary folder
        // was not created.
        ASSERT_TRUE(root.isValid());
        // A folder cannot be made under a plain file, whoever asks (root included).
        QFile plain(root.filePath(QStringLiteral("plain")));
        // Opening for write creates the empty file "plain"; QFile closes it when plain leaves
        // scope at the end of SetUp.
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    QString folder(const QString& name) const { return root.filePath(name); }
    // The parent of these paths is a file, so neither the folder nor a file in it can ever be
    // made, whatever the permissions of the user running the tests.
    QString unwritable(const QString& name) const { return root.filePath(QStringLiteral("plain/") + name); }

    // Removed with its contents when the fixture ends, so each test starts from an empty root.
    QTemporaryDir root;
};

}  // namespace

TEST_F(OutputFolders, TheFirstFolderThatTakesAFileWinsAndAnyOtherIsNamedInTheNotice)
{
    struct Case {
        const char* name;
        QStringList folders;
        QString expectedFolder;
        bool notice;
    };
    // Folders are listed in order of preference; a notice is expected only when the chosen folder
    // is not the first. The second case expects a missing nested folder to be created, and the
    // last expects an empty entry to be skipped.
    const Case cases[] = {
        {"usual folder", {folder("usual"), folder("fallback")}, folder("usual"), false},
        {"usual folder missing: made", {folder("new/deeper"), folder("fallback")}, folder("new/deeper"), false},
        {"usual folder impossible", {unwritable("usual"), folder("fallback")}, folder("fallback"), true},
        {"two impossible", {unwritable("a"), unwritable("b"), folder("third")}, folder("third"), true},
        {"empty fallback skipped", {unwritable("a"), QString(), folder("third")}, folder("third"), true},
    };
    // Only "usual" exists beforehand, so "new/deeper", "fallback" and "third" all have to be made
    // by the helper itself.
    QDir().mkpath(folder("usual"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument describes the file, and the notice quotes it word for word.
        const OutputFile file = firstWritableFile(QStringLiteral("listadivergencia.txt"), c.folders,
                                                  QStringLiteral("o registro de comandos enviados"));
        EXPECT_EQ(file.path, native(QDir(c.expectedFolder).filePath(QStringLiteral("listadivergencia.txt"))));
        if (c.notice) {
            // The notice names the first candidate even when several were skipped: in "two
            // impossible" it quotes folder a, not b, and the path actually chosen.
            EXPECT_EQ(file.notice, QStringLiteral("Não é possível criar arquivos em \"%1\"; o registro de comandos "
                                                  "enviados está em \"%2\".")
                                       .arg(native(c.folders.front()), file.path));
        } else {
            EXPECT_EQ(file.notice, QString());
        }
        // The folder was tried by making a file there, and nothing of that is left.
        QFile log(file.path);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly)) << log.errorString().toStdString();
        log.close();
        // Hidden entries are listed too, so a probe file left behind, even a dot-file, would show
        // up beside the log.
        EXPECT_EQ(QDir(c.expectedFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("listadivergencia.txt")});
        // The same folder "third" is the answer for the last two cases, so it must be emptied
        // again before the next one.
        QFile::remove(file.path);
    }
}

TEST_F(OutputFolders, WhenNoFolderTakesAFileTheUsualOneIsKeptSoThatWritingFailsWithTheReason)
{
    // Every candidate is impossible here; the test expects the first folder's path back with no
    // notice, so the later open fails on the usual folder.
    const OutputFile file = firstWritableFile(QStringLiteral("reldiv.txt"), {unwritable("a"), unwritable("b")},
                                              QStringLiteral("o relatório"));
    EXPECT_EQ(file.path, native(unwritable("a/reldiv.txt")));
    EXPECT_EQ(file.notice, QString());
    QFile report(file.path);
    EXPECT_FALSE(report.open(QIODevice::WriteOnly));
}

TEST(ProgramFiles, TheLogAndTheReportGoToTheirUsualFolders)
{
    // Both files normally go beside the running executable; only the Windows log has another usual
    // place.
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const OutputFile report = heldBackReportFile();
    EXPECT_EQ(report.path, native(QDir(executableFolder).filePath(QStringLiteral("reldiv.txt"))));
    EXPECT_EQ(report.notice, QString());

    const OutputFile log = statementLogFile();
#ifdef Q_OS_WIN
    if (runningUnderWine()) {
        // Wine's c:\ is a folder of the user's own prefix and takes new files; on current Windows a
        // standard user cannot create files in c:\, and the log goes beside the executable with a notice.
        EXPECT_EQ(log.path, QStringLiteral("c:\\listadivergencia.txt"));
        EXPECT_EQ(log.notice, QString());
    } else if (log.path != QStringLiteral("c:\\listadivergencia.txt")) {
        EXPECT_EQ(log.path, native(QDir(executableFolder).filePath(QStringLiteral("listadivergencia.txt"))));
        EXPECT_TRUE(log.notice.contains(QStringLiteral("\"c:\\\"")));
    }
#else
    EXPECT_EQ(log.path, native(QDir(executableFolder).filePath(QStringLiteral("listadivergencia.txt"))));
    EXPECT_EQ(log.notice, QString());
#endif
}

// fileVersionOf is expected to return the project's version only for files built with it, and an
// empty string otherwise.
TEST(ProgramFiles, OnlyTheProgramCarriesTheProjectsVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString textFile = dir.filePath(QStringLiteral("versionless.txt"));
    QFile text(textFile);
    // A file with content but no version data at all, for which an empty result is expected.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("no version\r\n") > 0);
    text.close();
    // TESSIVAR_PROGRAM_FILE expands to a string literal naming the program's file, which must sit
    // beside the test executable.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TESSIVAR_PROGRAM_FILE));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    struct Case {
        const char* name;
        QString file;
        QString expected;
    };
#ifdef Q_OS_WIN
    // Read from each file's version resource: the program has one made from the project's version,
    // and so does this test (a window it opens shows the program's caption).
    const Case cases[] = {
        {"the program", program, QStringLiteral(TESSIVAR_PROJECT_VERSION)},
        {"this test", QString(), QStringLiteral(TESSIVAR_PROJECT_VERSION)},
        {"a text file", textFile, QString()},
        {"a missing file", dir.filePath(QStringLiteral("missing.exe")), QString()},
    };
#else
    // No resources here: the running executable has the build's version, every other file none.
    const Case cases[] = {
        {"this executable", QString(), QStringLiteral(TESSIVAR_PROJECT_VERSION)},
        {"this executable by path", QCoreApplication::applicationFilePath(), QStringLiteral(TESSIVAR_PROJECT_VERSION)},
        {"the program", program, QString()},
        {"a text file", textFile, QString()},
    };
#endif
    // An empty QString asks for the running executable's own version, as the "this test" and "this
    // executable" cases use it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileVersionOf(c.file), c.expected);
    }
}
