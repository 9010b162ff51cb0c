#pragma once
// The floating progress panel: a message above a gauge showing the percentage done; a message
// longer than its width wraps onto more lines and the panel grows to show it whole.

#include "Progress.h"

#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressPanel : public QFrame, public ProgressSink {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent);

    void showProgress(const QString& message, int maximum) override;
    void stepProgress() override;
    void setProgress(int position) override;
    void hideProgress() override;

    // Offers "Cancelar" under the gauge while a stoppable command works; an empty handler takes it away.
    void setCancelHandler(std::function<void()> handler);

    const GaugeState& gauge() const { return gauge_; }
    QString message() const;
    QString gaugeText() const;

    QLabel* messageLabel;
    QProgressBar* progressBar;
    QPushButton* cancelButton;

private:
    // The panel with a message of one line, and what the "Cancelar" button adds to it.
    static constexpr int Width = 313;
    static constexpr int LineHeight = 73;
    static constexpr int CancelHeight = 34;

    void showGauge();
    void fitToMessage();
    void centerOverParent();

    GaugeState gauge_;
    std::function<void()> cancelHandler_;
};
