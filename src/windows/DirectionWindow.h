#pragma once
// The direction window of a verification run: which side is walked when the snapshots are compared.
// Its OK (F3) is the only way out.

#include "KeyMap.h"
#include "OkOnlyDialog.h"

class QGroupBox;
class QKeyEvent;
class QPushButton;
class QRadioButton;

class DirectionWindow : public OkOnlyDialog {
    Q_OBJECT
public:
    explicit DirectionWindow(QWidget* parent = nullptr);

    // 0 local to central, 1 central to local, 2 both.
    int selectedDirection() const;
    // The choice of that direction (named "directionButton" and its number).
    QRadioButton* directionButton(int direction) const { return directionButtons_[direction]; }

    void okClicked();
    void done(int result) override;

private:
    KeyMap keys_;
    // Returns true when the key was one of the window's commands.
    bool runKeyCommand(QKeyEvent* event);

    QGroupBox* directionGroup;
    QRadioButton* directionButtons_[3];
    QPushButton* okButton;
};
