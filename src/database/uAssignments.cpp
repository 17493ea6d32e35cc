/*
 * Keeps the assignment rows of each territory consistent and reads them back for lists.
 * InstallAssignmentRules hooks CheckAssignmentRules into the assignment table's BeforePost, so
 * every post, including those made by checkOut and checkIn, is checked; a refusal is an
 * EVorrelError that those two answer by cancelling the row and rethrowing. Checks on the current
 * territory read the visible rows by index, while PublisherNames, ForEachAssignment and
 * TerritoryStandings stream every stored row through TRowReader. TerritoryStandings tallies
 * assignments by territory ID, joins them to the territory rows, then filters and sorts with
 * NumberLess.
 */
#include "database/uAssignments.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uLocaleFormats.h"
#include "common/uTextUtils.h"
#include "common/uIniFile.h"
#include "database/uTerritoryTables.h"
#include "database/uTextEntry.h"
#include "tableengine/uRowCodec.h"
#include "tableengine/uRowReader.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace {

QString dateText(const QDate &date)
{
    return FormatShortDate(date);
}

// One assignment reduced to what the overlap rules compare; a span with an invalid Out takes no
// part in them.
struct TSpan
{
    QByteArray Publisher;
    QDate Out, In; // In null: still out
};

QString describe(const TSpan &s)
{
    // Reads as the name and check-out date, with the check-in appended only when there is one.
    QString text = AnsiToUnicode(s.Publisher) + QStringLiteral(", checked out ") + dateText(s.Out);
    if (s.In.isValid())
        text += QStringLiteral(", checked in ") + dateText(s.In);
    return text;
}

// The number of the territory with this ID, found without moving a cursor.
QString territoryName(const TTerritoryTables &dm, const TValue &terrId)
{
    const TMemTable &t = *dm.kbmTerritory;
    const int idField = dm.fldTerritoryID->Index();
    // Linear scan of the territory rows; with no match the ID itself is shown, or -1 when it is
    // null.
    for (int r = 0; r < t.RecordCount(); ++r)
        if (t.RowValue(r, idField) == terrId) {
            const TValue number = t.RowValue(r, dm.fldTerritoryNumber->Index());
            return QStringLiteral("Territory ")
                + AnsiToUnicode(IsNullValue(number) ? QByteArray() : std::get<QByteArray>(number));
        }
    return QStringLiteral("Territory (ID %1)").arg(IsNullValue(terrId) ? -1 : std::get<int>(terrId));
}

QDate dateOf(const TValue &v)
{
    return std::holds_alternative<QDate>(v) ? std::get<QDate>(v) : QDate();
}

QByteArray textOf(const TValue &v)
{
    return std::holds_alternative<QByteArray>(v) ? std::get<QByteArray>(v) : QByteArray();
}

} // namespace

void InstallAssignmentRules(TTerritoryTables &dm)
{
    // The hook captures dm by reference, so the tables object must outlive any post on the
    // assignment table.
    dm.kbmAssignment->BeforePost = [&dm](TMemTable &) { CheckAssignmentRules(dm); };
    auto setText = [](TField &field, const QByteArray &text) { EnterText(field, text, TTextRule::Names); };
    dm.fldAssignmentPublisher->OnSetText = setText;
    dm.fldAssignmentNotes->OnSetText = setText;
}

