/*
 * Brings the process up and down in a fixed order: log handler, application object, translators,
 * window, event loop, then the cleanup. The translators are installed before the window is built,
 * because its texts are looked up while it is being set up.
 */
#include "app/maindialog.h"
#include "base/loghandler.h"
#include "base/product.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <ctime>

// On failure nothing is installed and the texts stay in the source language; the caller keeps
// ownership of the translator either way.
bool gTranslateLang(QTranslator *translator, const QString &prefix, const QString &locale)
{
    const QString name = prefix + locale;
    if (!translator->load(name, QStringLiteral(":/lang")))
        return false;
    qDebug() << "gTranslateLang(): installing new translator" << name;
    QCoreApplication::installTranslator(translator);
    return true;
}

// The catalogue of the program's texts for a locale: chosen by language, the country only picks
// between catalogues of that language, so ru_UA, ru_KZ and ru get the Russian texts the report
// pages show them too.
static QString programCatalogue(const QString &locale)
{
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    const QDir catalogues(QStringLiteral(":/lang"));
    // For ru_UA this tries lang_ru_UA.qm, then lang_ru.qm; after that the first lang_ru_*.qm by
    // name is taken.
    for (const QString &name : {locale, language}) {
        if (catalogues.exists(QStringLiteral("lang_") + name + QStringLiteral(".qm")))
            return name;
    }
    const QStringList sameLanguage = catalogues.entryList(
        {QStringLiteral("lang_") + language + QStringLiteral("_*.qm")}, QDir::Files, QDir::Name);
    if (sameLanguage.isEmpty())
        return locale;
    // Cuts the five characters of "lang_" and the three of ".qm": lang_ru_RU.qm gives ru_RU.
    return sameLanguage.first().mid(5).chopped(3);
}

int main(int argc, char *argv[])
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    installLogHandler();
    qDebug();
    qDebug() << QString::fromLatin1(Product::Application) << QString::fromLatin1(Product::Version);
    if (argc > 0)
        qDebug() << "Image path:" << argv[0];

    auto *app = new QApplication(argc, argv);
    qDebug() << "Current path:" << QCoreApplication::applicationDirPath();
    applyDebugLevel();
    const QString locale = QLocale::system().name();
    qDebug() << "Current locale =" << locale;

    auto *programTexts = new QTranslator;
    auto *frameworkTexts = new QTranslator;
    gTranslateLang(programTexts, QStringLiteral("lang_"), programCatalogue(locale));
    gTranslateLang(frameworkTexts, QStringLiteral("qt_"), locale.left(2));

    auto *window = new MainDialog;
    window->show();
    const int result = app->exec();
    // Widgets need a living QApplication, so the window goes first; its destructor still logs, so
    // the log handler is removed after it.
    delete window;

    removeLogHandler();
    delete programTexts;
    delete frameworkTexts;
    delete app;
    return result;
}
