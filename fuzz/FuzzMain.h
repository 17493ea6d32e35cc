#pragma once

// What every fuzz target needs before its first input: a Qt application
// object and a fixed locale.

#include <QCoreApplication>
#include <QLocale>

inline void FuzzInit()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
