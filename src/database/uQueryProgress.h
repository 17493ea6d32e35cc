#pragma once

#include <QString>

// What a territory query shows while it runs: the query status dialog in the
// window, progress lines in the command-line tool, a recorder in tests. Each
// call also gives the user's clicks (Abort) a chance to be seen.
class TQueryProgress
{
public:
    virtual ~TQueryProgress() = default;
    virtual void SetTerritory(const QString &text) = 0;
    virtual void SetWebsite(const QString &text) = 0;
    virtual void SetSearchTerm(const QString &text) = 0;
    virtual void IncResultsCount() = 0;
};
