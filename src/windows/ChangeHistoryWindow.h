#pragma once
// The release notes window and the data access behind it.

#include "KeyMap.h"
#include "ReleaseNotes.h"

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
class ServerSide;

class ChangeHistoryWindow : public QDialog {
    Q_OBJECT
public:
    // notesDirectory: where the notes file is written; empty means the executable's directory.
    // notesSource: the notes to show; empty means the shipped ones.
    explicit ChangeHistoryWindow(ServerSide& local, QWidget* parent = nullptr, QString notesDirectory = {},
                          QString notesSource = {});
    ~ChangeHistoryWindow() override;

    QString notesPath() const { return notesPath_; }
    // The open header result set behind the grid; none before the window is prepared.
    Query* headerQuery() const { return headers_.get(); }

    // Every way of closing ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    KeyMap keys_;
    // Runs when the window is shown: writes the notes file, rebuilds the work tables and lists them.
    void prepareNotes();
    void extractNotes();
    void loadNotes();
    // Fills notesText with the change lines of the header query's current row.
    void showDetails(Query& headers);
    void deleteNotes();
    void closeClicked();
    // Returns true when the key was one of the window's commands.
    bool runKeyCommand(QKeyEvent* event);
    void attachHeaders(std::unique_ptr<Query> headers);
    void applyGridColumns();
    void selectGridRow(int row);

    QFrame* framePanel;
    QLabel* notesImage;
    QLabel* titleLabel;
    QLabel* hintLabel;
    QTableView* versionGrid;
    QPlainTextEdit* notesText;
    QPushButton* closeButton;

    ServerSide& local_;
    QString notesDirectory_;
    QString notesSource_;
    QString notesPath_;
    QStringList notesOrder_;
    QueryModel* model_;
    QSortFilterProxyModel* rows_;
    std::unique_ptr<Query> headers_;
};
