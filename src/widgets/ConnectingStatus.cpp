/*
 * Small application-modal status window that shows what the program is connecting to, with an
 * optional Cancelar button. say shows a plain message. centralRetryPolicy returns callbacks for
 * the central connection that show each attempt and failure, wait through pauses and attempts, and
 * report cancellation. Every wait goes through waitUntil, which keeps the window alive until its
 * condition holds or Cancelar was pressed. The button itself only sets a flag, which the policy's
 * cancelled callback reads.
 */
#include "ConnectingStatus.h"

#include "Worker.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

ConnectingStatus::ConnectingStatus(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      detailsLabel(new QLabel(this)),
      cancelButton(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"), this)),
      label_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Tessivar"));
    setWindowModality(Qt::ApplicationModal);
    detailsLabel->setObjectName(QStringLiteral("detailsLabel"));
    detailsLabel->setWordWrap(true);
    detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailsLabel->hide();
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->hide();
    // Cancelling only sets the flag; the waits end and the policy reports it at its next check.
    // The button is disabled so that a second click or Esc does nothing.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        cancelButton->setEnabled(false);
        label_->setText(QStringLiteral("Cancelando..."));
    });

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(label_);
    texts->addWidget(detailsLabel);
    texts->addWidget(cancelButton, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    setMinimumWidth(420);
    setMaximumWidth(640);
}

void ConnectingStatus::say(const QString& text)
{
    // A plain message drops any failure details left by the retry policy and hides Cancelar.
    detailsLabel->clear();
    detailsLabel->hide();
    showText(text, false);
}

void ConnectingStatus::showText(const QString& text, bool cancellable)
{
    label_->setText(text);
    cancelButton->setVisible(cancellable);
    adjustSize();
    // The window is shown and centred only the first time; later texts reuse it where it is.
    if (!isVisible()) {
        centerOnScreen(*this);
        show();
    }
    // Paints and processes pending events except user input, so the text appears even when the
    // caller blocks right after.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CentralRetryPolicy ConnectingStatus::centralRetryPolicy(std::chrono::milliseconds pause)
{
    CentralRetryPolicy policy;
    policy.pause = pause;
    policy.onAttempt = [this](int attempt, int attempts) {
        showText(QStringLiteral("Conectando ao servidor central (tentativa %1 de %2)...").arg(attempt).arg(attempts),
                 true);
    };
    // The error stays in sight through the pause and the next attempt.
    policy.onFailure = [this](int attempt, int attempts, const QString& error) {
        detailsLabel->setText(QStringLiteral("A tentativa %1 de %2 falhou: %3")
                                 .arg(QString::number(attempt), QString::number(attempts), error));
        detailsLabel->show();
        showText(QStringLiteral("Aguardando para tentar de novo..."), true);
    };
    policy.wait = [this](std::chrono::milliseconds duration) {
        QElapsedTimer elapsed;
        elapsed.start();
        // Ends early on cancellation, because waitUntil also checks the flag; otherwise a 5000 ms
        // pause lasts until 5000 ms have passed.
        waitUntil([&] { return elapsed.elapsed() >= duration.count(); });
    };
    policy.waitForAttempt = [this](const std::function<bool()>& done) { waitUntil(done); };
    policy.cancelled = [this] { return cancelled_; };
    return policy;
}

void ConnectingStatus::waitUntil(const std::function<bool()>& ready)
{
    // Input is taken: this window is application-modal, so only its Cancelar can be reached.
    awaitKeepingWindowAlive([&] { return cancelled_ || ready(); }, {}, true);
}

void ConnectingStatus::keyPressEvent(QKeyEvent* event)
{
    // Esc acts as Cancelar only while the button is offered and not already pressed; otherwise the
    // key takes the default path.
    if (event->key() == Qt::Key_Escape && cancelButton->isVisible() && cancelButton->isEnabled()) {
        cancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
