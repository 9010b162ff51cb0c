/*
 * Keeps the dialog open until closeThroughOk runs: that sets the flag and accepts, close events
 * that come before it are ignored, and Esc is consumed before QDialog can reject the dialog.
 */
#include "OkOnlyDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

OkOnlyDialog::OkOnlyDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
}

void OkOnlyDialog::closeThroughOk()
{
    closingThroughOk_ = true;
    accept();
}

void OkOnlyDialog::closeEvent(QCloseEvent* event)
{
    if (!closingThroughOk_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void OkOnlyDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the window on Esc.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
