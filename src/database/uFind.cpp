/*
 * Finds a text across seven territory tables by reading their packed rows directly. The
 * constructor records each table's field types, a row reader and its searched fields in field
 * order. Begin trims the text, builds a TMatcher and chooses between filtering the last complete
 * result and scanning every territory. Continue then does that work in one go or in timed slices,
 * and starts over when a table's change counter has moved. A scan groups each detail table's rows
 * by master key, walks the territories in Number order and splits them between two threads when
 * there are many residents; Match reads a hit back into a TFindMatch.
 */
#include "database/uFind.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "database/uTerritoryTables.h"
#include "tableengine/uRowCodec.h"
#include "tableengine/uRowReader.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>
#include <unordered_map>

namespace {

// Each byte's lower-case form, as far as Windows-1252 holds it ('Š' -> 'š').
const std::array<unsigned char, 256> &foldTable()
{
    // Built once, on first use. Each byte maps to the byte of its Unicode lower case; a byte whose
    // lower case has no Windows-1252 byte maps to itself, e.g. 'A' (0x41) -> 'a' (0x61).
    static const std::array<unsigned char, 256> table = [] {
        QHash<char16_t, unsigned char> byteOf;
        for (int b = 0; b < 256; ++b)
            byteOf.insert(AnsiCharToUnicode(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char16_t lower = QChar(AnsiCharToUnicode(static_cast<unsigned char>(b))).toLower().unicode();
            // The default argument keeps the byte unchanged when its lower case has no byte in the
            // code page.
            t[size_t(b)] = byteOf.value(lower, static_cast<unsigned char>(b));
        }
        return t;
    }();
    return table;
}

bool isPhonePunctuation(char c)
{
    return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '+' || c == '/';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A text of digits with a phone number's punctuation, or an empty text.
QByteArray phoneDigits(const QByteArray &text)
{
    QByteArray digits;
    for (char c : text) {
        if (isDigit(c))
            digits += c;
        else if (!isPhonePunctuation(c))
            return {};
    }
    return digits;
}

// The space is added only when both halves are non-empty, so "John" and "" give "John".
QByteArray joined(std::string_view a, std::string_view b)
{
    QByteArray s(a.data(), qsizetype(a.size()));
    if (!a.empty() && !b.empty())
        s += ' ';
    s.append(b.data(), qsizetype(b.size()));
    return s;
}

QByteArray bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

class TFind::TMatcher
{
public:
    // The text is folded byte by byte through the same table used for the rows, so comparisons
    // need no further case handling.
    explicit TMatcher(const QByteArray &text) : FFold(foldTable()), FDigits(phoneDigits(text))
    {
        FFolded.reserve(text.size());
        for (char c : text)
            FFolded += char(FFold[static_cast<unsigned char>(c)]);
        if (FFolded.isEmpty())
            return;
        // The bytes a match can start with: a word of eight is looked at in one
        // go when they are the first byte alone, or an ASCII letter in both cases.
        const auto first = static_cast<unsigned char>(FFolded[0]);
        // Counts every byte that folds to the first byte. The word scan compares bits, not folded
        // bytes, so it is used only when OR-ing 0x20 covers all of them: e.g. for 'm' (0x6D), 'M'
        // (0x4D) | 0x20 = 0x6D.
        int variants = 0;
        for (int b = 0; b < 256; ++b)
            variants += FFold[size_t(b)] == first;
        const bool letter = first >= 'a' && first <= 'z';
        FWordScan = variants == (letter ? 2 : 1);
        FCaseBits = letter ? 0x2020202020202020ULL : 0;
        // The first byte repeated in all eight lanes; XOR with it turns each matching lane into
        // zero.
        FFirstBytes = 0x0101010101010101ULL * first;
    }

    const QByteArray &Folded() const { return FFolded; }
    bool IsPhone() const { return !FDigits.isEmpty(); }

    bool Text(std::string_view s) const
    {
        const size_t length = size_t(FFolded.size());
        if (s.size() < length)
            return false;
        const auto *h = reinterpret_cast<const unsigned char *>(s.data());
        // Since s.size() >= length here, this cannot underflow; a start beyond it would read past
        // the end of s.
        const size_t last = s.size() - length; // the last place a match can start
        size_t i = 0;
        if (FWordScan) {
            constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            // Only whole eight-byte words go through this loop; the remaining bytes up to last are
            // checked by the byte loop below, which starts where this one stopped.
            for (; i + 8 <= s.size(); i += 8) {
                quint64 word;
                std::memcpy(&word, h + i, 8);
                // A zero byte where the first byte stands; a flag may also
                // fall on a byte above a real one, which the check weeds out.
                const quint64 x = (word | FCaseBits) ^ FFirstBytes;
                // flags &= flags - 1 clears the lowest flag, so candidates come in ascending
                // position; only a confirmed MatchesAt counts.
                for (quint64 flags = (x - ones) & ~x & highs; flags; flags &= flags - 1) {
                    // The byte number of the flag within the word: a flag at bit 23 gives 23 / 8 =
                    // 2.
                    const size_t at = i + size_t(qCountTrailingZeroBits(flags) / 8);
                    // Later flags lie further along, so none of them can start a match either.
                    if (at > last)
                        return false;
                    if (MatchesAt(h + at))
                        return true;
                }
            }
        }
        for (; i <= last; ++i)
            if (MatchesAt(h + i))
                return true;
        return false;
    }

    // A text of digits finds the phone numbers holding its digits in a row,
    // which covers the numbers that hold the text itself.
    bool Phone(std::string_view s) const
    {
        if (FDigits.isEmpty())
            return Text(s);
        const char first = FDigits[0];
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != first)
                continue;
            qsizetype k = 1;
            for (size_t j = i + 1; k < FDigits.size() && j < s.size(); ++j) {
                if (!isDigit(s[j]))
                    continue;
                if (s[j] != FDigits[k])
                    break;
                ++k;
            }
            if (k == FDigits.size())
                return true;
        }
        return false;
    }

private:
    // The caller guarantees FFolded.size() bytes from h, because a start is never after last.
    bool MatchesAt(const unsigned char *h) const
    {
        const auto *n = reinterpret_cast<const unsigned char *>(FFolded.constData());
        for (qsizetype k = 0; k < FFolded.size(); ++k)
            if (FFold[h[k]] != n[k])
                return false;
        return true;
    }

    // Refers to the static table in foldTable, which lives for the whole program.
    const std::array<unsigned char, 256> &FFold;
    QByteArray FFolded;
    QByteArray FDigits;
    bool FWordScan = false;
    quint64 FCaseBits = 0;
    quint64 FFirstBytes = 0;
};

QString TFindMatch::Where() const
{
    // Empty for a match without a table; otherwise caption, a dot, then the field's name.
    return Table ? Table->Caption() + QLatin1Char('.') + Table->Field(Field).FieldName : QString();
}

TFind::TFind(const TTerritoryTables &dm) : FDM(dm)
{
    // Indexed by TTable, so this list must follow the enum's order.
    FTables = {dm.kbmTerritory, dm.kbmSearchData, dm.kbmStreet, dm.kbmResident, dm.kbmDoNotCall, dm.kbmAssignment, dm.kbmCall};
    for (int t = 0; t < tCount; ++t) {
        const TMemTable &table = *FTables[size_t(t)];
        FReaders[size_t(t)] = std::make_unique<TRowReader>(table);
        for (int f = 0; f < table.FieldCount(); ++f)
            FTypes[size_t(t)].push_back(int(table.Field(f).DataType));
    }
    auto text = [](const TField *f) { return TSearched{f->Index(), false}; };
    auto phone = [](const TField *f) { return TSearched{f->Index(), true}; };
    FSearched[tTerritory] = {text(dm.fldTerritoryNumber), text(dm.fldTerritoryLocality), text(dm.fldTerritoryNotes)};
    FSearched[tSearchData] = {text(dm.fldSearchDataHouseNo), text(dm.fldSearchDataStreetName),
                              text(dm.fldSearchDataCity), text(dm.fldSearchDataZip)};
    FSearched[tStreet] = {text(dm.fldStreetName), text(dm.fldStreetCity)};
    FSearched[tResident] = {text(dm.fldResidentFirstName), text(dm.fldResidentLastName),
                            phone(dm.fldResidentPhone),    text(dm.fldResidentAltName),
                            text(dm.fldResidentStreetAddress), text(dm.fldResidentCity),
                            text(dm.fldResidentZip)};
    FSearched[tDoNotCall] = {phone(dm.fldDoNotCallPhone), text(dm.fldDoNotCallNotes)};
    FSearched[tAssignment] = {text(dm.fldAssignmentPublisher), text(dm.fldAssignmentNotes)};
    FSearched[tCall] = {text(dm.fldCallNotes)};
    // A row's values are read one after the other, in field order.
    for (auto &searched : FSearched)
        std::sort(searched.begin(), searched.end(), [](const TSearched &a, const TSearched &b) { return a.Field < b.Field; });
}

TFind::~TFind() = default;

std::array<quint64, TFind::tCount> TFind::TableChanges() const
{
    std::array<quint64, tCount> changes{};
    for (int t = 0; t < tCount; ++t)
        changes[size_t(t)] = FTables[size_t(t)]->Changes();
    return changes;
}

bool TFind::Stale() const
{
    // Compares against the counters snapshotted by Begin.
    return TableChanges() != FChanges;
}

bool TFind::TwoThreads() const
{
    // With the default of 100000, a database of 100000 residents or more searches on two threads.
    return FTables[tResident]->TotalRowCount() >= TwoThreadRows;
}

int TFind::MatchingField(int table, const TRow *row, const TMatcher &matcher) const
{
    return MatchingField(FTypes[size_t(table)], FSearched[size_t(table)], row->Data, matcher);
}

// Walks the packed row forward from its start once: it skips the values of the fields before each
// searched one, reads that cell, and passes over null cells. Because p is left at the start of the
// field just read, the next skip passes over that field as well.
int TFind::MatchingField(const std::vector<int> &types, const std::vector<TSearched> &searched, const char *data,
                         const TMatcher &matcher)
{
    const char *p = data;
    int at = 0;
    for (const TSearched &s : searched) {
        for (; at < s.Field; ++at)
            p = SkipValue(p, TFieldType(types[size_t(at)]));
        const TCell c = CellAt(p, TFieldType(types[size_t(at)]));
        if (c.Null)
            continue;
        const std::string_view text(c.Text, size_t(c.Length));
        if (s.Phone ? matcher.Phone(text) : matcher.Text(text))
            return s.Field;
    }
    return -1;
}

std::function<bool(const char *)> TFind::ResidentHolding(const QByteArray &text) const
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return [](const char *) { return false; }; // an empty text finds nothing
    auto matcher = std::make_shared<const TMatcher>(trimmed);
    // The closure takes its own copies of the field lists and shares the matcher, so it uses no
    // member of this TFind after it returns.
    return [types = FTypes[tResident], searched = FSearched[tResident], matcher](const char *row) {
        return MatchingField(types, searched, row, *matcher) >= 0;
    };
}

