#pragma once
// The progress of a long command, as logic sees it; the main window's panel shows it.

#include <QString>

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Shows the message; the position is kept (only lowered to the new maximum).
    virtual void showProgress(const QString& message, int maximum) = 0;
    // One unit of work done; never beyond the maximum.
    virtual void stepProgress() = 0;
    // Units done so far, for work that counts faster than a panel can repaint.
    virtual void setProgress(int position) = 0;
    // Hides the panel and sets the position back to 0.
    virtual void hideProgress() = 0;
};

// Progress that is not shown: side work (the counts of a run's other tables) whose phases would
// only get in the way of the run's own.
class QuietProgress : public ProgressSink {
public:
    void showProgress(const QString&, int) override {}
    void stepProgress() override {}
    void setProgress(int) override {}
    void hideProgress() override {}
};

// The gauge's arithmetic, kept apart from any widget.
struct GaugeState {
    int position = 0;
    int maximum = 0;

    void setMaximum(int value)
    {
        maximum = value < 0 ? 0 : value;
        if (position > maximum)
            position = maximum;
    }
    void step()
    {
        if (position < maximum)
            ++position;
    }
    void setPosition(int value) { position = value < 0 ? 0 : (value > maximum ? maximum : value); }
    // Percentage done, truncated; 0 when the maximum is 0.
    int percent() const { return maximum == 0 ? 0 : static_cast<int>(static_cast<long long>(position) * 100 / maximum); }
};
