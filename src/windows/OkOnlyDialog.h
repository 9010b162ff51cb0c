#pragma once
// A dialog that only its confirming command ends: Esc and the title bar's close (Alt+F4 included)
// are refused without a word, so a step of the run cannot be skipped by closing its window.

#include <QDialog>

class QCloseEvent;
class QKeyEvent;

class OkOnlyDialog : public QDialog {
    Q_OBJECT
public:
    explicit OkOnlyDialog(QWidget* parent = nullptr);

protected:
    // Ends the window as accepted; the one way out a user has.
    void closeThroughOk();
    bool closingThroughOk() const { return closingThroughOk_; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool closingThroughOk_ = false;
};