void CheckAssignmentRules(TTerritoryTables &dm)
{
    TMemTable &t = *dm.kbmAssignment;
    const TValue terrId = dm.fldAssignmentTerrID->Value();
    const QString who = territoryName(dm, terrId);
    // The row being posted is read from its fields, with the publisher trimmed of bytes 32 and
    // below, so a name of spaces counts as blank.
    const TSpan self{TrimBlanks(dm.fldAssignmentPublisher->AsString()), dm.fldAssignmentCheckedOut->AsDate(),
                     dm.fldAssignmentCheckedIn->AsDate()};
    const QString publisher = AnsiToUnicode(self.Publisher);
    const QDate today = QDate::currentDate();
    // refuse always throws, so the checks run in order and the first broken rule is reported;
    // later code relies on terrId being non-null.
    auto refuse = [](const QString &text) { throw EVorrelError(text); };

    if (IsNullValue(terrId))
        refuse(QStringLiteral("An assignment needs a territory: add a territory first"));
    if (self.Publisher.isEmpty())
        refuse(QStringLiteral("%1: the publisher is blank%2")
                   .arg(who, self.Out.isValid() ? QStringLiteral(" (checked out %1)").arg(dateText(self.Out)) : QString()));
    if (!self.Out.isValid())
        refuse(QStringLiteral("%1, %2: Checked Out is empty").arg(who, publisher));
    if (self.Out > today)
        refuse(QStringLiteral("%1, %2: Checked Out %3 is after today (%4)").arg(who, publisher, dateText(self.Out), dateText(today)));
    if (self.In.isValid() && self.In > today)
        refuse(QStringLiteral("%1, %2: Checked In %3 is after today (%4)").arg(who, publisher, dateText(self.In), dateText(today)));
    // In equal to Out passes, so a one-day assignment is allowed.
    if (self.In.isValid() && self.In < self.Out)
        refuse(QStringLiteral("%1, %2: Checked In %3 is before Checked Out %4")
                   .arg(who, publisher, dateText(self.In), dateText(self.Out)));

    // The territory's other assignments: the visible rows when it is the
    // current territory (always so from a grid or a check-out), else all rows.
    QList<TSpan> others;
    const int pub = dm.fldAssignmentPublisher->Index(), out = dm.fldAssignmentCheckedOut->Index(),
              in = dm.fldAssignmentCheckedIn->Index(), terr = dm.fldAssignmentTerrID->Index();
    if (!dm.kbmTerritory->IsEmpty() && dm.fldTerritoryID->Value() == terrId) {
        // Only in edit state is the current row the stored copy of the row being posted; in any
        // other state no row is skipped.
        const int self = t.State() == TDataSetState::dsEdit ? t.CurrentRow() : -1;
        for (int r = 0; r < t.RecordCount(); ++r)
            if (r != self)
                others.append({textOf(t.RowValue(r, pub)), dateOf(t.RowValue(r, out)), dateOf(t.RowValue(r, in))});
    } else {
        // terrId is non-null here, since a null one was refused above.
        const int id = std::get<int>(terrId);
        TRowReader reader(t);
        bool selfSkipped = false;
        // Streams every stored assignment, not only the visible ones, keeping those of this
        // territory; dates are stored as Julian day numbers.
        reader.ReadAll([&] {
            if (reader.Null(terr) || reader.Number(terr) != id)
                return;
            TSpan s{QByteArray(reader.Text(pub).data(), qsizetype(reader.Text(pub).size())),
                    reader.Null(out) ? QDate() : QDate::fromJulianDay(reader.Number(out)),
                    reader.Null(in) ? QDate() : QDate::fromJulianDay(reader.Number(in))};
            others.append(s);
        });
        // The row being edited is among them once: the one equal to its stored values.
        if (t.State() == TDataSetState::dsEdit) {
            const TSpan stored{textOf(t.RowValue(t.CurrentRow(), pub)), dateOf(t.RowValue(t.CurrentRow(), out)),
                               dateOf(t.RowValue(t.CurrentRow(), in))};
            // Only the first equal span is removed, so a true duplicate of the edited row is still
            // checked against it.
            for (qsizetype i = 0; i < others.size() && !selfSkipped; ++i)
                if (others[i].Publisher == stored.Publisher && others[i].Out == stored.Out && others[i].In == stored.In) {
                    others.removeAt(i);
                    selfSkipped = true;
                }
        }
    }
    for (const TSpan &o : others) {
        // Rows without a Checked Out date take no part in the overlap test.
        if (!o.Out.isValid())
            continue;
        // Two open spans always overlap, so this case gets its own message naming the current
        // holder.
        if (!self.In.isValid() && !o.In.isValid())
            refuse(QStringLiteral("%1 is already checked out to %2 since %3; it cannot go to %4 on %5")
                       .arg(who, AnsiToUnicode(o.Publisher), dateText(o.Out), publisher, dateText(self.Out)));
        // Spans [out, in] meet without overlapping when one comes back the
        // day the other goes out; an open span runs on without end.
        const bool apart = (self.In.isValid() && self.In <= o.Out) || (o.In.isValid() && o.In <= self.Out);
        // Trace: another span from day 1 to day 10 against one out on day 10 and still open gives
        // o.In 10 <= self.Out 10, so the two are apart; a span from day 5 to day 8 fails both
        // tests and is refused.
        if (!apart)
            refuse(QStringLiteral("%1: %2 overlaps %3").arg(who, describe(self), describe(o)));
    }
}

