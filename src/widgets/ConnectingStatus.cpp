#include "ConnectingStatus.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>

ConnectingStatus::ConnectingStatus(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), label_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Tessivar"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(label_, 1);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    setMinimumWidth(420);
}

void ConnectingStatus::say(const QString& text)
{
    label_->setText(text);
    if (!isVisible()) {
        adjustSize();
        if (const QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    }
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ConnectingStatus::waitPainted(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
