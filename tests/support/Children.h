#pragma once
// A window's control found by its object name, for tests that drive it.

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

template <class T>
T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return found;
}
