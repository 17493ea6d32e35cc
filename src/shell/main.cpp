#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "database/uUserNotifier.h"
#include "search/uServiceFile.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"
#include "shell/uShellOpen.h"

#include <QApplication>
#include <QDir>

namespace {

// No exception may cross the event loop: whatever a handler lets through is
// shown in the error box and the program goes on.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        bool result = false;
        TMessageBox::Guard([&] { result = QApplication::notify(receiver, event); });
        return result;
    }
};

// Load warnings appear before any window exists, as boxes without owner.
class TMessageBoxNotifier : public TUserNotifier
{
public:
    void Warning(const QString &caption, const QString &text) override
    {
        TMessageBox::Show(caption, text, QMessageBox::Warning, QMessageBox::Ok);
    }
    bool OpenAddress(const QString &address) override { return ShellOpen(address); }
};
} // namespace

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    // The caption already starts with the title; no " - Vorrel" behind it.
    QApplication::setApplicationDisplayName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorrel.Vorrel"));

    TMessageBoxNotifier notifier;
    const QString folder = DataFolder();
    QDir().mkpath(folder); // the user's data folder at first start; a failure shows at the first save
    // One writer per data folder: vorrel-cli stops while the window holds the
    // lock. Taken before the tables are read, so that none is read while
    // vorrel-cli replaces them; a folder held elsewhere opens read-only, and
    // the window takes the lock as soon as the holder ends. It goes after the
    // data module.
    TFolderLock folderLock(folder);
    TdmMain dmMain(folder, &notifier);
    TLoadOptions loadOptions;
    // Opened read-only, it must not finish the holder's save for it.
    loadOptions.HoldsLock = folderLock.Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree);
    TMessageBox::Guard([&] { dmMain.DataModuleCreate(loadOptions); });
    // A service file that cannot be used is left out; the rest works as before.
    QStringList serviceWarnings;
    SetFileServices(LoadServiceFiles(ServiceFolders(folder), serviceWarnings));
    for (const QString &warning : serviceWarnings)
        notifier.Warning(QLatin1String(SServiceFileWarningCaption), warning);

    int result;
    {
        TfrmMain frmMain(dmMain, folderLock);
        frmMain.show();
        result = app.exec();
    }
    return result;
}
