#include "shell/uMainForm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    QApplication::setApplicationDisplayName(QString());

    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
