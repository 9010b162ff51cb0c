#pragma once
// One direction of the simulated WAN link, shared by every relayed connection: a piece of data
// first waits for the pieces ahead of it to leave the link, then occupies the link for its
// transmission time (size / rate), then travels for the one-way delay.

#include "Clock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace slowlink {

class Link {
public:
    // bitsPerSecond 0: no cap, only the delay.
    Link(Nanos delay, std::int64_t bitsPerSecond) : delay_(delay), bitsPerSecond_(bitsPerSecond) {}

    // When the last byte of `size` bytes that reached the relay at `arrival` may be delivered;
    // the link stays busy with them until their transmission ends. Arrivals come in time order.
    Nanos deliveryTime(std::size_t size, Nanos arrival)
    {
        freeAt_ = std::max(arrival, freeAt_) + transmissionTime(size);
        return freeAt_ + delay_;
    }

private:
    Nanos transmissionTime(std::size_t size) const
    {
        if (bitsPerSecond_ <= 0)
            return 0;
        return static_cast<Nanos>(size) * 8 * NanosPerSecond / bitsPerSecond_;
    }

    Nanos delay_;
    std::int64_t bitsPerSecond_;
    Nanos freeAt_ = 0;
};

}  // namespace slowlink
