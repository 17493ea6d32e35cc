/*
 * Checks that ShellOpen returns false for an empty target and for a javascript: URL.
 */
#include "TestMain.h"
#include "shell/uShellOpen.h"

#include <QTest>

class ShellOpenTest : public QObject
{
    Q_OBJECT

private slots:
    void shellOpen_refusesWhatNoApplicationTakes()
    {
        QVERIFY(!ShellOpen(QString()));
        QVERIFY(!ShellOpen(QStringLiteral("javascript:alert(1)")));
    }
};

VORREL_TEST_CLASS(ShellOpenTest)
#include "tst_ShellOpen.moc"
