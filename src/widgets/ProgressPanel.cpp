/*
 * A floating, framed panel with a message, a bar and an optional Cancelar button. gauge_ holds the
 * position and the maximum; showGauge copies them into the bar, with the gauge's own percent as
 * the text. showProgress sets the maximum and shows the panel, stepProgress and setProgress move
 * it on, and hideProgress hides it and resets the position. fitToMessage changes only the height,
 * for the message's lines and the button, then centres the panel again.
 */
#include "ProgressPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ProgressPanel::ProgressPanel(QWidget* parent)
    : QFrame(parent),
      messageLabel(new QLabel(this)),
      progressBar(new QProgressBar(this)),
      cancelButton(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("progressPanel"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    // The size is fixed; only fitToMessage changes the height afterwards.
    setFixedSize(Width, LineHeight);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    progressBar->setFixedSize(257, 25);
    progressBar->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(messageLabel);
    layout->addWidget(progressBar, 0, Qt::AlignHCenter);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Otherwise Enter in the window could press Cancelar.
    cancelButton->setAutoDefault(false);
    cancelButton->hide();
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        // One request is enough: the work ends as soon as the servers stop.
        cancelButton->setEnabled(false);
        if (cancelHandler_)
            cancelHandler_();
    });
    showGauge();
    // Hidden until showProgress is called.
    hide();
}

void ProgressPanel::setCancelHandler(std::function<void()> handler)
{
    cancelHandler_ = std::move(handler);
    // A null handler hides the button; a new handler enables it again after an earlier click
    // disabled it.
    cancelButton->setVisible(static_cast<bool>(cancelHandler_));
    cancelButton->setEnabled(true);
    fitToMessage();
}

void ProgressPanel::setProgress(int position)
{
    gauge_.setPosition(position);
    showGauge();
    progressBar->repaint();
}

void ProgressPanel::showProgress(const QString& message, int maximum)
{
    gauge_.setMaximum(maximum);
    messageLabel->setText(message);
    showGauge();
    fitToMessage();
    raise();
    show();
}

void ProgressPanel::stepProgress()
{
    gauge_.step();
    showGauge();
    // Painted at once: the caller may not let other window messages run.
    progressBar->repaint();
}

void ProgressPanel::hideProgress()
{
    hide();
    // The maximum is kept until the next showProgress sets it.
    gauge_.position = 0;
    showGauge();
}

QString ProgressPanel::message() const { return messageLabel->text(); }

QString ProgressPanel::gaugeText() const { return progressBar->text(); }

void ProgressPanel::showGauge()
{
    // The bar's own arithmetic rounds and shows a busy bar at 0; ours truncates.
    progressBar->setRange(0, std::max(gauge_.maximum, 1));
    progressBar->setValue(gauge_.position);
    progressBar->setFormat(QStringLiteral("%1%").arg(gauge_.percent()));
}

void ProgressPanel::fitToMessage()
{
    // The panel keeps its width; a message longer than a line takes the lines it needs, whole.
    const QMargins margins = layout()->contentsMargins();
    const int room = Width - 2 * frameWidth() - margins.left() - margins.right();
    const QFontMetrics metrics = messageLabel->fontMetrics();
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, room, 0), Qt::TextWordWrap | Qt::AlignCenter, messageLabel->text()).height();
    // A message that wraps to two lines measures two line heights, so one line height is added.
    const int extraLines = std::max(0, textHeight - metrics.height());
    // Room for the button is added only while a cancel handler is set.
    setFixedSize(Width, LineHeight + extraLines + (cancelHandler_ ? CancelHeight : 0));
    // Activated now so the children are placed at the new size before the panel is shown.
    layout()->activate();
    centerOverParent();
}

void ProgressPanel::centerOverParent()
{
    if (QWidget* owner = parentWidget())
        move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
}
