#pragma once

// vorrel-cli's one command line parser and its help texts, both made from the
// table of commands and options (uCliCommands).

#include "cli/uCliCommands.h"

#include <optional>

struct TCommandLine
{
    const TCliCommand *Command = nullptr;
    QStringList Args;
    TCliOptions Options;
    // -h, --help or help [COMMAND]: the text for standard output (exit code 0).
    std::optional<QString> Help;
    // A wrong command line (exit code 2): the message, and the help that
    // follows it on standard error.
    QString Error;
    QString Usage;
};

// Reads the tool's arguments (the program's name first). "--all" is an
// argument of the commands that take one territory or all, wherever it
// stands before "--"; find's TEXT may begin with "-" (find -2399).
TCommandLine ParseCommandLine(const QStringList &arguments);

// `vorrel-cli --help`: every command with one line each, and the options of the tool.
QString CliOverviewHelp();
// `vorrel-cli help COMMAND`: its usage, its help and its options.
QString CliCommandHelp(const TCliCommand &command);
