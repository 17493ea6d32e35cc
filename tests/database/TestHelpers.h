/*
 * Builds test fixtures around the main data module. TFixture owns a temporary folder, a notifier
 * that records warnings instead of showing them, and the module created on that folder. Tests
 * write table files into the folder, call create, and then add rows through the add helpers, each
 * of which appends a row to one table, sets its fields and posts it. Members are destroyed in
 * reverse order, so the module goes before the notifier it was given and before the folder it
 * works in.
 */
#pragma once

#include "../tableengine/TableTestHelpers.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "database/uMainDM.h"
#include "database/uUserNotifier.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <QString>
#include <functional>

// Keeps each warning as 'caption: text', so a test can search the joined list for a file name or a
// line number.
class TRecordingNotifier : public TUserNotifier
{
public:
    void Warning(const QString &caption, const QString &text) override { Warnings << caption + ": " + text; }
    QStringList Warnings;
};

// A data module on a folder of its own.
struct TFixture
{
    QTemporaryDir dir;
    TRecordingNotifier notifier;
    std::unique_ptr<TdmMain> dm;

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const { WriteFileText(path(name), bytes); }
    QByteArray read(const QString &name) const { return ReadFileText(path(name)); }
    // Writes a file as another program would while this run has it loaded:
    // its modification time moves on, however quickly the test runs.
    void writeChanged(const QString &name, const QByteArray &bytes) const { WriteChanged(path(name), bytes); }
    // The file time is set 10 seconds ahead of now, so a check of the modification time sees a
    // change even when the write falls in the same second as the load.
    static void WriteChanged(const QString &filePath, const QByteArray &bytes)
    {
        WriteFileText(filePath, bytes);
        QFile file(filePath);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    }

    // Creates the module; returns the message of an error that escapes creation.
    QString create()
    {
        // dm is assigned before DataModuleCreate runs, so a test that gets an error back still has
        // the module to inspect.
        dm = std::make_unique<TdmMain>(dir.path(), &notifier);
        try {
            dm->DataModuleCreate();
        } catch (const EVorrelError &e) {
            // Only EVorrelError is turned into a message; any other exception leaves the test. An
            // empty result means creation completed.
            return e.message();
        }
        return {};
    }

    // Tests check out territories directly after this call, relying on the posted row being the
    // current territory.
    void addTerritory(const QByteArray &number, const QByteArray &locality = "L")
    {
        dm->kbmTerritory->Append();
        dm->fldTerritoryNumber->SetAsString(number);
        dm->fldTerritoryLocality->SetAsString(locality);
        dm->kbmTerritory->Post();
    }

    void addSearchTerm(const QByteArray &street, const QByteArray &city = {})
    {
        dm->kbmSearchData->Append();
        dm->fldSearchDataStreetName->SetAsString(street);
        // With a city, the state and zip are filled in too.
        if (!city.isEmpty()) {
            dm->fldSearchDataCity->SetAsString(city);
            dm->fldSearchDataState->SetAsString("IL");
            dm->fldSearchDataZip->SetAsString("60601-");
        }
        dm->kbmSearchData->Post();
    }

    void addStreet(const QByteArray &name)
    {
        dm->kbmStreet->Append();
        dm->fldStreetName->SetAsString(name);
        dm->kbmStreet->Post();
    }

    void addResident(const QByteArray &last, const QByteArray &phone = "555-0100")
    {
        dm->kbmResident->Append();
        dm->fldResidentLastName->SetAsString(last);
        dm->fldResidentPhone->SetAsString(phone);
        dm->kbmResident->Post();
    }

    void addDoNotCall(const QByteArray &phone)
    {
        dm->kbmDoNotCall->Append();
        dm->fldDoNotCallPhone->SetAsString(phone);
        dm->kbmDoNotCall->Post();
    }

    // One territory with a search term, a do-not-call entry, a street with two residents.
    void fillOneTerritory(const QByteArray &number)
    {
        addTerritory(number);
        addSearchTerm("Elm St");
        // The phone ends in the territory number padded to four digits, so '1' gives 555-000-0001
        // and each territory gets its own entry.
        addDoNotCall("555-000-" + number.rightJustified(4, '0'));
        addStreet("Elm St");
        addResident("Baker");
        addResident("Carter");
    }
};

