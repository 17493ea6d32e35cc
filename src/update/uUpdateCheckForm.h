#pragma once

#include "search/uHTTPClient.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The line under a failed check: where it is switched off.
extern const char *const SSwitchOffCheck;

// "Checking for updates": reads the download page once it is on screen and
// tells whether it offers a newer release. Its close box works at any moment
// and cancels a fetch in flight.
class TfrmUpdateCheck : public QDialog
{
    Q_OBJECT

public:
    TfrmUpdateCheck(const QString &updatePage, QWidget *parent = nullptr);

    QPlainTextEdit *moStatus;
    QPushButton *btnAction;
    bool UpdateAvailable() const { return FUpdateAvailable; }
    THTTPClient &HTTP() { return FHTTP; }

    void AddStatusLine(const QString &line);
    QByteArray FetchPage(const QString &address);
    bool RunUpdateCheck();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void WMStartCheck();
    // Waits with the dialog painted and answering; false when it was closed meanwhile.
    bool Wait(int ms);
    void SetStatusColour(const QColor &colour);

    QString FUpdatePage;
    THTTPClient FHTTP;
    bool FUpdateAvailable = false;
    bool FStarted = false;
    bool FClosed = false; // also cancels the fetch
};

// Shows the check modally; true when the page offers a newer release,
// however the dialog was closed.
bool ShowUpdateCheck(const QString &updatePage, QWidget *parent);
