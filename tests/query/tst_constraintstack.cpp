/*
 * Exercises CConstraintStack, which holds the filters in force together with their undo history,
 * weaves them into SQL text and reads and writes them as a stream. A filter is a QVariantMap with
 * Table, Stmt and Data, plus Not for an exclusion and Range for an interval. The helpers build
 * such maps, run short operation scripts and render the result, so many cases reduce to comparing
 * two texts. No database is involved: the SQL is compared as text for SQLite and PostgreSQL and is
 * not executed.
 */
#include "query/ccolumnexpression.h"
#include "query/cconstraintstack.h"

#include <QBuffer>
#include <QSize>
#include <QtTest>

namespace
{
// Table and Stmt together are the identity by which Set(), Get() and Reset() find an entry; Data
// holds the values and takes no part in the identity.
QVariantMap constraint(const QVariant &table, const QVariant &stmt, const QVariantList &data)
{
    return QVariantMap{
        {QStringLiteral("Table"), table}, {QStringLiteral("Stmt"), stmt}, {QStringLiteral("Data"), data}};
}

// Yields texts, so "1,2" becomes the two strings "1" and "2". An empty text gives an empty list,
// not a list with one empty value.
QVariantList valuesOf(const QString &text)
{
    QVariantList values;
    for (const QString &v : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << v;
    return values;
}

// "t.c=1,2; u.d=3" in the order of the constraints in force.
QString render(const CConstraintStack &stack)
{
    QStringList parts;
    for (const QVariantMap &c : stack.Current()) {
        QStringList values;
        for (const QVariant &v : c.value(QStringLiteral("Data")).toList())
            values << v.toString();
        // An excluding constraint is shown with its own sign, as in "t.a!=1,2"; otherwise a filter
        // turned round would look the same as before.
        parts << c.value(QStringLiteral("Table")).toString() + QLatin1Char('.') +
                     c.value(QStringLiteral("Stmt")).toString() +
                     (CConstraintStack::Excludes(c) ? QLatin1String("!=") : QLatin1String("=")) +
                     values.join(QLatin1Char(','));
    }
    return parts.join(QLatin1String("; "));
}

// Not is outside the identity, so an exclusion replaces an accepting constraint on the same table
// and column instead of standing beside it.
QVariantMap excluding(const QVariant &table, const QVariant &stmt, const QVariantList &data)
{
    QVariantMap c = constraint(table, stmt, data);
    c.insert(QStringLiteral("Not"), true);
    return c;
}

// Operations: "set T C V1,V2", "exclude T C V1,V2", "reset T C" (a lone "-" stands for the empty
// text), "undo".
void apply(CConstraintStack &stack, const QString &script)
{
    for (const QString &op : script.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Words are parted by single blanks, so a script can't express a column or value that
        // contains a blank; tests that need one build the map themselves.
        QStringList w = op.trimmed().split(QLatin1Char(' '));
        for (QString &word : w)
            if (word == QLatin1String("-"))
                word.clear();
        // value(3) gives an empty text where the word is left out, whereas w[1] and w[2] must be
        // present for set, exclude and reset.
        if (w[0] == QLatin1String("set"))
            stack.Set(constraint(w[1], w[2], valuesOf(w.value(3))));
        else if (w[0] == QLatin1String("exclude"))
            stack.Set(excluding(w[1], w[2], valuesOf(w.value(3))));
        else if (w[0] == QLatin1String("reset"))
            stack.Reset(w[1], w[2]);
        else if (w[0] == QLatin1String("undo"))
            stack.Undo();
        else
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
    }
}

// The way QDataStream writes variants depends on its version, so it is fixed here and must be the
// same in readBack(). The test with damaged bytes also relies on this layout when it patches
// single bytes.
QByteArray serialised(const CConstraintStack &stack)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(12);
    stack.Write(out);
    return bytes;
}

// Passes on the verdict of Read(); the given stack may already hold constraints, which lets a test
// see whether a failed read touched them.
bool readBack(CConstraintStack &stack, const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(12);
    return stack.Read(in);
}
} // namespace

// A slot ending in _data supplies the rows for the test of the same name. Test functions build
// their own stacks, so they can be run singly or in another order.
class tst_ConstraintStack : public QObject
{
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void getReturnsValuesOfFirstMatch();
    void replaceDropsExtraKeysButKeepsPosition();
    void rangesAndOverrides_data();
    void rangesAndOverrides();
    void replaceWholeListIsOneUndoStep();
    void missingKeysMatchOnlyMissingKeys();
    void applyTo_data();
    void applyTo();
    void typedValuesInEitherDialect_data();
    void typedValuesInEitherDialect();
    void roundTripKeepsHistoryExtraKeysAndText();
    void damagedStreamLeavesStackUnchanged();
    void storableConstraints_data();
    void storableConstraints();
};

