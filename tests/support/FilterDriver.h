#pragma once
// Drives the filter editor as a technician does, for tests that go through a whole run.

#include "FilterWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

inline void clickRow(QTableView* grid, int row)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

struct TableFilter {
    QString column;
    QString comparison;
    QString value;
};

// Marks the column of the shown table with F5 and gives it "AND", the comparison and the value,
// leaving each editor so that it stores its value.
inline void giveFilter(FilterWindow* filters, const TableFilter& filter)
{
    int row = -1;
    for (std::size_t i = 0; i < filters->fields().size(); ++i)
        if (filters->fields()[i].nome == filter.column)
            row = static_cast<int>(i);
    ASSERT_GE(row, 0) << filter.column.toStdString();
    clickRow(filters->fieldGrid, row);
    QTest::keyClick(filters->fieldGrid, Qt::Key_F5);
    clickRow(filters->fieldGrid, row);
    filters->connectiveCombo->setFocus();
    filters->connectiveCombo->setCurrentIndex(filters->connectiveCombo->findText(QStringLiteral("AND")));
    filters->comparisonCombo->setFocus();
    const int comparison = filters->comparisonCombo->findText(filter.comparison);
    ASSERT_GE(comparison, 0) << filter.comparison.toStdString();
    filters->comparisonCombo->setCurrentIndex(comparison);
    emit filters->comparisonCombo->activated(comparison);
    filters->value1Edit->setFocus();
    filters->value1Edit->selectAll();
    QTest::keyClicks(filters->value1Edit, filter.value);
    filters->fieldGrid->setFocus();
}
