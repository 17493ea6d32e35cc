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
    setFixedSize(640, 163); // room for a state in words
    auto label = [this](const char *text, int x, int y) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    label("Territory:", 52, 8);
    label("Results Count:", 20, 97);
    auto value = [this](const QString &name, int x, int y, int width) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(x, y, width, 20);
        return l;
    };
    lblTerritory = value(QStringLiteral("lblTerritory"), 124, 8 - 2, 640 - 124 - 8);
    lblResultsCount = value(QStringLiteral("lblResultsCount"), 124, 97 - 2, 640 - 124 - 8);
    // The engines run side by side: a row each, between the territory and the count.
    QFont plain = font;
    plain.setBold(false);
    for (int i = 0; i < int(lblWebsite.size()); ++i) {
        const int y = 31 + 20 * i;
        lblWebsite[size_t(i)] = value(QStringLiteral("lblWebsite%1").arg(i), 8, y, 236);
        lblWebsite[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblSearchTerm[size_t(i)] = value(QStringLiteral("lblSearchTerm%1").arg(i), 250, y, 640 - 250 - 8);
        lblSearchTerm[size_t(i)]->setFont(plain);
        lblWebsite[size_t(i)]->hide();
        lblSearchTerm[size_t(i)]->hide();
    }
    btnAbort = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("&Abort"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setGeometry((640 - 93) / 2, 132, 93, 25);
    connect(btnAbort, &QPushButton::clicked, this, &TfrmQueryStatus::btnAbortClick);
}

void TfrmQueryStatus::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    // The query starts once the dialog is on screen.
    QTimer::singleShot(0, this, &TfrmQueryStatus::WMStartQuery);
}

void TfrmQueryStatus::WMStartQuery()
{
    if (FPhase != TPhase::Waiting)
        return;
    repaint();
    QApplication::processEvents();
    FPhase = TPhase::Running;
    try {
        QueryTerritory(FDM);
    } catch (const EVorrelError &e) {
        FPhase = TPhase::Ended;
        if (OnError)
            OnError(e.message());
        return; // stays open until the user closes it
    } catch (const std::exception &e) {
        FPhase = TPhase::Ended;
        if (OnError)
            OnError(QString::fromLocal8Bit(e.what()));
        return;
    }
    FPhase = TPhase::Ended;
    accept();
}

void TfrmQueryStatus::reject()
{
    // Closed before the run starts, the dialog would let the query run
    // without it; while it runs, the query must unwind first and its end
    // closes the dialog.
    if (FPhase == TPhase::Running)
        btnAbortClick();
    if (FPhase == TPhase::Ended)
        QDialog::reject();
}

void TfrmQueryStatus::closeEvent(QCloseEvent *event)
{
    if (FPhase == TPhase::Ended) {
        QDialog::closeEvent(event);
        return;
    }
    reject();
    event->ignore();
}

void TfrmQueryStatus::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && FPhase != TPhase::Ended) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmQueryStatus::SetTerritory(const QString &text)
{
    lblTerritory->setText(text);
}

void TfrmQueryStatus::SetEngineTerm(int, const QString &, const QString &)
{
    // The state says it all: the term is one of the states.
}

void TfrmQueryStatus::SetEngineState(int engine, const QString &name, const QString &state)
{
    if (engine < 0 || engine >= int(lblWebsite.size()))
        return;
    QLabel *site = lblWebsite[size_t(engine)];
    QLabel *text = lblSearchTerm[size_t(engine)];
    site->setText(site->fontMetrics().elidedText(name + QLatin1Char(':'), Qt::ElideMiddle, site->width()));
    // The middle goes first: the count of a wait and the end of a reason stay.
    text->setText(text->fontMetrics().elidedText(state, Qt::ElideMiddle, text->width()));
    text->setToolTip(state);
    site->setVisible(true);
    text->setVisible(true);
}

bool TfrmQueryStatus::AcceptFailures(const QString &, const QString &question)
{
    // The question has two answers; Abort beside it would be a third.
    struct TAbortOff
    {
        QPushButton *Button;
        ~TAbortOff() { Button->setEnabled(true); }
    } abortOff{btnAbort};
    btnAbort->setEnabled(false);
    return OnAcceptFailures && OnAcceptFailures(question);
}

void TfrmQueryStatus::Unchanged(const QString &message)
{
    if (OnUnchanged)
        OnUnchanged(message);
}

void TfrmQueryStatus::IncResultsCount()
{
    ++FCount;
    lblResultsCount->setText(QString::number(FCount));
}

void TfrmQueryStatus::btnAbortClick()
{
    FDM.Aborted = true;
}
