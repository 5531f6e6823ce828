#ifndef CSESSIONVIEWS_H
#define CSESSIONVIEWS_H

#include "query/cconstraintstack.h"

#include <QString>
#include <QVariantList>
#include <QVector>

// The named views of a session and the page options in force. A view is a page with the
// constraints and page options of the moment it was saved; page options (sort orders, the
// comparison, the time grouping) are a JSON object text that the pages own. Both are kept in the
// statement control file after the constraint stack. Used on the GUI thread only.
class CSessionViews
{
public:
    struct View {
        QString name;
        int page = 1;
        CConstraintStack::ConstraintList constraints;
        QString options;
    };

    // Each view as a map with "Name" and "Page", in the order they were first saved.
    QVariantList List() const;
    // Replaces the view of the same name in its place, or adds it at the end.
    void Save(const View &view);
    bool Find(const QString &name, View *view) const;
    bool Remove(const QString &name);

    QString Options() const { return options; }
    void SetOptions(const QString &json) { options = json; }

    void Clear();
    bool IsEmpty() const { return views.isEmpty() && options.isEmpty(); }
    QString ToJson() const;
    // Replaces the views and options; false (and nothing changed) when the text is not theirs.
    bool FromJson(const QString &json);

private:
    int indexOf(const QString &name) const;

    QVector<View> views;
    QString options;
};

#endif
