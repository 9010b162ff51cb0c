// tessivar-slowlink: a TCP relay on loopback that behaves like a slow WAN link (one-way delay and a
// rate cap in each direction), for benchmarks against a central server "far away". Run by hand; see
// the usage text (--help) and bench/slowlink-check.

#include "Options.h"
#include "Relay.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<slowlink::Options> options = slowlink::parseOptions(argc, argv, error);
    if (!options) {
        if (error.empty()) {
            std::fputs(slowlink::UsageText, stdout);
            return 0;
        }
        std::fprintf(stderr, "tessivar-slowlink: %s\n\n%s", error.c_str(), slowlink::UsageText);
        return 2;
    }
    slowlink::Relay relay(*options);
    if (!relay.start())
        return 1;
    return relay.run();
}
