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

    // Bounds of what a session keeps: views, a name's characters, a view's page and constraints,
    // the characters of page options and of the whole text the views are kept in.
    static constexpr int MaxViews = 100;
    static constexpr int MaxName = 80;
    static constexpr int MaxPage = 99;
    static constexpr int MaxConstraints = 64;
    static constexpr int MaxOptions = 64 * 1024;
    static constexpr int MaxText = 16 * 1024 * 1024;

    // A name of 1 to MaxName characters without control or format characters (line breaks,
    // NUL, direction overrides, zero-width marks) or broken pairs of UTF-16.
    static bool IsName(const QString &name);
    // Whether a view keeps within the bounds, its name a name and its constraints storable.
    static bool IsSound(const View &view);

    // Each view as a map with "Name" and "Page", in the order they were first saved.
    QVariantList List() const;
    // Replaces the view of the same name in its place, or adds it at the end; false (nothing
    // changed) when the view is not sound or MaxViews are kept already.
    bool Save(const View &view);
    bool Find(const QString &name, View *view) const;
    bool Remove(const QString &name);

    QString Options() const { return options; }
    void SetOptions(const QString &json) { options = json; }

    void Clear();
    bool IsEmpty() const { return views.isEmpty() && options.isEmpty(); }
    QString ToJson() const;
    // Replaces the views and options; false (and nothing changed) when the text is not theirs.
    // Views that are not sound, and those past MaxViews, are left out: *dropped tells how many.
    bool FromJson(const QString &json, int *dropped);

private:
    static int indexOf(const QVector<View> &views, const QString &name);

    QVector<View> views;
    QString options;
};

#endif
