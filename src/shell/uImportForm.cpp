/*
 * Shows a modal preview of an import of search terms held by a TImportTerms, lets the user change
 * how the file is read and what each column becomes, and runs the import on request. The
 * constructor builds the widgets from the import's current settings and only then connects their
 * change signals. Each change writes the new choice back into FImport, then calls BuildColumns
 * where the header may differ and ShowPreview, which replans every row and redraws the territory
 * note, summary, Import button and grid. btnImportClick runs the import, keeps its summary and
 * accepts; Imported and Summary report the outcome to the caller.
 */
#include "shell/uImportForm.h"

#include "common/uAnsiCodec.h"
#include "transfer/uImportTerms.h"
#include "shell/uMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Each column combo offers these choices in this order; an item's data is the enum value as an
// int, which the combo's handler casts back to TImportColumn.
const QList<TImportColumn> kChoices = {
    TImportColumn::Ignore,    TImportColumn::Territory, TImportColumn::HouseNo, TImportColumn::Street,
    TImportColumn::Address,   TImportColumn::City,      TImportColumn::State,   TImportColumn::Zip,
    TImportColumn::FirstName, TImportColumn::LastName,  TImportColumn::Name,    TImportColumn::AltName,
    TImportColumn::Phone,     TImportColumn::DoNotCall, TImportColumn::Notes};

// The preview's columns; the result comes last, where a long reason has room.
enum { colLine, colTerritory, colHouseNo, colStreet, colCity, colState, colZip, colResident, colPhone, colResult, colCount };

} // namespace