void TFind::Run(const QByteArray &text)
{
    Begin(text);
    // The maximum nsecs tells Continue to do the whole search in one call rather than in slices.
    Continue(std::numeric_limits<qint64>::max());
}

void TFind::Begin(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    auto matcher = std::make_unique<TMatcher>(trimmed);
    // Only the matches of a search that ran to its end can be looked among.
    const bool refine = FComplete && !FText.isEmpty() && !Stale()
        && matcher->Folded().startsWith(TMatcher(FText).Folded()) && (!matcher->IsPhone() || FTextIsPhone);
    FText = trimmed;
    FTextIsPhone = matcher->IsPhone();
    // Stale and Continue compare the tables against this snapshot.
    FChanges = TableChanges();
    FPending.reset();
    FNext = FPart = FKept = 0;
    // An empty text is done at once and has no matches.
    FComplete = trimmed.isEmpty();
    if (FComplete) {
        FParts[0].clear();
        FParts[1].clear();
        return;
    }
    FPendingRefine = refine;
    FPending = std::move(matcher);
}

bool TFind::Continue(qint64 nsecs)
{
    if (!FPending)
        return true;
    // FComplete is set to false so that Begin does not filter the partial result; Begin also
    // resets FNext, FPart and FKept.
    if (TableChanges() != FChanges) {
        // Rows may be gone since the last slice: look at all of them again.
        FComplete = false;
        Begin(FText);
    }
    // The whole-search path applies only when no slice has run yet; otherwise the slice resumes
    // from the saved FNext and FPart.
    const bool whole = nsecs == std::numeric_limits<qint64>::max() && FNext == 0 && FPart == 0;
    bool done = true;
    if (whole && FPendingRefine)
        Refine(*FPending);
    else if (whole)
        RunAll(*FPending);
    else
        done = FPendingRefine ? RefineSlice(*FPending, nsecs) : RunAllSlice(*FPending, nsecs);
    if (done) {
        FPending.reset();
        // Frees the detail groups; FTerritories is kept because Match still indexes into it.
        FGroups = {};
        FComplete = true;
    }
    return done;
}

