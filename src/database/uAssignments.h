#pragma once

// Who has which territory: the assignment table beside the original six, its rules,
// checking a territory out and in, and each territory's standing for the
// overview, vorrel-cli and the assignment record.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <string_view>

class TIniFileStorage;
class TTerritoryTables;

// Gives kbmAssignment its rules: CheckAssignmentRules before every post, and
// the text rule of publisher and notes.
void InstallAssignmentRules(TTerritoryTables &tables);

// Refuses the kbmAssignment row being posted when it breaks a rule: a blank
// publisher, no Checked Out date, a date after today, Checked In before
// Checked Out, a second open assignment, or one that overlaps another of its
// territory (a check-out on the day of the previous check-in is allowed). The
// message names the territory, the publisher and the dates.
void CheckAssignmentRules(TTerritoryTables &dm);

// The current territory's open assignment among the visible rows, or -1.
int OpenAssignmentRow(const TTerritoryTables &dm);
// Checks the current territory out or in; a refusal changes nothing.
void CheckOutTerritory(TTerritoryTables &dm, const QByteArray &publisher, const QDate &date);
void CheckInTerritory(TTerritoryTables &dm, const QDate &date);
// The same with the date as a person typed it in a dialog: read as a grid
// cell of the assignment reads it, with the grid's message when it is no date.
void CheckOutTerritory(TTerritoryTables &dm, const QByteArray &publisher, const QString &typedDate);
void CheckInTerritory(TTerritoryTables &dm, const QString &typedDate);
// "Territory 12" for the current territory.
QString CurrentTerritoryName(const TTerritoryTables &dm);

// Every publisher named in the table, the most recent check-out first, each once.
QList<QByteArray> PublisherNames(const TTerritoryTables &dm);

// The setting "Assignments\OverdueMonths": out longer than this is overdue.
constexpr int DefaultOverdueMonths = 4;
int OverdueMonths(const TIniFileStorage &settings);
constexpr int UnworkedMonths = 12;

struct TTerritoryStanding
{
    int TerrID = -1;
    QByteArray Number, Locality;
    QByteArray Publisher; // who has it; empty when it is in
    QDate OutSince;       // null when it is in
    QDate LastIn;         // the last check-in; null when never worked
    int TimesWorked = 0;  // check-ins in the last 12 months
    QDateTime QueryTime;
    QDate LastOut;        // the latest check-out, out or back in; null when never
    // Filled in by CountCalls (uCalls).
    int Numbers = 0, NumbersCalled = 0, NumbersReached = 0;
    bool Out() const { return OutSince.isValid(); }
    // Out: days since checked out; in: days since the last check-in; -1 when
    // never worked.
    int Days(const QDate &today) const;
};

// One assignment as the overview and the record read it.
struct TAssignmentDates
{
    qint64 TerrID = 0;
    std::string_view Publisher; // valid during the call only
    QDate Out;
    QDate In; // null while it is out
};
// Every assignment with a territory and a check-out date, in storage order.
void ForEachAssignment(const TTerritoryTables &dm, const std::function<void(const TAssignmentDates &)> &each);

enum class TStandingFilter { All, Available, Out, Overdue, Unworked };

// Every territory's standing under a filter, in its order: All by number
// (numbers as numbers); Available (not out) never worked first, then the
// longest since last worked; Out and Overdue (out longer than months) the
// longest out first; Unworked (no check-in in months) never worked first, then
// the oldest check-in. months 0 takes the filter's default (for Overdue the
// default of the setting: callers pass OverdueMonths of the settings).
QList<TTerritoryStanding> TerritoryStandings(const TTerritoryTables &dm, TStandingFilter filter, int months = 0,
                                             const QDate &today = QDate::currentDate());
// Territory numbers as a user reads them: 2 before 10, then as text.
bool NumberLess(const QByteArray &a, const QByteArray &b);
