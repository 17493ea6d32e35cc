#pragma once

#include <QString>

// What the logic needs from the user's desktop: telling the user something,
// which the window layer shows as a message box without owner, and handing a
// web address to the default browser. Tests and the command-line tool record
// or print the warnings and have no browser.
class TUserNotifier
{
public:
    virtual ~TUserNotifier() = default;
    virtual void Warning(const QString &caption, const QString &text) = 0;
    // Whether the desktop took the address; without a desktop nothing opens.
    virtual bool OpenAddress(const QString &) { return false; }
};
