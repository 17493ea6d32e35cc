#pragma once

// The main window's part for who has which territory: the "Assignments" page,
// Actions > Check Out..., Check In, Territory Overview and Assignment Record.

#include <QObject>

class QAction;
class QLabel;
class QWidget;
class TDBGrid;
class TDBNavigator;
class TDataSource;
class TfrmMain;

class TAssignmentsPage : public QObject
{
    Q_OBJECT

public:
    // Adds the page after "Do Not Call" and the actions to the Actions menu.
    explicit TAssignmentsPage(TfrmMain &form);

    QWidget *tabAssignments;
    QLabel *lblAssignmentCount;
    TDataSource *dsAssignment;
    TDBGrid *dbgAssignment;
    TDBNavigator *navAssignment;
    QAction *actCheckOut, *actCheckIn, *actTerritoryOverview, *actAssignmentRecord;

    // Writes an open cell editor into its row; false when the value was refused.
    bool CommitEditor();
    // Makes the territory with this ID current and shows its assignments.
    bool GoToTerritory(int terrId);

    void actCheckOutExecute();
    void actCheckInExecute();
    void actTerritoryOverviewExecute();
    void actAssignmentRecordExecute();

private:
    void UpdateActions();
    void UpdateCount();

    TfrmMain &FForm;
};
