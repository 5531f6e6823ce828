#include "web/yvwebpage.h"

yvWebPage::yvWebPage(QObject *parent) : QWebPage(parent) {}

// Long statements and charts keep the page busy on purpose; never ask the user to stop them.
bool yvWebPage::shouldInterruptJavaScript()
{
    return false;
}
