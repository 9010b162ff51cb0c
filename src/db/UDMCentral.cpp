/*
 * Builds and destroys the central holder with its members' defaults.
 */
#include "UDMCentral.h"

TDMCentral::TDMCentral() = default;

TDMCentral::~TDMCentral() = default;
