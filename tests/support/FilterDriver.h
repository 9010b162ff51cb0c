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
    auto* fieldGrid = filters->findChild<QTableView*>(QStringLiteral("fieldGrid"));
    auto* connectiveCombo = filters->findChild<QComboBox*>(QStringLiteral("connectiveCombo"));
    auto* comparisonCombo = filters->findChild<QComboBox*>(QStringLiteral("comparisonCombo"));
    auto* value1Edit = filters->findChild<QLineEdit*>(QStringLiteral("value1Edit"));
    ASSERT_TRUE(fieldGrid && connectiveCombo && comparisonCombo && value1Edit);
    int row = -1;
    for (qsizetype i = 0; i < filters->fields().size(); ++i)
        if (filters->fields()[i].campo == filter.column)
            row = static_cast<int>(i);
    ASSERT_GE(row, 0) << filter.column.toStdString();
    clickRow(fieldGrid, row);
    QTest::keyClick(fieldGrid, Qt::Key_F5);
    clickRow(fieldGrid, row);
    connectiveCombo->setFocus();
    connectiveCombo->setCurrentIndex(connectiveCombo->findText(QStringLiteral("AND")));
    comparisonCombo->setFocus();
    const int comparison = comparisonCombo->findText(filter.comparison);
    ASSERT_GE(comparison, 0) << filter.comparison.toStdString();
    comparisonCombo->setCurrentIndex(comparison);
    emit comparisonCombo->activated(comparison);
    value1Edit->setFocus();
    value1Edit->selectAll();
    QTest::keyClicks(value1Edit, filter.value);
    fieldGrid->setFocus();
}
