#include "ProgressPanel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressPanel::ProgressPanel(QWidget* parent)
    : QFrame(parent),
      lblAviso(new QLabel(this)),
      Gauge1(new QProgressBar(this)),
      btnCancelar(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("pProgresso"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setFixedSize(313, 73);
    lblAviso->setAlignment(Qt::AlignCenter);
    Gauge1->setFixedSize(257, 25);
    Gauge1->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblAviso);
    layout->addWidget(Gauge1, 0, Qt::AlignHCenter);
    layout->addWidget(btnCancelar, 0, Qt::AlignHCenter);
    btnCancelar->setObjectName(QStringLiteral("btnCancelarProgresso"));
    btnCancelar->setAutoDefault(false);
    btnCancelar->hide();
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        // One request is enough: the work ends as soon as the servers stop.
        btnCancelar->setEnabled(false);
        if (cancelHandler_)
            cancelHandler_();
    });
    showGauge();
    hide();
}

void ProgressPanel::setCancelHandler(std::function<void()> handler)
{
    cancelHandler_ = std::move(handler);
    btnCancelar->setVisible(static_cast<bool>(cancelHandler_));
    btnCancelar->setEnabled(true);
    setFixedSize(313, cancelHandler_ ? 73 + 34 : 73);
    centerOverParent();
}

void ProgressPanel::setProgress(int position)
{
    gauge_.setPosition(position);
    showGauge();
    Gauge1->repaint();
}

void ProgressPanel::showProgress(const QString& message, int maximum)
{
    gauge_.setMaximum(maximum);
    lblAviso->setText(message);
    showGauge();
    centerOverParent();
    raise();
    show();
}

void ProgressPanel::stepProgress()
{
    gauge_.step();
    showGauge();
    // Painted at once: the caller may not let other window messages run.
    Gauge1->repaint();
}

void ProgressPanel::hideProgress()
{
    hide();
    gauge_.position = 0;
    showGauge();
}

QString ProgressPanel::message() const { return lblAviso->text(); }

QString ProgressPanel::gaugeText() const { return Gauge1->text(); }

void ProgressPanel::showGauge()
{
    // The bar's own arithmetic rounds and shows a busy bar at 0; ours truncates.
    Gauge1->setRange(0, std::max(gauge_.maximum, 1));
    Gauge1->setValue(gauge_.position);
    Gauge1->setFormat(QStringLiteral("%1%").arg(gauge_.percent()));
}

void ProgressPanel::centerOverParent()
{
    if (QWidget* owner = parentWidget())
        move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
}
