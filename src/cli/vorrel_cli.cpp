// vorrel-cli: batch work on the data files of a folder, without the window.
// Its commands are the table in uCliCommands.
#include "cli/uCliCommandLine.h"
#include "cli/uCliSession.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorrel-cli"));
    const TCommandLine line = ParseCommandLine(app.arguments());
    if (line.Help) {
        std::fputs(qPrintable(*line.Help), stdout);
        return 0;
    }
    if (!line.Error.isEmpty()) {
        CliError(line.Error);
        std::fputs(qPrintable(line.Usage), stderr);
        return 2;
    }
    return RunCliCommand(*line.Command, line.Args, line.Options);
}
