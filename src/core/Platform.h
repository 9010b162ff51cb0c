#pragma once
// What differs between Windows, where the technicians work, and the systems we build on: where the
// program's own files go, how a text file is shown to the technician, the executable's version.

#include <QString>
#include <QStringList>

// A file the program writes, and what the technician must be told when it is not in its usual folder.
struct OutputFile {
    QString path;
    QString notice;  // empty in the usual folder
};

// `fileName` in the first of `folders` that takes a new file (a missing folder is created); when none
// does, in the first one, so that writing it fails with the reason. `what` names the file in the notice.
OutputFile firstWritableFile(const QString& fileName, const QStringList& folders, const QString& what);

// The statement log: "c:\listadivergencia.txt" on Windows, beside the executable elsewhere. A standard
// user cannot create files in c:\ on current Windows; then it goes beside the executable, then to the
// user's local data folder.
OutputFile statementLogFile();
// The held-back report: "reldiv.txt" beside the executable, else in the user's local data folder.
OutputFile heldBackReportFile();

// Opens a text file for the technician without waiting: in notepad, maximised, on Windows; in the
// desktop's viewer elsewhere. False when nothing could be started.
bool openTextViewer(const QString& path);

// The file version of `filePath` ("" = this executable) as four numbers, or "" without one. On Windows
// it is read from the file's version resource; elsewhere only this executable has one, the build's.
QString fileVersionOf(const QString& filePath);
