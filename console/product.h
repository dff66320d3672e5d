// Texts that the three programs' screens share: the maker, the notice line
// and the banner that spells the product's name in large letters (63
// characters of code-page-437 box drawing a row).
#pragma once

inline constexpr const char* PRODUCT_MAKER = "Oakfield Systems";
inline constexpr const char* PRODUCT_NOTICE =
    "Copyright (c) 1989-1991 Oakfield Systems.  All rights reserved.";
inline constexpr const char* PRODUCT_BANNER[3] = {
    "                    \xC4\xC4\xC4\xC4\xC4\xBF  \xDA\xC4\xC4\xC4\xC4\xBF  \xB3                  "
    "        ",
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
    "\xDA\xC4\xC4\xC4\xC4\xD9  \xB3    \xB3  \xB3       "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
    "                    \xC0\xC4\xC4\xC4\xC4\xC4  \xC0\xC4\xC4\xC4\xC4\xD9  "
    "\xC0\xC4\xC4\xC4\xC4\xC4                     ",
};
