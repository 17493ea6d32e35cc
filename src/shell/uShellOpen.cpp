#include "shell/uShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

bool ShellOpen(const QString &target, const QString &, bool, bool)
{
    // The working folder and show mode have no meaning for a desktop hand-off.
    if (target.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // a web address goes as it stands
    } else if (url.scheme().size() > 1) {
        return false; // no other scheme is handed on
    } else {
        url = QUrl::fromLocalFile(target);
    }
    return QDesktopServices::openUrl(url);
}
