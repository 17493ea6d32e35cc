#pragma once

// Each call's outcome, kept by territory and number beside the original six
// tables: the one check every way in shares, recording a call (a "Do not
// call" puts the number on the territory's list in the same step), and what
// the lists and reports ask of the calls made so far.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

class TTerritoryTables;
struct TTerritoryStanding;

// The six outcomes, in the order the keys and buttons offer them, each
// stored as written here.
const QList<QByteArray> &CallOutcomes();
extern const char *const SOutcomeDoNotCall;    // "Do not call"
extern const char *const SOutcomeNotInService; // "Not in service"
// The outcome as it is stored when text names one (letter case and blanks
// aside); empty when it names none.
QByteArray CallOutcomeNamed(const QByteArray &text);

// Gives kbmCall its rules: CheckCallRules before every post, and the text
// rules of its fields.
void InstallCallRules(TTerritoryTables &tables);

// Refuses the kbmCall row being posted when it breaks a rule: the number is
// no phone of a resident of its territory (by the same-number rule), the
// date is empty or after today, or the outcome is not one of the six. The
// message names the territory, the number and the reason.
void CheckCallRules(TTerritoryTables &tables);

struct TCallEntry
{
    QByteArray Phone;
    QDate Called;
    QByteArray Outcome;
    // Unset: whoever had the territory out that day, else the last publisher
    // used (DefaultCallPublisher).
    std::optional<QByteArray> Publisher;
    QByteArray Notes;
};

// Records a call of the current territory. "Do not call" also puts the
// number on the territory's do-not-call list (unless it is on a list
// already); a refusal changes nothing. The new call is kbmCall's current row.
void RecordCall(TTerritoryTables &tables, const TCallEntry &call);

// Who called for the territory on that day: the publisher it was checked
// out to (the latest check-out that covers the day), else the publisher of
// the call recorded last; empty when there is neither.
QByteArray DefaultCallPublisher(const TTerritoryTables &tables, qint64 terrID, const QDate &date);

struct TLastCall
{
    QByteArray Outcome;
    QDate Called;
};
// The newest call of a number in a territory (by the same-number rule);
// of one day, the one recorded last.
std::optional<TLastCall> LastCallOutcome(const TTerritoryTables &tables, qint64 terrID, std::string_view phone);
// "No answer 03 Dec": a last call as the resident grid shows it.
QString LastCallText(const TLastCall &call);

// The number a call of a resident is recorded under: the phone as written
// when it holds one number that fits a call's Phone, else its first number
// as 702-555-0101; empty when it holds no number.
QByteArray CallPhoneOfResident(const QByteArray &residentPhone);

// Fills in each standing's Numbers (the distinct full numbers of its
// residents that may be called: on no do-not-call list, last outcome neither
// "Do not call" nor "Not in service"), NumbersCalled (of those, the ones
// called on or after the day of its current or last check-out; every call
// when it was never checked out) and NumbersReached (of the called, the ones
// whose last outcome is "Talked" or "Call back").
void CountCalls(const TTerritoryTables &tables, QList<TTerritoryStanding> &standings);

// Whether a number is no longer to be called: its last outcome is "Do not
// call" or "Not in service".
bool NumberNotOffered(const TTerritoryTables &tables, qint64 terrID, std::string_view phone);

// One stored call as a list reads it.
struct TCallRow
{
    qint64 TerrID = -1;
    QByteArray Phone, Publisher, Outcome, Notes;
    QDate Called;
};
// The calls of a territory (terrID), or of every territory (terrID < 0),
// newest first within a territory.
void ForEachCall(const TTerritoryTables &tables, qint64 terrID, const std::function<void(const TCallRow &)> &each);
