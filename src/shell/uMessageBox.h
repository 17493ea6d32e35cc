#pragma once

#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>

// Every message box of the program goes through here, so that a test can give
// the next answers instead of a user and see what was asked.
class TMessageBox
{
public:
    // A box without owner window; returns the button pressed.
    static QMessageBox::StandardButton Show(const QString &caption, const QString &text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The application's standard error box (caption: the application title).
    static void ShowError(const QString &message);

    // Runs an action or handler; an exception that leaves it is shown in the
    // error box and the program goes on. Returns whether it ran without one.
    static bool Guard(const std::function<void()> &work);

    // Test seam: queued answers are taken instead of showing a box; every box
    // shown or answered is recorded as "caption: text".
    static void QueueAnswer(QMessageBox::StandardButton answer);
    static QStringList &Shown();
    static void Reset();
    // Test seam: when set, it gives the answers (a test may run a real modal
    // box in it); queued answers come first.
    using TAnswerer = std::function<QMessageBox::StandardButton(const QString &caption, const QString &text)>;
    static TAnswerer &Answerer();
};
