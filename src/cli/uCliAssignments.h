#pragma once

// vorrel-cli's assignment commands: assign, return, assignments, record.

#include "database/uAssignments.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TdmMain;

struct TAssignmentOptions
{
    QDate Date = QDate::currentDate(); // --date YYYY-MM-DD
    TStandingFilter Filter = TStandingFilter::All;
    int Months = 0;  // of --overdue or --unworked; 0: the default
    QString Error;   // a wrong option: the command line is wrong
};

bool IsAssignmentCommand(const QString &command);
// How many arguments the command takes after its name.
int AssignmentArgumentCount(const QString &command);
// Whether the command writes the table files (and so needs the folder's lock).
bool AssignmentCommandWrites(const QString &command);
// Takes the options of the assignment commands out of the command line when
// its command is one of them.
TAssignmentOptions TakeAssignmentOptions(QStringList &arguments);
// Runs a command on loaded tables; a refusal is an exception naming the rule.
int RunAssignmentCommand(TdmMain &dm, const QString &command, const QStringList &args, const TAssignmentOptions &options,
                         const std::function<void(const QString &)> &out);
