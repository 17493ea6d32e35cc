#pragma once

// The words a person reads about a running query: each engine's state in the
// query dialog and on vorrel-cli's terminal, and the question asked when
// requests failed.

#include "search/uHTTPClient.h"

#include <QList>
#include <QString>

// Why a request failed, in a few plain words ("no connection").
QString PlainReason(const EHTTPError &error);

// "waiting for <service> (N s of M)".
QString EngineWaitingText(const QString &service, int seconds, int ofSeconds);
// "failed: <plain reason>".
QString EngineFailedText(const EHTTPError &error);
QString EngineDoneText();

// One service whose searches failed, for the question.
struct TServiceFailure
{
    QString Name;      // display name
    QString Reason;    // plain words
    int Failed = 0;    // searches that brought nothing back
    bool Unreached = true; // refused, silent or untrusted: never a page
};

// "Some services could not be reached: ... Replace this territory's residents
// with the N found anyway? No keeps the residents you have."
QString FailedRequestsQuestion(const QList<TServiceFailure> &failures, int found);
