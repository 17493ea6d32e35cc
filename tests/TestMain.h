#pragma once

#include <QObject>
#include <functional>

// Registers a test class with the folder's test executable.
int RegisterTestClass(const char *name, std::function<QObject *()> create);

#define VORREL_TEST_CLASS(Class) \
    static const int Class##Registered = RegisterTestClass(#Class, [] { return new Class; });
