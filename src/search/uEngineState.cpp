/*
 * Turns request failures and engine progress into the short phrases shown for each engine, and
 * builds the yes/no question asked when some services' searches failed, naming each service with
 * its reason, its count of searches and whether they were made at all.
 */
#include "search/uEngineState.h"

#include <QStringList>

QString PlainReason(const EHTTPError &error)
{
    // Certificate and Other fall through to Reason(), which gives back the message the error was
    // raised with.
    switch (error.Kind) {
    case EHTTPError::Refused: return QStringLiteral("no connection");
    case EHTTPError::TimedOut: return QStringLiteral("no answer");
    case EHTTPError::Status: return QStringLiteral("the site answered with error %1").arg(error.StatusCode);
    case EHTTPError::NotHTTP: return QStringLiteral("not a web address");
    case EHTTPError::TooLarge: return QStringLiteral("page too large");
    case EHTTPError::Aborted: return QStringLiteral("stopped");
    case EHTTPError::Certificate:
    case EHTTPError::Other: break;
    }
    return error.Reason();
}

QString EngineWaitingText(const QString &service, int seconds, int ofSeconds)
{
    return QStringLiteral("waiting for %1 (%2 s of %3)").arg(service).arg(seconds).arg(ofSeconds);
}

QString EngineFailedText(const EHTTPError &error)
{
    return QStringLiteral("failed: ") + PlainReason(error);
}

QString EngineDoneText()
{
    return QStringLiteral("done");
}

QString FailedRequestsQuestion(const QList<TServiceFailure> &failures, int found)
{
    // The question speaks of unreached services only when every listed service was unreached; one
    // service with a page turns it into "Some searches failed".
    bool unreached = true;
    QStringList services;
    for (const TServiceFailure &f : failures) {
        unreached = unreached && f.Unreached;
        // One failure with Failed 2 and Unreached true prints as "Name (no answer, 2 searches not
        // made)".
        const QString searches = f.Failed == 1 ? QStringLiteral("1 search") : QStringLiteral("%1 searches").arg(f.Failed);
        services << QStringLiteral("%1 (%2, %3 %4)")
                        .arg(f.Name, f.Reason, searches,
                             f.Unreached ? QStringLiteral("not made") : QStringLiteral("failed"));
    }
    QString text;
    // With no failures at all, unreached stays true and the plural opening is used before an empty
    // list.
    if (unreached)
        text = failures.size() == 1 ? QStringLiteral("A service could not be reached: ")
                                    : QStringLiteral("Some services could not be reached: ");
    else
        text = QStringLiteral("Some searches failed: ");
    text += services.join(QStringLiteral("; ")) + QStringLiteral(". ");
    // found 0 asks about removing the residents; any other count asks about replacing them, for
    // example "with the 7 found".
    if (found == 0)
        text += QStringLiteral("Remove this territory's residents anyway, although none were found?");
    else
        text += QStringLiteral("Replace this territory's residents with the %1 found anyway?").arg(found);
    return text + QStringLiteral(" No keeps the residents you have.");
}
