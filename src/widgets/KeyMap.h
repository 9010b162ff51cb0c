#pragma once
// A window's keys, each written once: what it runs, how the window's legend names it, and which
// menu item shows it as its shortcut. The window hands every key to the map before its controls
// see it (see KeyPreview).

#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;

class KeyMap {
public:
    struct Key {
        int key;
        // A letter that counts only with Ctrl alone; other keys count with any modifiers.
        bool ctrlLetter = false;
        // What the key runs; none: the key is taken and nothing happens.
        std::function<void()> command = {};
        // The legend's line "<keyName> - <caption>", in the legend column given; -1: in none.
        int legend = -1;
        QString keyName = {};
        QString caption = {};
        // The object name of the menu item that runs the same command and shows this key.
        QString menuItem = {};
    };

    KeyMap& add(Key key);
    // Runs the pressed key's command; true when the key is one of the map's.
    bool run(const QKeyEvent& event) const;
    // The legend column's lines, in the order the keys were added, CR LF between them.
    QString legend(int column) const;
    // The shortcut the menu item shows ("F6", "Ctrl+B"); empty when no key runs it.
    QString shortcutOf(const QString& menuItem) const;

private:
    std::vector<Key> keys_;
};
