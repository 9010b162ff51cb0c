#include "Platform.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <QProcess>

#include <windows.h>

#include <vector>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace {

#ifdef Q_OS_WIN
// MinGW runs a thread's thread_local destructors after its emulated TLS storage is freed, so the
// PCRE2 JIT stack QRegularExpression keeps per thread crashes a worker thread as it ends. Without
// the JIT there is no such stack; the expressions here are small. Set before any expression runs.
[[maybe_unused]] const bool regularExpressionJitOff = qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif

// Creating a file is what the log needs (it also renames the previous one in that folder), so that is
// what is tried: permission bits say nothing of Windows' access lists, nor of a root user.
bool takesNewFiles(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tessivar-XXXXXX")));
    return probe.open();
}

QString executableFolder() { return QCoreApplication::applicationDirPath(); }

QString userDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

}  // namespace

OutputFile firstWritableFile(const QString& fileName, const QStringList& folders, const QString& what)
{
    const auto fileIn = [&fileName](const QString& folder) {
        return QDir::toNativeSeparators(QDir(folder).filePath(fileName));
    };
    if (folders.isEmpty())
        return {fileName, {}};
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !takesNewFiles(folder))
            continue;
        OutputFile file{fileIn(folder), {}};
        if (folder != folders.front())
            file.notice = QStringLiteral("Não é possível criar arquivos em \"%1\"; %2 está em \"%3\".")
                              .arg(QDir::toNativeSeparators(folders.front()), what, file.path);
        return file;
    }
    return {fileIn(folders.front()), {}};
}

OutputFile statementLogFile()
{
    QStringList folders;
#ifdef Q_OS_WIN
    folders << QStringLiteral("c:\\");
#endif
    folders << executableFolder() << userDataFolder();
    folders.removeDuplicates();
    return firstWritableFile(QStringLiteral("listadivergencia.txt"), folders,
                             QStringLiteral("o registro de comandos enviados"));
}

OutputFile heldBackReportFile()
{
    return firstWritableFile(QStringLiteral("reldiv.txt"), {executableFolder(), userDataFolder()},
                             QStringLiteral("o relatório dos registros retidos"));
}

bool openTextViewer(const QString& path)
{
#ifdef Q_OS_WIN
    // The path is one argument (QProcess quotes it), so a folder with blanks stays whole.
    QProcess viewer;
    viewer.setProgram(QStringLiteral("notepad.exe"));
    viewer.setArguments({QDir::toNativeSeparators(path)});
    viewer.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = SW_SHOWMAXIMIZED;
    });
    return viewer.startDetached();
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

QString fileVersionOf(const QString& filePath)
{
#ifdef Q_OS_WIN
    const QString path =
        QDir::toNativeSeparators(filePath.isEmpty() ? QCoreApplication::applicationFilePath() : filePath);
    const auto* name = reinterpret_cast<const wchar_t*>(path.utf16());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(name, &ignored);
    if (size == 0)
        return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(name, 0, size, data.data()))
        return {};
    void* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
        return {};
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(info->dwFileVersionMS))
        .arg(LOWORD(info->dwFileVersionMS))
        .arg(HIWORD(info->dwFileVersionLS))
        .arg(LOWORD(info->dwFileVersionLS));
#else
    if (filePath.isEmpty() || QFileInfo(filePath) == QFileInfo(QCoreApplication::applicationFilePath()))
        return QStringLiteral(TESSIVAR_VERSION_TEXT);
    return {};
#endif
}
