#pragma once
// The release notes window and the data access behind it.

#include "UHeaderVersao.h"

#include <QDialog>

#include <memory>

class QFrame;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QSortFilterProxyModel;
class QTableView;
class Connection;
class Query;
class QueryModel;
class TDMLocal;

// The work tables of the release notes, temporary tables of the local connection.
class TAlteracoesDAO {
public:
    TAlteracoesDAO() = delete;

    static void CreateHeaderTable(TDMLocal& dm);
    static void CreateDetailTable(TDMLocal& dm);
    static void InsertHeader(TDMLocal& dm, const THeaderVersao& header);
    // A change line without a header goes under the empty version.
    static void InsertDetail(TDMLocal& dm, const TDetailVersao& detail);
    static std::unique_ptr<Query> SelectHeaders(TDMLocal& dm);
    static std::unique_ptr<Query> SelectDetails(TDMLocal& dm, const QString& versao);

    // The statements with their values, each quoted and escaped for the connection.
    static QString HeaderInsertSql(const Connection& db, const THeaderVersao& header);
    static QString DetailInsertSql(const Connection& db, const TDetailVersao& detail);
    static QString DetailSelectSql(const Connection& db, const QString& versao);
};

// The notes shipped inside the program, and the file they are written to while the window is open.
QString NotesResourcePath();
QString NotesFileName();

// The notes' bytes from a resource or a file.
QByteArray ReadNotes(const QString& source);

// Copies the notes byte for byte from source (a resource or a file) to path, replacing any file there.
void WriteNotesFile(const QString& source, const QString& path);
// Reads a notes file (Latin-1) and stores its headers and change lines in the work tables,
// in the order they appear; returns the version texts in that order.
QStringList LoadNotesFile(TDMLocal& dm, const QString& path);

class TFAlteracoes : public QDialog {
    Q_OBJECT
public:
    // notesDirectory: where the notes file is written; empty means the executable's directory.
    // notesSource: the notes to show; empty means the shipped ones.
    explicit TFAlteracoes(TDMLocal& dmLocal, QWidget* parent = nullptr, QString notesDirectory = {},
                          QString notesSource = {});
    ~TFAlteracoes() override;

    // Runs when the window is shown: writes the notes file, rebuilds the work tables and lists them.
    void FormShow();
    void ExtractNotes();
    void LoadNotes();
    // Fills Memo1 with the change lines of the header query's current row.
    void ShowDetails(Query& headers);
    void DeleteNotes();
    void FormClose();
    void Button1Click();
    // Returns true when the key was one of the window's commands.
    bool FormKeyDown(QKeyEvent* event);

    QString notesPath() const { return notesPath_; }
    // The open header result set behind the grid; none before the window is prepared.
    Query* headerQuery() const { return headers_.get(); }

    // Every way of closing ends here.
    void done(int result) override;

    QFrame* Panel1;
    QLabel* JvImage1;
    QLabel* Label1;
    QLabel* Label2;
    QTableView* DBGrid1;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attachHeaders(std::unique_ptr<Query> headers);
    void applyGridColumns();
    void selectGridRow(int row);

    TDMLocal& dmLocal_;
    QString notesDirectory_;
    QString notesSource_;
    QString notesPath_;
    QStringList notesOrder_;
    QueryModel* model_;
    QSortFilterProxyModel* rows_;
    std::unique_ptr<Query> headers_;
};
