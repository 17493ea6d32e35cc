/*
 * Builds the check-out and check-in dialogs, where OK closes only once the callback it runs
 * accepts the input. In the check-out dialog, the publisher combo box completes inline against
 * earlier names, ignoring letter case. An event filter on its line edit makes Tab and Enter take
 * the completed name. accept takes the completion again, refuses characters the table files cannot
 * store, then runs OnCheckOut under Guard. The check-in dialog asks only for a date and runs
 * OnCheckIn the same way.
 */
#include "shell/uCheckOutForm.h"

#include "common/uAnsiCodec.h"
#include "shell/uDateField.h"
#include "shell/uMessageBox.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QDialogButtonBox *buttons(QDialog *dialog)
{
    // OK goes to accept and Cancel to reject; accept is virtual, so each dialog's own accept runs
    // on OK.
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
    // NoInsert keeps typed text out of the list, so the list holds only the names passed in.
    cbPublisher->setInsertPolicy(QComboBox::NoInsert);
    cbPublisher->setMinimumWidth(260);
    for (const QByteArray &name : names)
        cbPublisher->addItem(AnsiToUnicode(name));
    // No name is preselected: the field starts empty instead of showing the first name in the
    // list.
    cbPublisher->setCurrentIndex(-1);
    cbPublisher->setEditText(QString());
    cbPublisher->lineEdit()->setMaxLength(60);
    // The rest of the first known name that begins with what is typed is
    // shown selected in the field itself: what the field shows is what OK
    // records, and typing on or Backspace leaves it out.
    cbPublisher->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    cbPublisher->completer()->setFilterMode(Qt::MatchStartsWith);
    cbPublisher->completer()->setCompletionMode(QCompleter::InlineCompletion);
    // The filter lets Tab and Enter take a completion; see eventFilter.
    cbPublisher->lineEdit()->installEventFilter(this);
    edtDate = new TDateField(QDate::currentDate(), this);
    btnBox = buttons(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Publisher:"), cbPublisher);
    form->addRow(QStringLiteral("&Date:"), edtDate);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(btnBox);
    cbPublisher->setFocus();
}

// Whitespace runs are collapsed and letter case ignored, and the first matching item in list order
// is returned as listed: "  maria   lopez " returns "MARIA LOPEZ".
QString TfrmCheckOut::KnownName(const QString &text) const
{
    const QString typed = text.simplified();
    if (typed.isEmpty())
        return {};
    for (int i = 0; i < cbPublisher->count(); ++i)
        if (cbPublisher->itemText(i).compare(typed, Qt::CaseInsensitive) == 0)
            return cbPublisher->itemText(i);
    return {};
}

bool TfrmCheckOut::AcceptCompletion()
{
    QLineEdit *edit = cbPublisher->lineEdit();
    // A completion is the selected rest of the text, behind what was typed.
    const bool completing = edit->hasSelectedText() && edit->selectionStart() > 0
        && edit->selectionStart() + edit->selectedText().size() == edit->text().size();
    const QString known = KnownName(edit->text());
    if (known.isEmpty())
        return false;
    // A known name is shown as it was written before, which is what is recorded.
    if (edit->text() != known)
        edit->setText(known);
    // The cursor goes to the end without selecting, which clears the completion's selection, so
    // the next Enter is not seen as completing and reaches OK.
    edit->end(false);
    return completing;
}

bool TfrmCheckOut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cbPublisher->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only unmodified or keypad keys count: Shift+Tab or Ctrl+Enter pass through untouched.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Tab)
                AcceptCompletion(); // and on to the date
            else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && AcceptCompletion())
                return true; // the name is taken; the next Enter is OK
        }
    }
    return QDialog::eventFilter(watched, event);
}

QByteArray TfrmCheckOut::Publisher() const
{
    // Whitespace runs are collapsed before UnicodeToAnsi converts the text.
    return UnicodeToAnsi(cbPublisher->currentText().simplified());
}

void TfrmCheckOut::accept()
{
    // Taken first, so OK after typing "mar" records the whole name the field showed, not only the
    // typed part.
    AcceptCompletion();
    // A character that FirstNonAnsiChar finds is named in the error, and the dialog stays open
    // with the text.
    const QString letter = FirstNonAnsiChar(cbPublisher->currentText());
    if (!letter.isEmpty()) {
        TMessageBox::ShowError(QStringLiteral("Invalid input value: '%1' cannot be stored in the table files").arg(letter));
        return;
    }
    // Without OnCheckOut, OK just closes; with it, the dialog closes only when Guard reports that
    // the callback did not refuse.
    if (OnCheckOut && !TMessageBox::Guard([&] { OnCheckOut(Publisher(), edtDate->text()); }))
        return; // refused: shown, and the user may correct what was typed
    QDialog::accept();
}

TfrmCheckIn::TfrmCheckIn(const QString &territory, const QString &who, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCheckIn"));
    setWindowTitle(QStringLiteral("Check In ") + territory);
    lblWho = new QLabel(who, this);
    lblWho->setObjectName(QStringLiteral("lblWho"));
    edtDate = new TDateField(QDate::currentDate(), this);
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
    // As in check-out, a refused date keeps the dialog open for correction.
    if (OnCheckIn && !TMessageBox::Guard([&] { OnCheckIn(edtDate->text()); }))
        return;
    QDialog::accept();
}
