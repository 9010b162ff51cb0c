#include "Stream.h"

namespace slowlink {

namespace {
// Written bytes are dropped from the buffer's front once they are this many, so the buffer is not
// shifted for every small write.
constexpr std::size_t CompactThreshold = 256 * 1024;
}  // namespace

void Stream::push(const char* data, std::size_t size, Nanos dueAt)
{
    bytes_.insert(bytes_.end(), data, data + size);
    pieces_.push_back(Piece{size, dueAt});
}

std::size_t Stream::dueBytes(Nanos now) const
{
    std::size_t due = 0;
    for (const Piece& piece : pieces_) {
        if (piece.dueAt > now)
            break;
        due += piece.size;
    }
    return due;
}

void Stream::consume(std::size_t size)
{
    head_ += size;
    while (size > 0) {
        Piece& piece = pieces_.front();
        const std::size_t taken = std::min(size, piece.size);
        piece.size -= taken;
        size -= taken;
        if (piece.size == 0)
            pieces_.pop_front();
    }
    compact();
}

void Stream::discard()
{
    bytes_.clear();
    head_ = 0;
    pieces_.clear();
}

std::optional<Nanos> Stream::nextDueAt() const
{
    if (!pieces_.empty())
        return pieces_.front().dueAt;
    return endDueAt_;
}

void Stream::compact()
{
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    } else if (head_ >= CompactThreshold) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

}  // namespace slowlink
