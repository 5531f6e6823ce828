/*
 * Keeps a session's named views in memory and turns them, with the page options, into compact JSON
 * text and back. Save() and FromJson() both put a view through IsSound() and look its name up with
 * indexOf() before appending it, so the list holds sound views with unique names in either case.
 * Find(), Remove() and Save() share that lookup, which runs through the list in order and is
 * bounded by MaxViews.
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

// On false *view may be partly filled, so a caller must pass a fresh View and discard it then, as
// FromJson() does for each value.
bool fromJson(const QJsonValue &value, CSessionViews::View *view)
{
    const QJsonObject o = value.toObject();
    // The array's size is checked before the loop below, so an oversized list is refused before
    // its entries are converted.
    if (!o.value(kName).isString() || !o.value(kPage).isDouble() || !o.value(kConstraints).isArray() ||
        o.value(kConstraints).toArray().size() > CSessionViews::MaxConstraints)
        return false;
    view->name = o.value(kName).toString();
    // A page of 2.5 passes isDouble() above, but toInt() then gives 0, which IsSound() refuses.
    view->page = o.value(kPage).toInt();
    view->options = o.value(kOptions).toString();
    for (const QJsonValue &c : o.value(kConstraints).toArray()) {
        if (!c.isObject())
            return false;
        view->constraints.append(c.toObject().toVariantMap());
    }
    return CSessionViews::IsSound(*view);
}

// Characters that change how a text is shown or read, or that end it.
bool isHiddenCharacter(uint code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        // Noncharacters such as U+FFFF are in the category of unassigned codes, which the cases
        // above don't name.
        return QChar::isNonCharacter(code);
    }
}
} // namespace

bool CSessionViews::IsName(const QString &name)
{
    if (name.isEmpty() || name.size() > MaxName)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        uint code = name.at(i).unicode();
        // A proper pair is judged as the one character it encodes. A lone half keeps its own code,
        // whose category is Other_Surrogate, and so makes the name invalid.
        if (QChar::isHighSurrogate(code) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        if (isHiddenCharacter(code))
            return false;
    }
    return true;
}

bool CSessionViews::IsSound(const View &view)
{
    if (!IsName(view.name) || view.page < 1 || view.page > MaxPage ||
        view.constraints.size() > MaxConstraints || view.options.size() > MaxOptions)
        return false;
    for (const QVariantMap &c : view.constraints)
        if (!CConstraintStack::IsStorable(c))
            return false;
    return true;
}

int CSessionViews::indexOf(const QVector<View> &views, const QString &name)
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

bool CSessionViews::Save(const View &view)
{
    const int at = indexOf(views, view.name);
    // The limit counts for new names only: with 100 views kept, saving under an existing name
    // still replaces that view.
    if (!IsSound(view) || (at < 0 && views.size() >= MaxViews))
        return false;
    if (at < 0)
        views.append(view);
    else
        views[at] = view;
    return true;
}

bool CSessionViews::Find(const QString &name, View *view) const
{
    const int at = indexOf(views, name);
    if (at < 0)
        return false;
    *view = views.at(at);
    return true;
}

bool CSessionViews::Remove(const QString &name)
{
    const int at = indexOf(views, name);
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

bool CSessionViews::FromJson(const QString &json, int *dropped)
{
    *dropped = 0;
    // Checked before parsing, so an overlong text costs no more than this comparison.
    if (json.size() > MaxText)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // Options that are missing or not a string read as an empty text and do not make the whole
    // text invalid.
    if (!doc.isObject() || !doc.object().value(kViews).isArray() ||
        doc.object().value(kOptions).toString().size() > MaxOptions)
        return false;
    QVector<View> read;
    for (const QJsonValue &value : doc.object().value(kViews).toArray()) {
        View view;
        // Of two views with the same name the first stays and the later counts as dropped. The
        // members are replaced only after the loop, so the names are compared within the new list
        // alone.
        if (read.size() < MaxViews && fromJson(value, &view) && indexOf(read, view.name) < 0)
            read.append(view);
        else
            ++*dropped;
    }
    views = read;
    options = doc.object().value(kOptions).toString();
    return true;
}
