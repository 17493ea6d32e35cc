#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TImportCalls;
struct TCallImportSummary;

// What an import of call results will do, row by row, before anything is
// recorded: each row as it will be recorded, already recorded, or refused
// with its reason. Import records them; Cancel records nothing.
class TfrmImportCalls : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmImportCalls(TImportCalls &import, QWidget *parent = nullptr);
    ~TfrmImportCalls() override;

    // What the import did, once Import was pressed and it ran.
    bool Imported() const { return FImported; }
    const TCallImportSummary &Summary() const;

    QLabel *lblFile;
    QComboBox *cbSheet; // of a workbook with more than one sheet
    QLabel *lblColumns; // the columns that are not read
    QTableWidget *grdPreview;
    QLabel *lblSummary;
    QPushButton *btnImport;

private:
    void ShowPreview();
    void btnImportClick();

    TImportCalls &FImport;
    bool FImported = false;
    std::unique_ptr<TCallImportSummary> FSummary;
};
