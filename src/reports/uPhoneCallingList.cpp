/*
 * Builds the phone calling page for the current territory by walking its streets and residents and
 * gathering each dialable number once, with every name and address that shares it. A number is
 * marked when the do-not-call list or its last call says so. The walk uses the streets, residents,
 * do-not-call and name-filter tables while their controls are suspended, then rewinds the streets
 * and residents. The gathered numbers become HTML entries and a JSON array for the page's script,
 * which fill the marks of the built-in template in their order.
 */
#include "reports/uPhoneCallingList.h"

#include "common/uAnsiCodec.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "database/uDoNotCallList.h"
#include "database/uLastCalls.h"
#include "database/uMainDM.h"
#include "database/uPhoneNumber.h"
#include "reports/uTerritoryReport.h"
#include "tableengine/uRowReader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

#include <vector>

namespace {

// Converts Windows-1252 bytes to Unicode before HTML-escaping them, so every value reaches the
// UTF-8 page as proper characters.
QString html(const QByteArray &ansi)
{
    return AnsiToUnicode(ansi).toHtmlEscaped();
}

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A number's key as people write it: 702-556-0113, 556-0113.
QByteArray writtenNumber(const QByteArray &key)
{
    // Ten digits such as 7025560113 become 702-556-0113, and seven digits such as 5560113 become
    // 556-0113; any other length is returned as it came.
    if (key.size() == 10)
        return key.left(3) + '-' + key.mid(3, 3) + '-' + key.mid(6);
    if (key.size() == 7)
        return key.left(3) + '-' + key.mid(3);
    return key;
}

// One number of the territory with everyone who has it.
struct TNumber
{
    QByteArray Key, Phone;
    QByteArray Street;
    QByteArrayList Names, Addresses;
    QString Mark; // why it is not offered; empty when it is
    QString LastCall;
};

} // namespace

QString PhoneCallingListFileName(const TdmMain &dm)
{
    return dm.ReportsFolder() + AnsiToUnicode(TerritoryFileStem(dm) + " Phone.html");
}

// Serialises the object compactly, then rewrites the characters that matter inside a script block.
QByteArray ScriptJson(const QJsonObject &object)
{
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Outside a string JSON has none of these; inside one the escape means the same.
    json.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026");
    json.replace("\xe2\x80\xa8", "\\u2028").replace("\xe2\x80\xa9", "\\u2029");
    return json;
}

