#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class TdmMain;

// "Vorrel Settings": the switches, the report's phone filter and the search
// engines. OK stores everything and writes the settings file; any other way
// of closing stores nothing.
class TfrmSettings : public QDialog
{
    Q_OBJECT

public:
    // engineNames: the registered search engines, in registry order.
    TfrmSettings(TdmMain &dm, QWidget *parent = nullptr, const QStringList &engineNames = {});

    QCheckBox *chkNameFilter, *chkRemoveDuplicates, *chkAutoAddressForm, *chkCheckUpdates;
    QGroupBox *rgPhoneFilter;
    QButtonGroup *rgPhoneFilterItems;
    QListWidget *lbSearchSites;
    QPushButton *btnOK, *btnCancel;

protected:
    void done(int result) override;

private:
    void FormClose(int result);

    TdmMain &FDM;
    QStringList FEngineNames;
};