void tst_ConstraintStack::operations_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("current");
    // Counts the snapshots left to undo. Each set or exclude adds one, also when it switches a
    // filter off, and an undo takes one away.
    QTest::addColumn<int>("historySize");

    QTest::newRow("new identity appends") << "set t a 1 | set t b 2 | set u a 3"
                                          << "t.a=1; t.b=2; u.a=3" << 3;
    // Setting a constraint equal to the one in force works as a switch: the entry goes, but both
    // calls remain in the history, hence 2 and not 0.
    QTest::newRow("same map twice switches off") << "set t a 1,2 | set t a 1,2"
                                                 << "" << 2;
    QTest::newRow("two undos restore constraint then empty") << "set t a 1,2 | set t a 1,2 | undo"
                                                             << "t.a=1,2" << 1;
    QTest::newRow("undo to the start") << "set t a 1,2 | set t a 1,2 | undo | undo"
                                       << "" << 0;
    // The entry keeps its place, so t.a stays before t.b with its new values 5,6 instead of moving
    // to the end.
    QTest::newRow("different values replace in place") << "set t a 1 | set t b 2 | set t a 5,6"
                                                       << "t.a=5,6; t.b=2" << 3;
    QTest::newRow("identity needs both halves") << "set t a 1 | set u a 2 | set t b 3"
                                                << "t.a=1; u.a=2; t.b=3" << 3;
    QTest::newRow("identity is case-sensitive") << "set t a 1 | set T a 1"
                                                << "t.a=1; T.a=1" << 2;
    QTest::newRow("undo on empty history does nothing") << "undo | undo"
                                                        << "" << 0;
    // With both texts empty, Reset() clears the history as well as the list, so unlike the reset
    // of one pair it can't be undone.
    QTest::newRow("reset both empty clears history") << "set t a 1 | set u b 2 | reset - -"
                                                     << "" << 0;
    // A reset that finds nothing must not add a snapshot, or the next undo would seem to do
    // nothing.
    QTest::newRow("reset of a missing pair takes no snapshot") << "set t a 1 | reset t x"
                                                               << "t.a=1" << 1;
    QTest::newRow("reset removes one and can be undone") << "set t a 1 | set u b 2 | reset t a"
                                                         << "u.b=2" << 3;
    QTest::newRow("reset then undo") << "set t a 1 | set u b 2 | reset t a | undo"
                                     << "t.a=1; u.b=2" << 2;
    // The empty column is compared like any other text and is no wildcard. No entry has an empty
    // Stmt here, so both stay and the count remains 2.
    QTest::newRow("reset with empty column keeps others of the table") << "set t a 1 | set t b 2 | reset t -"
                                                                       << "t.a=1; t.b=2" << 2;
    // The values are equal but Not differs, so this is a replacement and not the switch-off that
    // equal maps cause.
    QTest::newRow("exclusion of the values in force turns the filter round")
        << "set t a 1,2 | exclude t a 1,2"
        << "t.a!=1,2" << 2;
    QTest::newRow("the same exclusion twice switches off") << "exclude t a 1 | exclude t a 1"
                                                           << "" << 2;
    QTest::newRow("undo brings the accepting filter back") << "set t a 1 | exclude t a 1 | undo"
                                                           << "t.a=1" << 1;
    // The counterpart of the row above on empty columns: an entry that really has the empty Stmt
    // is matched and removed, and its removal is the third snapshot.
    QTest::newRow("reset with empty column removes the empty-Stmt one") << "set t - 1 | set t b 2 | reset t -"
                                                                        << "t.b=2" << 3;
}

void tst_ConstraintStack::operations()
{
    QFETCH(QString, script);
    CConstraintStack stack;
    apply(stack, script);
    QTEST(render(stack), "current");
    QTEST(int(stack.History().size()), "historySize");
    // CanUndo() must agree with the history in every row, including those that end with none.
    QCOMPARE(stack.CanUndo(), stack.History().size() > 0);
}

