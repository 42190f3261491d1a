// SPDX-License-Identifier: MIT
#include "web_page.h"

// Joins adjacent literals at compile time, so ORVESSA_MAKER_SITE must be a string literal.
std::string MakerPageUrl()
{
    return ORVESSA_MAKER_SITE "/FromOrvessa.html";
}
