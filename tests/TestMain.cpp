/*
 * Gives each test folder's executable one main that runs every test class registered by
 * VORREL_TEST_CLASS, or only the class named in the first argument. Registration happens in static
 * initializers, before main runs.
 */
#include "TestMain.h"

#include <QApplication>
#include <QTest>

#include <map>
#include <memory>
#include <string>

namespace {
std::map<std::string, std::function<QObject *()>> &registry()
{
    // A static inside a function is built on first use, so registrations from other files' static
    // initializers never find it unconstructed.
    static std::map<std::string, std::function<QObject *()>> classes;
    return classes;
}
} // namespace

int RegisterTestClass(const char *name, std::function<QObject *()> create)
{
    // Registering a name twice replaces the earlier factory. The returned count only gives the
    // macro a value to initialize.
    registry()[name] = std::move(create);
    return int(registry().size());
}

// Usage: tst_<folder> [TestClass] [Qt Test options and test functions]
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    QStringList args = app.arguments();
    std::string only;
    // The class name is removed from the arguments so Qt Test does not read it as one of its own
    // options or as a test function.
    if (args.size() > 1 && registry().count(args[1].toStdString())) {
        only = args[1].toStdString();
        args.removeAt(1);
    }
    int failed = 0;
    for (const auto &[name, create] : registry()) {
        if (!only.empty() && name != only)
            continue;
        std::unique_ptr<QObject> test(create());
        failed += QTest::qExec(test.get(), args);
    }
    // The exit code is the failure total added up over the classes run, which are taken in name
    // order.
    return failed;
}