void tst_ConstraintStack::getReturnsValuesOfFirstMatch()
{
    CConstraintStack stack;
    stack.Set(constraint(QStringLiteral("t"), QStringLiteral("a"), {1.0, QStringLiteral("x")}));
    // A marker value: on a miss Get() must leave the caller's list as it was, not clear it.
    QVariantList out{QStringLiteral("untouched")};
    QVERIFY(!stack.Get(QStringLiteral("t"), QStringLiteral("b"), out));
    QCOMPARE(out, QVariantList{QStringLiteral("untouched")});
    QVERIFY(stack.Get(QStringLiteral("t"), QStringLiteral("a"), out));
    QCOMPARE(out, (QVariantList{1.0, QStringLiteral("x")}));

    // An entry without Data is still found. Get() returns true and empties the list, so callers
    // have to use the return value, not an empty list, to tell that a constraint is absent.
    QVariantMap noData{{QStringLiteral("Table"), QStringLiteral("u")},
                       {QStringLiteral("Stmt"), QStringLiteral("c")}};
    stack.Set(noData);
    QVERIFY(stack.Get(QStringLiteral("u"), QStringLiteral("c"), out));
    QVERIFY(out.isEmpty());
}

// A replacement stores the new map whole and merges nothing from the old one, so Label goes.
// Snapshots hold complete maps too, which is why one undo brings the label back.
void tst_ConstraintStack::replaceDropsExtraKeysButKeepsPosition()
{
    CConstraintStack stack;
    QVariantMap first = constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("1")});
    first.insert(QStringLiteral("Label"), QStringLiteral("Stores"));
    stack.Set(first);
    stack.Set(constraint(QStringLiteral("t"), QStringLiteral("b"), {QStringLiteral("2")}));
    stack.Set(constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("3")}));
    QCOMPARE(stack.Current().at(0).value(QStringLiteral("Data")).toList(), QVariantList{QStringLiteral("3")});
    QVERIFY(!stack.Current().at(0).contains(QStringLiteral("Label")));
    stack.Undo();
    QCOMPARE(stack.Current().at(0).value(QStringLiteral("Label")).toString(), QStringLiteral("Stores"));
}

// Guards against comparing keys by their text: a missing value turned into text is also empty, and
// Reset() would then remove an entry it was not asked for.
void tst_ConstraintStack::missingKeysMatchOnlyMissingKeys()
{
    CConstraintStack stack;
    stack.Set(QVariantMap{{QStringLiteral("Table"), QStringLiteral("t")}}); // no "Stmt"
    stack.Reset(QStringLiteral("t"), QString());                            // the empty text is not missing
    QCOMPARE(stack.Current().size(), 1);
    stack.Set(QVariantMap{{QStringLiteral("Table"), QStringLiteral("t")}});
    QCOMPARE(stack.Current().size(), 0); // same identity and same (missing) data: switched off
}

