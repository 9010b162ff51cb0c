#include "BothServers.h"

#include <exception>

void awaitBothSides(ServerPair& servers, const std::function<bool(int side)>& ready,
                    const std::function<void(int side)>& get, const WhileWaiting& whileWaiting)
{
    std::exception_ptr firstFailure;
    int stoppedByUs = -1;
    bool collected[2] = {false, false};
    // Input stays on: the window itself refuses commands while it works, and its Cancelar must reach us.
    awaitKeepingWindowAlive(
        [&] {
            for (int i = 0; i < 2; ++i) {
                if (collected[i] || !ready(i))
                    continue;
                collected[i] = true;
                try {
                    get(i);
                } catch (...) {
                    if (!firstFailure) {
                        firstFailure = std::current_exception();
                        // The other side's statement must not run on unattended.
                        stoppedByUs = 1 - i;
                        servers[stoppedByUs == 0 ? Side::Local : Side::Central].cancelRunning();
                    }
                }
            }
            return collected[0] && collected[1];
        },
        whileWaiting, true);
    if (firstFailure) {
        // The side we stopped may take statements again; a stop the technician asked for stays
        // until the run that asked for it clears it.
        bool technicianStopped = false;
        try {
            std::rethrow_exception(firstFailure);
        } catch (const DbError& error) {
            technicianStopped = error.cancelled();
        } catch (...) {
        }
        if (!technicianStopped)
            servers[stoppedByUs == 0 ? Side::Local : Side::Central].db.clearCancel();
        std::rethrow_exception(firstFailure);
    }
}

void onBothServers(ServerPair& servers, const std::function<void(ServerSide&, Connection&)>& work,
                   const WhileWaiting& whileWaiting)
{
    onBothServers<bool>(
        servers,
        [&work](ServerSide& side, Connection& db) {
            work(side, db);
            return true;
        },
        whileWaiting);
}