TFind::TRelocated TFind::RunAgain(qsizetype aimed, bool forward)
{
    // The rows of the run before are compared by address only: some may be gone.
    const std::array<std::vector<THit>, 2> before = std::move(FParts);
    // Resets the parts explicitly rather than relying on the state of moved-from vectors.
    FParts = {};
    const QByteArray text = FText;
    // With FText empty, Begin's refine condition fails, so every territory is scanned again.
    FText.clear(); // a full search, not a refinement
    Run(text);
    const qsizetype oldCount = qsizetype(before[0].size() + before[1].size());
    const qsizetype count = Count();
    if (count == 0)
        return {};
    // An aimed place outside the old list starts at the first match going forward, or at the last
    // going back.
    if (aimed < 0 || aimed >= oldCount)
        return {forward ? 0 : count - 1, false};
    auto oldRow = [&](qsizetype i) {
        const qsizetype first = qsizetype(before[0].size());
        return i < first ? before[0][size_t(i)].Row : before[1][size_t(i - first)].Row;
    };
    // Maps each new hit's row address to its place in the new order.
    std::unordered_map<const TRow *, qsizetype> place;
    place.reserve(size_t(count));
    qsizetype i = 0;
    for (const auto &part : FParts)
        for (const THit &hit : part)
            place.emplace(hit.Row, i++);
    auto placeOf = [&](qsizetype old) {
        const auto found = place.find(oldRow(old));
        return found == place.end() ? qsizetype(-1) : found->second;
    };
    const qsizetype same = placeOf(aimed);
    if (same >= 0)
        return {same, true};
    // The nearest rows before and after it that still match bound its place.
    qsizetype after = -1, prior = -1;
    // Example: old A,B,C; B is gone and the new list is A,C. Then prior=0 and after=1, so forward
    // gives 1 (C) and backward gives 0 (A). If a new row X lands between them, both directions
    // give X.
    for (qsizetype j = aimed + 1; j < oldCount && after < 0; ++j)
        after = placeOf(j);
    for (qsizetype j = aimed - 1; j >= 0 && prior < 0; --j)
        prior = placeOf(j);
    qsizetype target;
    if (forward) {
        target = prior >= 0 ? prior + 1 : (after >= 0 ? after : 0);
        if (after >= 0 && after < target)
            target = after;
        // Past the end, forward wraps to the first match; past the start, backward wraps to the
        // last.
        if (target >= count)
            target = 0;
    } else {
        target = after >= 0 ? after - 1 : (prior >= 0 ? prior : count - 1);
        if (prior >= 0 && prior > target)
            target = prior;
        if (target < 0)
            target = count - 1;
    }
    return {target, false};
}

