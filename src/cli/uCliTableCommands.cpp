/*
 * Runs the table-wide commands on a session: each first calls Load with its own rules, then reads
 * the data module. check counts rows per table file and goes on after a warning that lost no rows.
 * resave loads and then calls SaveTables. find sets load options before loading and streams its
 * matches as tab-separated UTF-8 lines.
 */
#include "cli/uCliTableCommands.h"

#include "cli/uCliSession.h"
#include "common/uAnsiCodec.h"
#include "database/uFind.h"

#include <QFile>

#include <cstdio>

int RunCheck(TCliSession &session)
{
    // True lets check go on after warnings when every row loaded; the return below still gives 1
    // for any warning.
    if (const int stop = session.Load({true, QStringLiteral("The tables did not load in full; check never saves, so "
                                                           "nothing was saved")}))
        return stop;
    TdmMain &dm = session.dm;
    for (const TdmMain::TTableFile &tf : dm.OriginalTableFiles())
        CliOut(QStringLiteral("%1: %2 rows").arg(tf.FileName).arg(tf.Table->TotalRowCount()));
    if (QFile::exists(QString::fromLatin1(SAssignmentFileName)))
        CliOut(QStringLiteral("%1: %2 rows").arg(QString::fromLatin1(SAssignmentFileName)).arg(dm.kbmAssignment->TotalRowCount()));
    if (QFile::exists(QString::fromLatin1(SCallFileName)))
        CliOut(QStringLiteral("%1: %2 rows").arg(QString::fromLatin1(SCallFileName)).arg(dm.kbmCall->TotalRowCount()));
    return session.LoadWarned() ? 1 : 0;
}

int RunResave(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    session.dm.SaveTables();
    return 0;
}

// One line per match: number, locality, street, resident, phone, table.field.
int RunFind(TCliSession &session)
{
    TdmMain &dm = session.dm;
    const QString text = session.Args.value(0);
    // find reads no name filter, and keeps only the residents that hold its text.
    TFind finder(dm);
    // Both options must be set before Load, which reads them.
    session.LoadOptions.LoadNameFilter = false;
    session.LoadOptions.KeepResident = finder.ResidentHolding(UnicodeToAnsi(text));
    if (const int stop = session.Load({true}))
        return stop;

    const QString letter = FirstNonAnsiChar(text);
    if (!letter.isEmpty()) {
        CliError(QStringLiteral("'%1' cannot be stored in the table files; nothing matches").arg(letter));
        return 1;
    }
    finder.Run(UnicodeToAnsi(text));
    // The lines go out in UTF-8 through one buffer, written in large pieces.
    QByteArray lines;
    auto flush = [&] {
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
        lines.clear();
    };
    // A value holding a tab or a line break would break its line apart.
    auto column = [&](const QByteArray &value) {
        for (const char c : value) {
            // Bytes from 0x80 up are mapped through AnsiCharToUnicode and appended as UTF-8, so
            // one byte may become two or three.
            const auto b = static_cast<unsigned char>(c);
            if (c == '\t' || c == '\r' || c == '\n')
                lines += ' ';
            else if (b < 0x80)
                lines += c;
            else
                lines += QString(QChar(AnsiCharToUnicode(b))).toUtf8();
        }
        // Each of the five columns ends with a tab, so Where() follows the phone as the sixth
        // field.
        lines += '\t';
    };
    for (qsizetype i = 0; i < finder.Count(); ++i) {
        const TFindMatch m = finder.Match(i);
        for (const QByteArray *value : {&m.Number, &m.Locality, &m.Street, &m.Resident, &m.Phone})
            column(*value);
        lines += m.Where().toUtf8();
        lines += '\n';
        // At 65536 bytes the buffer is written out, keeping memory bounded however many matches
        // there are.
        if (lines.size() >= (1 << 16))
            flush();
    }
    flush();
    std::fflush(stdout);
    // No match gives exit 1.
    return finder.Count() > 0 ? 0 : 1;
}
