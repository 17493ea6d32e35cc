/*
 * Builds the settings dialog by hand at fixed pixel positions and fills every control from the
 * data module in the constructor. The overridden done runs FormClose before QDialog::done, so both
 * accept and reject pass through it, and FormClose stores values only when the result is Accepted.
 * Search-site rows are made one per engine name, in order. They are written back by row index
 * against FEngineNames, so the list rows and that name list must stay the same length and order.
 * Any setting that throws while being read stops the constructor, and the dialog never opens.
 */
#include "shell/uSettingsForm.h"

#include "database/uMainDM.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmSettings::TfrmSettings(TdmMain &dm, QWidget *parent, const QStringList &engineNames)
    : QDialog(parent), FDM(dm), FEngineNames(engineNames)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Vorrel Settings"));
    // The fixed-size hint and the close-button-only flags go with setFixedSize below, so the
    // dialog cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    setFont(font);
    // The designed dialog, one row taller for the update switch.
    constexpr int dy = 22;
    // dy pushes every control below the four check boxes down one row: for example, the group box
    // top goes from 81 to 103, the buttons from 372 to 394, and the height from 407 to 429.
    setFixedSize(357, 407 + dy);

    chkNameFilter = new QCheckBox(QStringLiteral("Enable Filtering by Last Name"), this);
    chkNameFilter->setGeometry(16, 8, 189, 17);
    chkRemoveDuplicates = new QCheckBox(QStringLiteral("Enable Duplicate Removal Processing"), this);
    chkRemoveDuplicates->setGeometry(16, 30, 233, 17);
    chkAutoAddressForm = new QCheckBox(QStringLiteral("Enable Auto Address Entry Form"), this);
    chkAutoAddressForm->setGeometry(16, 52, 209, 17);
    chkCheckUpdates = new QCheckBox(QStringLiteral("Check for updates at start"), this);
    chkCheckUpdates->setGeometry(16, 74, 209, 17);

    rgPhoneFilter = new QGroupBox(QStringLiteral("Filter Report by Phone Number"), this);
    rgPhoneFilter->setGeometry(21, 81 + dy, 313, 88);
    // Button ids 0 to 2 are the stored phone-filter values, and id i belongs to the radio made
    // from captions[i].
    rgPhoneFilterItems = new QButtonGroup(this);
    auto *items = new QVBoxLayout(rgPhoneFilter);
    const char *const captions[] = {"Normal (no filter)", "Include only contacts WITH a phone number",
                                    "Include only contacts WITHOUT a phone number"};
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(captions[i]), rgPhoneFilter);
        rgPhoneFilterItems->addButton(radio, i);
        items->addWidget(radio);
    }

    auto *label1 = new QLabel(QStringLiteral("Select which web sites to use for searching:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(4, 181 + dy, 346, 17);
    lbSearchSites = new QListWidget(this);
    lbSearchSites->setGeometry(4, 204 + dy, 346, 157);
    lbSearchSites->setUniformItemSizes(true);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(185, 372 + dy, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(273, 372 + dy, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A setting that cannot be read stops the dialog before it opens, so OK
    // can never write a default over what the user has in the file.
    chkRemoveDuplicates->setChecked(dm.RemoveDuplicates());
    // Each check box takes its stored value; reading a setting that fails throws out of the
    // constructor.
    chkNameFilter->setChecked(dm.FilterByName());
    chkAutoAddressForm->setChecked(dm.AutoAddressForm());
    chkCheckUpdates->setChecked(dm.CheckUpdatesAtStart());
    // A stored value beyond the items selects the last one.
    rgPhoneFilterItems->button(std::min<int>(dm.ReportPhoneFilter(), 2))->setChecked(true);
    for (const QString &name : engineNames) {
        auto *item = new QListWidgetItem(name, lbSearchSites);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setSizeHint(QSize(0, 14));
        item->setCheckState(dm.SearchEngineEnabled(name) ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmSettings::done(int result)
{
    // Values are stored while the widgets still hold the user's choices, before QDialog::done ends
    // exec.
    FormClose(result);
    QDialog::done(result);
}

void TfrmSettings::FormClose(int result)
{
    if (result != QDialog::Accepted)
        return;
    FDM.SetRemoveDuplicates(chkRemoveDuplicates->isChecked());
    FDM.SetFilterByName(chkNameFilter->isChecked());
    FDM.SetAutoAddressForm(chkAutoAddressForm->isChecked());
    // checkedId is -1 when no radio is checked; max turns that into 0, the normal (no filter)
    // choice.
    FDM.SetReportPhoneFilter(quint8(std::max(rgPhoneFilterItems->checkedId(), 0)));
    FDM.SetCheckUpdatesAtStart(chkCheckUpdates->isChecked());
    // Row i was created from engineNames[i] in the constructor, so FEngineNames[i] names the same
    // site.
    for (int i = 0; i < lbSearchSites->count(); ++i)
        FDM.SetSearchEngineEnabled(FEngineNames[i], lbSearchSites->item(i)->checkState() == Qt::Checked);
    // Flushed once, after every setter has run.
    FDM.FlushSettings();
}