namespace {

// Runs first here and second on a thread of its own, or both here.
template <class First, class Second>
void runBoth(bool twoThreads, First first, Second second)
{
    // On one thread, first runs before second. On two, get() waits for second and rethrows any
    // exception it threw.
    if (!twoThreads) {
        first();
        second();
        return;
    }
    auto other = std::async(std::launch::async, second);
    first();
    other.get();
}

} // namespace

void TFind::PrepareAll()
{
    FTerritories.clear();
    TRowReader &territory = *FReaders[tTerritory];
    // Territory rows are collected in idxNumber order; each hit's Territory field is an index into
    // this list.
    territory.ReadAllBy(QStringLiteral("idxNumber"), [&] { FTerritories.push_back(territory.Row()); });
    // Each detail table's rows by master row, in one pass over each: the
    // threads only read them.
    FGroups[tSearchData] = FReaders[tSearchData]->Groups(FDM.fldSearchDataTerrID->Index());
    FGroups[tStreet] = FReaders[tStreet]->Groups(FDM.fldStreetTerrID->Index());
    // Residents are grouped by street, not by territory; Scan reaches them through each street.
    FGroups[tResident] = FReaders[tResident]->Groups(FDM.fldResidentStreetID->Index());
    FGroups[tDoNotCall] = FReaders[tDoNotCall]->Groups(FDM.fldDoNotCallTerrID->Index());
    FGroups[tAssignment] = FReaders[tAssignment]->Groups(FDM.fldAssignmentTerrID->Index());
    FGroups[tCall] = FReaders[tCall]->Groups(FDM.fldCallTerrID->Index());
}

