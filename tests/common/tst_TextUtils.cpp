/*
 * Data-driven Qt tests for the byte-string helpers. Each _data slot fills a table of named rows,
 * and its twin slot fetches one row at a time and compares the helper's result; the other slots
 * walk a position through repeated calls. The rows fix shared conventions: positions are 1-based,
 * 0 means not found or finished, and a negative start or end asks for the same absolute position
 * but a match that ignores ASCII case. An empty pattern, marker or separator gives 0, an empty
 * result or no change, except that CopyUntil with an empty delimiter copies to the end.
 */
#include "TestMain.h"
#include "common/uTextUtils.h"

#include <QTest>

class TextUtilsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a 1-based start and the 1-based position of the first match at or after it,
    // or 0 when there is none; '?' in the pattern matches any one byte, including a literal '?'.
    void findFrom_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("wildcard") << QByteArray("aXc") << QByteArray("a?c") << qsizetype(1) << qsizetype(1);
        QTest::newRow("wildcard matches a question mark") << QByteArray("a?c") << QByteArray("a?c") << qsizetype(1) << qsizetype(1);
        QTest::newRow("case matters") << QByteArray("ABC") << QByteArray("b") << qsizetype(1) << qsizetype(0);
        // With start -1 the search begins at byte 1 but ignores ASCII case, so 'b' finds the 'B'
        // at position 2.
        QTest::newRow("negative start ignores case") << QByteArray("ABC") << QByteArray("b") << qsizetype(-1) << qsizetype(2);
        // Case folding and the wildcard combine: 'h?llo' matches 'HeLLo' starting at byte 3 of
        // 'xxHeLLo'.
        QTest::newRow("negative start with wildcard") << QByteArray("xxHeLLo") << QByteArray("h?llo") << qsizetype(-1) << qsizetype(3);
        // Bytes outside the ASCII range are compared exactly even when case is ignored, so these
        // two different bytes do not match.
        QTest::newRow("case folding is ASCII only") << QByteArray("\xC9") << QByteArray("\xE9") << qsizetype(-1) << qsizetype(0);
        QTest::newRow("start zero") << QByteArray("abc") << QByteArray("a") << qsizetype(0) << qsizetype(0);
        // A start past the last byte finds nothing, while a start on the last byte, in the next
        // row, still matches there.
        QTest::newRow("start beyond length") << QByteArray("abc") << QByteArray("c") << qsizetype(4) << qsizetype(0);
        QTest::newRow("start at last byte") << QByteArray("abc") << QByteArray("c") << qsizetype(3) << qsizetype(3);
        // The size of a negative start is range-checked the same way, so -4 on a 3-byte text gives
        // 0.
        QTest::newRow("negative start beyond length") << QByteArray("abc") << QByteArray("c") << qsizetype(-4) << qsizetype(0);
        QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << qsizetype(1) << qsizetype(0);
        QTest::newRow("empty text") << QByteArray() << QByteArray("a") << qsizetype(1) << qsizetype(0);
        // In 'abab' the match at 1 lies before start 2, so the next match, at 3, is returned.
        QTest::newRow("match before start skipped") << QByteArray("abab") << QByteArray("ab") << qsizetype(2) << qsizetype(3);
        QTest::newRow("pattern longer than rest") << QByteArray("abcd") << QByteArray("cde") << qsizetype(3) << qsizetype(0);
        // A match must fit wholly inside the text: 'b' sits at 2, but '?' would need a byte 3 in a
        // 2-byte text.
        QTest::newRow("wildcard cannot run past end") << QByteArray("ab") << QByteArray("b?") << qsizetype(1) << qsizetype(0);
        // Embedded NUL bytes are ordinary data. The explicit sizes keep them, and the pair NUL,'c'
        // begins at byte 4 of a, NUL, b, NUL, c.
        QTest::newRow("NUL bytes are data") << QByteArray("a\0b\0c", 5) << QByteArray("\0c", 2) << qsizetype(1) << qsizetype(4);
    }
    void findFrom()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, pattern);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, expected);
        QCOMPARE(FindFrom(text, pattern, start), expected);
    }

    // Each row asks for the last match that lies wholly within the first end bytes. End 0 means
    // the whole text, an end past the text is clamped to it, and a negative end ignores ASCII
    // case.
    void findBackFrom_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<qsizetype>("expected");
        // '<form' occupies bytes 2 to 6 and bytes 9 to 13 of this 15-byte page.
        const QByteArray page("x<form a<form b");
        QTest::newRow("end 0 is end of text") << page << QByteArray("<form") << qsizetype(0) << qsizetype(9);
        // With end 7 the second match is out of reach, and the first, which ends at 6, is found.
        QTest::newRow("end 7") << page << QByteArray("<form") << qsizetype(7) << qsizetype(2);
        // With end 5 even the first match, which needs byte 6, does not fit, so the result is 0
        // although that match starts at 2.
        QTest::newRow("end 5 too early") << page << QByteArray("<form") << qsizetype(5) << qsizetype(0);
        QTest::newRow("end beyond length") << page << QByteArray("<form") << qsizetype(99) << qsizetype(9);
        // Case is ignored only because the end is negative; the same end given as 8 in the next
        // row finds nothing.
        QTest::newRow("negative end ignores case") << QByteArray("x<FORM a") << QByteArray("<form") << qsizetype(-8) << qsizetype(2);
        QTest::newRow("positive end keeps case") << QByteArray("x<FORM a") << QByteArray("<form") << qsizetype(8) << qsizetype(0);
        QTest::newRow("empty pattern") << page << QByteArray() << qsizetype(0) << qsizetype(0);
    }
    void findBackFrom()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, pattern);
        QFETCH(qsizetype, end);
        QFETCH(qsizetype, expected);
        QCOMPARE(FindBackFrom(text, pattern, end), expected);
    }

    // Walks a page as a caller's loop would: pos enters as the 1-based place to start looking and
    // leaves just past the end marker, ready for the next call.
    void extractBetween_scansAPage()
    {
        const QByteArray page("x[a]y[b]");
        // The bytes are x1 [2 a3 ]4 y5 [6 b7 ]8. After 'a' pos is 5, and after 'b' it is 9, one
        // past the end.
        qsizetype pos = 1;
        QCOMPARE(ExtractBetween(page, "[", "]", pos), QByteArray("a"));
        QCOMPARE(pos, qsizetype(5));
        QCOMPARE(ExtractBetween(page, "[", "]", pos), QByteArray("b"));
        QCOMPARE(pos, qsizetype(9));
        // From 9 nothing is left, so the result is empty and pos drops to 0, which tells a loop to
        // stop.
        QCOMPARE(ExtractBetween(page, "[", "]", pos), QByteArray());
        QCOMPARE(pos, qsizetype(0));
    }

    // Every row fails, and each failure must return empty and reset pos to 0, whatever pos was
    // before.
    void extractBetween_failures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("startMarker");
        QTest::addColumn<QByteArray>("endMarker");
        QTest::addColumn<qsizetype>("pos");
        QTest::newRow("missing end marker") << QByteArray("x[abc") << QByteArray("[") << QByteArray("]") << qsizetype(1);
        QTest::newRow("missing start marker") << QByteArray("xabc]") << QByteArray("[") << QByteArray("]") << qsizetype(1);
        // pos 3 points at the closing ']' of a 3-byte text, which leaves no room for a start
        // marker, so it counts as a failure.
        QTest::newRow("position equal to length") << QByteArray("[a]") << QByteArray("[") << QByteArray("]") << qsizetype(3);
        QTest::newRow("position below one") << QByteArray("[a]") << QByteArray("[") << QByteArray("]") << qsizetype(0);
        QTest::newRow("empty marker") << QByteArray("[a]") << QByteArray() << QByteArray("]") << qsizetype(1);
    }
    void extractBetween_failures()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, startMarker);
        QFETCH(QByteArray, endMarker);
        QFETCH(qsizetype, pos);
        QCOMPARE(ExtractBetween(text, startMarker, endMarker, pos), QByteArray());
        QCOMPARE(pos, qsizetype(0));
    }

    // The start marker may use '?', and only the first pair is taken. 'h?ef="' matches 'href="',
    // 'x' is returned, and pos 12 lies just past the closing quote at 11.
    void extractBetween_markersUseWildcardAndEmptyContent()
    {
        qsizetype pos = 1;
        QCOMPARE(ExtractBetween("<a href=\"x\">[]</a>", "h?ef=\"", "\"", pos), QByteArray("x"));
        QCOMPARE(pos, qsizetype(12));
        // Empty content still succeeds. pos becomes 4, just after the ']' at 3, rather than 0,
        // which is what separates it from a failure.
        pos = 1;
        QCOMPARE(ExtractBetween("a[]b", "[", "]", pos), QByteArray());
        QCOMPARE(pos, qsizetype(4));
    }

    // Each row copies from a 1-based start up to, but not including, the first delimiter, or to
    // the end when there is no delimiter.
    void copyUntil_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("up to delimiter") << QByteArray("setup_0.8.9.exe") << QByteArray("_") << qsizetype(1) << QByteArray("setup");
        QTest::newRow("no delimiter gives rest") << QByteArray("setup.exe") << QByteArray("_") << qsizetype(1) << QByteArray("setup.exe");
        // An empty delimiter never matches, so everything from byte 2 onwards is copied.
        QTest::newRow("empty delimiter gives rest") << QByteArray("abc") << QByteArray() << qsizetype(2) << QByteArray("bc");
        // Start 0 is out of range and gives an empty copy.
        QTest::newRow("start zero") << QByteArray("a_b") << QByteArray("_") << qsizetype(0) << QByteArray();
        // A negative start ignores case, so 'x' stops the copy at the 'X' in byte 3.
        QTest::newRow("negative start ignores case") << QByteArray("abXcd") << QByteArray("x") << qsizetype(-1) << QByteArray("ab");
    }
    void copyUntil()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, delimiter);
        QFETCH(qsizetype, start);
        QFETCH(QByteArray, expected);
        QCOMPARE(CopyUntil(text, delimiter, start), expected);
    }

    // Each row takes one token from pos up to the next byte found in separators. pos then moves
    // past that separator, or to 0 when the token ran to the end of the text.
    void nextToken_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("separators");
        QTest::addColumn<qsizetype>("pos");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<qsizetype>("newPos");
        QTest::newRow("first word") << QByteArray("AVE (AVENUE)") << QByteArray(" ") << qsizetype(1) << QByteArray("AVE") << qsizetype(5);
        QTest::newRow("single word") << QByteArray("VLG") << QByteArray(" ") << qsizetype(1) << QByteArray("VLG") << qsizetype(0);
        // A separator between double quotes does not end the token. The quotes stay in the token,
        // and pos 7 is just past the space at 6.
        QTest::newRow("separator inside quotes") << QByteArray("\"A B\" C") << QByteArray(" ") << qsizetype(1) << QByteArray("\"A B\"") << qsizetype(7);
        QTest::newRow("unclosed quote takes rest") << QByteArray("\"A B C") << QByteArray(" ") << qsizetype(1) << QByteArray("\"A B C") << qsizetype(0);
        // A trailing separator leaves pos at 4, one past the 3-byte text; the following row shows
        // that a call from there returns empty with pos 0.
        QTest::newRow("trailing separator") << QByteArray("AB ") << QByteArray(" ") << qsizetype(1) << QByteArray("AB") << qsizetype(4);
        QTest::newRow("after trailing separator") << QByteArray("AB ") << QByteArray(" ") << qsizetype(4) << QByteArray() << qsizetype(0);
        // Unlike NextTerm, a separator directly after another gives an empty token: from pos 2 the
        // '&' there ends an empty token, and pos becomes 3.
        QTest::newRow("empty token") << QByteArray("&&x") << QByteArray("&") << qsizetype(2) << QByteArray() << qsizetype(3);
        // With no separators nothing can end a token, so the result is empty and pos is 0 even
        // though the text is not empty.
        QTest::newRow("no separators") << QByteArray("a b") << QByteArray() << qsizetype(1) << QByteArray() << qsizetype(0);
        // Any byte of the separators string splits, whatever its order in that string, so the ','
        // at 2 ends 'a'.
        QTest::newRow("any of several separators") << QByteArray("a,b;c") << QByteArray(";,") << qsizetype(1) << QByteArray("a") << qsizetype(3);
    }
    void nextToken()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, separators);
        QFETCH(qsizetype, pos);
        QFETCH(QByteArray, token);
        QFETCH(qsizetype, newPos);
        QCOMPARE(NextToken(text, separators, pos), token);
        QCOMPARE(pos, newPos);
    }

    // NextTerm skips runs of separators on both sides of a term. From 1 the leading '&&' is passed
    // over; after 'b' the last '&' at 7 is passed, so pos becomes 8; the next call then ends with
    // an empty result and pos 0.
    void nextTerm_skipsRunsOfSeparators()
    {
        const QByteArray list("&&a&&b&");
        qsizetype pos = 1;
        QCOMPARE(NextTerm(list, "&", pos), QByteArray("a"));
        QCOMPARE(NextTerm(list, "&", pos), QByteArray("b"));
        QCOMPARE(pos, qsizetype(8));
        QCOMPARE(NextTerm(list, "&", pos), QByteArray());
        QCOMPARE(pos, qsizetype(0));
    }

    // Terms are split on '&', and a doubled '&' yields no empty term. Each term is searched for
    // with the same start rules as FindFrom, wildcard included.
    void containsAnyTerm_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("terms");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ignoring case") << QByteArray("SMITH JOHN") << QByteArray("brown&&smith") << qsizetype(-1) << true;
        QTest::newRow("exact case") << QByteArray("SMITH JOHN") << QByteArray("brown&&smith") << qsizetype(1) << false;
        QTest::newRow("empty text") << QByteArray() << QByteArray("smith") << qsizetype(-1) << false;
        QTest::newRow("empty list") << QByteArray("SMITH") << QByteArray() << qsizetype(1) << false;
        QTest::newRow("second term") << QByteArray("JONES") << QByteArray("SMITH&JONES") << qsizetype(1) << true;
        // A quoted term keeps its quotes and its '&', so it matches only text that contains the
        // quotes too, as the next row shows.
        QTest::newRow("quoted ampersand does not split") << QByteArray("A&B") << QByteArray("\"A&B\"") << qsizetype(1) << false;
        QTest::newRow("quoted term must occur with quotes") << QByteArray("x\"A&B\"y") << QByteArray("\"A&B\"") << qsizetype(1) << true;
        QTest::newRow("wildcard term") << QByteArray("MCDONALD") << QByteArray("M?DONALD") << qsizetype(1) << true;
    }
    void containsAnyTerm()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, terms);
        QFETCH(qsizetype, start);
        QFETCH(bool, expected);
        QCOMPARE(ContainsAnyTerm(text, terms, start), expected);
    }

    // Each row splits on the whole separator string and leaves out empty parts; with trim, each
    // part is stripped and any part left blank is dropped.
    void splitText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("doubled and trailing separators") << QByteArray("John  Q Public ") << QByteArray(" ") << false << QByteArrayList{"John", "Q", "Public"};
        QTest::newRow("empty text") << QByteArray() << QByteArray(" ") << false << QByteArrayList{};
        // An empty separator gives no parts at all, rather than the whole text as one part.
        QTest::newRow("empty separator") << QByteArray("a b") << QByteArray() << false << QByteArrayList{};
        QTest::newRow("spaces kept without trim") << QByteArray("a, ,b") << QByteArray(",") << false << QByteArrayList{"a", " ", "b"};
        // The tab, the 0x01 byte and the newline are stripped as well as spaces, so the middle
        // part vanishes. The literal is split after \x01 so that 'b' is not read as part of the
        // hex escape.
        QTest::newRow("trim drops blank parts") << QByteArray("a,\t ,\x01" "b\n") << QByteArray(",") << true << QByteArrayList{"a", "b"};
        QTest::newRow("multi-byte separator") << QByteArray("a<br>b<br><br>c") << QByteArray("<br>") << false << QByteArrayList{"a", "b", "c"};
    }
    void splitText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, separator);
        QFETCH(bool, trim);
        QFETCH(QByteArrayList, expected);
        QCOMPARE(SplitText(text, separator, trim), expected);
    }

    // Each filter runs while the table is being built, so the test slot only compares the stored
    // result with the expected bytes.
    void filters_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("KeepChars") << KeepChars("(1) 2-3", "0123456789") << QByteArray("123");
        QTest::newRow("KeepChars empty list") << KeepChars("abc", "") << QByteArray();
        QTest::newRow("KeepDigits") << KeepDigits("v0.8.8.0") << QByteArray("0880");
        // Runs of the given byte shrink to one byte but are not trimmed, so the trailing space
        // survives.
        QTest::newRow("CollapseRuns") << CollapseRuns("a  b   c ", ' ') << QByteArray("a b c ");
        QTest::newRow("ReplaceChar") << ReplaceChar("12 Main St", ' ', '+') << QByteArray("12+Main+St");
        QTest::newRow("ReplaceChars") << ReplaceChars("a:b/c", ":/", '_') << QByteArray("a_b_c");
        QTest::newRow("TrimChar all") << TrimChar("___", '_') << QByteArray();
        QTest::newRow("TrimChar ends") << TrimChar("__a_b__", '_') << QByteArray("a_b");
        QTest::newRow("TrimCharRight") << TrimCharRight("  a  ", ' ') << QByteArray("  a");
        // The tab before the NUL becomes a space. Everything from the NUL onwards is left as it
        // is, so the second tab remains.
        QTest::newRow("BlankCharsNotIn stops at NUL")
            << BlankCharsNotIn(QByteArray("a\tb\0\t", 5), PrintableAsciiSet()) << QByteArray("a b\0\t", 5);
        QTest::newRow("CleanText")
            << CleanText("  Main\tSt  ", PrintableAsciiSet()) << QByteArray("Main St");
        // The byte outside the set and the CR LF pair together end up as a single space between
        // the words.
        QTest::newRow("CleanText accents and line breaks")
            << CleanText("Caf\xE9\r\nRue", PrintableAsciiSet()) << QByteArray("Caf Rue");
        QTest::newRow("CleanText control characters only")
            << CleanText("\t\r\n\x01", PrintableAsciiSet()) << QByteArray();
        // With an explicit set, the final '.' falls outside it and is removed, while the
        // apostrophe, hyphen and ampersand stay.
        QTest::newRow("CleanText address set")
            << CleanText("O'Hara-Smith & Co.", CharSetOf(" &'-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
            << QByteArray("O'Hara-Smith & Co");
        // The slash becomes '_', the double space shrinks to one and the trailing spaces go, yet a
        // leading space is kept, as the next row shows.
        QTest::newRow("CleanFileName") << CleanFileName("North/South  Side  ", '_') << QByteArray("North_South Side");
        QTest::newRow("CleanFileName keeps leading space") << CleanFileName(" A", '_') << QByteArray(" A");
        // Each of the nine bytes in this string is replaced one for one.
        QTest::newRow("CleanFileName all nine") << CleanFileName("\\/:*?\"<>|", '_') << QByteArray("_________");
        // Dots are not among the replaced bytes, so '..' survives and only the slash changes.
        QTest::newRow("CleanFileName keeps dots") << CleanFileName("../x", '_') << QByteArray(".._x");
    }
    void filters()
    {
        QFETCH(QByteArray, result);
        QFETCH(QByteArray, expected);
        QCOMPARE(result, expected);
    }

    // Each row replaces every non-overlapping occurrence, scanning from left to right, and reports
    // how many occurrences were replaced.
    void replaceAll_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("search");
        QTest::addColumn<QByteArray>("replacement");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("count");
        // After the 'aa' at 1 is replaced, scanning resumes at byte 3, so the overlapping match at
        // 2 is not counted; the result is 'Xa' with a count of 1.
        QTest::newRow("no overlap") << QByteArray("aaa") << QByteArray("aa") << QByteArray("X") << QByteArray("Xa") << 1;
        QTest::newRow("entity") << QByteArray("a&amp;b&amp;c") << QByteArray("&amp;") << QByteArray("&") << QByteArray("a&b&c") << 2;
        QTest::newRow("empty replacement") << QByteArray("{%X%}a{%X%}") << QByteArray("{%X%}") << QByteArray() << QByteArray("a") << 2;
        QTest::newRow("empty search") << QByteArray("abc") << QByteArray() << QByteArray("X") << QByteArray("abc") << 0;
        // Unlike FindFrom, '?' is literal here and case must match exactly, so only the first
        // 'a?c' is replaced.
        QTest::newRow("no wildcard, exact case") << QByteArray("a?c abc ABC") << QByteArray("a?c") << QByteArray("-") << QByteArray("- abc ABC") << 1;
        // Scanning continues after the inserted text, so a replacement that contains the search
        // string is not replaced again.
        QTest::newRow("replacement holds search") << QByteArray("ab") << QByteArray("a") << QByteArray("aa") << QByteArray("aab") << 1;
    }
    void replaceAll()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, search);
        QFETCH(QByteArray, replacement);
        QFETCH(QByteArray, expected);
        QFETCH(int, count);
        // Starting at -1 proves that ReplaceAll writes the count even when the count is 0.
        int found = -1;
        QCOMPARE(ReplaceAll(text, search, replacement, &found), expected);
        QCOMPARE(found, count);
    }

    // buffer is storage whose first count bytes are in use. After 1000 appends, cutting it to
    // count must give the plain concatenation of the pieces.
    void appendToBuffer_buildsTextAndDoublesCapacity()
    {
        QByteArray buffer;
        qsizetype count = 0;
        QByteArray expected;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray piece = QByteArray::number(i) + ",";
            AppendToBuffer(piece, buffer, count);
            expected += piece;
        }
        // The bounds show that the buffer grows ahead of count, but by no more than about double
        // plus a small slack.
        QVERIFY(buffer.size() >= count);
        QVERIFY(buffer.size() < 2 * count + 16);
        buffer.truncate(count);
        QCOMPARE(buffer, expected);
    }

    // A count larger than the buffer is lowered to the buffer's size before appending. Here 10
    // becomes 3, 'XY' lands at bytes 4 and 5, count ends at 5, and the buffer is 6 bytes
    // afterwards.
    void appendToBuffer_countBeyondBufferIsLowered()
    {
        QByteArray buffer("abc");
        qsizetype count = 10;
        AppendToBuffer("XY", buffer, count);
        QCOMPARE(count, qsizetype(5));
        QCOMPARE(buffer.left(count), QByteArray("abcXY"));
        QCOMPARE(buffer.size(), qsizetype(6));
    }
};

VORREL_TEST_CLASS(TextUtilsTest)
#include "tst_TextUtils.moc"
