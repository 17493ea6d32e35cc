#pragma once

// A date in a dialog: a text box that shows exactly what is typed (the
// user's short form, its day and month with or without a leading zero, or
// 2026-12-03) and a calendar to pick from. The text is read only when it is
// recorded, by the same reading a grid cell gets, so a typed date is never
// turned into another one while it is typed.

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

class TDateField : public QWidget
{
    Q_OBJECT

public:
    // Starts with the date shown in the short form, all of it selected so
    // that typing replaces it.
    explicit TDateField(const QDate &initial, QWidget *parent = nullptr);

    QLineEdit *edtText;
    QToolButton *btnCalendar;

    QString text() const;
    // The date the text reads as; null when it reads as none.
    QDate date() const;
    // Shows the date in the short form, selected.
    void setDate(const QDate &date);

    // The calendar below the box (also Alt+Down or F4 in the box); Enter or
    // a click picks a day, Escape leaves the text as it was.
    void ShowCalendar();
    QCalendarWidget *Calendar() const { return FCalendar; }
    bool CalendarShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Pick(const QDate &date);

    QFrame *FPopup;
    QCalendarWidget *FCalendar;
};
