#include "search/uQueryStatus.h"

#include "common/uErrors.h"
#include "database/uMainDM.h"
#include "search/uQueryRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

TfrmQueryStatus::TfrmQueryStatus(TdmMain &dm, QWidget *parent) : QDialog(parent), FDM(dm)
{
    setObjectName(QStringLiteral("frmQueryStatus"));
    setWindowTitle(QStringLiteral("Querying Databases"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    setFont(font);
    setFixedSize(505, 163);
    auto label = [this](const char *text, int x, int y) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    label("Territory:", 52, 8);
    label("Website:", 55, 37);
    label("Search Term:", 24, 67);
    label("Results Count:", 20, 97);
    auto value = [this](const char *name, int y) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(124, y, 505 - 124 - 8, 20);
        return l;
    };
    lblTerritory = value("lblTerritory", 8 - 2);
    lblWebsite = value("lblWebsite", 37 - 2);
    lblSearchTerm = value("lblSearchTerm", 67 - 2);
    lblResultsCount = value("lblResultsCount", 97 - 2);
    btnAbort = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("&Abort"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setGeometry(206, 132, 93, 25);
    connect(btnAbort, &QPushButton::clicked, this, &TfrmQueryStatus::btnAbortClick);
}

void TfrmQueryStatus::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // The query starts once the dialog is on screen.
    QTimer::singleShot(0, this, &TfrmQueryStatus::WMStartQuery);
}

void TfrmQueryStatus::WMStartQuery()
{
    repaint();
    QApplication::processEvents();
    FRunning = true;
    try {
        QueryTerritory(FDM);
    } catch (const EVorrelError &e) {
        FRunning = false;
        if (OnError)
            OnError(e.message());
        return; // stays open until the user closes it
    } catch (const std::exception &e) {
        FRunning = false;
        if (OnError)
            OnError(QString::fromLocal8Bit(e.what()));
        return;
    }
    FRunning = false;
    accept();
}

void TfrmQueryStatus::closeEvent(QCloseEvent *event)
{
    // The query must unwind first; its end closes the dialog.
    if (FRunning) {
        StopQuery();
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

void TfrmQueryStatus::keyPressEvent(QKeyEvent *event)
{
    if (FRunning && event->key() == Qt::Key_Escape) {
        StopQuery();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmQueryStatus::StopQuery()
{
    FDM.QueryStopped = true;
    FDM.Aborted = true;
}

void TfrmQueryStatus::SetTerritory(const QString &text)
{
    lblTerritory->setText(text);
    QApplication::processEvents();
}

void TfrmQueryStatus::SetWebsite(const QString &text)
{
    lblWebsite->setText(text);
    QApplication::processEvents();
}

void TfrmQueryStatus::SetSearchTerm(const QString &text)
{
    lblSearchTerm->setText(text);
    QApplication::processEvents();
}

void TfrmQueryStatus::IncResultsCount()
{
    ++FCount;
    lblResultsCount->setText(QString::number(FCount));
    QApplication::processEvents();
}

void TfrmQueryStatus::btnAbortClick()
{
    FDM.Aborted = true;
}
