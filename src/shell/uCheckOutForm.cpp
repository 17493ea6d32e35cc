#include "shell/uCheckOutForm.h"

#include "common/uAnsiCodec.h"
#include "common/uLocaleFormats.h"
#include "shell/uMessageBox.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QDateEdit *dateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QStringLiteral("edtDate"));
    edit->setDisplayFormat(ShortDateFormat());
    edit->setCalendarPopup(true);
    edit->setMaximumDate(QDate::currentDate()); // no date after today
    return edit;
}

QDialogButtonBox *buttons(QDialog *dialog)
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

TfrmCheckOut::TfrmCheckOut(const QString &territory, const QList<QByteArray> &names, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCheckOut"));
    setWindowTitle(QStringLiteral("Check Out ") + territory);
    cbPublisher = new QComboBox(this);
    cbPublisher->setObjectName(QStringLiteral("cbPublisher"));
    cbPublisher->setEditable(true);
    cbPublisher->setInsertPolicy(QComboBox::NoInsert);
    cbPublisher->setMinimumWidth(260);
    for (const QByteArray &name : names)
        cbPublisher->addItem(AnsiToUnicode(name));
    cbPublisher->setCurrentIndex(-1);
    cbPublisher->setEditText(QString());
    cbPublisher->lineEdit()->setMaxLength(60);
    // Any part of a name completes it, letter case ignored.
    cbPublisher->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    cbPublisher->completer()->setFilterMode(Qt::MatchContains);
    cbPublisher->completer()->setCompletionMode(QCompleter::PopupCompletion);
    edtDate = dateEdit(this);
    btnBox = buttons(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Publisher:"), cbPublisher);
    form->addRow(QStringLiteral("&Date:"), edtDate);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(btnBox);
    cbPublisher->setFocus();
}

QByteArray TfrmCheckOut::Publisher() const
{
    return UnicodeToAnsi(cbPublisher->currentText().simplified());
}

void TfrmCheckOut::accept()
{
    const QString letter = FirstNonAnsiChar(cbPublisher->currentText());
    if (!letter.isEmpty()) {
        TMessageBox::ShowError(QStringLiteral("Invalid input value: '%1' cannot be stored in the table files").arg(letter));
        return;
    }
    if (OnCheckOut && !TMessageBox::Guard([&] { OnCheckOut(Publisher(), edtDate->date()); }))
        return; // refused: shown, and the user may correct it
    QDialog::accept();
}

TfrmCheckIn::TfrmCheckIn(const QString &territory, const QString &who, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCheckIn"));
    setWindowTitle(QStringLiteral("Check In ") + territory);
    lblWho = new QLabel(who, this);
    lblWho->setObjectName(QStringLiteral("lblWho"));
    edtDate = dateEdit(this);
    btnBox = buttons(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Checked out to:"), lblWho);
    form->addRow(QStringLiteral("&Date:"), edtDate);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(btnBox);
    edtDate->setFocus();
}

void TfrmCheckIn::accept()
{
    if (OnCheckIn && !TMessageBox::Guard([&] { OnCheckIn(edtDate->date()); }))
        return;
    QDialog::accept();
}
