// SPDX-License-Identifier: MIT
#include "web_page.h"

#include <QDesktopServices>
#include <QUrl>

std::string MakerPageUrl()
{
    return ORVESSA_MAKER_SITE "/FromOrvessa.html";
}

bool OpenMakerPage()
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(MakerPageUrl())));
}
