// The main window's import and export of search terms and contact data, and
// the import of call results.
#include "shell/uMainForm.h"

#include "common/uAnsiCodec.h"
#include "common/uTextUtils.h"
#include "transfer/uExportContacts.h"
#include "transfer/uImportCalls.h"
#include "transfer/uImportTerms.h"
#include "database/uMainDM.h"
#include "shell/uImportCallsForm.h"
#include "shell/uImportForm.h"
#include "shell/uMessageBox.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>

void TfrmMain::CreateTransferActions(QMenu *file)
{
    actImportSearchTerms = new QAction(QStringLiteral("&Import Search Terms..."), this);
    // The object names let each action be found by name, for example with findChild.
    actImportSearchTerms->setObjectName(QStringLiteral("actImportSearchTerms"));
    actExportContacts = new QAction(QStringLiteral("&Export Contact Data..."), this);
    actExportContacts->setObjectName(QStringLiteral("actExportContacts"));
    connect(actImportSearchTerms, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actImportSearchTermsExecute(); }); });
    connect(actExportContacts, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actExportContactsExecute(); }); });
    actImportCallResults = new QAction(QStringLiteral("Import &Call Results..."), this);
    actImportCallResults->setObjectName(QStringLiteral("actImportCallResults"));
    connect(actImportCallResults, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actImportCallResultsExecute(); }); });
    file->addSeparator();
    file->addAction(actImportSearchTerms);
    file->addAction(actExportContacts);
    file->addAction(actImportCallResults);
    file->addSeparator();
}

void TfrmMain::actImportSearchTermsExecute()
{
    // Open edits are posted first, so the import works on the rows as the user last left them.
    PostPendingEdits();
    // The first import or export starts in the home folder; after that the dialog opens where the
    // last file was chosen.
    if (FTransferFolder.isEmpty())
        FTransferFolder = QDir::homePath();
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Import Search Terms"), FTransferFolder,
                                                          QStringLiteral("Spreadsheets (*.xlsx *.ods *.csv *.txt);;Excel workbooks (*.xlsx);;"
                                                                         "OpenDocument spreadsheets (*.ods);;CSV files (*.csv *.txt);;"
                                                                         "All files (*)"));
    // A cancelled dialog gives an empty name: nothing is read and the remembered folder stays as
    // it was.
    if (fileName.isEmpty())
        return;
    // The folder is remembered as soon as a file is chosen, even if the import dialog is later
    // cancelled.
    FTransferFolder = QFileInfo(fileName).absolutePath();
    TImportTerms import(dmMain);
    import.ReadFile(fileName);
    // The current territory's number goes to the dialog only when there is a territory; otherwise
    // an empty array is passed.
    const QByteArray current = HasTerritory() ? dmMain.fldTerritoryNumber->AsString() : QByteArray();
    TfrmImport dialog(import, current, this);
    // Both a cancelled dialog and an accepted one that imported nothing return without a refresh
    // or a summary.
    if (dialog.exec() != QDialog::Accepted || !dialog.Imported())
        return;
    // The caption and counters are refreshed before the modal summary, so the new rows are counted
    // while it is shown.
    AppEventsIdle();
    TMessageBox::Show(QStringLiteral("Import Search Terms"), dialog.Summary().Text(), QMessageBox::Information,
                      QMessageBox::Ok);
}

void TfrmMain::actImportCallResultsExecute()
{
    PostPendingEdits();
    if (FTransferFolder.isEmpty())
        FTransferFolder = QDir::homePath();
    const QString fileName = QFileDialog::getOpenFileName(
        this, QStringLiteral("Import Call Results"), FTransferFolder,
        QStringLiteral("Call results and spreadsheets (*.csv *.txt *.xlsx *.ods);;CSV files (*.csv *.txt);;"
                       "Excel workbooks (*.xlsx);;OpenDocument spreadsheets (*.ods);;All files (*)"));
    if (fileName.isEmpty())
        return;
    FTransferFolder = QFileInfo(fileName).absolutePath();
    // Same flow as the search-term import, except that no current territory is passed to the
    // dialog.
    TImportCalls import(dmMain);
    import.ReadFile(fileName);
    TfrmImportCalls dialog(import, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Imported())
        return;
    AppEventsIdle();
    TMessageBox::Show(QStringLiteral("Import Call Results"), dialog.Summary().Text(), QMessageBox::Information,
                      QMessageBox::Ok);
}

