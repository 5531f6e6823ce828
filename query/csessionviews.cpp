/*
 * Keeps a session's named views in a list and turns that list, together with the page options in
 * force, into one JSON text and back. Lookups go through indexOf(), so a view is found by its
 * exact name and the first match counts. Writing and reading mirror each other in the two helpers
 * below, so the keys they use have to stay in step.
 */
#include "query/csessionviews.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{
const QString kName = QStringLiteral("name");
const QString kPage = QStringLiteral("page");
const QString kConstraints = QStringLiteral("constraints");
const QString kOptions = QStringLiteral("options");
const QString kViews = QStringLiteral("views");

QJsonObject toJson(const CSessionViews::View &view)
{
    QJsonArray constraints;
    for (const QVariantMap &c : view.constraints)
        constraints.append(QJsonObject::fromVariantMap(c));
    return QJsonObject{
        {kName, view.name}, {kPage, view.page}, {kConstraints, constraints}, {kOptions, view.options}};
}

bool fromJson(const QJsonValue &value, CSessionViews::View *view)
{
    // toObject() gives an empty object for any other kind of value, so a number or a text in the
    // list fails the name check below.
    const QJsonObject o = value.toObject();
    // Name, page and constraints are required; options may be missing and then read as an empty
    // text.
    if (!o.value(kName).isString() || o.value(kName).toString().isEmpty() || !o.value(kPage).isDouble() ||
        !o.value(kConstraints).isArray())
        return false;
    view->name = o.value(kName).toString();
    view->page = o.value(kPage).toInt();
    view->options = o.value(kOptions).toString();
    // Constraints are appended, so *view must come in fresh. After a failure halfway it holds the
    // ones read so far, and the caller drops it.
    for (const QJsonValue &c : o.value(kConstraints).toArray()) {
        if (!c.isObject())
            return false;
        view->constraints.append(c.toObject().toVariantMap());
    }
    return true;
}
} // namespace

int CSessionViews::indexOf(const QString &name) const
{
    for (int i = 0; i < views.size(); ++i)
        if (views.at(i).name == name)
            return i;
    return -1;
}

QVariantList CSessionViews::List() const
{
    QVariantList list;
    for (const View &view : views)
        list << QVariantMap{{QStringLiteral("Name"), view.name}, {QStringLiteral("Page"), view.page}};
    return list;
}

void CSessionViews::Save(const View &view)
{
    const int at = indexOf(view.name);
    if (at < 0)
        views.append(view);
    else
        views[at] = view;
}

bool CSessionViews::Find(const QString &name, View *view) const
{
    const int at = indexOf(name);
    if (at < 0)
        return false;
    *view = views.at(at);
    return true;
}

bool CSessionViews::Remove(const QString &name)
{
    const int at = indexOf(name);
    if (at < 0)
        return false;
    views.remove(at);
    return true;
}

void CSessionViews::Clear()
{
    views.clear();
    options.clear();
}

QString CSessionViews::ToJson() const
{
    QJsonArray list;
    for (const View &view : views)
        list.append(toJson(view));
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{kViews, list}, {kOptions, options}}).toJson(QJsonDocument::Compact));
}

bool CSessionViews::FromJson(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject() || !doc.object().value(kViews).isArray())
        return false;
    // Read into a local list first: if the third of three entries is malformed, the return leaves
    // both members as they were.
    QVector<View> read;
    for (const QJsonValue &value : doc.object().value(kViews).toArray()) {
        View view;
        if (!fromJson(value, &view))
            return false;
        read.append(view);
    }
    views = read;
    options = doc.object().value(kOptions).toString();
    return true;
}
