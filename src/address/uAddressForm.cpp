/*
 * A dialog for entering a search term's address as separate parts: house number, direction, street
 * name, suffix, city, state and ZIP code. The constructor builds the widgets, then FormCreate
 * fills them from the current search data row and draws the preview. Every change to a box or list
 * recomposes the one-line preview in moResult. On OK, done checks the ZIP code and the character
 * set; FormClose then writes normalized values into the search data table, and any error keeps the
 * dialog open. eventFilter shapes the keyboard: Tab and Enter on the buttons, double spaces, the
 * ZIP hyphen and typing into lists.
 */
#include "address/uAddressForm.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"
#include "database/uMainDM.h"
#include "database/uSearchTerm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// The message ValidateZip throws when asked to raise on failure.
const char *const SNotEnoughZipDigits = "Not enough digits in Zip Code";

// Index 0 is an empty item meaning "none". The Find functions start at 1, and the rest of the code
// tests currentIndex() > 0.
QStringList withEmpty(QStringList items)
{
    items.prepend(QString());
    return items;
}

// Upper-case letters, digits and spaces; the caret stays where it was.
void keepUpper(QLineEdit *edit)
{
    // Qt emits textEdited only for user edits, not for setText, so this setText does not fire the
    // handler again. The caret is put back because setText moves it to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int caret = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(caret);
        }
    });
}

} // namespace

// Each list is built once, on first use, and shared afterwards.
const QStringList &TfrmAddress::DirectionItems()
{
    static const QStringList items = withEmpty({"E", "N", "NE", "NW", "S", "SE", "SW", "W"});
    return items;
}

const QStringList &TfrmAddress::SuffixItems()
{
    static const QStringList items = withEmpty(
        {"AVE (AVENUE)", "BLVD (BOULEVARD)", "CIR (CIRCLE)", "CT (COURT)",   "CV (COVE)",      "DR (DRIVE)",
         "EXT (EXTENSION)", "HL (HILL)",     "HTS (HEIGHTS)", "HWY (HIGHWAY)", "LDG (LANDING)", "LN (LANE)",
         "LOOP (LOOP)", "PARK (PARK)",       "PASS (PASS)",   "PATH (PATH)",   "PIKE (PIKE)",   "PKWY (PARKWAY)",
         "PL (PLACE)", "PLZ (PLAZA)",        "PT (POINT)",    "RD (ROAD)",     "RDG (RIDGE)",   "RNCH (RANCH)",
         "ROW (ROW)", "RUN (RUN)",           "SQ (SQUARE)",   "ST (STREET)",   "TER (TERRACE)", "TPKE (TURNPIKE)",
         "TRL (TRAIL)", "VLG (VILLAGE)",     "VLY (VALLEY)",  "VW (VIEW)",     "WALK (WALK)",   "WAY (WAY)",
         "XNG (CROSSING)"});
    return items;
}

const QStringList &TfrmAddress::StateItems()
{
    static const QStringList items = withEmpty(
        {"AK (ALASKA)",        "AL (ALABAMA)",       "AR (ARKANSAS)",      "AZ (ARIZONA)",
         "CA (CALIFORNIA)",    "CO (COLORADO)",      "CT (CONNECTICUT)",   "DC (DISTRICT OF COLUMBIA)",
         "DE (DELAWARE)",      "FL (FLORIDA)",       "GA (GEORGIA)",       "HI (HAWAII)",
         "IA (IOWA)",          "ID (IDAHO)",         "IL (ILLINOIS)",      "IN (INDIANA)",
         "KS (KANSAS)",        "KY (KENTUCKY)",      "LA (LOUISIANA)",     "MA (MASSACHUSETTS)",
         "MD (MARYLAND)",      "ME (MAINE)",         "MI (MICHIGAN)",      "MN (MINNESOTA)",
         "MO (MISSOURI)",      "MS (MISSISSIPPI)",   "MT (MONTANA)",       "NC (NORTH CAROLINA)",
         "ND (NORTH DAKOTA)",  "NE (NEBRASKA)",      "NH (NEW HAMPSHIRE)", "NJ (NEW JERSEY)",
         "NM (NEW MEXICO)",    "NV (NEVADA)",        "NY (NEW YORK)",      "OH (OHIO)",
         "OK (OKLAHOMA)",      "OR (OREGON)",        "PA (PENNSYLVANIA)",  "RI (RHODE ISLAND)",
         "SC (SOUTH CAROLINA)", "SD (SOUTH DAKOTA)", "TN (TENNESSEE)",     "TX (TEXAS)",
         "UT (UTAH)",          "VA (VIRGINIA)",      "VT (VERMONT)",       "WA (WASHINGTON)",
         "WI (WISCONSIN)",     "WV (WEST VIRGINIA)", "WY (WYOMING)"});
    return items;
}