// FSummary is made here, before any import, so Summary() always has an object to return; it stays
// default-built until btnImportClick fills it.
TfrmImport::TfrmImport(TImportTerms &import, const QByteArray &currentTerritory, QWidget *parent)
    : QDialog(parent), FImport(import), FCurrentTerritory(currentTerritory), FSummary(std::make_unique<TImportSummary>())
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import Search Terms"));
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);

    lblFile = new QLabel(QDir::toNativeSeparators(FImport.FileName()));
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblFile);

    // A CSV file is read by its delimiter and character set, a workbook by its sheet.
    auto *csvReading = new QWidget;
    auto *reading = new QHBoxLayout(csvReading);
    reading->setContentsMargins(0, 0, 0, 0);
    cbDelimiter = new QComboBox;
    cbDelimiter->setObjectName(QStringLiteral("cbDelimiter"));
    cbDelimiter->addItem(QStringLiteral("Comma"), QChar(u','));
    cbDelimiter->addItem(QStringLiteral("Semicolon"), QChar(u';'));
    cbDelimiter->addItem(QStringLiteral("Tab"), QChar(u'\t'));
    // findData gives -1 for a delimiter that is none of the three, and index -1 leaves the combo
    // showing no choice; the character set combo below is set the same way.
    cbDelimiter->setCurrentIndex(cbDelimiter->findData(FImport.Delimiter()));
    auto *lblDelimiter = new QLabel(QStringLiteral("&Delimiter:"));
    lblDelimiter->setBuddy(cbDelimiter);
    cbCharset = new QComboBox;
    cbCharset->setObjectName(QStringLiteral("cbCharset"));
    for (const QString &c : {TSpreadsheetReader::Utf8, TSpreadsheetReader::Windows1252, TSpreadsheetReader::Utf16})
        cbCharset->addItem(c, c);
    cbCharset->setCurrentIndex(cbCharset->findData(FImport.Charset()));
    auto *lblCharset = new QLabel(QStringLiteral("C&haracter set:"));
    lblCharset->setBuddy(cbCharset);
    reading->addWidget(lblDelimiter);
    reading->addWidget(cbDelimiter);
    reading->addSpacing(16);
    reading->addWidget(lblCharset);
    reading->addWidget(cbCharset);
    reading->addStretch();
    layout->addWidget(csvReading);
    auto *workbookReading = new QWidget;
    auto *sheetRow = new QHBoxLayout(workbookReading);
    sheetRow->setContentsMargins(0, 0, 0, 0);
    cbSheet = new QComboBox;
    cbSheet->setObjectName(QStringLiteral("cbSheet"));
    cbSheet->addItems(FImport.SheetNames());
    cbSheet->setCurrentText(FImport.Sheet());
    auto *lblSheet = new QLabel(QStringLiteral("&Sheet:"));
    lblSheet->setBuddy(cbSheet);
    sheetRow->addWidget(lblSheet);
    sheetRow->addWidget(cbSheet);
    sheetRow->addStretch();
    layout->addWidget(workbookReading);
    // Only one of the two reading rows is visible: delimiter and character set for a CSV file,
    // sheet for a workbook.
    csvReading->setVisible(!FImport.IsWorkbook());
    workbookReading->setVisible(FImport.IsWorkbook());

    layout->addWidget(new QLabel(QStringLiteral("Columns of the file, and what each is imported as:")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The height cap makes a file with many columns scroll inside this box instead of pushing the
    // preview grid down.
    scroll->setMaximumHeight(150);
    FColumnsBox = new QWidget;
    FColumnsLayout = new QFormLayout(FColumnsBox);
    scroll->setWidget(FColumnsBox);
    layout->addWidget(scroll);
    lblColumns = new QLabel;
    lblColumns->setObjectName(QStringLiteral("lblColumns"));
    lblColumns->setWordWrap(true);
    layout->addWidget(lblColumns);

    chkCreateTerritories = new QCheckBox(QStringLiteral("&Create territories that do not exist"));
    chkCreateTerritories->setChecked(FImport.CreateTerritories);
    layout->addWidget(chkCreateTerritories);
    lblDefaultTerritory = new QLabel;
    layout->addWidget(lblDefaultTerritory);

    // kPreviewRows is 20, so the caption reads "The first 20 rows as they will be stored:".
    layout->addWidget(new QLabel(QStringLiteral("The first %1 rows as they will be stored:").arg(kPreviewRows)));
    grdPreview = new QTableWidget;
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->verticalHeader()->hide();
    // colCount is the number of entries before it in the enum, ten, matching the ten header labels
    // given next in the same order.
    grdPreview->setColumnCount(colCount);
    grdPreview->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Territory"), QStringLiteral("HouseNo"),
                                           QStringLiteral("StreetName"), QStringLiteral("City"), QStringLiteral("State"),
                                           QStringLiteral("Zip"), QStringLiteral("Resident"), QStringLiteral("Phone"),
                                           QStringLiteral("Result")});
    grdPreview->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdPreview, 1);
    lblSummary = new QLabel;
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true); // a refusal names the file
    layout->addWidget(lblSummary);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    // Import gets AcceptRole, so pressing it emits accepted rather than closing the dialog itself;
    // the handler below decides whether the dialog closes.
    btnImport = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    btnImport->setDefault(true);
    // accept() comes after Import() in btnImportClick, so an exception from the import leaves
    // before FImported is set and before accept, and the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TMessageBox::Guard([this] { btnImportClick(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // These handlers are connected only after every combo and the checkbox got its starting value
    // above, so setting those values ran none of them; the first columns and plan come from the
    // explicit calls after the connections.
    connect(cbDelimiter, &QComboBox::currentIndexChanged, this, [this] {
        FImport.SetDelimiter(cbDelimiter->currentData().toChar());
        BuildColumns();
        ShowPreview();
    });
    connect(cbCharset, &QComboBox::currentIndexChanged, this, [this] {
        FImport.SetCharset(cbCharset->currentData().toString());
        BuildColumns();
        ShowPreview();
    });
    // SetSheet runs inside Guard; the columns and preview are rebuilt afterwards even if it threw,
    // from whatever the import then holds.
    connect(cbSheet, &QComboBox::currentTextChanged, this, [this](const QString &sheet) {
        TMessageBox::Guard([&] { FImport.SetSheet(sheet); });
        BuildColumns();
        ShowPreview();
    });
    // The checkbox cannot change the header, so only the plan is redone, not the column combos.
    connect(chkCreateTerritories, &QCheckBox::toggled, this, [this](bool on) {
        FImport.CreateTerritories = on;
        ShowPreview();
    });
    BuildColumns();
    ShowPreview();
    // Shown, a dialog focuses its first button, Cancel, which Return would then press.
    btnImport->setFocus();
}

