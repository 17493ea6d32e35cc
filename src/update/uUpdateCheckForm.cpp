/*
 * Runs the update check in a fixed-size modal dialog and reports progress line by line in a
 * read-only text box. The check starts once, from a zero-delay timer queued on the first show, so
 * the dialog is painted before the blocking fetch begins. Closing the dialog sets FClosed in
 * done(). The HTTP client polls that flag to abort a fetch, and Wait polls it to cut a pause
 * short. RunUpdateCheck stores its answer in FUpdateAvailable, which ShowUpdateCheck reads after
 * exec returns.
 */
#include "update/uUpdateCheckForm.h"

#include "common/uAnsiCodec.h"
#include "update/uUpdateCheck.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

const char *const SSwitchOffCheck = "File > Settings can switch this check off.";

namespace {

// Why the check failed, in a few words: no connection, a time-out, the
// site's certificate, or the status the site answered.
QString failureReason(const std::exception &e)
{
    // Only the HTTP client's own error carries a Kind. Any other exception is shown by its what()
    // text.
    const auto *http = dynamic_cast<const EHTTPError *>(&e);
    if (!http)
        return QString::fromUtf8(e.what());
    switch (http->Kind) {
    case EHTTPError::Refused: return QStringLiteral("no connection (%1)").arg(http->message());
    case EHTTPError::TimedOut: return QStringLiteral("time-out (%1)").arg(http->message());
    case EHTTPError::Status: return QStringLiteral("the site answered %1").arg(http->message());
    default: return http->Reason();
    }
}

} // namespace

TfrmUpdateCheck::TfrmUpdateCheck(const QString &updatePage, QWidget *parent) : QDialog(parent), FUpdatePage(updatePage)
{
    setObjectName(QStringLiteral("frmUpdateCheck"));
    setWindowTitle(QStringLiteral("Checking for updates"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    setFont(font);
    setFixedSize(330, 166);
    moStatus = new QPlainTextEdit(this);
    moStatus->setObjectName(QStringLiteral("moStatus"));
    moStatus->setReadOnly(true);
    moStatus->setGeometry(0, 0, 330, 125);
    btnAction = new QPushButton(QStringLiteral("OK"), this);
    btnAction->setObjectName(QStringLiteral("btnAction"));
    btnAction->setGeometry(123, 132, 83, 25);
    btnAction->setVisible(false);
    connect(btnAction, &QPushButton::clicked, this, &QDialog::accept);

    FHTTP.ReadTimeout = 20000;
    // A host that never answers must not hold up the start for minutes.
    FHTTP.ConnectTimeout = 20000;
    // Nor one that answers a byte at a time: the whole check has a deadline.
    FHTTP.TotalTimeout = 40000;
    // The flag is set in done(), so the close box can interrupt a Get that is still waiting for
    // the site.
    FHTTP.AbortRequested = [this] { return FClosed; };
}

void TfrmUpdateCheck::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs again each time the window is shown again, but the check must run only once.
    if (FStarted)
        return;
    FStarted = true;
    // A zero-delay timer lets the first paint happen before RunUpdateCheck blocks inside the
    // fetch.
    QTimer::singleShot(0, this, &TfrmUpdateCheck::WMStartCheck);
}

void TfrmUpdateCheck::done(int result)
{
    // The flag is set before QDialog::done hides the dialog, so an abort poll inside a running Get
    // sees it at once.
    FClosed = true;
    QDialog::done(result);
}

void TfrmUpdateCheck::WMStartCheck()
{
    FUpdateAvailable = RunUpdateCheck();
}

void TfrmUpdateCheck::AddStatusLine(const QString &line)
{
    moStatus->appendPlainText(line);
    // The event loop runs here so each line appears while the thread is about to block, and so the
    // close box stays live.
    QApplication::processEvents();
}

QByteArray TfrmUpdateCheck::FetchPage(const QString &address)
{
    FHTTP.URL = TURI();
    return FHTTP.Get(UnicodeToAnsi(address));
}

bool TfrmUpdateCheck::Wait(int ms)
{
    if (FClosed)
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The 20 ms poll ends the wait soon after the dialog is closed, rather than after the full ms.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (FClosed)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    return !FClosed;
}

void TfrmUpdateCheck::SetStatusColour(const QColor &colour)
{
    QPalette palette = moStatus->palette();
    palette.setColor(QPalette::Text, colour);
    moStatus->setPalette(palette);
}

bool TfrmUpdateCheck::RunUpdateCheck()
{
    AddStatusLine(QStringLiteral("Checking website for most recent version..."));
    AddStatusLine(QStringLiteral("  Site:  ") + FUpdatePage);
    AddStatusLine(QString());
    bool newer = false;
    try {
        const qint64 site = LatestSiteRelease(FetchPage(FUpdatePage));
        newer = site > RunningRelease();
    } catch (const std::exception &e) {
        // A fetch aborted by closing the dialog ends in an exception; it is not reported as a
        // failure.
        if (FClosed)
            return false;
        btnAction->setVisible(true);
        SetStatusColour(Qt::red);
        AddStatusLine(QStringLiteral("*** Checking Website Failed  ***"));
        AddStatusLine(QStringLiteral("  Reason:  ") + failureReason(e));
        // Without a network it fails at every start; the user should know the way out.
        AddStatusLine(QString::fromLatin1(SSwitchOffCheck));
        QApplication::beep();
        return false;
    }
    if (newer) {
        // The result stays true even if the dialog was closed meanwhile, but nothing is shown on a
        // closed window.
        if (!FClosed) {
            btnAction->setVisible(true);
            AddStatusLine(QStringLiteral("*** There is a program update available  ***"));
            QApplication::beep();
        }
        return true;
    }
    // The pause keeps the checking lines readable before the green line; closing during it returns
    // false at once.
    if (!Wait(1000))
        return false;
    SetStatusColour(Qt::darkGreen);
    AddStatusLine(QStringLiteral("You have the latest version."));
    // The dialog closes itself after a second more, unless the user has already closed it.
    if (Wait(1000))
        accept();
    return false;
}

bool ShowUpdateCheck(const QString &updatePage, QWidget *parent)
{
    TfrmUpdateCheck frmUpdateCheck(updatePage, parent);
    // RunUpdateCheck runs inside this exec loop, from the timer, so FUpdateAvailable is set by the
    // time exec returns.
    frmUpdateCheck.exec();
    return frmUpdateCheck.UpdateAvailable();
}
