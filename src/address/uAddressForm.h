#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmMain;

// "Address Entry Form": one search term typed part by part, with a preview;
// OK writes it into the current search term (or the one being inserted).
class TfrmAddress : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAddress(TdmMain &dm, QWidget *parent = nullptr);

    // The preview: read, never typed in.
    QLabel *moResult;
    QLineEdit *edtNumber, *edtStreet, *edtCity, *edtZipCode;
    QComboBox *cbDirection, *cbSuffix, *cbState;
    QPushButton *btnOK, *btnCancel;

    // Shows a refusal or a failed write (the dialog then stays open).
    std::function<void(const QString &message)> OnError;

    QString ComposeStreet() const;
    void LoadFromSearchTerm();
    bool ValidateZip(bool raiseOnFailure);

    static const QStringList &DirectionItems();
    static const QStringList &SuffixItems();
    static const QStringList &StateItems();
    // Indexes into the lists above (the empty first entry counts); -1 for none.
    static int FindStateItem(const QString &code, const QStringList &items);
    static int FindDirectionItem(const QString &street, const QStringList &items);
    static int FindSuffixItem(const QString &street, const QStringList &items);
    static QString FirstWord(const QString &item);

protected:
    void done(int result) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void FormCreate();
    void AddressChange();
    void FormClose();

    TdmMain &FDM;
};
