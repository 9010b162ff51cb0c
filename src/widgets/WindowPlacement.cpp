#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>

void centerOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    // Before the first show the frame is not known yet and the frame geometry is the window's own;
    // a shown window is placed by its frame.
    window.move(screen->availableGeometry().center() - window.frameGeometry().center() + window.pos());
}
