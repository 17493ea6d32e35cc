#pragma once

// The main window's part for the calls: the resident grid's "Last call"
// column, Actions > Record Call with the six outcomes (Ctrl+1 ... Ctrl+6),
// which records a call of the selected resident's number for today and goes
// on to the next resident with a number, and the page of the territory's
// calls after "Assignments".

#include <QList>
#include <QObject>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QWidget;
class TDBGrid;
class TDBNavigator;
class TDataSource;
class TLastCallLookup;
class TfrmMain;

class TCallsPage : public QObject
{
    Q_OBJECT

public:
    // Adds the page after "Assignments", the Last call column to the
    // resident grid and the Record Call menu to the Actions menu and to the
    // resident grid's menu.
    explicit TCallsPage(TfrmMain &form);
    ~TCallsPage() override;

    QWidget *tabCalls;
    QLabel *lblCallCount;
    TDataSource *dsCall;
    TDBGrid *dbgCall;
    TDBNavigator *navCall;
    QMenu *mnuRecordCall;
    // The six outcomes in their order, Ctrl+1 ... Ctrl+6.
    QList<QAction *> actRecordOutcome;

    // Writes an open cell editor into its row; false when the value was refused.
    bool CommitEditor();
    // Records the outcome (its place among the six) of a call of the current
    // resident's number today, then makes the next resident with a number current.
    void RecordOutcome(int outcome);

private:
    void UpdateActions();
    void UpdateCount();
    // The next resident with a number, in this street or the streets after
    // it; false, with nothing moved, when there is none.
    bool GoToNextResidentWithNumber();

    TfrmMain &FForm;
    std::shared_ptr<TLastCallLookup> FLastCalls;
};
