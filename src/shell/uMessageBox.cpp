/*
 * Sends every message box through Show, which first records "caption: text" in Shown and then
 * picks the answer. The answer comes from the first queued answer if there is one, then from the
 * installed answerer, then from the default button when VORREL_UNATTENDED is set. Only if none of
 * these applies does it run a real modal QMessageBox. The queue, the record list and the answerer
 * are function-local statics that last across calls until Reset clears all three. Guard runs a
 * piece of work and turns an escaping exception into an error box and a false result.
 */
#include "shell/uMessageBox.h"

#include "common/uErrors.h"

#include <QApplication>

namespace {
std::deque<QMessageBox::StandardButton> &answers()
{
    // A function-local static is created on first use; answers leave from the front, in the order
    // QueueAnswer pushed them.
    static std::deque<QMessageBox::StandardButton> queue;
    return queue;
}
} // namespace

QStringList &TMessageBox::Shown()
{
    static QStringList shown;
    return shown;
}

TMessageBox::TAnswerer &TMessageBox::Answerer()
{
    static TAnswerer answerer;
    return answerer;
}

void TMessageBox::QueueAnswer(QMessageBox::StandardButton answer)
{
    answers().push_back(answer);
}

void TMessageBox::Reset()
{
    answers().clear();
    Shown().clear();
    Answerer() = nullptr;
}

QMessageBox::StandardButton TMessageBox::Show(const QString &caption, const QString &text, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    // The box is recorded before any answer is chosen, so Shown lists queued, answered and real
    // boxes alike.
    Shown().append(caption + QLatin1String(": ") + text);
    if (!answers().empty()) {
        const QMessageBox::StandardButton answer = answers().front();
        answers().pop_front();
        return answer;
    }
    // Queued answers are checked first, so a queued answer wins over an installed answerer.
    if (Answerer())
        return Answerer()(caption, text);
    // Test runs must never wait for a user.
    if (qEnvironmentVariableIsSet("VORREL_UNATTENDED"))
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    // Line endings are changed on a copy of the text; the recorded text keeps its "\r\n".
    QMessageBox box(icon, caption, QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), buttons);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
        box.setEscapeButton(defaultButton == QMessageBox::No ? QMessageBox::No : defaultButton);
    }
    // exec returns the pressed standard button as an int, cast back here.
    return QMessageBox::StandardButton(box.exec());
}

void TMessageBox::ShowError(const QString &message)
{
    Show(QApplication::applicationName(), message, QMessageBox::Critical, QMessageBox::Ok);
}

bool TMessageBox::Guard(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const EVorrelAbort &) {
        // the user has been told
    } catch (const EVorrelError &e) {
        // An EVorrelAbort returns false without any box; other errors fall through to the box and
        // also return false.
        ShowError(e.message());
    } catch (const std::exception &e) {
        // what() is read as local 8-bit text.
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