void tst_ConstraintStack::applyTo_data()
{
    QTest::addColumn<QVariantList>("constraints"); // of QVariantMap
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QString>("expected");

    const QString doc = QStringLiteral("doc_id_strid");
    const QVariantList twoValues{constraint(QStringLiteral("doc"), doc, {1.0, 2.0})};
    // The text that stands in place of the marker "where (" once the filter is woven in. The group
    // goes right after the parenthesis and is joined to the old condition with "and". The values
    // 1.0 and 2.0 appear unquoted, as 1 and 2, because this column is treated as a number column.
    const QString filtered = QStringLiteral("where (((doc_id_strid = 1) or (doc_id_strid = 2)) and ");

    QTest::newRow("no constraints") << QVariantList() << "select 1 where (x = 1)"
                                    << "select 1 where (x = 1)";
    QTest::newRow("one group of two values") << twoValues << "select a from t where (b > 0) group by a"
                                             << "select a from t " + filtered + "b > 0) group by a";
    // The marker includes the parenthesis. A statement without it comes back unchanged, which
    // means unfiltered, so a statement that is to be filtered has to write its condition as "where
    // (...)".
    QTest::newRow("no marker") << twoValues << "select a from t where b > 0"
                               << "select a from t where b > 0";
    QTest::newRow("upper-case marker only") << twoValues << "SELECT a FROM t WHERE (b > 0)"
                                            << "SELECT a FROM t WHERE (b > 0)";
    // Weaving into the last marker puts the filter on the outer query here, and the inner select
    // stays as it is.
    QTest::newRow("two markers: the last one")
        << twoValues << "select * from (select a from t where (b)) where (c)"
        << "select * from (select a from t where (b)) " + filtered + "c)";
    // The search is case-sensitive, so the upper-case WHERE is passed over and the last lower-case
    // marker before it is used.
    QTest::newRow("two markers, the last in upper case") << twoValues << "where (a) where (b) WHERE (c)"
                                                         << "where (a) where (b) " + filtered + "c)";
    QTest::newRow("one marker in each case: the lower-case one") << twoValues << "Where (a) where (b)"
                                                                 << "Where (a) " + filtered + "b)";
    // Quotes inside a value are doubled, or the literal would end at O and the rest would be read
    // as SQL.
    QTest::newRow("quote doubled") << QVariantList{constraint(QStringLiteral("s"),
                                                              QStringLiteral("str_s_name"),
                                                              {QStringLiteral("O'Neil's")})}
                                   << "select 1 where (1)"
                                   << "select 1 where (((str_s_name = 'O''Neil''s')) and 1)";
    // On a column not known as numeric, values are written as quoted texts. Reals take a short
    // form: 2.0 becomes '2', and 0.1 + 0.2 becomes '0.3' rather than its long binary expansion.
    QTest::newRow("text forms of numbers and booleans")
        << QVariantList{constraint(QStringLiteral("n"), QStringLiteral("c"), {2.0, 2.5, 0.1 + 0.2, true, 7})}
        << "where (1)"
        << "where (((c = '2') or (c = '2.5') or (c = '0.3') or (c = 'true') or (c = '7')) and 1)";
    QTest::newRow("groups joined in order")
        << QVariantList{constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("x")}),
                        constraint(QStringLiteral("t"), QStringLiteral("b"), {QStringLiteral("y")})}
        << "where (1)"
        << "where (((a = 'x')) and ((b = 'y')) and 1)";
    // Takes the map by value, so the shared constraint below stays without the key, and returns a
    // QVariant because the rows hold lists of variants. The value is a parameter so that an
    // explicit false can be tested too.
    const auto withNot = [](QVariantMap c, const QVariant &value) {
        c.insert(QStringLiteral("Not"), value);
        return QVariant(c);
    };
    const QVariantMap postage =
        constraint(QStringLiteral("item"), QStringLiteral("i"), {QStringLiteral("P")});
    QTest::newRow("excluding") << QVariantList{withNot(postage, true)} << "where (1)"
                               << "where (not ((i = 'P')) and 1)";
    // The negation covers the whole group, so a row passes if it is neither 'P' nor 'F', while the
    // accepting group beside it is left as it was.
    QTest::newRow("excluding two values, beside an accepting one")
        << QVariantList{constraint(QStringLiteral("s"), QStringLiteral("s"), {QStringLiteral("1")}),
                        withNot(constraint(QStringLiteral("item"), QStringLiteral("i"),
                                           {QStringLiteral("P"), QStringLiteral("F")}),
                                true)}
        << "where (1)"
        << "where (((s = '1')) and not ((i = 'P') or (i = 'F')) and 1)";
    // The value of Not decides, not the presence of the key.
    QTest::newRow("Not false weaves as without the key")
        << QVariantList{withNot(postage, false)} << "where (1)"
        << "where (((i = 'P')) and 1)";
    QTest::newRow("excluding a range")
        << QVariantList{withNot(
               QVariantMap{{QStringLiteral("Table"), QStringLiteral("period")},
                           {QStringLiteral("Stmt"), QStringLiteral("d")},
                           {QStringLiteral("Data"),
                            QVariantList{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31")}},
                           {QStringLiteral("Range"), true}},
               true)}
        << "where (1)"
        << "where (not (d between '2026-03-01' and '2026-03-31') and 1)";
    QTest::newRow("excluding nothing is the empty group")
        << QVariantList{withNot(constraint(QStringLiteral("t"), QStringLiteral("a"), {}), true)}
        << "where (1)"
        << "where (1)";
    // A lone constraint without values adds no condition, and the statement comes back as given.
    QTest::newRow("one empty value list")
        << QVariantList{constraint(QStringLiteral("t"), QStringLiteral("a"), {})} << "where (1)"
        << "where (1)";
    QTest::newRow("two empty value lists")
        << QVariantList{constraint(QStringLiteral("t"), QStringLiteral("a"), {}),
                        constraint(QStringLiteral("t"), QStringLiteral("b"), {})}
        << "where (1)"
        << "where (() and () and 1)";
}

void tst_ConstraintStack::applyTo()
{
    QFETCH(QVariantList, constraints);
    QFETCH(QString, stmt);
    CConstraintStack stack;
    // Goes through Set(), so the constraints of a row need different identities; a repeated one
    // would replace or switch off the earlier entry instead of adding a group.
    for (const QVariant &c : constraints)
        stack.Set(c.toMap());
    QTEST(stack.ApplyTo(stmt), "expected");
}

void tst_ConstraintStack::typedValuesInEitherDialect_data()
{
    QTest::addColumn<QVariantList>("constraints"); // of QVariantMap
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgresql");

    // The ranges share the table name r and differ by column, which is enough for Set() to keep
    // them as separate entries.
    const auto range = [](const QString &column, const QVariant &from, const QVariant &to) {
        QVariantMap c = constraint(QStringLiteral("r"), column, {from, to});
        c.insert(QStringLiteral("Range"), true);
        return QVariant(c);
    };
    // PostgreSQL's dow counts from Sunday as 0, as SQLite's %w does, so the filter value needs no
    // conversion. The outer cast to text is needed because the value is compared as the text '1'.
    const QString weekdayPg =
        QStringLiteral("cast(cast(extract(dow from cast(doc_dt_date as date)) as integer) as text)");
    // Number columns get unquoted values whether these came as text or as reals: "5", " 7" and 3.0
    // turn into 5, 7 and 3, with the leading blank gone.
    QTest::newRow("numbers given as texts")
        << QVariantList{constraint(QStringLiteral("s"), QStringLiteral("doc_id_strid"),
                                   {QStringLiteral("5"), QStringLiteral(" 7"), 3.0})}
        << "((doc_id_strid = 5) or (doc_id_strid = 7) or (doc_id_strid = 3))"
        << "((doc_id_strid = 5) or (doc_id_strid = 7) or (doc_id_strid = 3))";
    QTest::newRow("a real and a negative number")
        << QVariantList{constraint(QStringLiteral("q"), QStringLiteral("tas_n_quan"), {0.755, -2.0})}
        << "((tas_n_quan = 0.755) or (tas_n_quan = -2))"
        << "((tas_n_quan = 0.755) or (tas_n_quan = -2))";
    // Like-for-like stores when no store qualifies: a value no store has.
    QTest::newRow("no number for a number column")
        << QVariantList{constraint(QStringLiteral("lfl"), QStringLiteral("doc_id_strid"),
                                   {QString(), QStringLiteral("1; drop"), QStringLiteral("1e3")})}
        << "((cast(doc_id_strid as text) = '') or (cast(doc_id_strid as text) = '1; drop') or "
           "(cast(doc_id_strid as text) = '1e3'))"
        << "((cast(doc_id_strid as text) = '') or (cast(doc_id_strid as text) = '1; drop') or "
           "(cast(doc_id_strid as text) = '1e3'))";
    // A value that merely begins with a digit, such as 7_1, and a date both stay quoted on these
    // columns.
    QTest::newRow("texts stay texts")
        << QVariantList{constraint(QStringLiteral("w"), QStringLiteral("doc_s_wp"), {QStringLiteral("7_1")}),
                        constraint(QStringLiteral("d"), QStringLiteral("doc_dt_date"),
                                   {QStringLiteral("2024-01-01")})}
        << "((doc_s_wp = '7_1')) and ((doc_dt_date = '2024-01-01'))"
        << "((doc_s_wp = '7_1')) and ((doc_dt_date = '2024-01-01'))";
    // The two ends of a range are treated alike. As "x" is no number, the column is cast to text
    // and the other end is quoted too, giving '1' and 'x'; with 1 and 3 the comparison stays
    // numeric.
    QTest::newRow("ranges")
        << QVariantList{range(QStringLiteral("doc_id_strid"), QStringLiteral("1"), QStringLiteral("3")),
                        range(QStringLiteral("doc_id_chsid"), QStringLiteral("1"), QStringLiteral("x")),
                        range(QStringLiteral("doc_dt_date"), QStringLiteral("2024-01-01"),
                              QStringLiteral("2024-01-31"))}
        << "(doc_id_strid between 1 and 3) and (cast(doc_id_chsid as text) between '1' and 'x') and "
           "(doc_dt_date between '2024-01-01' and '2024-01-31')"
        << "(doc_id_strid between 1 and 3) and (cast(doc_id_chsid as text) between '1' and 'x') and "
           "(doc_dt_date between '2024-01-01' and '2024-01-31')";
    // The weekday call is also rewritten where it is part of a longer expression, and the substr()
    // part, which both engines accept, is left as it is.
    QTest::newRow("weekday and slot")
        << QVariantList{constraint(QStringLiteral("weekday"), QStringLiteral("strftime('%w', doc_dt_date)"),
                                   {QStringLiteral("1")}),
                        constraint(
                            QStringLiteral("slot"),
                            QStringLiteral("strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2)"),
                            {QStringLiteral("0-09")})}
        << "((strftime('%w', doc_dt_date) = '1')) and "
           "((strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2) = '0-09'))"
        << "((" + weekdayPg + " = '1')) and ((" + weekdayPg +
               " || '-' || substr(doc_dt_time, 1, 2) = '0-09'))";
    // Both forms give the Monday of the week. For Wednesday 2024-01-03, SQLite goes back six days
    // to 2023-12-28 and on to the next Monday, 2024-01-01; PostgreSQL takes 3 off for isodow and
    // adds 1, reaching the same day. For Sunday 2024-01-07 it is 7 - 7 + 1, again the 1st.
    QTest::newRow("week")
        << QVariantList{constraint(QStringLiteral("week"),
                                   QStringLiteral("date(doc_dt_date, '-6 days', 'weekday 1')"),
                                   {QStringLiteral("2024-01-01")})}
        << "((date(doc_dt_date, '-6 days', 'weekday 1') = '2024-01-01'))"
        << "((to_char(cast(doc_dt_date as date) - cast(extract(isodow from cast(doc_dt_date as date)) as "
           "integer) + 1, 'YYYY-MM-DD') = '2024-01-01'))";
}

// Values of number columns are written as numbers on either engine; what only SQLite writes in
// its form goes in the server's.
void tst_ConstraintStack::typedValuesInEitherDialect()
{
    QFETCH(QVariantList, constraints);
    CConstraintStack stack;
    for (const QVariant &c : constraints)
        stack.Set(c.toMap());
    QFETCH(QString, sqlite);
    QFETCH(QString, postgresql);
    const QString stmt = QStringLiteral("select 1 where (true)");
    // Called without a dialect, ApplyTo() has to write SQLite's form.
    QCOMPARE(stack.ApplyTo(stmt), QStringLiteral("select 1 where (%1 and true)").arg(sqlite));
    // The same stack and statement are used again, so a difference between the two results is due
    // to the dialect alone. The constraints stay stored in SQLite's form and are converted while
    // weaving.
    QCOMPARE(stack.ApplyTo(stmt, stmt, {}, CSqlDialect(CSqlDialect::PostgreSQL)),
             QStringLiteral("select 1 where (%1 and true)").arg(postgresql));
}

void tst_ConstraintStack::roundTripKeepsHistoryExtraKeysAndText()
{
    CConstraintStack stack;
    // Text beyond Latin-1 shows that strings pass through the stream undamaged, and the mixed list
    // shows that 3.5 comes back as a number.
    QVariantMap store = constraint(QStringLiteral("str"), QStringLiteral("str_s_name"),
                                   {QString::fromUtf8("Магазин №1"), 3.5});
    // Keys that play no part in filtering, even nested ones, must come back too, since the
    // comparison below is between whole maps.
    store.insert(QStringLiteral("Caption"), QString::fromUtf8("Точки продаж"));
    store.insert(QStringLiteral("Nested"),
                 QVariantMap{{QStringLiteral("k"), QStringList{QStringLiteral("a")}}});
    stack.Set(store);
    stack.Set(constraint(QStringLiteral("doc"), QStringLiteral("doc_id_strid"), {1.0, 2.0}));
    // The same identity with fewer values replaces the second entry, so the history holds three
    // snapshots although two constraints are in force.
    stack.Set(constraint(QStringLiteral("doc"), QStringLiteral("doc_id_strid"), {1.0}));

    CConstraintStack copy;
    QVERIFY(readBack(copy, serialised(stack)));
    QCOMPARE(copy.Current(), stack.Current());
    QCOMPARE(copy.History(), stack.History());
    QCOMPARE(copy.History().size(), 3);
}

void tst_ConstraintStack::damagedStreamLeavesStackUnchanged()
{
    CConstraintStack source;
    // The nested list makes sure that the truncated copies below also break off inside a list
    // within a list.
    source.Set(
        constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("x"), QVariantList{1.0}}));
    source.Set(constraint(QStringLiteral("t"), QStringLiteral("b"), {QStringLiteral("y")}));
    const QByteArray good = serialised(source);

    CConstraintStack target;
    // The target starts filled, so a read that clears or half fills it before failing would be
    // noticed.
    target.Set(constraint(QStringLiteral("keep"), QStringLiteral("me"), {QStringLiteral("1")}));
    const auto before = target.Current();
    const auto historyBefore = target.History();
    // Cuts the stream after every possible number of bytes, from none to one short of complete.
    // Wherever the data ends, Read() must return false.
    for (int size = 0; size < good.size(); ++size)
        QVERIFY2(!readBack(target, good.left(size)), qPrintable(QString::number(size)));

    // Integers are stored with the high byte first, so changing byte 0 turns the history count
    // from 2 into 0x7f000002, more than two thousand million snapshots.
    QByteArray hugeCount = good;
    hugeCount[0] = char(0x7f); // history count far beyond the data
    QByteArray unknownType = good;
    // The length is passed explicitly because the pattern begins with zero bytes, at which a plain
    // C string would end. Its last byte is the type number, which is why typeAt + 3 is overwritten
    // below.
    const int typeAt = good.indexOf(QByteArray("\x00\x00\x00\x09", 4)); // the first variant list
    // Also catches the -1 that indexOf() returns when nothing is found, before the position is
    // used as an index.
    QVERIFY(typeAt > 0);
    unknownType[typeAt + 3] = char(69); // a type no constraint can hold
    QByteArray deepNesting; // one constraint whose "Data" nests lists far deeper than any page does
    {
        QDataStream out(&deepNesting, QIODevice::WriteOnly);
        out.setVersion(12);
        // Written by hand in the order the stack uses: no history, one constraint, one key in it.
        out << quint32(0) << quint32(1) << quint32(1) << QStringLiteral("Data");
        // Each turn writes a list with a single element, and that element is the list of the next
        // turn; the empty list after the loop closes the chain. The bytes are well formed, so it
        // is the depth that has to make Read() refuse them.
        for (int i = 0; i < 100000; ++i)
            out << quint32(9) << qint8(0) << quint32(1);
        out << quint32(9) << qint8(0) << quint32(0);
    }
    for (const QByteArray &bad : {hugeCount, unknownType, deepNesting})
        QVERIFY(!readBack(target, bad));
    // Compared once after all the failed reads, as a change made by one of them would still show
    // here.
    QCOMPARE(target.Current(), before);
    QCOMPARE(target.History(), historyBefore);
}

