#ifndef CCONSTRAINTSTACK_H
#define CCONSTRAINTSTACK_H

#include <QDataStream>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

// The filter constraints of one session with their undo history. A constraint is a map whose
// "Table" and "Stmt" form its identity; "Stmt" is also the column expression that must equal one
// of the values in "Data". Used on the GUI thread only.
class CConstraintStack
{
public:
    using ConstraintList = QVector<QVariantMap>;

    void Set(const QVariantMap &sel);
    bool Get(const QString &tbl, const QString &col, QVariantList &out) const;
    void Reset(const QString &tbl, const QString &col);
    void Undo();
    bool CanUndo() const;
    QString ApplyTo(const QString &stmt) const;

    // Stream form: the history, then the constraints in force. Read() accepts only a complete,
    // well-formed stream and otherwise leaves the stack as it was.
    void Write(QDataStream &out) const;
    bool Read(QDataStream &in);

    const ConstraintList &Current() const { return current; }
    const QVector<ConstraintList> &History() const { return history; }

private:
    int indexOf(const QVariant &tbl, const QVariant &col) const;
    QString filterText() const;

    ConstraintList current;
    QVector<ConstraintList> history;
};

#endif
