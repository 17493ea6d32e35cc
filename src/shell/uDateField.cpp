/*
 * Builds a date entry from a line edit and a down-arrow button, with a calendar inside a popup
 * frame that the widget owns. The text is never reformatted while it is typed: date() parses it on
 * demand with ParseShortDate, and only setDate and a calendar pick replace it with the short form.
 * F4 or Alt+Down in the text box, or the button, opens the calendar on the typed date, and a pick
 * writes the date back and returns focus to the text.
 */
#include "shell/uDateField.h"

#include "common/uLocaleFormats.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TDateField::TDateField(const QDate &initial, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("edtDate"));
    edtText = new QLineEdit(this);
    edtText->setObjectName(QStringLiteral("edtDateText"));
    // The tip shows today's date in both accepted forms as an example.
    edtText->setToolTip(QStringLiteral("Type the date as %1 or %2, or press Alt+Down for a calendar")
                            .arg(FormatShortDate(QDate::currentDate()), QDate::currentDate().toString(Qt::ISODate)));
    btnCalendar = new QToolButton(this);
    btnCalendar->setObjectName(QStringLiteral("btnCalendar"));
    btnCalendar->setArrowType(Qt::DownArrow);
    btnCalendar->setToolTip(QStringLiteral("Pick the date from a calendar (Alt+Down)"));
    // Tab goes from the text to the next field; the calendar has its key.
    btnCalendar->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(edtText, 1);
    row->addWidget(btnCalendar);
    // Focus given to the widget passes on to the text box.
    setFocusProxy(edtText);

    // A Qt::Popup frame is a separate top-level window that closes when the user clicks outside
    // it; closing it without a pick leaves the text as it was, since only Pick writes.
    FPopup = new QFrame(this, Qt::Popup);
    FPopup->setObjectName(QStringLiteral("frmCalendar"));
    FPopup->setFrameShape(QFrame::StyledPanel);
    FCalendar = new QCalendarWidget(FPopup);
    FCalendar->setObjectName(QStringLiteral("calDate"));
    auto *popupLayout = new QVBoxLayout(FPopup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    popupLayout->addWidget(FCalendar);
    // Both activated (Enter or a double click) and clicked pick a day, so a single click is
    // enough.
    connect(FCalendar, &QCalendarWidget::activated, this, &TDateField::Pick);
    connect(FCalendar, &QCalendarWidget::clicked, this, &TDateField::Pick);
    connect(btnCalendar, &QToolButton::clicked, this, &TDateField::ShowCalendar);
    edtText->installEventFilter(this);

    setDate(initial);
}

QString TDateField::text() const
{
    return edtText->text();
}

QDate TDateField::date() const
{
    return ParseShortDate(edtText->text());
}

void TDateField::setDate(const QDate &date)
{
    edtText->setText(date.isValid() ? FormatShortDate(date) : QString());
    edtText->selectAll();
}

bool TDateField::CalendarShown() const
{
    return FPopup->isVisible();
}

void TDateField::ShowCalendar()
{
    const QDate typed = date();
    // Text that reads as no date opens the calendar on today.
    FCalendar->setSelectedDate(typed.isValid() ? typed : QDate::currentDate());
    FPopup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect room = s->availableGeometry();
        // A popup that would run past the bottom of the screen opens above the widget instead. The
        // x position is kept on screen. Example: with a screen spanning 0..1919, a popup 300 wide
        // and the widget at x 1800, x becomes 1619.
        if (at.y() + FPopup->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - FPopup->height());
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - FPopup->width())));
    }
    FPopup->move(at);
    FPopup->show();
    FCalendar->setFocus(Qt::PopupFocusReason);
}

void TDateField::Pick(const QDate &date)
{
    setDate(date);
    FPopup->hide();
    edtText->setFocus(Qt::PopupFocusReason);
}

bool TDateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // F4 and Alt+Down are consumed, so the line edit does not also act on them.
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
            ShowCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
