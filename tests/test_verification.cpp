// Placeholder: the verification run through the main window (filled in next).
#include <gtest/gtest.h>
