#include "ShellTestHelpers.h"
#include "TestMain.h"

#include "address/uAddressForm.h"
#include "transfer/uImportTerms.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>

namespace {

// The current territory's terms as "house|street|city|state|zip", in order.
QStringList termsOf(TdmMain &dm)
{
    QStringList terms;
    for (dm.kbmSearchData->First(); !dm.kbmSearchData->Eof(); dm.kbmSearchData->Next())
        terms << QString::fromLatin1(dm.fldSearchDataHouseNo->AsString() + '|' + dm.fldSearchDataStreetName->AsString() + '|'
                                     + dm.fldSearchDataCity->AsString() + '|' + dm.fldSearchDataState->AsString() + '|'
                                     + dm.fldSearchDataZip->AsString());
    return terms;
}

void selectTerritory(TdmMain &dm, const QByteArray &number)
{
    QVERIFY(dm.kbmTerritory->Locate(QStringLiteral("Number"), {TValue(number)}, false));
}

// 1217 O'Neil St, Las Vegas, NV 89121 entered one way into the current
// territory, as a person would type it there. Whether it was added.
bool enterTerm(TApp &app, const QString &way)
{
    TdmMain &dm = *app.dm;
    const int before = dm.kbmSearchData->RecordCount();
    if (way == "form") {
        dm.kbmSearchData->Append(); // a new term, as the grid's Insert makes it
        TfrmAddress dlg(dm, app.frm.get());
        dlg.show();
        // A new term comes with the city, state and ZIP of the territory's first.
        for (QLineEdit *e : {dlg.edtNumber, dlg.edtStreet, dlg.edtCity, dlg.edtZipCode})
            e->clear();
        QTest::keyClicks(dlg.edtNumber, "1217");
        QTest::keyClicks(dlg.edtStreet, "o'neil"); // the box takes no apostrophe
        dlg.cbSuffix->setCurrentIndex(dlg.cbSuffix->findText("ST (STREET)"));
        QTest::keyClicks(dlg.edtCity, "las vegas");
        dlg.cbState->setCurrentIndex(dlg.cbState->findText("NV (NEVADA)"));
        QTest::keyClicks(dlg.edtZipCode, "89121");
        dlg.OnError = [](const QString &message) { TMessageBox::ShowError(message); };
        dlg.accept();
        if (dlg.isVisible()) {
            dlg.reject();
            dm.kbmSearchData->Cancel();
        }
    } else if (way == "grid") {
        app.frm->PageControl->setCurrentWidget(app.frm->tabSearch);
        TDBGrid *grid = app.frm->dbgSearchData;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        const int row = dm.kbmSearchData->InsertRow();
        const QList<QPair<TField *, QString>> cells{{dm.fldSearchDataHouseNo, "1217"},
                                                    {dm.fldSearchDataStreetName, "O'Neil  St"},
                                                    {dm.fldSearchDataCity, "Las Vegas"},
                                                    {dm.fldSearchDataState, "nv"},
                                                    {dm.fldSearchDataZip, "89121"}};
        // Typed cell after cell with Tab, as a person fills a row; Enter posts it.
        if (!openEditor(grid, row, columnOf(grid, cells[0].first)))
            return false;
        for (const auto &[field, text] : cells) {
            auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            if (!edit || grid->currentIndex().column() != columnOf(grid, field))
                return false;
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, field == cells.last().first ? Qt::Key_Return : Qt::Key_Tab);
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != edit; }))
                return false;
        }
        if (dm.kbmSearchData->State() != TDataSetState::dsBrowse)
            dm.kbmSearchData->Cancel();
    } else {
        TImportTerms import(dm);
        import.SetBytes("Territory,House,Street,City,State,Zip\r\n" + dm.fldTerritoryNumber->AsString()
                            + ",1217,O'Neil St,Las Vegas,nv,89121\r\n",
                        app.path("terms.csv"));
        import.Import();
    }
    return dm.kbmSearchData->RecordCount() > before;
}

} // namespace

class SearchTermFormsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The address entry form, the grid and import store one term in one form.
    void everyWayIn_storesTheSameTerm_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("address entry form") << "form";
        QTest::newRow("grid") << "grid";
        QTest::newRow("import") << "import";
    }
    void everyWayIn_storesTheSameTerm()
    {
        QFETCH(QString, way);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        QVERIFY(enterTerm(app, way));
        selectTerritory(*app.dm, "101");
        QCOMPARE(termsOf(*app.dm), QStringList{"1217|ONEIL ST|LAS VEGAS|NV|89121-"});
        QVERIFY(TMessageBox::Shown().isEmpty());
    }

    // A term stored in an older form ("O'Neil St", ZIP without its hyphen)
    // still loads, and is the same term to all three ways in: import counts
    // it as already there, the form and the grid ask before adding it again
    // (No keeps it out).
    void termInAnOlderForm_isAlreadyThere_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArray>("held"); // house|street|city|state|zip, as an older version stored it
        for (const char *way : {"form", "grid", "import"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(way) + ", import's old form"))
                << QString::fromLatin1(way) << QByteArray("1217|O'Neil St|Las Vegas|NV|89121-");
            QTest::newRow(qPrintable(QString::fromLatin1(way) + ", form's old form"))
                << QString::fromLatin1(way) << QByteArray("1217|ONEIL ST|LAS VEGAS|NV|89121");
        }
    }
    void termInAnOlderForm_isAlreadyThere()
    {
        QFETCH(QString, way);
        QFETCH(QByteArray, held);
        TApp app(false);
        addTerritories(*app.dm, {"101"});
        const QByteArrayList p = held.split('|');
        app.dm->kbmSearchData->Append();
        for (int i = 0; i < 5; ++i)
            app.dm->kbmSearchData->Field(app.dm->fldSearchDataHouseNo->Index() + i).SetAsString(p[i]);
        app.dm->kbmSearchData->Post();
        app.dm->SaveTables();
        app.Start(); // loads the files again
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        selectTerritory(*app.dm, "101");
        const QStringList before = termsOf(*app.dm);
        QCOMPARE(before.size(), 1);
        QCOMPARE(before[0].toLatin1(), held); // loaded as it was stored

        TMessageBox::Reset();
        TMessageBox::QueueAnswer(QMessageBox::No);
        const bool added = enterTerm(app, way);
        QVERIFY2(!added, qPrintable(TMessageBox::Shown().join(" / ")));
        selectTerritory(*app.dm, "101");
        QCOMPARE(termsOf(*app.dm), before);
        if (way == "import") {
            QVERIFY(TMessageBox::Shown().isEmpty());
        } else {
            QCOMPARE(TMessageBox::Shown(), QStringList{"Vorrel Warning: Territory 101 already has the search term "
                                                       "1217 ONEIL ST, LAS VEGAS, NV, 89121.\r\nAdd it again?"});
        }
    }
};

VORREL_TEST_CLASS(SearchTermFormsTest)
#include "tst_SearchTermForms.moc"
