/*
 * A fixed dialog with three radio choices, the first one checked, and an OK button. It widens
 * itself when the captions need more than 305 pixels. F3 and the button both close it through
 * OkOnlyDialog's OK path. Esc is consumed with no action, and done ignores any close that is not
 * that path with an Accepted result.
 */
#include "DirectionWindow.h"

#include "KeyPreview.h"
#include "Messages.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

DirectionWindow::DirectionWindow(QWidget* parent)
    : OkOnlyDialog(parent)
{
    setObjectName(QStringLiteral("directionWindow"));
    setWindowTitle(QStringLiteral("Tipo de comunicação"));
    setFixedSize(305, 138);

    directionGroup = new QGroupBox(this);
    directionGroup->setObjectName(QStringLiteral("directionGroup"));
    directionGroup->setGeometry(8, 4, 289, 92);
    auto* column = new QVBoxLayout(directionGroup);
    column->setContentsMargins(8, 4, 8, 4);
    const QString captions[3] = {
        QStringLiteral("Comparar dados da Filial com a Matriz ( Filial -> Matriz)"),
        QStringLiteral("Comparar dados da Matriz com a Filial ( Matriz -> Filial)"),
        QStringLiteral("Comparar dados de ambos servidores"),
    };
    for (int i = 0; i < 3; ++i) {
        directionButtons_[i] = new QRadioButton(captions[i], directionGroup);
        directionButtons_[i]->setObjectName(QStringLiteral("directionButton%1").arg(i));
        column->addWidget(directionButtons_[i]);
    }
    directionButtons_[0]->setChecked(true);
    // The captions are never cut: a wide font widens the window beyond its 305 pixels.
    const int width = std::max(305, directionGroup->sizeHint().width() + 16);
    setFixedSize(width, 138);
    directionGroup->setGeometry(8, 4, width - 16, 92);

    okButton = new QPushButton(QStringLiteral("OK (F3)"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Centred on the final width; at 305 that is (305 - 81) / 2 = 112.
    okButton->setGeometry((width - 81) / 2, 104, 81, 27);
    okButton->setAutoDefault(false);
    // Centred only after the final size is known.
    centerOnScreen(*this);
    connect(okButton, &QPushButton::clicked, this, [this] { runCommand([this] { okClicked(); }); });

    // Esc is taken and does nothing: it would reject the window.
    keys_.add({Qt::Key_F3, false, [this] { okClicked(); }}).add({Qt::Key_Escape});
    new KeyPreview(this, [this](QWidget*, QEvent* event) {
        return event->type() == QEvent::KeyPress && runKeyCommand(static_cast<QKeyEvent*>(event));
    });
}

int DirectionWindow::selectedDirection() const
{
    for (int i = 0; i < 3; ++i)
        if (directionButtons_[i]->isChecked())
            return i;
    // Falls back to direction 0 when no choice is checked.
    return 0;
}

void DirectionWindow::okClicked() { closeThroughOk(); }

bool DirectionWindow::runKeyCommand(QKeyEvent* event) { return keys_.run(*event); }

void DirectionWindow::done(int result)
{
    // Not even the program ends this window otherwise: a run needs its direction.
    if (closingThroughOk() && result == QDialog::Accepted)
        OkOnlyDialog::done(result);
}