void TFind::RunAll(const TMatcher &matcher)
{
    PrepareAll();
    // Splits by number of territories, not by number of residents; the first half's hits go to
    // FParts[0], so reading part 0 then part 1 keeps Number order.
    const size_t middle = TwoThreads() ? FTerritories.size() / 2 : FTerritories.size();
    runBoth(
        TwoThreads(), [&] { Scan(matcher, FGroups, 0, middle, FParts[0]); },
        [&] { Scan(matcher, FGroups, middle, FTerritories.size(), FParts[1]); });
}

bool TFind::RunAllSlice(const TMatcher &matcher, qint64 nsecs)
{
    QElapsedTimer timer;
    timer.start();
    if (FNext == 0) {
        PrepareAll();
        FParts[0].clear();
        FParts[1].clear();
    }
    // A few territories at a time, each half on a thread of its own; the
    // matches all go into the first part, in order.
    constexpr size_t kTerritories = 16;
    std::vector<THit> first, second;
    while (FNext < FTerritories.size()) {
        const size_t end = std::min(FTerritories.size(), FNext + kTerritories);
        // Each batch of up to 16 territories is halved between the threads; both halves are
        // appended in order below, so FParts[1] stays empty.
        const size_t middle = TwoThreads() ? (FNext + end) / 2 : end;
        runBoth(
            TwoThreads(), [&] { Scan(matcher, FGroups, FNext, middle, first); },
            [&] { Scan(matcher, FGroups, middle, end, second); });
        FParts[0].insert(FParts[0].end(), first.begin(), first.end());
        FParts[0].insert(FParts[0].end(), second.begin(), second.end());
        FNext = end;
        // The clock is checked only after a whole batch, so a slice can run past nsecs by one
        // batch.
        if (timer.nsecsElapsed() >= nsecs)
            break;
    }
    return FNext >= FTerritories.size();
}