// The text before the first space: "AVE (AVENUE)" gives "AVE".
QString TfrmAddress::FirstWord(const QString &item)
{
    return item.section(QLatin1Char(' '), 0, 0);
}

// Compares the first two characters of each item with code. Returns -1 when none match; callers
// turn that into the empty item 0 with std::max.
int TfrmAddress::FindStateItem(const QString &code, const QStringList &items)
{
    for (int i = 1; i < items.size(); ++i)
        if (items[i].left(2) == code)
            return i;
    return -1;
}

// A direction counts only when a space follows it, case ignored. "NE ELM" does not match "N",
// because its second character is E.
int TfrmAddress::FindDirectionItem(const QString &street, const QStringList &items)
{
    for (int i = 1; i < items.size(); ++i)
        if (street.startsWith(items[i] + QLatin1Char(' '), Qt::CaseInsensitive))
            return i;
    return -1;
}

// A suffix counts only when a space precedes it. A street that is just "AVE" does not match.
int TfrmAddress::FindSuffixItem(const QString &street, const QStringList &items)
{
    for (int i = 1; i < items.size(); ++i)
        if (street.endsWith(QLatin1Char(' ') + FirstWord(items[i]), Qt::CaseInsensitive))
            return i;
    return -1;
}

TfrmAddress::TfrmAddress(TdmMain &dm, QWidget *parent) : QDialog(parent), FDM(dm)
{
    setObjectName(QStringLiteral("frmAddress"));
    setWindowTitle(QStringLiteral("Address Entry Form"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);

    moResult = new QLabel(this);
    moResult->setObjectName(QStringLiteral("moResult"));
    moResult->setTextFormat(Qt::PlainText);
    moResult->setFrameShape(QFrame::StyledPanel);
    moResult->setFrameShadow(QFrame::Sunken);
    moResult->setMinimumHeight(moResult->fontMetrics().height() + 8);
    QFont bold = moResult->font();
    bold.setBold(true);
    moResult->setFont(bold);
    grid->addWidget(moResult, 0, 0, 1, 3);

    int row = 1;
    // Puts a label, the control and a greyed hint in columns 0 to 2, then moves to the next grid
    // row.
    auto addRow = [&](const char *label, QWidget *control, const char *hint, const char *optional = nullptr) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        grid->addWidget(control, row, 1);
        QString hintText = QString::fromLatin1(hint);
        if (optional)
            hintText += QLatin1Char(' ') + QString::fromLatin1(optional);
        auto *h = new QLabel(hintText, this);
        h->setEnabled(false);
        grid->addWidget(h, row, 2);
        ++row;
    };
    // Every box refreshes the preview on each change and passes its keys through eventFilter.
    auto makeEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &QLineEdit::textChanged, this, &TfrmAddress::AddressChange);
        e->installEventFilter(this);
        return e;
    };
    auto makeList = [this](const char *name, const QStringList &items) {
        auto *cb = new QComboBox(this);
        cb->setObjectName(QString::fromLatin1(name));
        cb->addItems(items);
        connect(cb, &QComboBox::currentIndexChanged, this, &TfrmAddress::AddressChange);
        cb->installEventFilter(this);
        // The popup view is filtered too, so that Tab pressed in an open list reaches eventFilter.
        cb->view()->installEventFilter(this);
        return cb;
    };

    edtNumber = makeEdit("edtNumber");
    // An optional sign and digits; the validator alone lets a sign through only at the start.
    edtNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), edtNumber));
    cbDirection = makeList("cbDirection", DirectionItems());
    edtStreet = makeEdit("edtStreet");
    edtStreet->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9 ]*")), edtStreet));
    keepUpper(edtStreet);
    cbSuffix = makeList("cbSuffix", SuffixItems());
    edtCity = makeEdit("edtCity");
    edtCity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9 ]*")), edtCity));
    keepUpper(edtCity);
    cbState = makeList("cbState", StateItems());
    edtZipCode = makeEdit("edtZipCode");
    edtZipCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")), edtZipCode));
    // Ten characters allow five digits, a hyphen and four digits.
    edtZipCode->setMaxLength(10);

    addRow("House Number", edtNumber, "(Example: 9501)", "(optional)");
    addRow("Street Direction", cbDirection, "(Example: W)", "(optional)");
    addRow("Street Name", edtStreet, "(Example: SAHARA)");
    addRow("Street Suffix", cbSuffix, "(Example: AVE)");
    addRow("City", edtCity, "(Example: LAS VEGAS)");
    addRow("State", cbState, "(Example: NV)");
    addRow("Zip Code", edtZipCode, "(Example: 89117)");

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Tab and Shift+Tab go round the fields only; Enter is OK and Escape
    // Cancel. A space typed while a button had the focus pressed it, and the
    // rest of the address went into the grid behind the closed dialog.
    for (QPushButton *b : {btnOK, btnCancel}) {
        b->setFocusPolicy(Qt::ClickFocus);
        b->installEventFilter(this);
    }
    btnOK->setDefault(true);
    grid->addWidget(buttons, row, 0, 1, 3);
    setTabOrder(edtNumber, cbDirection);
    setTabOrder(cbDirection, edtStreet);
    setTabOrder(edtStreet, cbSuffix);
    setTabOrder(cbSuffix, edtCity);
    setTabOrder(edtCity, cbState);
    setTabOrder(cbState, edtZipCode);

    // Leaving a box trims it; leaving the ZIP code box mends a long one.
    for (QLineEdit *e : {edtStreet, edtCity})
        connect(e, &QLineEdit::editingFinished, e, [e] { e->setText(e->text().trimmed()); });
    // With false, ValidateZip only shortens the text and never throws.
    connect(edtZipCode, &QLineEdit::editingFinished, this, [this] { ValidateZip(false); });
    // Runs last, when every widget it fills exists.
    FormCreate();
}

