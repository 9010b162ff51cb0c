#pragma once
// The local (branch) connection holder and its reusable statement objects.

#include "Database.h"

#include <memory>

class TDMLocal {
public:
    TDMLocal();
    ~TDMLocal();
    TDMLocal(const TDMLocal&) = delete;
    TDMLocal& operator=(const TDMLocal&) = delete;

    Connection DBLocal;
    Query QLocal{DBLocal};
    Query QLocalAux{DBLocal};
    Query QLocalFiltros{DBLocal};
    Query QLocalSelect{DBLocal};
    Query QLocalInsert{DBLocal};
    Query QRegistros{DBLocal};

    // The branch's physical code, read by ConnectLocal and kept for the program's life.
    QString CodFisica;

    // Runs one statement on the local connection.
    void ExecLocal(const QString& sql);
    // Opens a new result set on the local connection; the caller owns it.
    std::unique_ptr<Query> OpenLocal(const QString& sql);
};