int OpenAssignmentRow(const TTerritoryTables &dm)
{
    const TMemTable &t = *dm.kbmAssignment;
    const int in = dm.fldAssignmentCheckedIn->Index(), out = dm.fldAssignmentCheckedOut->Index();
    // The first row with Checked Out set and Checked In null is taken; CheckAssignmentRules
    // refuses a second open assignment of a territory.
    for (int r = 0; r < t.RecordCount(); ++r)
        if (IsNullValue(t.RowValue(r, in)) && !IsNullValue(t.RowValue(r, out)))
            return r;
    return -1;
}

QString CurrentTerritoryName(const TTerritoryTables &dm)
{
    return QStringLiteral("Territory ") + AnsiToUnicode(dm.fldTerritoryNumber->AsString());
}

namespace {

// Checks out with the date that setDate puts into the new row.
void checkOut(TTerritoryTables &dm, const QByteArray &publisher, const std::function<void(TField &)> &setDate)
{
    if (dm.kbmTerritory->IsEmpty())
        throw EVorrelError(QStringLiteral("There is no territory to check out"));
    TMemTable &t = *dm.kbmAssignment;
    // The name is cleaned and its length checked before the table is touched, so a refusal here
    // leaves no appended row.
    const QByteArray name = CleanEnteredText(publisher, TTextRule::Names);
    if (const QString refusal = dm.fldAssignmentPublisher->TooLongText(name); !refusal.isEmpty())
        throw EVorrelError(CurrentTerritoryName(dm) + QStringLiteral(": ") + refusal);
    // Browse mode is ensured before Append, so the Cancel in the handler below discards only the
    // appended row.
    t.CheckBrowseMode();
    t.Append();
    try {
        dm.fldAssignmentPublisher->SetAsString(name);
        setDate(*dm.fldAssignmentCheckedOut);
        // Post runs CheckAssignmentRules through BeforePost; any throw, from it or from setDate,
        // cancels the appended row before the exception goes on.
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}

void checkIn(TTerritoryTables &dm, const std::function<void(TField &)> &setDate)
{
    if (dm.kbmTerritory->IsEmpty())
        throw EVorrelError(QStringLiteral("There is no territory to check in"));
    TMemTable &t = *dm.kbmAssignment;
    // Browse mode is ensured before the search, because the edit that follows starts on the row
    // the search returns.
    t.CheckBrowseMode();
    const int row = OpenAssignmentRow(dm);
    if (row < 0)
        throw EVorrelError(QStringLiteral("%1 is not checked out").arg(CurrentTerritoryName(dm)));
    t.SetCurrentRow(row);
    t.Edit();
    try {
        setDate(*dm.fldAssignmentCheckedIn);
        // An open assignment may lack the date; checking in may not.
        if (dm.fldAssignmentCheckedIn->IsNull())
            throw EVorrelError(QStringLiteral("%1, %2: Checked In is empty")
                                   .arg(CurrentTerritoryName(dm), AnsiToUnicode(dm.fldAssignmentPublisher->AsString())));
        // The rules then check that Checked In is not after today, not before Checked Out, and
        // overlaps no other span.
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}

} // namespace

void CheckOutTerritory(TTerritoryTables &dm, const QByteArray &publisher, const QDate &date)
{
    checkOut(dm, publisher, [&date](TField &field) { field.SetAsDate(date); });
}

void CheckOutTerritory(TTerritoryTables &dm, const QByteArray &publisher, const QString &typedDate)
{
    // The field parses the text as a grid cell would, so an unreadable date throws from setDate
    // and checkOut cancels the row.
    checkOut(dm, publisher, [&typedDate](TField &field) { field.SetDisplayString(typedDate); });
}

void CheckInTerritory(TTerritoryTables &dm, const QDate &date)
{
    checkIn(dm, [&date](TField &field) { field.SetAsDate(date); });
}

void CheckInTerritory(TTerritoryTables &dm, const QString &typedDate)
{
    checkIn(dm, [&typedDate](TField &field) { field.SetDisplayString(typedDate); });
}

QList<QByteArray> PublisherNames(const TTerritoryTables &dm)
{
    struct TUse
    {
        QByteArray Name;
        qint64 Out;
    };
    QHash<QByteArray, qint64> latest;
    const int pub = dm.fldAssignmentPublisher->Index(), out = dm.fldAssignmentCheckedOut->Index();
    TRowReader reader(*dm.kbmAssignment);
    reader.ReadAll([&] {
        // Names are keyed by their exact bytes, so any difference of case or spacing makes a
        // separate entry; empty names are skipped.
        const std::string_view name = reader.Text(pub);
        if (name.empty())
            return;
        const QByteArray key(name.data(), qsizetype(name.size()));
        // A null Checked Out counts as day 0, older than any stored Julian day, so such names sort
        // last.
        const qint64 when = reader.Null(out) ? 0 : reader.Number(out);
        auto it = latest.find(key);
        if (it == latest.end())
            latest.insert(key, when);
        else if (when > *it)
            *it = when;
    });
    std::vector<TUse> uses;
    uses.reserve(size_t(latest.size()));
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
        uses.push_back({it.key(), it.value()});
    std::sort(uses.begin(), uses.end(), [](const TUse &a, const TUse &b) {
        // Latest check-out first, with ties in byte order of the name: Ann out on days 1 and 20
        // and Bob on day 10 gives Ann, Bob.
        return a.Out != b.Out ? a.Out > b.Out : a.Name < b.Name;
    });
    QList<QByteArray> names;
    for (const TUse &u : uses)
        names.append(u.Name);
    return names;
}

int OverdueMonths(const TIniFileStorage &settings)
{
    const int months = settings.ReadInteger(QStringLiteral("Assignments\\OverdueMonths"), DefaultOverdueMonths);
    // A missing, zero or negative setting falls back to DefaultOverdueMonths.
    return months > 0 ? months : DefaultOverdueMonths;
}

int TTerritoryStanding::Days(const QDate &today) const
{
    if (Out())
        return int(OutSince.daysTo(today));
    return LastIn.isValid() ? int(LastIn.daysTo(today)) : -1;
}

bool NumberLess(const QByteArray &a, const QByteArray &b)
{
    bool aNum = false, bNum = false;
    // Both sides are trimmed and parsed as integers: "2" sorts before "10", and any number before
    // a text such as "2a".
    const qlonglong x = a.trimmed().toLongLong(&aNum), y = b.trimmed().toLongLong(&bNum);
    if (aNum && bNum && x != y)
        return x < y;
    if (aNum != bNum)
        return aNum; // numbers before other texts
    // One collator per thread, built once in numeric mode so that digit runs inside texts compare
    // by value: "2a" before "10a".
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setNumericMode(true);
        return c;
    }();
    const int c = collator.compare(AnsiToUnicode(a), AnsiToUnicode(b));
    // Equal numbers such as "07" and "7" reach the collator; if it finds them equal, byte order
    // decides, so distinct texts never compare equal.
    return c != 0 ? c < 0 : a < b;
}

void ForEachAssignment(const TTerritoryTables &dm, const std::function<void(const TAssignmentDates &)> &each)
{
    const int terr = dm.fldAssignmentTerrID->Index(), pub = dm.fldAssignmentPublisher->Index(),
              out = dm.fldAssignmentCheckedOut->Index(), in = dm.fldAssignmentCheckedIn->Index();
    TRowReader reader(*dm.kbmAssignment);
    reader.ReadAll([&] {
        // Rows without a territory or a Checked Out date are skipped; the publisher view points
        // into the reader's current row.
        if (reader.Null(terr) || reader.Null(out))
            return;
        each({reader.Number(terr), reader.Text(pub), QDate::fromJulianDay(reader.Number(out)),
              reader.Null(in) ? QDate() : QDate::fromJulianDay(reader.Number(in))});
    });
}

QList<TTerritoryStanding> TerritoryStandings(const TTerritoryTables &dm, TStandingFilter filter, int months, const QDate &today)
{
    // One pass over the assignments, one over the territories.
    struct TTally
    {
        QByteArray Publisher;
        QDate OutSince, LastIn, LastOut;
        int Times = 0;
    };
    QHash<qint64, TTally> tallies;
    // TimesWorked always counts check-ins of the last UnworkedMonths, whatever months is passed.
    const QDate yearAgo = today.addMonths(-UnworkedMonths);
    ForEachAssignment(dm, [&](const TAssignmentDates &a) {
        TTally &t = tallies[a.TerrID];
        // LastOut takes every assignment, open or returned; OutSince and its publisher take only
        // the latest open one.
        if (!t.LastOut.isValid() || a.Out > t.LastOut)
            t.LastOut = a.Out;
        if (!a.In.isValid()) {
            if (!t.OutSince.isValid() || a.Out > t.OutSince) {
                t.OutSince = a.Out;
                t.Publisher = QByteArray(a.Publisher.data(), qsizetype(a.Publisher.size()));
            }
            return;
        }
        if (!t.LastIn.isValid() || a.In > t.LastIn)
            t.LastIn = a.In;
        // A check-in counts only if strictly after the cutoff, so one exactly UnworkedMonths ago
        // is not counted.
        if (a.In > yearAgo)
            ++t.Times;
    });
    QList<TTerritoryStanding> list;
    {
        const int id = dm.fldTerritoryID->Index(), number = dm.fldTerritoryNumber->Index(),
                  locality = dm.fldTerritoryLocality->Index(), query = dm.fldTerritoryQueryDate->Index();
        TRowReader reader(*dm.kbmTerritory);
        reader.ReadAll([&] {
            TTerritoryStanding s;
            // A territory with a null ID gets -1 and never matches a tally; like one without
            // assignments, it stands as in and never worked.
            s.TerrID = reader.Null(id) ? -1 : int(reader.Number(id));
            s.Number = QByteArray(reader.Text(number).data(), qsizetype(reader.Text(number).size()));
            s.Locality = QByteArray(reader.Text(locality).data(), qsizetype(reader.Text(locality).size()));
            // The query time is stored as milliseconds whose quotient by MsecsPerDay is the Julian
            // day and whose remainder is the time of day.
            if (!reader.Null(query))
                s.QueryTime = QDateTime(QDate::fromJulianDay(reader.Number(query) / MsecsPerDay),
                                        QTime::fromMSecsSinceStartOfDay(int(reader.Number(query) % MsecsPerDay)));
            if (!reader.Null(id)) {
                const auto it = tallies.constFind(reader.Number(id));
                if (it != tallies.cend()) {
                    s.Publisher = it->Publisher;
                    s.OutSince = it->OutSince;
                    s.LastIn = it->LastIn;
                    s.LastOut = it->LastOut;
                    s.TimesWorked = it->Times;
                }
            }
            list.append(std::move(s));
        });
    }
    // Non-positive months take the filter's default; both cutoffs below come from the same months.
    if (months <= 0)
        months = filter == TStandingFilter::Overdue ? DefaultOverdueMonths : UnworkedMonths;
    const QDate overdueBefore = today.addMonths(-months), unworkedBefore = today.addMonths(-months);
    list.removeIf([&](const TTerritoryStanding &s) {
        switch (filter) {
        case TStandingFilter::All:
            return false;
        case TStandingFilter::Available:
            return s.Out();
        case TStandingFilter::Out:
            return !s.Out();
        case TStandingFilter::Overdue:
            // Overdue keeps only territories out since strictly before the cutoff; with months 4,
            // one out since exactly four months ago is dropped.
            return !s.Out() || s.OutSince >= overdueBefore;
        case TStandingFilter::Unworked:
            // Unworked keeps territories never checked in and those last in on or before the
            // cutoff, whether or not they are out now.
            return s.LastIn.isValid() && s.LastIn > unworkedBefore;
        }
        return false;
    });
    auto byNumber = [](const TTerritoryStanding &a, const TTerritoryStanding &b) { return NumberLess(a.Number, b.Number); };
    // Null dates first: never worked comes before any date.
    auto oldestFirst = [&](const QDate &a, const QDate &b, const TTerritoryStanding &x, const TTerritoryStanding &y) {
        // Earlier dates come before later ones, and equal dates, null or not, fall back to
        // NumberLess.
        if (a != b)
            return !a.isValid() || (b.isValid() && a < b);
        return byNumber(x, y);
    };
    switch (filter) {
    case TStandingFilter::All:
        std::stable_sort(list.begin(), list.end(), byNumber);
        break;
    case TStandingFilter::Available:
    case TStandingFilter::Unworked:
        std::stable_sort(list.begin(), list.end(), [&](const TTerritoryStanding &a, const TTerritoryStanding &b) {
            return oldestFirst(a.LastIn, b.LastIn, a, b);
        });
        break;
    case TStandingFilter::Out:
    case TStandingFilter::Overdue:
        std::stable_sort(list.begin(), list.end(), [&](const TTerritoryStanding &a, const TTerritoryStanding &b) {
            // Every row left by Out or Overdue is out, so OutSince is valid for all of them.
            return oldestFirst(a.OutSince, b.OutSince, a, b);
        });
        break;
    }
    return list;
}