void TfrmAddress::FormCreate()
{
    // Set before loading, because acceptedBy cuts the loaded street to this length.
    edtStreet->setMaxLength(FDM.fldSearchDataStreetName->Size);
    LoadFromSearchTerm();
    // Called directly so the preview is drawn even when loading changed no box.
    AddressChange();
}

// Direction, name, then the suffix's abbreviation: "N", "ELM" and "ST (STREET)" give "N ELM ST". A
// direction with no name and no suffix leaves a trailing space.
QString TfrmAddress::ComposeStreet() const
{
    QString street;
    if (cbDirection->currentIndex() > 0)
        street += cbDirection->currentText() + QLatin1Char(' ');
    if (!edtStreet->text().isEmpty())
        street += edtStreet->text().trimmed();
    if (cbSuffix->currentIndex() > 0)
        street += QLatin1Char(' ') + FirstWord(cbSuffix->currentText());
    return street;
}

// The preview is the number, the street, then the city, state code and ZIP, each after ", " and
// each only when set.
void TfrmAddress::AddressChange()
{
    QString text;
    if (!edtNumber->text().isEmpty())
        text += edtNumber->text() + QLatin1Char(' ');
    text += ComposeStreet();
    if (!edtCity->text().isEmpty())
        text += QStringLiteral(", ") + edtCity->text().trimmed();
    if (cbState->currentIndex() > 0)
        text += QStringLiteral(", ") + FirstWord(cbState->currentText());
    if (!edtZipCode->text().isEmpty())
        text += QStringLiteral(", ") + edtZipCode->text();
    moResult->setText(text);
}

