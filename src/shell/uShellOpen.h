#pragma once

#include <QString>

// Hands a file or a web address (http/https) to the desktop's default application.
// Returns whether the desktop accepted it; never blocks, never raises.
bool ShellOpen(const QString &target, const QString &parameters = {}, bool useTargetFolder = false,
               bool minimised = false);
