/*
 * Keeps the link's colour in the palette's WindowText role and switches it on enter, leave and
 * release. visited_ records a click, so leaving afterwards paints red instead of blue.
 */
#include "LinkLabel.h"

#include <QMouseEvent>

namespace {
const QColor Normal(0, 0, 255);
const QColor Hover(128, 0, 128);
const QColor Visited(255, 0, 0);
}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    paintAs(Normal);
}

void LinkLabel::paintAs(const QColor& color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

void LinkLabel::enterEvent(QEnterEvent* event)
{
    // Purple under the pointer even after a visit.
    paintAs(Hover);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    paintAs(visited_ ? Visited : Normal);
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only inside the label, so pressing and then dragging off the link does not
    // click it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        visited_ = true;
        paintAs(Visited);
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}
