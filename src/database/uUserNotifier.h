#pragma once

#include <QString>

// What the data layer needs to tell the user. The window layer shows it as a
// message box without owner; tests and the command-line tool record or print it.
class TUserNotifier
{
public:
    virtual ~TUserNotifier() = default;
    virtual void Warning(const QString &caption, const QString &text) = 0;
};
