#pragma once
// Type-ahead search in a list of names: the typed text grows with each key and is forgotten
// 1500 ms after the last one.

#include <QObject>
#include <QStringList>
#include <QTimer>

class TypeAheadSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1500;
    // The key that removes the last character of the search text.
    static inline const QString DeleteKey = QStringLiteral("DELETE");

    explicit TypeAheadSearch(QObject* parent = nullptr);

    // One step: an empty key clears the text, DeleteKey removes its last character, any other
    // key is appended. Returns the first name (in list order) that begins with the text,
    // ignoring case, or -1 when none does or the text is blank.
    int type(const QString& key, const QStringList& names);

    const QString& text() const { return text_; }
    QTimer& timer() { return timer_; }

private:
    QString text_;
    QTimer timer_;  // a child, so the window that owns the search finds it by name
};
