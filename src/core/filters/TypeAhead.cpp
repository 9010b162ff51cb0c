/*
 * Keeps the text typed so far and, on each key, returns the first name that begins with it. A
 * single-shot timer, restarted by every key, clears the text once it runs out.
 */
#include "TypeAhead.h"

TypeAheadSearch::TypeAheadSearch(QObject* parent) : QObject(parent), timer_(this)
{
    timer_.setInterval(IntervalMs);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { text_.clear(); });
}

int TypeAheadSearch::type(const QString& key, const QStringList& names)
{
    // Stopped first, so a blank text returns with no timer left running.
    timer_.stop();
    if (key.isEmpty())
        text_.clear();
    else if (key == DeleteKey)
        text_.chop(1);
    else
        text_ += key;
    if (text_.trimmed().isEmpty())
        return -1;
    timer_.start();
    for (int row = 0; row < names.size(); ++row)
        if (names.at(row).startsWith(text_, Qt::CaseInsensitive))
            return row;
    return -1;
}
