/*
 * Keeps the keys in a vector in the order they were added. run, legend and shortcutOf each scan it
 * from the front, so when two entries share a key code, the first one added is the one that runs
 * and the one a menu item shows.
 */
#include "KeyMap.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QStringList>

KeyMap& KeyMap::add(Key key)
{
    keys_.push_back(std::move(key));
    return *this;
}

bool KeyMap::run(const QKeyEvent& event) const
{
    // Only Shift, Ctrl, Alt and Meta are compared; other flags, such as the keypad flag, are
    // masked off before the Ctrl-alone test.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Key& key : keys_) {
        // For a Ctrl letter, Ctrl+Shift+B or a plain B is passed over; other keys match on their
        // code alone.
        if (key.key != event.key() || (key.ctrlLetter && modifiers != Qt::ControlModifier))
            continue;
        if (key.command)
            key.command();
        return true;
    }
    return false;
}

QString KeyMap::legend(int column) const
{
    QStringList lines;
    for (const Key& key : keys_)
        if (key.legend == column)
            lines << key.keyName + QStringLiteral(" - ") + key.caption;
    return lines.join(QStringLiteral("\r\n"));
}

QString KeyMap::shortcutOf(const QString& menuItem) const
{
    // An empty menu item name never matches, so keys that have no menu item give no shortcut.
    for (const Key& key : keys_)
        if (!menuItem.isEmpty() && key.menuItem == menuItem)
            return QKeySequence(key.ctrlLetter ? QKeyCombination(Qt::ControlModifier, Qt::Key(key.key))
                                               : QKeyCombination(Qt::Key(key.key)))
                .toString(QKeySequence::NativeText);
    return {};
}