// Compacts each part in place across calls: FNext is the read position and FKept the write
// position, and FKept <= FNext, so no unread hit is overwritten. The timer is checked after every
// 16384 hits.
bool TFind::RefineSlice(const TMatcher &matcher, qint64 nsecs)
{
    QElapsedTimer timer;
    timer.start();
    // Each part in turn, the hits that still match moved to its front.
    constexpr size_t kHits = 16384;
    while (FPart < FParts.size()) {
        std::vector<THit> &hits = FParts[FPart];
        const size_t end = std::min(hits.size(), FNext + kHits);
        for (; FNext < end; ++FNext) {
            const THit &hit = hits[FNext];
            const int field = MatchingField(hit.Table, hit.Row, matcher);
            if (field < 0)
                continue;
            hits[FKept] = hit;
            hits[FKept++].Field = quint8(field);
        }
        // Once a part is fully read, it is cut to the hits kept and work moves on to the next
        // part.
        if (FNext >= hits.size()) {
            hits.resize(FKept);
            ++FPart;
            FNext = FKept = 0;
        }
        if (timer.nsecsElapsed() >= nsecs)
            break;
    }
    return FPart >= FParts.size();
}

void TFind::Scan(const TMatcher &matcher, const TGroups &groups, size_t from, size_t to, std::vector<THit> &hits) const
{
    hits.clear();
    // Territory and street rows are decoded through readers local to this call.
    TRowReader territory(*FTables[tTerritory]), street(*FTables[tStreet]);
    const int territoryID = FDM.fldTerritoryID->Index();
    const int streetID = FDM.fldStreetID->Index();
    // A detail table's rows of one master row, in the grid's order.
    auto details = [&](int table, qint64 key, auto each) {
        const std::vector<TRowReader::TGroup> &all = groups[size_t(table)];
        const auto group = std::lower_bound(all.begin(), all.end(), key,
                                            [](const TRowReader::TGroup &g, qint64 k) { return g.Key < k; });
        if (group == all.end() || group->Key != key)
            return;
        int place = 0;
        FReaders[size_t(table)]->ForEachIn(*group, [&](const TRow *row) {
            each(row, MatchingField(table, row, matcher), place);
            ++place;
        });
    };
    for (size_t i = from; i < to; ++i) {
        const TRow *t = FTerritories[i];
        auto add = [&](const TRow *s, const TRow *row, int streetPlace, int place, int table, int field) {
            hits.push_back({s, row, quint32(i), qint32(streetPlace), qint32(place), quint8(table), quint8(field)});
        };
        const int field = MatchingField(tTerritory, t, matcher);
        if (field >= 0)
            add(nullptr, t, -1, -1, tTerritory, field);
        territory.Read(t);
        // A null territory ID would match no detail group.
        if (territory.Null(territoryID))
            continue; // no row can name it as its master
        const qint64 id = territory.Number(territoryID);
        details(tSearchData, id, [&](const TRow *row, int field, int place) {
            if (field >= 0)
                add(nullptr, row, -1, place, tSearchData, field);
        });
        // A street hit records the street as both Street and Row, with StreetPlace equal to Place.
        details(tStreet, id, [&](const TRow *s, int field, int streetPlace) {
            if (field >= 0)
                add(s, s, streetPlace, streetPlace, tStreet, field);
            // Residents are searched even when the street itself does not match; a street with a
            // null ID has none.
            street.Read(s);
            if (street.Null(streetID))
                return;
            details(tResident, street.Number(streetID), [&](const TRow *row, int field, int place) {
                if (field >= 0)
                    add(s, row, streetPlace, place, tResident, field);
            });
        });
        // The order of these details calls gives the order of the matches within a territory, as
        // TTable lists them.
        details(tDoNotCall, id, [&](const TRow *row, int field, int place) {
            if (field >= 0)
                add(nullptr, row, -1, place, tDoNotCall, field);
        });
        details(tAssignment, id, [&](const TRow *row, int field, int place) {
            if (field >= 0)
                add(nullptr, row, -1, place, tAssignment, field);
        });
        details(tCall, id, [&](const TRow *row, int field, int place) {
            if (field >= 0)
                add(nullptr, row, -1, place, tCall, field);
        });
    }
}

