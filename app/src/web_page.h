// SPDX-License-Identifier: MIT
// The maker's web page, opened in the user's browser.
#pragma once

#include <string>

// The page's address: the maker's site followed by "/FromOrvessa.html".
std::string MakerPageUrl();

// Asks the desktop to open the page; false when it cannot.
bool OpenMakerPage();
