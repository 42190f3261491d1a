// SPDX-License-Identifier: MIT
// The maker's web page, which the WEB button opens in the user's browser.
#pragma once

#include <string>

// The page's address: the maker's site followed by "/FromOrvessa.html".
std::string MakerPageUrl();
