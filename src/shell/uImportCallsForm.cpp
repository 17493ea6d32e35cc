/*
 * Builds a dialog over a TImportCalls, held by reference, that shows its plan before anything is
 * recorded. The dialog lists each planned row with its status in a grid. It counts the rows that
 * are new, already recorded and refused, and enables Import only when there is something to write.
 * Choosing another sheet calls SetSheet and builds the preview again. Import runs the import,
 * keeps its summary in FSummary and closes the dialog as accepted.
 */
#include "shell/uImportCallsForm.h"

#include "common/uAnsiCodec.h"
#include "common/uLocaleFormats.h"
#include "shell/uMessageBox.h"
#include "transfer/uImportCalls.h"
#include "transfer/uImportTerms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmImportCalls::TfrmImportCalls(TImportCalls &import, QWidget *parent)
    : QDialog(parent), FImport(import), FSummary(std::make_unique<TCallImportSummary>())
{
    setObjectName(QStringLiteral("frmImportCalls"));
    setWindowTitle(QStringLiteral("Import Call Results"));
    resize(820, 480);
    auto *layout = new QVBoxLayout(this);

    lblFile = new QLabel(QDir::toNativeSeparators(FImport.FileName()));
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblFile);

    auto *sheetRow = new QWidget;
    auto *sheetLayout = new QHBoxLayout(sheetRow);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    cbSheet = new QComboBox;
    cbSheet->setObjectName(QStringLiteral("cbSheet"));
    cbSheet->addItems(FImport.SheetNames());
    cbSheet->setCurrentText(FImport.Sheet());
    auto *lblSheet = new QLabel(QStringLiteral("&Sheet:"));
    lblSheet->setBuddy(cbSheet);
    sheetLayout->addWidget(lblSheet);
    sheetLayout->addWidget(cbSheet);
    sheetLayout->addStretch();
    layout->addWidget(sheetRow);
    // The sheet row shows only when the workbook has more than one sheet.
    sheetRow->setVisible(FImport.SheetNames().size() > 1);

    lblColumns = new QLabel;
    lblColumns->setObjectName(QStringLiteral("lblColumns"));
    lblColumns->setWordWrap(true);
    layout->addWidget(lblColumns);

    layout->addWidget(new QLabel(QStringLiteral("The rows as they will be recorded:")));
    grdPreview = new QTableWidget;
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPreview->verticalHeader()->hide();
    grdPreview->setColumnCount(8);
    grdPreview->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Territory"), QStringLiteral("Phone"),
                                           QStringLiteral("Called"), QStringLiteral("Outcome"), QStringLiteral("Publisher"),
                                           QStringLiteral("Notes"), QStringLiteral("Result")});
    grdPreview->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdPreview, 1);
    lblSummary = new QLabel;
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true); // a refusal names the file
    layout->addWidget(lblSummary);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    btnImport = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    btnImport->setDefault(true);
    // Runs under Guard; when Import throws, FImported stays false and accept is never reached, so
    // the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TMessageBox::Guard([this] { btnImportClick(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(cbSheet, &QComboBox::currentTextChanged, this, [this](const QString &sheet) {
        TMessageBox::Guard([&] { FImport.SetSheet(sheet); });
        // The preview is built again even when SetSheet failed, showing whatever state the import
        // is now in.
        ShowPreview();
    });
    ShowPreview();
    // Shown, a dialog focuses its first button, Cancel, which Return would then press.
    btnImport->setFocus();
}

TfrmImportCalls::~TfrmImportCalls() = default;

const TCallImportSummary &TfrmImportCalls::Summary() const
{
    return *FSummary;
}

void TfrmImportCalls::ShowPreview()
{
    lblColumns->setText(FImport.IgnoredColumnsText());
    lblColumns->setVisible(!lblColumns->text().isEmpty());
    // A refusal of the whole file empties the grid and disables Import.
    if (const QString refusal = FImport.Refusal(); !refusal.isEmpty()) {
        grdPreview->setRowCount(0);
        lblSummary->setText(refusal);
        btnImport->setEnabled(false);
        return;
    }
    QList<TCallImportRow> plan;
    // Should Plan fail under Guard, plan stays empty and every count below is zero.
    TMessageBox::Guard([&] { plan = FImport.Plan(); });
    qsizetype counts[3] = {0, 0, 0};
    qsizetype listed = 0;
    for (const TCallImportRow &r : plan) {
        // Status is used as the index, so its three values must lie in 0 to 2.
        ++counts[r.Status];
        // The flag adds 1 for each row going onto the list.
        listed += r.OntoDoNotCallList;
    }
    // Only the number of new calls is worded with its noun, through CountOf; the other two counts
    // are bare numbers.
    lblSummary->setText(QStringLiteral("%1 to record, %2 already recorded, %3 refused")
                            .arg(CountOf(counts[TCallImportRow::New], QStringLiteral("call"), QStringLiteral("calls")))
                            .arg(counts[TCallImportRow::AlreadyRecorded])
                            .arg(counts[TCallImportRow::Refused])
                        + (listed > 0 ? QStringLiteral("; %1 to go on the do-not-call list")
                                            .arg(CountOf(listed, QStringLiteral("number"), QStringLiteral("numbers")))
                                      : QString()));
    // Only refused rows: Import still writes them to their file.
    btnImport->setEnabled(counts[TCallImportRow::New] > 0 || counts[TCallImportRow::Refused] > 0);

    // The grid gets one row per planned row, in the plan's order.
    grdPreview->setRowCount(int(plan.size()));
    for (int row = 0; row < plan.size(); ++row) {
        const TCallImportRow &r = plan[row];
        QString result;
        switch (r.Status) {
        case TCallImportRow::New:
            result = r.OntoDoNotCallList ? QStringLiteral("new (onto the do-not-call list)") : QStringLiteral("new");
            break;
        case TCallImportRow::AlreadyRecorded: result = QStringLiteral("already recorded"); break;
        case TCallImportRow::Refused: result = QStringLiteral("refused: ") + r.Reason; break;
        }
        const QStringList cells{QString::number(r.Line), AnsiToUnicode(r.Territory), AnsiToUnicode(r.Phone),
                                r.Called.isValid() ? FormatShortDate(r.Called) : QString(),
                                AnsiToUnicode(r.Outcome), AnsiToUnicode(r.Publisher), AnsiToUnicode(r.Notes), result};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Refused rows are tinted red and already recorded ones greyed, and this applies to
            // every cell of the row.
            if (r.Status == TCallImportRow::Refused)
                item->setBackground(QColor(255, 220, 220));
            else if (r.Status == TCallImportRow::AlreadyRecorded)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            // The last column's tooltip shows the full result, such as a long refusal reason.
            if (c == cells.size() - 1)
                item->setToolTip(result);
            grdPreview->setItem(row, c, item);
        }
    }
    grdPreview->resizeColumnsToContents();
}

void TfrmImportCalls::btnImportClick()
{
    *FSummary = FImport.Import();
    // Set only after Import has returned, so Imported and Summary agree.
    FImported = true;
    accept();
}
