#pragma once
// One direction of one relayed connection: the bytes read from one socket and not yet written to
// the other, each piece with the time it may be delivered, and, once the source has closed, the
// time its end may be passed on.

#include "Clock.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace slowlink {

class Stream {
public:
    void push(const char* data, std::size_t size, Nanos dueAt);
    // The source has closed; its end is due at dueAt, after every byte pushed before.
    void endAt(Nanos dueAt) { endDueAt_ = dueAt; }

    // The bytes at the front whose time has come, contiguous from front().
    std::size_t dueBytes(Nanos now) const;
    const char* front() const { return bytes_.data() + head_; }
    void consume(std::size_t size);
    // The destination is gone: nothing more will be written.
    void discard();

    std::size_t queued() const { return bytes_.size() - head_; }
    bool ended() const { return endDueAt_.has_value(); }
    // Every byte written and the end's time has come: the destination may be shut for writing.
    bool endDue(Nanos now) const { return queued() == 0 && endDueAt_ && *endDueAt_ <= now; }
    // When the next thing in this stream (a piece or the end) becomes due; none when it is empty.
    std::optional<Nanos> nextDueAt() const;

private:
    struct Piece {
        std::size_t size;
        Nanos dueAt;
    };

    void compact();

    std::vector<char> bytes_;
    std::size_t head_ = 0;  // bytes_ before head_ are written already
    std::deque<Piece> pieces_;
    std::optional<Nanos> endDueAt_;
};

}  // namespace slowlink
