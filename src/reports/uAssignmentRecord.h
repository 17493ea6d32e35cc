#pragma once

// The assignment record: one printable page of every territory in number
// order with its locality, its last completed date and its assignments of the
// last two years, kept whole on a page, the headings repeated on each page.

#include <QByteArray>
#include <QDate>
#include <QString>

class TdmMain;

extern const char *const SAssignmentRecordFile; // "Assignment Record.html"

// Its path in the Reports folder.
QString AssignmentRecordFileName(const TdmMain &dm);
QByteArray BuildAssignmentRecord(const TdmMain &dm, const QDate &today = QDate::currentDate());
// Writes the record into the Reports folder (made when missing) and returns its path.
QString CreateAssignmentRecord(const TdmMain &dm);