QByteArray BuildPhoneCallingList(TdmMain &dm, const QByteArray &pageID)
{
    // Suspends the controls of the four tables the walk moves through, for as long as this object
    // lives.
    TControlsDisabled suspended({dm.kbmStreet, dm.kbmResident, dm.kbmDoNotCall, dm.kbmNameFilter});
    // A territory without an ID looks up with -1.
    const qint64 territoryID = dm.fldTerritoryID->IsNull() ? -1 : dm.fldTerritoryID->AsInteger();
    const TDoNotCallList doNotCall(dm);
    const TLastCalls lastCalls(dm, territoryID);
    const bool byName = dm.FilterByName();

    std::vector<TNumber> numbers;
    // Maps a number's key to its index in `numbers`, so the entries keep the order in which each
    // number was first seen.
    QHash<QByteArray, size_t> byKey;
    TMemTable &residents = *dm.kbmResident;
    TRowReader cells(residents);
    const int fFirst = dm.fldResidentFirstName->Index(), fLast = dm.fldResidentLastName->Index(),
              fPhone = dm.fldResidentPhone->Index(), fAddress = dm.fldResidentStreetAddress->Index();
    QByteArray key;
    // For each street, every row the resident table holds while that street is current is read
    // through `cells`.
    for (dm.kbmStreet->First(); !dm.kbmStreet->Eof(); dm.kbmStreet->Next()) {
        const QByteArray street = dm.fldStreetName->AsString();
        for (residents.First(); !residents.Eof(); residents.Next()) {
            cells.ReadCurrent();
            const std::string_view phone = cells.Text(fPhone);
            // Rows without a phone are skipped, and so are rows the name filter rejects when
            // filtering by name is on.
            if (phone.empty() || (byName && !dm.MatchesNameFilter()))
                continue;
            // Trimming keeps a missing first or last name from leaving a blank at either end.
            const QByteArray name = (bytes(cells.Text(fFirst)) + ' ' + bytes(cells.Text(fLast))).trimmed();
            const QByteArray address = bytes(cells.Text(fAddress)).trimmed();
            // A field of several numbers gives an entry to each; one without a
            // full number (fewer than seven digits) can be dialled by no one.
            QByteArrayList keys;
            // Only keys of seven to eleven digits, all of them digits, are kept.
            for (TPhoneNumbers each(phone); each.Next(key);)
                if (key.size() >= 7 && key.size() <= 11 && std::all_of(key.cbegin(), key.cend(), [](char c) { return c >= '0' && c <= '9'; }))
                    keys << key;
            for (const QByteArray &k : keys) {
                auto at = byKey.constFind(k);
                if (at == byKey.cend()) {
                    TNumber n;
                    n.Key = k;
                    // The phone is shown as typed when the field held just this one number;
                    // otherwise each number is shown in its written form.
                    n.Phone = keys.size() == 1 ? bytes(phone).trimmed() : writtenNumber(k);
                    n.Street = street;
                    const QByteArray one = writtenNumber(k);
                    // The do-not-call list and the last calls are looked up by the written form,
                    // not the bare key.
                    if (const TDoNotCallEntry *listed = doNotCall.Find(one, territoryID)) {
                        n.Mark = QStringLiteral("Do not call");
                        // A listing from another territory says which territory it came from.
                        if (listed->TerrID != territoryID)
                            n.Mark += QStringLiteral(" (list of territory %1)").arg(AnsiToUnicode(doNotCall.TerritoryName(listed->TerrID)));
                    }
                    if (const auto last = lastCalls.Find(std::string_view(one.constData(), size_t(one.size())))) {
                        n.LastCall = AnsiToUnicode(last->Outcome) + ' ' + FormatShortDate(last->Called);
                        // A list's mark wins, and the last outcome marks a number only when no
                        // list mark is set; the last-call text is kept either way.
                        if (n.Mark.isEmpty() && last->Outcome == SOutcomeDoNotCall)
                            n.Mark = QStringLiteral("Do not call");
                        else if (n.Mark.isEmpty() && last->Outcome == SOutcomeNotInService)
                            n.Mark = QStringLiteral("Not in service");
                    }
                    // `insert` returns the new position, so the code below works the same for new
                    // and already-seen numbers.
                    at = byKey.insert(k, numbers.size());
                    numbers.push_back(n);
                }
                TNumber &n = numbers[*at];
                // Names and addresses are added only once each, however many rows share the
                // number.
                if (!name.isEmpty() && !n.Names.contains(name))
                    n.Names << name;
                if (!address.isEmpty() && !n.Addresses.contains(address))
                    n.Addresses << address;
            }
        }
    }
    // Rewinds both tables after the walk.
    dm.kbmStreet->First();
    dm.kbmResident->First();

    QString entries;
    QJsonArray script;
    int offered = 0;
    QByteArray street;
    bool first = true;
    // A heading opens each run of numbers from one street; a number also found on a later street
    // stays under the street where it was first seen.
    for (const TNumber &n : numbers) {
        if (first || n.Street != street)
            entries += QStringLiteral("<h2>%1</h2>\n").arg(html(n.Street));
        first = false;
        street = n.Street;
        QStringList names;
        for (const QByteArray &name : n.Names)
            names << QStringLiteral("<b>%1</b>").arg(html(name));
        QStringList addresses;
        for (const QByteArray &address : n.Addresses)
            addresses << html(address);
        const QString who = QStringLiteral("<p class=\"who\">%1<span class=\"address\">%2</span></p>\n")
                                .arg(names.join(QStringLiteral(", ")), addresses.join(QStringLiteral("; ")));
        const QString last = n.LastCall.isEmpty()
            ? QString()
            : QStringLiteral("<p class=\"last\">Last call: %1</p>\n").arg(n.LastCall.toHtmlEscaped());
        const QString phone = html(n.Phone);
        // Marked numbers get no dial link, no outcome buttons and no entry in the script array.
        if (!n.Mark.isEmpty()) {
            entries += QStringLiteral("<section class=\"entry off\">\n%1<p><span class=\"number\">%2</span>"
                                      "<span class=\"mark\">%3</span></p>\n%4</section>\n")
                           .arg(who, phone, n.Mark.toHtmlEscaped(), last);
            continue;
        }
        // Ten digits are a number of the North American plan; fewer are dialled as they are.
        const QString tel = n.Key.size() == 10 ? QStringLiteral("+1") + QString::fromLatin1(n.Key)
                                               : QString::fromLatin1(n.Key);
        QString buttons;
        for (const QByteArray &outcome : CallOutcomes())
            buttons += QStringLiteral("<button type=\"button\" data-outcome=\"%1\" aria-pressed=\"false\">%1</button>")
                           .arg(QString::fromLatin1(outcome).toHtmlEscaped());
        // `data-entry` is the count of entries offered before this one, which is its index in
        // `script`; the two must stay in step.
        entries += QStringLiteral("<section class=\"entry\" data-entry=\"%1\">\n%2<a class=\"dial\" href=\"tel:%3\">%4</a>\n%5"
                                  "<div class=\"outcomes\">%6</div>\n<p class=\"called\"></p>\n"
                                  "<input class=\"notes\" type=\"text\" maxlength=\"100\" placeholder=\"Notes\" aria-label=\"Notes\">\n"
                                  "</section>\n")
                       .arg(offered)
                       .arg(who, tel, phone, last, buttons);
        script.append(QJsonObject{{QStringLiteral("phone"), AnsiToUnicode(n.Phone)}});
        ++offered;
    }
    // The message shows only when no number was gathered at all; when every number is marked, the
    // marked entries still show.
    if (numbers.empty())
        entries = QStringLiteral("<p>No numbers to call.</p>\n");

    const QString number = AnsiToUnicode(dm.fldTerritoryNumber->AsString());
    const QString locality = AnsiToUnicode(dm.fldTerritoryLocality->AsString());
    const QJsonObject data{{QStringLiteral("territory"), number},
                           {QStringLiteral("page"), QString::fromLatin1(pageID)},
                           {QStringLiteral("file"), AnsiToUnicode(TerritoryFileStem(dm))},
                           {QStringLiteral("entries"), script}};
    // Counts the marked numbers, for example 5 gathered with 3 offered gives 2 not to call.
    const qsizetype off = qsizetype(numbers.size()) - offered;
    QString facts = QStringLiteral("%1 %2 to call").arg(offered).arg(offered == 1 ? "number" : "numbers");
    if (off > 0)
        facts += QStringLiteral(", %1 not to call").arg(off);
    facts += QStringLiteral(" &middot; made %1").arg(FormatShortDate(QDate::currentDate()).toHtmlEscaped());

    // Each mark is filled once, in the page's order, so no value is read as a mark.
    QByteArray page = ReadFileText(QStringLiteral(":/templates/Phone_List.html"));
    // The marks are listed in the order they appear in the template.
    const std::pair<QByteArray, QByteArray> fills[] = {
        {"{%Title%}", (QStringLiteral("Vorrel #") + number + QStringLiteral(" - ") + locality + QStringLiteral(" - Phone"))
                          .toHtmlEscaped()
                          .toUtf8()},
        {"{%Heading%}", (QStringLiteral("Vorrel #") + number.toHtmlEscaped() + QStringLiteral(" &nbsp; ") + locality.toHtmlEscaped()).toUtf8()},
        {"{%Facts%}", facts.toUtf8()},
        {"{%Entries%}", entries.toUtf8()},
        {"{%Data%}", ScriptJson(data)},
    };
    QByteArray out;
    qsizetype from = 0;
    // Each mark is searched for only in template text after the previous fill, never in a value. A
    // mark that is missing is skipped, and the next one is searched for from the same point.
    for (const auto &[mark, value] : fills) {
        const qsizetype at = page.indexOf(mark, from);
        if (at < 0)
            continue;
        out += page.mid(from, at - from);
        out += value;
        from = at + mark.size();
    }
    // Copies the template text after the last fill.
    out += page.mid(from);
    return out;
}

QString CreatePhoneCallingList(TdmMain &dm)
{
    QDir().mkpath(dm.ReportsFolder());
    const QString name = PhoneCallingListFileName(dm);
    // Every write gets a new ID.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    WriteFileText(name, BuildPhoneCallingList(dm, id));
    return name;
}