// Defaulted here, where TImportSummary is a complete type, because the unique_ptr member must see
// the full type to delete it and the header only declares it.
TfrmImport::~TfrmImport() = default;

const TImportSummary &TfrmImport::Summary() const
{
    return *FSummary;
}

// Replaces the column combos with one per header field of the file as it is read now; the
// delimiter, character set and sheet handlers call it since each can change the header.
void TfrmImport::BuildColumns()
{
    // removeRow deletes each row's label and combo, so cbColumns is emptied right after rather
    // than left pointing at them.
    while (FColumnsLayout->rowCount() > 0)
        FColumnsLayout->removeRow(0);
    cbColumns.clear();
    const QStringList header = FImport.Header();
    for (qsizetype c = 0; c < header.size(); ++c) {
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("cbColumn%1").arg(c));
        for (TImportColumn choice : kChoices)
            combo->addItem(ImportColumnCaption(choice), int(choice));
        // Columns.value falls back to Ignore for a column index that has no entry.
        combo->setCurrentIndex(combo->findData(int(FImport.Columns.value(c, TImportColumn::Ignore))));
        // The handler captures its own column index c, so a choice changes only that slot of
        // FImport.Columns before the plan is redone.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, c, combo] {
            FImport.Columns[c] = TImportColumn(combo->currentData().toInt());
            ShowPreview();
        });
        QString name = header[c].trimmed();
        // A blank header cell is named by its one-based position: index c = 2 shows as "(column
        // 3):".
        if (name.isEmpty())
            name = QStringLiteral("(column %1)").arg(c + 1);
        FColumnsLayout->addRow(name + QLatin1Char(':'), combo);
        cbColumns.append(combo);
    }
}

