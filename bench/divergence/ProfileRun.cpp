/*
 * Runs the engine once more with "--profile" and the first strategy. It then takes from each
 * server's slow log the statements of the thread the engine reported for that side, and parses the
 * engine's cpu_samples field into CPU points.
 */
#include "ProfileRun.h"

#include "CpuSampler.h"
#include "EngineRun.h"

#include <cstdlib>

namespace bench::divergence {

Profile profileRun(const Options& options, const QString& database)
{
    SlowLog logs[2] = {SlowLog(options, options.local), SlowLog(options, options.central)};
    Profile profile;
    profile.engine = runEngine(options, database, options.strategies.front(), "--profile");
    // strtoul gives 0 when a thread field is empty or not a number.
    const unsigned long threads[2] = {std::strtoul(profile.engine["thread_local"].c_str(), nullptr, 10),
                                      std::strtoul(profile.engine["thread_central"].c_str(), nullptr, 10)};
    for (int i = 0; i < 2; ++i)
        profile.statements[i] = logs[i].statements(threads[i]);
    profile.cpu = parseCpuPoints(profile.engine["cpu_samples"]);
    profile.engine.erase("cpu_samples");
    return profile;
}

}  // namespace bench::divergence