void TFind::Refine(const TMatcher &matcher)
{
    // Each part is filtered on its own thread; the parts are separate vectors.
    runBoth(TwoThreads(), [&] { Filter(matcher, FParts[0]); }, [&] { Filter(matcher, FParts[1]); });
}

void TFind::Filter(const TMatcher &matcher, std::vector<THit> &hits) const
{
    size_t kept = 0;
    for (const THit &hit : hits) {
        const int field = MatchingField(hit.Table, hit.Row, matcher);
        if (field < 0)
            continue;
        hits[kept] = hit;
        // Field is updated because the new text may first match a different field of the row.
        hits[kept++].Field = quint8(field);
    }
    hits.resize(kept);
}

TFindMatch TFind::Match(qsizetype i) const
{
    // The rows of stale matches may be gone.
    if (Stale())
        throw EVorrelError(QStringLiteral("The tables have changed since the search; search again"));
    if (i < 0 || i >= Count())
        throw EVorrelError(QStringLiteral("No match %1 of %2").arg(i + 1).arg(Count()));
    const qsizetype first = qsizetype(FParts[0].size());
    // Indexes part 0 and then part 1: with parts of sizes 3 and 5, i=4 reads FParts[1][1].
    const THit &hit = i < first ? FParts[0][size_t(i)] : FParts[1][size_t(i - first)];
    TFindMatch m;
    m.Table = FTables[hit.Table];
    m.Field = hit.Field;
    m.StreetPlace = hit.StreetPlace;
    m.Place = hit.Place;

    TRowReader &territory = *FReaders[tTerritory];
    territory.Read(FTerritories[hit.Territory]);
    // TerrID stays -1 when the territory's ID is null.
    if (!territory.Null(FDM.fldTerritoryID->Index()))
        m.TerrID = int(territory.Number(FDM.fldTerritoryID->Index()));
    m.Number = bytes(territory.Text(FDM.fldTerritoryNumber->Index()));
    m.Locality = bytes(territory.Text(FDM.fldTerritoryLocality->Index()));
    if (hit.Street) {
        TRowReader &street = *FReaders[tStreet];
        street.Read(hit.Street);
        m.StreetID = int(street.Number(FDM.fldStreetID->Index()));
        m.Street = bytes(street.Text(FDM.fldStreetName->Index()));
    }
    TRowReader &row = *FReaders[hit.Table];
    row.Read(hit.Row);
    m.Value = bytes(row.Text(hit.Field));
    switch (hit.Table) {
    case tSearchData:
        // For a search term, Street joins the house number and the street name, e.g. "12" and
        // "Main St" give "12 Main St".
        m.Street = joined(row.Text(FDM.fldSearchDataHouseNo->Index()), row.Text(FDM.fldSearchDataStreetName->Index()));
        break;
    case tResident:
        m.Resident = joined(row.Text(FDM.fldResidentFirstName->Index()), row.Text(FDM.fldResidentLastName->Index()));
        m.Phone = bytes(row.Text(FDM.fldResidentPhone->Index()));
        break;
    case tDoNotCall:
        m.Phone = bytes(row.Text(FDM.fldDoNotCallPhone->Index()));
        break;
    case tAssignment:
        m.Resident = bytes(row.Text(FDM.fldAssignmentPublisher->Index()));
        break;
    case tCall:
        // A call stores its publisher in Resident and its own phone in Phone.
        m.Resident = bytes(row.Text(FDM.fldCallPublisher->Index()));
        m.Phone = bytes(row.Text(FDM.fldCallPhone->Index()));
        break;
    default:
        break;
    }
    return m;
}
