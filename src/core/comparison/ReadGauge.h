#pragma once
// The progress panel while both tables are read.

#include "Comparison.h"
#include "RowDigests.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <cstdint>

namespace comparison {

// Both servers' estimate of the table's rows (the statistics, not a count).
std::uint64_t estimatedRows(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting);

// The progress panel while both tables are read: the rows read against the estimate, which grows
// when the servers read more than they thought they had, and a server that has sent nothing for a
// while named as such (a long statement still runs to its end).
class ReadGauge {
public:
    static constexpr qint64 SilenceMs = 5000;

    ReadGauge(ProgressSink* progress, std::uint64_t estimate) : progress_(progress), maximum_(estimate)
    {
        if (!progress_)
            return;
        progress_->showProgress(caption_, scaled(maximum_));
        progress_->setProgress(0);
        for (QElapsedTimer& timer : sinceData_)
            timer.start();
    }
    void show(const ReadCounters& counters)
    {
        if (!progress_)
            return;
        QString caption = ReadingCaption;
        for (std::size_t side = 0; side < 2; ++side) {
            const std::uint64_t rows = counters.rows[side].load(std::memory_order_relaxed);
            if (rows != lastRows_[side] || counters.finished[side]) {
                lastRows_[side] = rows;
                sinceData_[side].restart();
            } else if (sinceData_[side].elapsed() >= SilenceMs) {
                caption = QStringLiteral("%1 (servidor %2 sem resposta há %3 s)")
                              .arg(ReadingCaption, sideLabel(side == 0 ? Side::Local : Side::Central))
                              .arg(sinceData_[side].elapsed() / 1000);
            }
        }
        const std::uint64_t read = lastRows_[0] + lastRows_[1];
        if (read > maximum_ || caption != caption_) {
            maximum_ = std::max(maximum_, read + read / 10);
            caption_ = caption;
            progress_->showProgress(caption_, scaled(maximum_));
        }
        progress_->setProgress(scaled(read));
    }

private:
    // The panel counts in int.
    static int scaled(std::uint64_t rows) { return static_cast<int>(std::min<std::uint64_t>(rows, INT32_MAX)); }

    ProgressSink* progress_;
    std::uint64_t maximum_;
    QString caption_ = ReadingCaption;
    std::array<std::uint64_t, 2> lastRows_{};
    std::array<QElapsedTimer, 2> sinceData_;
};
}  // namespace comparison
