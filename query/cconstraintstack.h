#ifndef CCONSTRAINTSTACK_H
#define CCONSTRAINTSTACK_H

#include "query/csqldialect.h"

#include <QDataStream>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

// The filter constraints of one session with their undo history. A constraint is a map whose
// "Table" and "Stmt" form its identity; "Stmt" is also the column expression that must equal one
// of the values in "Data". A constraint with "Range" true and two values is a closed range
// instead: the expression lies between the first and the second value (a period of days). One
// with "Not" true excludes what it would otherwise accept, and setting the same values with the
// other sense turns it round instead of off.
// Used on the GUI thread only.
class CConstraintStack
{
public:
    using ConstraintList = QVector<QVariantMap>;

    void Set(const QVariantMap &sel);
    // The data stream format of the control file (that of Qt 4.6).
    static const int StreamVersion = QDataStream::Qt_4_6;

    // True when the constraint keeps its values out rather than accepting only them.
    static bool Excludes(const QVariantMap &constraint);
    // True when the constraint is one a page may set and the control file keeps: its "Stmt", if
    // any, a column expression as the pages write them (see CColumnExpression), at most MaxValues
    // values with at most MaxCharacters of text in all, and every value one the control file saves
    // and reads back equal (texts, numbers, booleans, null, dates and times, lists and maps of those).
    static bool IsStorable(const QVariantMap &sel);
    static constexpr int MaxValues = 4096;
    static constexpr int MaxCharacters = 256 * 1024;
    // Leaves out of the constraints in force and of the history every constraint that is not
    // storable (one read from a file); how many were left out.
    int DropUnstorable();
    bool Get(const QString &tbl, const QString &col, QVariantList &out) const;
    // The whole constraint of that identity, an empty map when there is none.
    QVariantMap Find(const QString &tbl, const QString &col) const;
    void Reset(const QString &tbl, const QString &col);
    void Undo();
    bool CanUndo() const;
    QString ApplyTo(const QString &stmt) const;
    // The filter of the constraints in force, each constraint of `overrides` put in place of the
    // one with its identity (added when there is none, left out when its "Data" is empty): one
    // statement under another period or store set, the stack itself unchanged.
    QString ApplyTo(const QString &stmt, const ConstraintList &overrides) const;
    // The same, the marker looked for in `markers`: the statement with its literals and comments
    // blanked (of its length), so that a marker inside a user's text is none; the filter written
    // in the session's dialect. A value of a column of integers or reals is written as a number.
    QString ApplyTo(const QString &stmt, const QString &markers, const ConstraintList &overrides,
                    const CSqlDialect &dialect = CSqlDialect()) const;
    // The constraints ApplyTo weaves in under these overrides.
    ConstraintList InForce(const ConstraintList &overrides) const;
    // Puts a whole constraint list in force as one undoable step (a saved view recalled).
    void Replace(const ConstraintList &constraints);

    // Stream form: the history, then the constraints in force. Read() accepts only a complete,
    // well-formed stream and otherwise leaves the stack as it was.
    void Write(QDataStream &out) const;
    bool Read(QDataStream &in);

    const ConstraintList &Current() const { return current; }
    const QVector<ConstraintList> &History() const { return history; }

private:
    int indexOf(const QVariant &tbl, const QVariant &col) const;

    ConstraintList current;
    QVector<ConstraintList> history;
};

#endif