namespace {
// What a box takes of a text: the characters its validator accepts, one by one.
QString acceptedBy(const QLineEdit *edit, const QString &text)
{
    QString out;
    for (const QChar c : text) {
        QString one(c);
        int pos = 0;
        if (edit->validator()->validate(one, pos) == QValidator::Acceptable)
            out += c;
    }
    return out.left(edit->maxLength());
}
} // namespace

void TfrmAddress::LoadFromSearchTerm()
{
    // With the characters checked one by one, "-12+3" passes whole; the next line keeps the first
    // character and removes later signs, giving "-123".
    QString number = acceptedBy(edtNumber, AnsiToUnicode(FDM.fldSearchDataHouseNo->AsString()).trimmed());
    // A sign counts only as the first character.
    number = number.left(1) + QString(number.mid(1)).remove(QLatin1Char('+')).remove(QLatin1Char('-'));
    edtNumber->setText(number);
    edtCity->setText(acceptedBy(edtCity, AnsiToUnicode(FDM.fldSearchDataCity->AsString()).trimmed()).toUpper());
    edtZipCode->setText(acceptedBy(edtZipCode, AnsiToUnicode(FDM.fldSearchDataZip->Text())));
    // An unknown or empty state code selects the empty item.
    cbState->setCurrentIndex(std::max(FindStateItem(AnsiToUnicode(FDM.fldSearchDataState->AsString()), StateItems()), 0));

    // The stored street is split back into parts: a leading direction is taken off, then a
    // trailing suffix, and the rest is the name. "N ELM ST" gives N, ST and "ELM".
    QString street = AnsiToUnicode(TermStreet(FDM.fldSearchDataStreetName->AsString()));
    const int direction = FindDirectionItem(street, DirectionItems());
    cbDirection->setCurrentIndex(std::max(direction, 0));
    // mid drops the direction, and trimmed drops the space after it.
    if (direction > 0)
        street = street.mid(DirectionItems()[direction].size()).trimmed();
    const int suffix = street.isEmpty() ? -1 : FindSuffixItem(street, SuffixItems());
    cbSuffix->setCurrentIndex(std::max(suffix, 0));
    if (suffix > 0)
        street = street.left(street.size() - FirstWord(SuffixItems()[suffix]).size()).trimmed();
    edtStreet->setText(acceptedBy(edtStreet, street).toUpper());
}

// An empty ZIP is accepted. Six characters, five digits and a hyphen, are cut to five silently.
// Seven to nine are cut to five with a beep, so "89117-12" becomes "89117". Afterwards only 5 or
// 10 characters are valid, so "891" stays invalid and throws only when raiseOnFailure is set.
bool TfrmAddress::ValidateZip(bool raiseOnFailure)
{
    QString zip = edtZipCode->text();
    if (zip.isEmpty())
        return true;
    if (zip.size() == 6) {
        zip.truncate(5);
    } else if (zip.size() >= 7 && zip.size() <= 9) {
        zip.truncate(5);
        QApplication::beep();
    }
    if (zip != edtZipCode->text())
        edtZipCode->setText(zip);
    const bool valid = zip.size() == 5 || zip.size() == 10;
    if (!valid && raiseOnFailure)
        throw EVorrelError(QString::fromLatin1(SNotEnoughZipDigits));
    return valid;
}

void TfrmAddress::done(int result)
{
    // Only OK is checked; Cancel and closing the window go straight to QDialog::done.
    if (result == QDialog::Accepted) {
        // FormCloseQuery, then FormClose: a refusal or a failed write keeps the dialog open.
        try {
            ValidateZip(true);
            // The boxes take only ASCII letters and digits as typed; whatever
            // reached them another way is refused, never stored as "?".
            for (QLineEdit *e : {edtNumber, edtStreet, edtCity, edtZipCode}) {
                // The focus moves to the offending box before CheckAnsiText throws, so the error
                // handler below finds it on a line edit and leaves it there.
                if (!FirstNonAnsiChar(e->text()).isEmpty())
                    e->setFocus();
                CheckAnsiText(e->text());
            }
            FormClose();
        } catch (const EVorrelAbort &) {
            // Not added again: the dialog stays for the user to change the term.
            return;
        } catch (const EVorrelError &e) {
            // Back to the fields, where the next keys are meant to go.
            if (!findChildren<QLineEdit *>().contains(qobject_cast<QLineEdit *>(focusWidget())))
                edtZipCode->setFocus();
            if (OnError)
                OnError(e.message());
            return;
        }
    }
    QDialog::done(result);
}

