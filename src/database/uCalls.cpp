/*
 * Call outcomes are checked, recorded and summed up here by reading the territory tables' memory
 * tables directly. RecordCall appends a kbmCall row whose post runs CheckCallRules, which
 * InstallCallRules sets as BeforePost. For a "Do not call", RecordCall then adds a kbmDoNotCall
 * row and deletes the call again if that step fails. Lookups walk rows through TRowReader, and
 * readRowsOf takes a territory's group when the table's order has one. DefaultCallPublisher and
 * RecordCall share dm.LastCallPublisher, a name cached against kbmCall's change count.
 */
#include "database/uCalls.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uLocaleFormats.h"
#include "common/uTextUtils.h"
#include "database/uAssignments.h"
#include "database/uDoNotCallList.h"
#include "database/uLastCalls.h"
#include "database/uPhoneNumber.h"
#include "database/uTerritoryTables.h"
#include "database/uTextEntry.h"
#include "tableengine/uRowReader.h"

#include <QLocale>
#include <QSet>

// Stored texts of the two outcomes that take a number out of the callable ones; CountCalls and
// NumberNotOffered compare outcomes with these exact bytes.
const char *const SOutcomeDoNotCall = "Do not call";
const char *const SOutcomeNotInService = "Not in service";

const QList<QByteArray> &CallOutcomes()
{
    // Built once, on first use; this order is also the order outcomeList names them in refusal
    // messages.
    static const QList<QByteArray> outcomes = {"Talked",    "No answer",           "Message left",
                                               "Call back", SOutcomeDoNotCall, SOutcomeNotInService};
    return outcomes;
}

QByteArray CallOutcomeNamed(const QByteArray &text)
{
    // simplified trims the ends and folds inner runs of blanks to one space, so " no   ANSWER "
    // becomes "no answer" and the loop returns "No answer".
    const QByteArray wanted = text.simplified().toLower();
    for (const QByteArray &outcome : CallOutcomes())
        if (outcome.toLower() == wanted)
            return outcome;
    // An empty result means the text names no outcome, which RecordCall refuses.
    return {};
}

