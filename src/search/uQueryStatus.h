#pragma once

#include "database/uQueryProgress.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TdmMain;

// "Querying Databases": runs the query of the current territory once it is on
// screen, shows its progress, and closes itself when the query has ended.
// Abort stops the engine that runs, at once; the close box, Alt+F4 and Escape
// stop the whole query, and the dialog closes when it has ended.
class TfrmQueryStatus : public QDialog, public TQueryProgress
{
    Q_OBJECT

public:
    explicit TfrmQueryStatus(TdmMain &dm, QWidget *parent = nullptr);

    void SetTerritory(const QString &text) override;
    void SetWebsite(const QString &text) override;
    void SetSearchTerm(const QString &text) override;
    void IncResultsCount() override;
    int Count() const { return FCount; }

    // Shows a failure of the query (the dialog then stays open).
    std::function<void(const QString &message)> OnError;

    QLabel *lblTerritory, *lblWebsite, *lblSearchTerm, *lblResultsCount;
    QPushButton *btnAbort;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void WMStartQuery();
    void btnAbortClick();
    void StopQuery();

    TdmMain &FDM;
    int FCount = 0;
    bool FStarted = false;
    bool FRunning = false;
};
