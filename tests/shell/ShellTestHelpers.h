#pragma once

// A data module and a main window on a folder of their own, and ways to type
// into their grids as a user does.

#include "common/uFileUtils.h"
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "shell/uDBGrid.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>


// A data module on a folder of its own and a main window over it.
struct TApp
{
    QTemporaryDir dir;
    std::unique_ptr<TFolderLock> lock;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmMain> frm;
    bool CheckUpdates = false;
    bool AddressDialogs = false;

    explicit TApp(bool show = true, const QByteArray &ini = {})
    {
        TMessageBox::Reset();
        if (!ini.isEmpty())
            WriteFileText(path("Vorrel.ini"), ini);
        Start(show);
    }

    void Start(bool show = true)
    {
        Stop(); // the window goes before its data module, as in the program
        lock = std::make_unique<TFolderLock>(dir.path());
        dm = std::make_unique<TdmMain>(dir.path());
        lock->Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree); // as the program does, before loading
        dm->DataModuleCreate();
        frm = std::make_unique<TfrmMain>(*dm, *lock);
        frm->CheckUpdatesAtShow = CheckUpdates; // tests never reach the internet
        frm->AddressDialogForNewTerms = AddressDialogs;
        if (show) {
            frm->show();
            QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
        }
    }

    void Stop()
    {
        frm.reset();
        dm.reset();
        lock.reset();
    }

    QString path(const QString &name) const { return dir.filePath(name); }
};

// Territories "Loc <number>", the first one current, nothing modified.
inline void addTerritories(TdmMain &dm, std::initializer_list<const char *> numbers)
{
    for (const char *n : numbers) {
        dm.kbmTerritory->Append();
        dm.fldTerritoryNumber->SetAsString(n);
        dm.fldTerritoryLocality->SetAsString(QByteArray("Loc ") + n);
        dm.kbmTerritory->Post();
    }
    dm.kbmTerritory->First();
    dm.Modified = false;
}

inline QLineEdit *openEditor(TDBGrid *grid, int row, int column)
{
    grid->setCurrentIndex(grid->model()->index(row, column));
    grid->edit(grid->currentIndex());
    QWidget *editor = grid->indexWidget(grid->currentIndex());
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit && editor)
        edit = editor->findChild<QLineEdit *>();
    if (edit) {
        edit->setFocus();
        edit->setCursorPosition(0);
    }
    return edit;
}

inline void typeAndEnter(TDBGrid *grid, int row, int column, const QString &text)
{
    QLineEdit *edit = openEditor(grid, row, column);
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!grid->Editing()); // the delegate commits through a queued call
}

inline int columnOf(TDBGrid *grid, TField *field)
{
    return grid->DataSource().ColumnOfField(field->Index());
}