namespace {

// The size of a call's Phone field.
constexpr qsizetype kCallPhoneSize = 20;

QByteArray bytes(std::string_view text)
{
    // Copies the viewed bytes, so the result stays good after the reader moves on to another row.
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Gives "Territory " plus the Number text of the row with this ID, or "Territory (ID 5)" when no
// row has ID 5. Every row is read, so a repeated ID takes the last row read.
QString territoryName(const TTerritoryTables &dm, qint64 terrID)
{
    const TMemTable &t = *dm.kbmTerritory;
    const int id = dm.fldTerritoryID->Index(), number = dm.fldTerritoryNumber->Index();
    TRowReader reader(t);
    QString name = QStringLiteral("Territory (ID %1)").arg(terrID);
    reader.ReadAll([&] {
        if (!reader.Null(id) && reader.Number(id) == terrID)
            name = QStringLiteral("Territory ") + AnsiToUnicode(bytes(reader.Text(number)));
    });
    return name;
}

// Calls f() with each row of table whose integer field holds key decoded in
// reader: through the table's order when it groups by that field, else by
// looking at every row.
template <class F>
void readRowsOf(TRowReader &reader, int field, qint64 key, F f)
{
    // When Group gives no group, every row is tested instead.
    if (const auto group = reader.Group(field, key)) {
        reader.ReadGroup(*group, f);
        return;
    }
    reader.ReadAll([&] {
        if (!reader.Null(field) && reader.Number(field) == key)
            f();
    });
}

bool residentHasNumber(const TTerritoryTables &dm, qint64 terrID, std::string_view phone)
{
    TRowReader streets(*dm.kbmStreet), residents(*dm.kbmResident);
    const int streetTerr = dm.fldStreetTerrID->Index(), streetID = dm.fldStreetID->Index(),
              residentStreet = dm.fldResidentStreetID->Index(), residentPhone = dm.fldResidentPhone->Index();
    std::vector<qint64> ids;
    // Street IDs are collected first; each street's residents are then read through readRowsOf on
    // the resident reader.
    readRowsOf(streets, streetTerr, terrID, [&] {
        if (!streets.Null(streetID))
            ids.push_back(streets.Number(streetID));
    });
    bool found = false;
    for (const qint64 id : ids) {
        readRowsOf(residents, residentStreet, id, [&] {
            // The callback cannot stop the scan, so found only keeps later matches from counting
            // again; the loop over streets stops at the first street that had one.
            if (!found && SamePhoneNumber(residents.Text(residentPhone), phone))
                found = true;
        });
        if (found)
            return true;
    }
    return false;
}

// "Talked, No answer, ..." in CallOutcomes' order, for the refusal messages.
QString outcomeList()
{
    QStringList names;
    for (const QByteArray &o : CallOutcomes())
        names << QString::fromLatin1(o);
    return names.join(QStringLiteral(", "));
}

// "Territory 12, 702-555-0101" or "Territory 12" without a number.
QString callName(const QString &territory, const QByteArray &phone)
{
    return phone.isEmpty() ? territory : territory + QStringLiteral(", ") + AnsiToUnicode(phone);
}

} // namespace

void InstallCallRules(TTerritoryTables &dm)
{
    // The lambda captures dm by reference, so the tables must outlive kbmCall's BeforePost rule.
    dm.kbmCall->BeforePost = [&dm](TMemTable &) { CheckCallRules(dm); };
    // Publisher and Notes take entered text under the Names rule; Phone takes only printable
    // ASCII.
    auto names = [](TField &field, const QByteArray &text) { EnterText(field, text, TTextRule::Names); };
    dm.fldCallPublisher->OnSetText = names;
    dm.fldCallNotes->OnSetText = names;
    dm.fldCallPhone->OnSetText = [](TField &field, const QByteArray &text) {
        EnterText(field, text, TTextRule::PrintableAscii);
    };
}

void CheckCallRules(TTerritoryTables &dm)
{
    // The first broken rule throws, in this order: territory, blank number, empty or future date,
    // unknown outcome, and last the resident search, which reads the most rows.
    const TValue terr = dm.fldCallTerrID->Value();
    if (IsNullValue(terr))
        throw EVorrelError(QStringLiteral("A call needs a territory: add a territory first"));
    const qint64 terrID = std::get<int>(terr);
    // The number is trimmed of blanks first, so a phone of spaces counts as blank.
    const QByteArray phone = TrimBlanks(dm.fldCallPhone->AsString());
    const QString who = callName(territoryName(dm, terrID), phone);
    // Each refusal reads "Territory 12, 702-555-0101: reason"; with a blank phone it reads only
    // "Territory 12: the number is blank".
    auto refuse = [&who](const QString &reason) { throw EVorrelError(who + QStringLiteral(": ") + reason); };

    if (phone.isEmpty())
        refuse(QStringLiteral("the number is blank"));
    const QDate called = dm.fldCallCalled->AsDate();
    if (!called.isValid())
        refuse(QStringLiteral("Called is empty"));
    const QDate today = QDate::currentDate();
    // Compared with the local current date: a call dated today passes, one dated tomorrow is
    // refused.
    if (called > today)
        refuse(QStringLiteral("Called %1 is after today (%2)").arg(FormatShortDate(called), FormatShortDate(today)));
    const QByteArray outcome = dm.fldCallOutcome->AsString();
    // An exact match: "no answer" is refused here, since only RecordCall maps other letter cases
    // onto the stored form.
    if (!CallOutcomes().contains(outcome))
        refuse(QStringLiteral("'%1' is no outcome; it is one of %2").arg(AnsiToUnicode(outcome), outcomeList()));
    if (!residentHasNumber(dm, terrID, std::string_view(phone.constData(), size_t(phone.size()))))
        refuse(QStringLiteral("no resident of the territory has this number"));
}

void RecordCall(TTerritoryTables &dm, const TCallEntry &call)
{
    // An empty territory table has no current row to take the territory ID from.
    if (dm.kbmTerritory->IsEmpty())
        throw EVorrelError(QStringLiteral("There is no territory to record a call for"));
    const qint64 terrID = dm.fldTerritoryID->AsInteger();
    const QByteArray phone = CleanEnteredText(call.Phone, TTextRule::PrintableAscii);
    const QString who = callName(CurrentTerritoryName(dm), phone);
    // A word that names an outcome in other letters is stored as the outcome is written.
    const QByteArray named = CallOutcomeNamed(call.Outcome);
    // The cleaned text is used only to name the bad outcome in the refusal below.
    const QByteArray outcome = named.isEmpty() ? CleanEnteredText(call.Outcome, TTextRule::PrintableAscii) : named;
    if (named.isEmpty())
        throw EVorrelError(who + QStringLiteral(": '%1' is no outcome; it is one of %2").arg(AnsiToUnicode(outcome), outcomeList()));
    // An explicit publisher, even an empty one, is used as given; only an unset one falls back to
    // the default.
    const QByteArray publisher = call.Publisher ? *call.Publisher : DefaultCallPublisher(dm, terrID, call.Called);

    TMemTable &t = *dm.kbmCall;
    t.CheckBrowseMode();
    // The remembered publisher stays good through this post when it was good before.
    const bool publisherKnown = dm.LastCallPublisher.Changes == t.Changes();
    // The cache check above must come before this append, because the post that follows moves
    // t.Changes().
    t.Append();
    try {
        // A value that does not fit is refused with the call it belongs to.
        try {
            // SetText runs the OnSetText rules from InstallCallRules, so a value they refuse is
            // reported under the call's name.
            dm.fldCallPhone->SetText(phone);
            // Nothing given stays null, as in a row the grid adds.
            if (!TrimBlanks(publisher).isEmpty())
                dm.fldCallPublisher->SetText(publisher);
            if (!TrimBlanks(call.Notes).isEmpty())
                dm.fldCallNotes->SetText(call.Notes);
        } catch (const EVorrelError &e) {
            throw EVorrelError(who + QStringLiteral(": ") + e.message());
        }
        // Outcome and date are set outside the inner try, so their errors pass through without the
        // call's name.
        dm.fldCallOutcome->SetAsString(outcome);
        if (call.Called.isValid())
            dm.fldCallCalled->SetAsDate(call.Called);
        else
            dm.fldCallCalled->Clear();
        // Post runs BeforePost, so CheckCallRules may refuse the row here.
        t.Post();
    } catch (...) {
        // Any failure, including a refusal from CheckCallRules, discards the appended row and
        // rethrows.
        t.Cancel();
        throw;
    }
    // Read after Post while the new call is still the current row, so this is its publisher as
    // stored.
    const QByteArray stored = dm.fldCallPublisher->AsString();
    // If the cache was current and the call has no publisher, only the change count moves and the
    // cached name stays. If the cache was stale and there is no publisher, it stays stale, so
    // DefaultCallPublisher rescans the table.
    if (publisherKnown || !stored.isEmpty()) {
        dm.LastCallPublisher.Changes = t.Changes();
        if (!stored.isEmpty())
            dm.LastCallPublisher.Name = stored;
    }
    if (outcome != SOutcomeDoNotCall)
        return;
    // The list learns of it in the same step; a number on a list already stays as it is.
    if (TDoNotCallList(dm).Find(phone, terrID))
        return;
    TMemTable &list = *dm.kbmDoNotCall;
    try {
        list.CheckBrowseMode();
        list.Append();
        // The list takes the phone and notes as the call's fields stored them after their text
        // rules, not the raw entry.
        dm.fldDoNotCallPhone->SetAsString(dm.fldCallPhone->AsString());
        dm.fldDoNotCallDate->SetAsDate(call.Called);
        dm.fldDoNotCallNotes->SetAsString(dm.fldCallNotes->AsString());
        list.Post();
    } catch (...) {
        list.Cancel();
        // kbmCall's current row is still the call posted above, so a failed list entry leaves
        // neither row behind.
        t.Delete(); // the call goes too: all of it or nothing
        throw;
    }
}

QByteArray DefaultCallPublisher(const TTerritoryTables &dm, qint64 terrID, const QDate &date)
{
    QByteArray publisher;
    QDate latestOut;
    ForEachAssignment(dm, [&](const TAssignmentDates &a) {
        // An assignment covers the date when it went out on or before that day and is still out or
        // came back on or after it. Assignments of other territories or without a publisher are
        // skipped.
        if (a.TerrID != terrID || a.Publisher.empty() || a.Out > date || (a.In.isValid() && a.In < date))
            return;
        // On the day one came back and the next went out, the one that went out.
        if (!latestOut.isValid() || a.Out >= latestOut) {
            latestOut = a.Out;
            publisher = bytes(a.Publisher);
        }
    });
    if (!publisher.isEmpty())
        return publisher;
    // The call recorded last: the highest ID; read once, then kept by RecordCall.
    TTerritoryTables::TLastCallPublisher &known = dm.LastCallPublisher;
    // The cached name is good while kbmCall's change count equals the count it was read at;
    // RecordCall moves both together.
    if (known.Changes == dm.kbmCall->Changes())
        return known.Name;
    const int id = dm.fldCallID->Index(), pub = dm.fldCallPublisher->Index();
    qint64 lastID = -1;
    TRowReader reader(*dm.kbmCall);
    reader.ReadAll([&] {
        // Rows with a null ID or an empty publisher never count, and of the rest the highest ID
        // wins, so reading order does not matter.
        if (reader.Null(id) || reader.Text(pub).empty() || reader.Number(id) <= lastID)
            return;
        lastID = reader.Number(id);
        publisher = bytes(reader.Text(pub));
    });
    // Cached even when empty, so a table with no named publisher is not rescanned until kbmCall
    // changes.
    known = {dm.kbmCall->Changes(), publisher};
    return publisher;
}

std::optional<TLastCall> LastCallOutcome(const TTerritoryTables &dm, qint64 terrID, std::string_view phone)
{
    if (phone.empty())
        return std::nullopt;
    const int fTerr = dm.fldCallTerrID->Index(), fPhone = dm.fldCallPhone->Index(), fCalled = dm.fldCallCalled->Index(),
              fOutcome = dm.fldCallOutcome->Index(), fID = dm.fldCallID->Index();
    std::optional<TLastCall> last;
    qint64 lastID = -1;
    TRowReader reader(*dm.kbmCall);
    // Not every order puts the newest first: compare each call's day and ID.
    readRowsOf(reader, fTerr, terrID, [&] {
        // Calls without a date cannot be placed in time and are passed over.
        if (reader.Null(fCalled) || !SamePhoneNumber(reader.Text(fPhone), phone))
            return;
        const QDate called = QDate::fromJulianDay(reader.Number(fCalled));
        // A null ID counts as -1, below every stored ID, so it loses a same-day tie.
        const qint64 id = reader.Null(fID) ? -1 : reader.Number(fID);
        // With calls of 3 Dec having IDs 9 and 7, read in either order, ID 9's outcome is kept; a
        // later date always wins, whatever its ID.
        if (last && (called < last->Called || (called == last->Called && id < lastID)))
            return;
        last = TLastCall{bytes(reader.Text(fOutcome)), called};
        lastID = id;
    });
    return last;
}

QString LastCallText(const TLastCall &call)
{
    // Day and abbreviated month in the current locale, for example "No answer 03 Dec".
    return AnsiToUnicode(call.Outcome) + QLatin1Char(' ') + QLocale().toString(call.Called, QStringLiteral("dd MMM"));
}

QByteArray CallPhoneOfResident(const QByteArray &residentPhone)
{
    const QByteArray phone = TrimBlanks(residentPhone);
    const std::string_view text(phone.constData(), size_t(phone.size()));
    QByteArray first, key;
    int count = 0;
    // Counts every key TPhoneNumbers yields and keeps the first one.
    for (TPhoneNumbers numbers(text); numbers.Next(key); ++count)
        if (count == 0)
            first = key;
    // A text without a full number has one key of its own form: it is no number to call.
    if (count == 0 || first.startsWith('='))
        return {};
    // A single number that fits the 20-byte Phone field is kept exactly as the resident has it.
    if (count == 1 && phone.size() <= kCallPhoneSize)
        return phone;
    // A ten-character key is split 3-3-4: "7025550101" gives "702-555-0101".
    if (first.size() == 10)
        return first.left(3) + '-' + first.mid(3, 3) + '-' + first.mid(6);
    // Any other key gets a dash before its last four characters: "5550101" gives "555-0101".
    return first.left(first.size() - 4) + '-' + first.right(4);
}

void CountCalls(const TTerritoryTables &dm, QList<TTerritoryStanding> &standings)
{
    if (standings.isEmpty())
        return;
    // The territories' numbers: one pass over the streets and their residents.
    QHash<qint64, QSet<QByteArray>> numbers;
    {
        // Street IDs are mapped to territories once, so each resident is placed with a single hash
        // lookup.
        TRowReader streets(*dm.kbmStreet), residents(*dm.kbmResident);
        const int streetTerr = dm.fldStreetTerrID->Index(), streetID = dm.fldStreetID->Index(),
                  residentStreet = dm.fldResidentStreetID->Index(), residentPhone = dm.fldResidentPhone->Index();
        QHash<qint64, qint64> territoryOfStreet;
        streets.ReadAll([&] {
            if (!streets.Null(streetID) && !streets.Null(streetTerr))
                territoryOfStreet.insert(streets.Number(streetID), streets.Number(streetTerr));
        });
        QByteArray key;
        residents.ReadAll([&] {
            if (residents.Null(residentStreet))
                return;
            const auto terr = territoryOfStreet.constFind(residents.Number(residentStreet));
            if (terr == territoryOfStreet.cend())
                return;
            // Keys starting with '=' are not full numbers and are never counted; the set keeps one
            // key per number, so a number shared by two residents counts once.
            for (TPhoneNumbers each(residents.Text(residentPhone)); each.Next(key);)
                if (!key.startsWith('='))
                    numbers[*terr].insert(key);
        });
    }
    const TDoNotCallList listed(dm);
    const int fTerr = dm.fldCallTerrID->Index(), fPhone = dm.fldCallPhone->Index(), fCalled = dm.fldCallCalled->Index();
    for (TTerritoryStanding &s : standings) {
        // Counts are zeroed first, so a territory without resident numbers ends with all three at
        // 0.
        s.Numbers = s.NumbersCalled = s.NumbersReached = 0;
        const auto own = numbers.constFind(s.TerrID);
        if (own == numbers.cend())
            continue;
        // A territory that is out counts calls since its current check-out, otherwise since its
        // last one; an invalid date lets every dated call count.
        const QDate since = s.Out() ? s.OutSince : s.LastOut;
        // The numbers called in the period, by key.
        QSet<QByteArray> called;
        TRowReader reader(*dm.kbmCall);
        QByteArray key;
        readRowsOf(reader, fTerr, s.TerrID, [&] {
            // Undated calls are skipped; a dated one adds every key of its Phone text.
            if (reader.Null(fCalled) || (since.isValid() && QDate::fromJulianDay(reader.Number(fCalled)) < since))
                return;
            for (TPhoneNumbers each(reader.Text(fPhone)); each.Next(key);)
                called.insert(key);
        });
        const TLastCalls lastCalls(dm, s.TerrID);
        for (const QByteArray &number : *own) {
            const std::string_view text(number.constData(), size_t(number.size()));
            // Listed numbers and numbers whose last outcome takes them out are dropped before the
            // called test, so they count in none of the three.
            if (listed.Find(text, s.TerrID))
                continue;
            const auto last = lastCalls.Find(text);
            if (last && (last->Outcome == SOutcomeDoNotCall || last->Outcome == SOutcomeNotInService))
                continue;
            ++s.Numbers;
            if (!called.contains(number))
                continue;
            ++s.NumbersCalled;
            // Reached needs both a call in the period and a last outcome of "Talked" or "Call
            // back".
            if (last && (last->Outcome == "Talked" || last->Outcome == "Call back"))
                ++s.NumbersReached;
        }
    }
}

bool NumberNotOffered(const TTerritoryTables &dm, qint64 terrID, std::string_view phone)
{
    const auto last = LastCallOutcome(dm, terrID, phone);
    return last && (last->Outcome == SOutcomeDoNotCall || last->Outcome == SOutcomeNotInService);
}

void ForEachCall(const TTerritoryTables &dm, qint64 terrID, const std::function<void(const TCallRow &)> &each)
{
    const int fTerr = dm.fldCallTerrID->Index(), fPhone = dm.fldCallPhone->Index(), fCalled = dm.fldCallCalled->Index(),
              fPub = dm.fldCallPublisher->Index(), fOutcome = dm.fldCallOutcome->Index(), fNotes = dm.fldCallNotes->Index();
    TRowReader reader(*dm.kbmCall);
    auto one = [&] {
        TCallRow row;
        // A call with no territory gets TerrID -1, so it is passed on only when every territory is
        // asked for.
        row.TerrID = reader.Null(fTerr) ? -1 : reader.Number(fTerr);
        if (terrID >= 0 && row.TerrID != terrID)
            return;
        row.Phone = bytes(reader.Text(fPhone));
        row.Publisher = bytes(reader.Text(fPub));
        row.Outcome = bytes(reader.Text(fOutcome));
        row.Notes = bytes(reader.Text(fNotes));
        if (!reader.Null(fCalled))
            row.Called = QDate::fromJulianDay(reader.Number(fCalled));
        each(row);
    };
    // The list's own order: by territory, newest first.
    reader.ReadAllBy(QStringLiteral("idxTerrID"), one);
}
