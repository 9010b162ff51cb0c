#pragma once
// The filter editor: the chosen tables and their columns, a connective, a comparison and values
// for each marked column, every edit stored at once in "tmp_filtros".

#include "FilterEditor.h"
#include "NameListModel.h"

#include <QDialog>

#include <functional>
#include <vector>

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
    const std::vector<FieldFilter>& fields() const { return fieldFilters; }
    QString currentTable() const;
    int currentFieldRow() const;
    TypeAheadSearch& typeAhead() const { return *typeAheadSearch; }

    // Handlers of the window's controls.
    void loadTables();
    void loadTableFields();
    void showFieldEditors();
    void showComparisonValues();
    void storeConnective();
    void storeComparison();
    void storeValue1();
    void storeValue2();
    void storeDate1();
    void storeDate2();
    void acceptFilters();
    void cancelFilters();
    void toggleField();
    void searchField(const QString& key);
    void clearFields();
    void clearEditors();
    void loadFieldFilters(const QString& tabela);
    void showField();

    QTableView* tableGrid;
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
    QPushButton* cancelButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildGrids();
    void buildEditors();
    void buildValueRow(QLabel*& caption, QLineEdit*& text, QDateEdit*& date, QLabel*& timeCaption, QLineEdit*& time,
                       int number, int top, const QString& initialTime);
    void buildFooter();
    bool previewEvent(QWidget* watched, QEvent* event);
    bool runKeyCommand(QKeyEvent* event);
    // Sets one column of the current field row and stores the row, only when it is marked.
    void storeEdit(const std::function<void(FieldFilter&)>& edit);
    FieldFilter* currentField();
    void showValueEditors(bool second, bool visible, bool dateField);
    void selectItem(QComboBox* box, const QString& text);

    ServerSide& local_;
    NameListModel* tableListModel;
    NameListModel* fieldListModel;
    std::vector<FieldFilter> fieldFilters;
    TypeAheadSearch* typeAheadSearch;
    bool blockOk_ = false;
    bool scrollAttached_ = false;
    bool fieldsFresh_ = false;
    bool shown_ = false;
    Outcome outcome_ = Outcome::Open;
};
