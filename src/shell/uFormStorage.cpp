/*
 * Saves and restores a window's normal rectangle in the ini storage under a section, as
 * left,top,right,bottom, together with the screen's DPI. Restore gives up when FormVersion is
 * negative, when neither position key exists, when the stored DPI differs from the current
 * screen's, or when the right edge is not past the left. A rectangle whose top strip no screen
 * shows is moved to the centre of a screen, keeping its size.
 */
#include "shell/uFormStorage.h"

#include "common/uIniFile.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

int screenDpi(const QWidget &form)
{
    const QScreen *screen = form.screen();
    // 96 stands in when the widget has no screen.
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

// Four numbers split at commas and spaces; a missing or malformed one is fallback[i].
std::array<int, 4> fourNumbers(const QString &text, const std::array<int, 4> &fallback)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    // Parts that are absent or not numbers keep the fallback: "10, x 30" gives {10, fallback[1],
    // 30, fallback[3]}.
    std::array<int, 4> result = fallback;
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok);
        if (ok)
            result[size_t(i)] = n;
    }
    return result;
}

// Whether a screen shows enough of the window's top to take hold of it.
bool OnSomeScreen(const QRect &rect)
{
    // The top strip is where the window is taken hold of to move it.
    const QRect top(rect.left(), rect.top(), rect.width(), std::min(rect.height(), 30));
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry().intersected(top);
        // Enough means at least 100 pixels wide (or the whole of a narrower window) and at least
        // 10 high (or the whole of a shorter strip).
        if (seen.width() >= std::min(rect.width(), 100) && seen.height() >= std::min(top.height(), 10))
            return true;
    }
    return false;
}

} // namespace

void SaveFormPlacement(const QWidget &form, TIniFileStorage &ini, const QString &section)
{
    // When the normal geometry is not valid, the current geometry is saved.
    const QRect r = form.normalGeometry().isValid() ? form.normalGeometry() : form.geometry();
    ini.WriteInteger(section + QStringLiteral("\\FormVersion"), 0);
    ini.WriteInteger(section + QStringLiteral("\\Flags"), 0);
    ini.WriteInteger(section + QStringLiteral("\\PixelsPerInch"), screenDpi(form));
    // This platform keeps no minimised or maximised positions.
    ini.WriteString(section + QStringLiteral("\\MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
    // Stores right and bottom edges rather than a size: an 800×600 window at 10,20 is saved as
    // "10,20,810,620".
    ini.WriteString(section + QStringLiteral("\\NormPos"), QStringLiteral("%1,%2,%3,%4")
                                                             .arg(r.left())
                                                             .arg(r.top())
                                                             .arg(r.left() + r.width())
                                                             .arg(r.top() + r.height()));
}

bool RestoreFormPlacement(QWidget &form, const TIniFileStorage &ini, const QString &section)
{
    if (ini.ReadInteger(section + QStringLiteral("\\FormVersion"), 0) < 0)
        return false;
    const QString minMax = section + QStringLiteral("\\MinMaxPos");
    const QString norm = section + QStringLiteral("\\NormPos");
    if (!ini.ValueExists(minMax) && !ini.ValueExists(norm))
        return false;
    const QRect current = form.geometry();
    // Missing numbers keep the window's current edges.
    const auto pos = fourNumbers(ini.ReadString(norm),
                                 {current.left(), current.top(), current.left() + current.width(),
                                  current.top() + current.height()});
    const int dpi = ini.ReadInteger(section + QStringLiteral("\\PixelsPerInch"), screenDpi(form));
    if (dpi != screenDpi(form) || pos[0] >= pos[2])
        return false;
    // Turns the edges back into a size: "10,20,810,620" gives 800×600 at 10,20.
    QRect placed(pos[0], pos[1], pos[2] - pos[0], pos[3] - pos[1]);
    if (!OnSomeScreen(placed)) {
        // Closed on a monitor that is gone, or beyond this screen's edge.
        const QScreen *screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
        if (screen)
            placed.moveCenter(screen->availableGeometry().center());
    }
    form.setGeometry(placed);
    return true;
}
