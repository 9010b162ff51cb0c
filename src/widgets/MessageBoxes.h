#pragma once
// Shows the program's message requests as real message boxes.

#include "Messages.h"

// The hook that turns message requests into modal QMessageBoxes.
bool showMessageBox(const MessageRequest& request);
void installMessageBoxes();
