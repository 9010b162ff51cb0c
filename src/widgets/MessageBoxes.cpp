/*
 * showMessageBox turns a MessageRequest into a QMessageBox and runs it modally with exec until it
 * is answered. installMessageBoxes makes it the hook that showMessage calls, so every box in the
 * program goes through it.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the enum.
    return QMessageBox::NoIcon;
}

}  // namespace

bool showMessageBox(const MessageRequest& request)
{
    QWidget* owner = qobject_cast<QWidget*>(request.owner);
    QMessageBox box(iconOf(request.icon), request.title, request.text, QMessageBox::NoButton, owner);
    // With an owner only that window is blocked; without one the whole application is.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (request.buttons == MessageButtons::YesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
        // Enter answers Sim; Esc or closing the box answers Não, which returns false.
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    // A box with only OK always counts as answered yes.
    return true;
}

void installMessageBoxes() { setMessageHook(&showMessageBox); }
