#pragma once
// The filter editor: the chosen tables and their columns, a connective, a comparison and values
// for each marked column, every edit stored at once in "tmp_filtros".

#include "KeyMap.h"
#include "FilterEditor.h"
#include "NameListModel.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ServerSide;
class TypeAheadSearch;

class FilterWindow : public QDialog {
    Q_OBJECT
public:
    // Dates as the filter editor shows them; the main window shows its dates so too once the
    // editor has been opened.
    static inline const QString DateFormat = QStringLiteral("dd/MM/yyyy");

    enum class Outcome { Open, Ok, Cancelled };

    explicit FilterWindow(ServerSide& side, QWidget* parent = nullptr);
    ~FilterWindow() override;

    Outcome outcome() const { return outcome_; }
    bool blockOk() const { return blockOk_; }
    const QStringList& tables() const { return tableListModel->names(); }
    // The current table's field list, as stored.
    const QList<FilterRow>& fields() const { return fields_; }
    QString currentTable() const;
    int currentFieldRow() const;
    TypeAheadSearch& typeAhead() const { return *typeAheadSearch; }

    // The widgets a run's driver needs; the others are found by their object names.
    QTableView* tableGrid() const { return tableGrid_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    KeyMap keys_;
    void buildGrids();
    void buildEditors();
    void buildValueRow(QLabel*& caption, QLineEdit*& text, QDateEdit*& date, QLabel*& timeCaption, QLineEdit*& time,
                       int number, int top, const QString& initialTime);
    void buildFooter();

    void loadTables();
    void tableChanged();
    void fieldClicked();
    void comparisonActivated();
    void okClicked();
    void cancelClicked();
    void connectiveEdited();
    void comparisonEdited();
    void value1Edited();
    void value2Edited();
    void date1Edited();
    void date2Edited();
    void toggleField();
    void searchField(const QString& key);

    bool previewEvent(QWidget* watched, QEvent* event);
    bool runKeyCommand(QKeyEvent* event);
    void clearFields();
    void clearEditors();
    void showFieldList(const QString& tabela);
    void showField();
    // Sets one column of the current field row and stores the row, only when it is marked.
    void storeEdit(const std::function<void(FilterRow&)>& edit);
    FilterRow* currentField();
    void showValueEditors(bool second, bool visible, bool dateField);
    void selectItem(QComboBox* box, const QString& text);

    QTableView* tableGrid_;
    QTableView* fieldGrid;
    QLabel* connectiveLabel;
    QComboBox* connectiveCombo;
    QLabel* comparisonLabel;
    QComboBox* comparisonCombo;
    QLabel* value1Label;
    QLineEdit* value1Edit;
    QDateEdit* date1Edit;
    QLabel* hour1Label;
    QLineEdit* hour1Edit;
    QLabel* value2Label;
    QLineEdit* value2Edit;
    QDateEdit* date2Edit;
    QLabel* hour2Label;
    QLineEdit* hour2Edit;
    QPushButton* okButton;
    QPushButton* cancelButton_;

    ServerSide& local_;
    NameListModel* tableListModel;
    NameListModel* fieldListModel;
    QList<FilterRow> fields_;
    TypeAheadSearch* typeAheadSearch;
    bool blockOk_ = false;
    bool scrollAttached_ = false;
    bool fieldsFresh_ = false;
    bool shown_ = false;
    Outcome outcome_ = Outcome::Open;
};
