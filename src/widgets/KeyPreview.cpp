#include "KeyPreview.h"

#include <QApplication>
#include <QWidget>

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler))
{
    // Removed again by Qt when this object goes with its window.
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->window() == window_ && handler_(widget, event);
}
