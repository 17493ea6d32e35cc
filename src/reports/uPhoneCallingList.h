#pragma once

// The calling list for a phone: one page that needs nothing but itself (its
// style and script inside it, no network use), with an entry per callable
// number of the territory, a tel: link to dial it and the six outcomes to tap.
// What is tapped stays in the browser's storage for that page and comes out
// as CSV for the results import.

#include <QByteArray>
#include <QString>

class QJsonObject;
class TdmMain;

// "Territory #12 - North_East Phone.html" in the Reports folder, for the
// current territory.
QString PhoneCallingListFileName(const TdmMain &dm);
// The current territory's page, UTF-8. pageID names this page's storage: a
// page written again starts with nothing tapped.
QByteArray BuildPhoneCallingList(TdmMain &dm, const QByteArray &pageID);
// Writes the current territory's page into the Reports folder (made when
// missing) and returns its path.
QString CreatePhoneCallingList(TdmMain &dm);

// A value as JSON inside a <script> block: "<", ">" and "&" as \u escapes,
// so that no value can end the block or open a comment.
QByteArray ScriptJson(const QJsonObject &object);
