#pragma once

#include <QDialog>

#include <QByteArray>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class TImportTerms;
struct TImportSummary;

// The preview of an import: the columns as matched (each can be changed or
// ignored), the delimiter and character set found, and the first rows as they
// will be stored, refused rows marked with their reason. Import adds them;
// Cancel adds nothing.
class TfrmImport : public QDialog
{
    Q_OBJECT

public:
    // Without a territory column, the rows go to the current territory.
    TfrmImport(TImportTerms &import, const QByteArray &currentTerritory, QWidget *parent = nullptr);
    ~TfrmImport() override;

    static constexpr int kPreviewRows = 20;

    // What the import did, once Import was pressed and it ran.
    bool Imported() const { return FImported; }
    const TImportSummary &Summary() const;

    QLabel *lblFile;
    QComboBox *cbDelimiter, *cbCharset;
    QComboBox *cbSheet; // of a workbook, which stands in place of the two above
    QList<QComboBox *> cbColumns; // one per column of the file
    QCheckBox *chkCreateTerritories;
    QLabel *lblDefaultTerritory;
    QLabel *lblColumns; // what each column is imported as, and what is ignored
    QTableWidget *grdPreview;
    QLabel *lblSummary;
    QPushButton *btnImport;

private:
    void BuildColumns();
    void ShowPreview();
    void btnImportClick();

    TImportTerms &FImport;
    QByteArray FCurrentTerritory;
    QFormLayout *FColumnsLayout;
    QWidget *FColumnsBox;
    bool FImported = false;
    std::unique_ptr<TImportSummary> FSummary;
};
