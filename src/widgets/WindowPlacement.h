#pragma once
// Where the program's windows open.

class QWidget;

// Puts the window, frame included, in the middle of the free area of its screen (not over its
// parent).
void centerOnScreen(QWidget& window);
