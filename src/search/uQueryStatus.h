#pragma once

#include "database/uQueryProgress.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class TdmMain;

// "Querying Databases": runs the query of the current territory once it is on
// screen, shows each running engine with the term it searches and the count
// of all results, and closes itself when the query has ended. Abort, the close
// box, Alt+F4 and Escape end the whole query at once; it then files nothing.
// Before the run has started they do nothing: the dialog never goes while a
// query could still run without it.
class TfrmQueryStatus : public QDialog, public TQueryProgress
{
    Q_OBJECT

public:
    explicit TfrmQueryStatus(TdmMain &dm, QWidget *parent = nullptr);

    void SetTerritory(const QString &text) override;
    void SetEngineTerm(int engine, const QString &name, const QString &term) override;
    void SetEngineState(int engine, const QString &name, const QString &state) override;
    void IncResultsCount() override;
    bool AcceptFailures(const QString &failures, const QString &question) override;
    void Unchanged(const QString &message) override;
    int Count() const { return FCount; }

    // Shows a failure of the query (the dialog then stays open).
    std::function<void(const QString &message)> OnError;
    // Asks whether a run with failed requests may replace the territory's data.
    std::function<bool(const QString &question)> OnAcceptFailures;
    // Tells why the query changed nothing (no service reached).
    std::function<void(const QString &message)> OnUnchanged;

    QLabel *lblTerritory, *lblResultsCount;
    // One row for each engine of the registry: its display name and its state
    // in words (the term, waiting, failed, done); hidden until it starts.
    std::array<QLabel *, 3> lblWebsite, lblSearchTerm;
    QPushButton *btnAbort;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public:
    // Escape and the close box end up here: they abort a running query, and
    // close the dialog only once the run has ended.
    void reject() override;

private:
    void WMStartQuery();
    void btnAbortClick();

    TdmMain &FDM;
    int FCount = 0;
    enum class TPhase { Waiting, Running, Ended };
    TPhase FPhase = TPhase::Waiting;
    bool FShown = false;
};