void TfrmMain::actExportContactsExecute()
{
    PostPendingEdits();
    // This caption is also what the chosen text is compared with to tell "all" from one territory.
    const QString all = QStringLiteral("All territories");
    QStringList choices;
    QByteArray current;
    // The current territory is offered only when the table has rows, as "Territory 104 - North
    // Side"; the label is built as ANSI bytes and converted for display.
    if (!dmMain.kbmTerritory->IsEmpty()) {
        current = "Territory " + dmMain.fldTerritoryNumber->AsString() + " - " + dmMain.fldTerritoryLocality->AsString();
        choices << AnsiToUnicode(current);
    }
    choices << all;
    bool ok = false;
    // Index 0 is preselected (the current territory if there is one, otherwise All territories),
    // and the list can't be edited; ok stays false on Cancel.
    const QString which = QInputDialog::getItem(this, QStringLiteral("Export Contact Data"),
                                                QStringLiteral("Export the residents of:"), choices, 0, false, &ok);
    if (!ok)
        return;
    const bool one = which != all;
    // For one territory the file name is its label passed through CleanFileName with '_' as the
    // replacement, plus ".xlsx"; for all territories it is "Contact Data.xlsx".
    const QString suggested = one ? AnsiToUnicode(CleanFileName(current, '_')) + QStringLiteral(".xlsx")
                                  : QStringLiteral("Contact Data.xlsx");
    // A workbook first: what people open; CSV for other programs.
    const QString xlsxFilter = QStringLiteral("Excel workbook (*.xlsx)");
    const QString csvFilter = QStringLiteral("CSV files (*.csv)");
    // A dialog object is used instead of the static call so that its name, default suffix and
    // filter signal can be set; it opens on the suggested name inside the remembered folder.
    QFileDialog dialog(this, QStringLiteral("Export Contact Data"),
                       QDir(FTransferFolder.isEmpty() ? QDir::homePath() : FTransferFolder).filePath(suggested),
                       xlsxFilter + QStringLiteral(";;") + csvFilter);
    dialog.setObjectName(QStringLiteral("dlgExportContacts"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectNameFilter(xlsxFilter);
    // On a filter change the typed name's ending is swapped: "list.csv" becomes "list.xlsx" with
    // the workbook filter, and "a.b.csv" keeps "a.b"; folders and names with no base name are left
    // alone.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, xlsxFilter](const QString &filter) {
        const bool xlsx = filter == xlsxFilter;
        dialog.setDefaultSuffix(xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"));
        // The name typed so far follows the format chosen.
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo info(chosen.first());
            if (!info.isDir() && !info.completeBaseName().isEmpty())
                dialog.selectFile(info.completeBaseName() + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv")));
        }
    });
    // On Cancel or with no file chosen, nothing is written and the folder is not remembered.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().first();
    // The name's own ending wins over the filter shown.
    TExportFormat format = dialog.selectedNameFilter() == csvFilter ? TExportFormat::Csv : TExportFormat::Xlsx;
    // The filter gives the first guess and the name's ending decides: "list.csv" saved with the
    // workbook filter is written as CSV, and any other ending keeps the filter's format.
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        format = TExportFormat::Xlsx;
    else if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        format = TExportFormat::Csv;
    FTransferFolder = QFileInfo(fileName).absolutePath();
    // An empty id means all territories; otherwise the current territory's ID limits the export.
    std::optional<qint64> id;
    if (one)
        id = dmMain.fldTerritoryID->AsInteger();
    // WriteFile returns the number of residents written; the message uses "resident" for exactly 1
    // and shows the path with native separators.
    const qsizetype count = TExportContacts(dmMain).WriteFile(fileName, id, format);
    TMessageBox::Show(QStringLiteral("Export Contact Data"),
                      QStringLiteral("%1 %2 exported to %3")
                          .arg(count)
                          .arg(count == 1 ? QStringLiteral("resident") : QStringLiteral("residents"),
                               QDir::toNativeSeparators(fileName)),
                      QMessageBox::Information, QMessageBox::Ok);
}