// Three cases. A row being inserted is filled as it is; a table with rows puts the current row
// into edit; an empty table appends a row with OnNewRecord detached. The handler is restored
// whether or not Append throws.
void TfrmAddress::FormClose()
{
    TMemTable &t = *FDM.kbmSearchData;
    // True only when this method starts the edit or append itself, so only then does a failed Post
    // cancel it.
    const bool ownEdit = t.State() == TDataSetState::dsBrowse;
    if (t.State() == TDataSetState::dsInsert) {
        // the new search term the dialog was opened for
    } else if (!t.IsEmpty()) {
        t.Edit();
    } else {
        // No defaults and no second dialog for the term written here.
        auto newRecord = std::move(t.OnNewRecord);
        t.OnNewRecord = nullptr;
        try {
            t.Append();
        } catch (...) {
            t.OnNewRecord = std::move(newRecord);
            throw;
        }
        t.OnNewRecord = std::move(newRecord);
    }
    // The one form of a term, as the grid and import store it (the ZIP as
    // the grid's mask has it: 89117-).
    FDM.fldSearchDataHouseNo->SetAsString(TermHouseNo(UnicodeToAnsi(edtNumber->text())));
    FDM.fldSearchDataStreetName->SetAsString(TermStreet(UnicodeToAnsi(ComposeStreet())));
    FDM.fldSearchDataCity->SetAsString(TermCity(UnicodeToAnsi(edtCity->text())));
    FDM.fldSearchDataState->SetAsString(cbState->currentIndex() > 0 ? UnicodeToAnsi(FirstWord(cbState->currentText())) : QByteArray());
    const QByteArray zip = UnicodeToAnsi(edtZipCode->text());
    FDM.fldSearchDataZip->SetAsString(TermZip(zip).value_or(zip));
    try {
        t.Post();
    } catch (...) {
        // A term the dialog began to edit is left as it was until OK succeeds.
        if (ownEdit && t.State() != TDataSetState::dsBrowse)
            t.Cancel();
        throw;
    }
}

bool TfrmAddress::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(object, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // A button takes Enter, Escape and a click; a character typed on it
    // (a space too) only sends the focus back to the fields.
    if (object == btnOK || object == btnCancel) {
        // Enter and Escape keep their default handling. Any printable key, a space too, is
        // swallowed and sends the focus to the house number box.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)
            return QDialog::eventFilter(object, event);
        if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
            edtNumber->setFocus();
            return true;
        }
    }
    // No second space after a space in the street and city boxes.
    if ((object == edtStreet || object == edtCity) && key->text() == QLatin1String(" ")) {
        auto *edit = static_cast<QLineEdit *>(object);
        const int caret = edit->cursorPosition();
        // A space right after a space is dropped. It is let through when text is selected, because
        // typing then replaces the selection.
        if (caret > 0 && edit->text().at(caret - 1) == QLatin1Char(' ') && !edit->hasSelectedText())
            return true;
    }
    // "-" only after exactly five characters.
    if (object == edtZipCode && key->text() == QLatin1String("-") && edtZipCode->text().size() != 5)
        return true;
    for (QComboBox *cb : {cbDirection, cbSuffix, cbState}) {
        // Selects the highlighted row, closes the list, focuses the combo box and moves on to the
        // next field.
        if (object == cb->view() && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            // Tab in the open list takes the highlighted entry and goes on.
            cb->setCurrentIndex(cb->view()->currentIndex().row());
            cb->hidePopup();
            cb->setFocus();
            focusNextChild();
            return true;
        }
        // A printable key on a closed list opens it and searches for that key's text.
        if (object == cb && !key->text().isEmpty() && key->text().at(0).isPrint() && !cb->view()->isVisible()) {
            // The list opens as soon as the user types in it.
            cb->showPopup();
            cb->view()->keyboardSearch(key->text());
            return true;
        }
    }
    // Every other event gets the default handling.
    return QDialog::eventFilter(object, event);
}
