#pragma once
// The floating progress panel: a message line above a gauge showing the percentage done.

#include "Progress.h"

#include <QFrame>

class QLabel;
class QProgressBar;

class ProgressPanel : public QFrame, public ProgressSink {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent);

    void ShowProgress(const QString& message, int maximum) override;
    void StepProgress() override;
    void HideProgress() override;

    const GaugeState& gauge() const { return gauge_; }
    QString message() const;
    QString gaugeText() const;

    QLabel* lblAviso;
    QProgressBar* Gauge1;

private:
    void showGauge();
    void centerOverParent();

    GaugeState gauge_;
};