// Replans the whole file from the current choices, then updates the territory note, summary,
// Import button and the first kPreviewRows grid rows.
void TfrmImport::ShowPreview()
{
    // DefaultTerritory is set before Plan() runs: cleared when some column is mapped to Territory
    // so each row's own value counts, otherwise the territory the dialog was given.
    const bool hasTerritoryColumn = FImport.Columns.contains(TImportColumn::Territory);
    FImport.DefaultTerritory = hasTerritoryColumn ? QByteArray() : FCurrentTerritory;
    if (hasTerritoryColumn)
        lblDefaultTerritory->setText(QStringLiteral("Each row goes to the territory its Territory column names."));
    else if (FCurrentTerritory.isEmpty())
        lblDefaultTerritory->setText(QStringLiteral("The file has no Territory column and no territory is selected."));
    else
        lblDefaultTerritory->setText(QStringLiteral("The file has no Territory column: every row goes to the current territory, %1.")
                                         .arg(AnsiToUnicode(FCurrentTerritory)));

    const QList<TImportRow> plan = FImport.Plan();
    // One slot per status, indexed by TImportRow::Status itself: New, AlreadyThere and Refused.
    qsizetype counts[3] = {0, 0, 0};
    qsizetype mended = 0, residents = 0, doNotCall = 0;
    for (const TImportRow &r : plan) {
        ++counts[r.Status];
        // Each bool adds 0 or 1; refused rows are left out of the mended, resident and Do Not Call
        // counts since none of their data is stored.
        mended += r.ZipMended && r.Status != TImportRow::Refused;
        residents += r.HasResident && r.Status != TImportRow::Refused;
        doNotCall += r.DoNotCall && r.Status != TImportRow::Refused;
    }
    lblColumns->setText(FImport.ColumnsText());
    // With 12 new, 3 already there and 1 refused the line starts with CountOf's wording for 12
    // search terms, then "to import; 3 already there; 1 refused".
    QString summary = QStringLiteral("%1 to import; %2 already there; %3 refused")
                          .arg(CountOf(counts[TImportRow::New], QStringLiteral("search term"), QStringLiteral("search terms")))
                          .arg(counts[TImportRow::AlreadyThere])
                          .arg(counts[TImportRow::Refused]);
    // The resident count and its Do Not Call note appear only when the file maps columns that
    // carry residents.
    if (FImport.HasResidentColumns()) {
        summary += QStringLiteral("; %1 to import").arg(CountOf(residents, QStringLiteral("resident"), QStringLiteral("residents")));
        if (doNotCall > 0)
            summary += QStringLiteral(" (%1 marked Do Not Call)").arg(doNotCall);
    }
    if (mended > 0)
        summary += QStringLiteral("; %1 mended (a spreadsheet had cut the leading 0)")
                       .arg(CountOf(mended, QStringLiteral("ZIP"), QStringLiteral("ZIPs")));
    lblSummary->setText(summary);
    // Only refused rows: Import still writes them to their file.
    btnImport->setEnabled(counts[TImportRow::New] > 0 || counts[TImportRow::Refused] > 0 || residents > 0);
    // The whole file refused (a column named twice, not text in this character
    // set) until another choice above mends it.
    if (const QString refusal = FImport.Refusal(); !refusal.isEmpty()) {
        // A refusal replaces the whole summary and disables Import whatever the counts above
        // allowed.
        lblSummary->setText(refusal);
        btnImport->setEnabled(false);
    }

    // The grid shows at most kPreviewRows rows, while the summary counts every row: a plan of 57
    // rows shows 20, one of 3 shows all 3.
    const int shown = int(std::min<qsizetype>(plan.size(), kPreviewRows));
    grdPreview->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        const TImportRow &r = plan[row];
        auto text = [](const QByteArray &value) { return AnsiToUnicode(value); };
        QString result;
        switch (r.Status) {
        case TImportRow::New: result = r.ZipMended ? QStringLiteral("new (ZIP mended)") : QStringLiteral("new"); break;
        // The term is there; its resident still comes in.
        case TImportRow::AlreadyThere:
            result = r.HasResident ? QStringLiteral("term already there; resident new") : QStringLiteral("already there");
            break;
        case TImportRow::Refused: result = QStringLiteral("refused: ") + r.Reason; break;
        }
        if (r.DoNotCall && r.Status != TImportRow::Refused)
            result += QStringLiteral("; Do Not Call");
        // First and last name are joined by a space and trimmed, so a row with only a last name
        // gets no leading space and one with neither gets an empty cell.
        const QStringList cells{QString::number(r.Line), text(r.Territory), text(r.HouseNo), text(r.Street),
                                text(r.City), text(r.State), text(r.Zip),
                                text((r.FirstName + ' ' + r.LastName).trimmed()), text(r.Phone), result};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Refused rows get a pink background; rows that store nothing new (term there, no
            // resident) are drawn in the disabled text colour; all other rows keep the default
            // look.
            if (r.Status == TImportRow::Refused)
                item->setBackground(QColor(255, 220, 220));
            else if (r.Status == TImportRow::AlreadyThere && !r.HasResident)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            // The result column can be cut off by the grid's width, so its full text, with any
            // refusal reason, is also the tooltip.
            if (c == colResult)
                item->setToolTip(result);
            grdPreview->setItem(row, c, item);
        }
    }
    grdPreview->resizeColumnsToContents();
}

// Stores the import's summary and marks the dialog as imported before accepting, so a caller that
// checks Imported() after exec finds Summary() already filled.
void TfrmImport::btnImportClick()
{
    *FSummary = FImport.Import();
    FImported = true;
    accept();
}
