#include "shell/uMainForm.h"

#include "common/ExeStamp.h"

#include <QApplication>

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(800, 600);
    FormCreate();
}

void TfrmMain::FormCreate()
{
    FBaseCaption = QApplication::applicationName() + FormatBuildDate(QStringLiteral(" (yyyy-mmm-dd) "))
        + FormatExeVersion(QStringLiteral("v%d.%d.%d"));
    setWindowTitle(FBaseCaption);
}
