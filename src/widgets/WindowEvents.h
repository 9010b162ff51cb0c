#pragma once
// While logic waits for a server's worker, the windows keep painting and their timers run; input
// reaches them only when the waiting window asks for it (it refuses its own commands meanwhile and
// offers a way to stop).

// Installs that for every wait of the program; once, before the first window.
void keepWindowsAliveWhileWaiting();
