#pragma once
// The central (head-office) connection holder and its reusable statement objects.

#include "Database.h"

class TDMCentral {
public:
    TDMCentral();
    ~TDMCentral();
    TDMCentral(const TDMCentral&) = delete;
    TDMCentral& operator=(const TDMCentral&) = delete;

    Connection DBCentral;
    Query QCentral{DBCentral};
    Query QCentralAux{DBCentral};
    Query QRegistros{DBCentral};
};
