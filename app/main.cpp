#include "app/maindialog.h"
#include "base/loghandler.h"
#include "base/product.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <ctime>

bool gTranslateLang(QTranslator *translator, const QString &prefix, const QString &locale)
{
    const QString name = prefix + locale;
    if (!translator->load(name, QStringLiteral(":/lang")))
        return false;
    qDebug() << "gTranslateLang(): installing new translator" << name;
    QCoreApplication::installTranslator(translator);
    return true;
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
    gTranslateLang(programTexts, QStringLiteral("lang_"), locale);
    gTranslateLang(frameworkTexts, QStringLiteral("qt_"), locale.left(2));

    auto *window = new MainDialog;
    window->show();
    const int result = app->exec();
    delete window;

    removeLogHandler();
    delete programTexts;
    delete frameworkTexts;
    delete app;
    return result;
}