namespace
{
// Range turns the two values into the ends of one interval, both included: "(d between from and
// to)" instead of two equalities joined by "or".
QVariantMap periodConstraint(const QString &from, const QString &to)
{
    QVariantMap c = constraint(QStringLiteral("period"), QStringLiteral("d"), {from, to});
    c.insert(QStringLiteral("Range"), true);
    return c;
}
} // namespace

void tst_ConstraintStack::rangesAndOverrides_data()
{
    QTest::addColumn<QVariantList>("overrides");
    QTest::addColumn<QString>("filter");
    const QString store = QStringLiteral("((s = '2') or (s = 'O''B'))");
    const QString march = QStringLiteral("(d between '2026-03-01' and '2026-03-31')");
    // Keeps the Range key but has one value. The empty second end passed here is dropped by the
    // next line, which replaces the whole list.
    QVariantMap single = periodConstraint(QStringLiteral("2026-03-05"), QString());
    single[QStringLiteral("Data")] = QVariantList{QStringLiteral("2026-03-05")};
    QTest::newRow("range in force") << QVariantList{} << march + " and " + store;
    // An override with the identity of an entry in force takes its place and its position, so the
    // period still comes first.
    QTest::newRow("range replaced in place")
        << QVariantList{periodConstraint(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"))}
        << "(d between '2025-03-01' and '2025-03-31') and " + store;
    // An override without values takes the constraint out for this call, and no empty group or
    // stray "and" remains.
    QTest::newRow("constraint left out")
        << QVariantList{constraint(QStringLiteral("store"), QStringLiteral("s"), {})} << march;
    // The column is the one the store filter uses, but the table name differs. It is therefore a
    // new identity, added after the others, and both conditions on s apply.
    QTest::newRow("constraint added")
        << QVariantList{constraint(QStringLiteral("lfl"), QStringLiteral("s"), {QStringLiteral("1")})}
        << march + " and " + store + " and ((s = '1'))";
    // With a single value the range falls back to an equality.
    QTest::newRow("a range needs two values") << QVariantList{single} << "((d = '2026-03-05')) and " + store;
}

void tst_ConstraintStack::rangesAndOverrides()
{
    QFETCH(QVariantList, overrides);
    QFETCH(QString, filter);
    CConstraintStack stack;
    stack.Set(periodConstraint(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31")));
    stack.Set(constraint(QStringLiteral("store"), QStringLiteral("s"),
                         {QStringLiteral("2"), QStringLiteral("O'B")}));
    CConstraintStack::ConstraintList list;
    for (const QVariant &o : overrides)
        list << o.toMap();
    const QString stmt = QStringLiteral("select 1 where (x)");
    // Taken before the overrides are used and compared afterwards: overrides hold for one call and
    // must not reach the stored list.
    const QString before = stack.ApplyTo(stmt);
    QCOMPARE(stack.ApplyTo(stmt, list), "select 1 where (" + filter + " and x)");
    // The stack itself is untouched.
    QCOMPARE(stack.ApplyTo(stmt), before);
    QCOMPARE(stack.Current().size(), 2);
}

// Replace() takes one snapshot however many constraints go or come, so a single undo restores both
// earlier entries in their order.
void tst_ConstraintStack::replaceWholeListIsOneUndoStep()
{
    CConstraintStack stack;
    apply(stack, QStringLiteral("set t a 1 | set u b 2"));
    stack.Replace({constraint(QStringLiteral("v"), QStringLiteral("c"), {QStringLiteral("3")})});
    QCOMPARE(render(stack), QStringLiteral("v.c=3"));
    stack.Undo();
    QCOMPARE(render(stack), QStringLiteral("t.a=1; u.b=2"));
}

void tst_ConstraintStack::storableConstraints_data()
{
    // Held as variants so that a row can also give no column at all, or one that is not a text.
    QTest::addColumn<QVariant>("stmt");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("storable");
    const QVariant one = QVariantList{QStringLiteral("1")};
    // The expressions the pages filter on.
    for (const char *stmt :
         {"doc_dt_date", "doc_id_strid", "tas_id_itmid", "strftime('%w', doc_dt_date)",
          "substr(doc_dt_time, 1, 2)", "strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2)",
          "date(doc_dt_date, '-6 days', 'weekday 1')"})
        QTest::newRow(stmt) << QVariant(QString::fromLatin1(stmt)) << one << true;
    QTest::newRow("no column") << QVariant() << one << true;
    QTest::newRow("an empty column") << QVariant(QString()) << one << true;
    // A doubled quote is part of the literal and doesn't end it, so such a text is accepted.
    QTest::newRow("a quote in a text")
        << QVariant(QStringLiteral("coalesce(str_s_name, 'O''Brien')")) << one << true;
    // What gets refused goes beyond a plain column expression: subqueries, comparisons, unfinished
    // or deeply nested expressions, comments, even a trailing line break. "x) or (1" shows why the
    // form matters, since it would be woven as "(x) or (1 = '1')" and close the group's own
    // parenthesis.
    for (const char *stmt :
         {"length(randomblob(900000000))", "(select count(*) from t a, t b, t c)", "doc_id_strid or 1",
          "x) or (1", "doc_id_strid; select 1", "doc_id_strid = 1", "'open text", "substr(x, 1, 2) ||",
          "upper(upper(upper(upper(upper(upper(upper(upper("
          "upper(x)))))))))",
          "substr(x, 1, 12345678)", "x\n", "strftime('%w', doc_dt_date) -- note"})
        QTest::newRow(stmt) << QVariant(QString::fromLatin1(stmt)) << one << false;
    // One character more than the longest column expression allowed.
    QTest::newRow("a long column") << QVariant(QString(CColumnExpression::MaxLength + 1, QLatin1Char('x')))
                                   << one << false;
    QTest::newRow("a number as the column") << QVariant(7) << one << false;
    // Builds exactly MaxValues values, and that number is already refused.
    QVariantList many;
    for (int i = 0; i < CConstraintStack::MaxValues; ++i)
        many << QString::number(i);
    QTest::newRow("many values") << QVariant(QStringLiteral("x")) << QVariant(many) << false;
    // Here one value is too long by itself: a text of MaxCharacters characters exceeds what a
    // constraint may hold even though the list has a single entry.
    QTest::newRow("a huge text") << QVariant(QStringLiteral("x"))
                                 << QVariant(QVariantList{
                                        QString(CConstraintStack::MaxCharacters, QLatin1Char('v'))})
                                 << false;
    QTest::newRow("a value the file does not keep")
        << QVariant(QStringLiteral("x")) << QVariant(QVariantList{QVariant(QSize(2, 3))}) << false;
    QTest::newRow("a day, which the file keeps")
        << QVariant(QStringLiteral("x")) << QVariant(QVariantList{QVariant(QDate(2024, 1, 1))}) << true;
}

// What a page may set and the control file keeps: the pages' own expressions pass, nothing that
// could make the filter run or build without bound does.
void tst_ConstraintStack::storableConstraints()
{
    QFETCH(QVariant, stmt);
    QFETCH(QVariant, data);
    QFETCH(bool, storable);
    QVariantMap sel{{QStringLiteral("Table"), QStringLiteral("t")}, {QStringLiteral("Data"), data}};
    // An invalid variant stands for leaving the key out, which differs from storing an empty
    // column.
    if (stmt.isValid())
        sel.insert(QStringLiteral("Stmt"), stmt);
    QCOMPARE(CConstraintStack::IsStorable(sel), storable);

    CConstraintStack stack;
    // Replace() accepts the maps unchecked, which lets unstorable ones into both the history and
    // the current list.
    stack.Replace({sel});
    stack.Replace({sel, sel});
    // DropUnstorable() counts entries in the history as well. The snapshots are the empty list and
    // the list with one entry, and two more are in force: 0 + 1 + 2 = 3.
    QCOMPARE(stack.DropUnstorable(), storable ? 0 : 3);
    QCOMPARE(stack.Current().size(), storable ? 2 : 0);
}

// Runs without an application object, which is enough because no test here needs an event loop or
// a window.
QTEST_APPLESS_MAIN(tst_ConstraintStack)
#include "tst_constraintstack.moc"
