#include "TestMain.h"
#include "shell/uMainForm.h"

#include <QLocale>
#include <QTest>

class MainFormTest : public QObject
{
    Q_OBJECT

private slots:
    void caption_isTitleBuildDateAndVersion()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TfrmMain frm;
        QCOMPARE(frm.windowTitle(), QStringLiteral("Vorrel (2012-Nov-23) v0.8.8"));
    }
};

VORREL_TEST_CLASS(MainFormTest)
#include "tst_MainForm.moc"
