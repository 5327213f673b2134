# The values of the build that the program shows or hands on: version,
# contact addresses, the About box's maker lines, and where an installed
# program finds its data.  They all live here and reach the code through the
# generated header util/BuildValues.h.
include(GNUInstallDirs)

set(TW_CONTACT_MAIL "programmierer@tonwiege.example" CACHE STRING
    "Mail address of the maker (Hilfe > Mail an den Programmierer, About box)")
set(TW_HOMEPAGE_URL "https://www.tonwiege.example" CACHE STRING
    "Homepage of the maker; the donation page is this address + /spenden.htm")
set(TW_INSTALL_DATA_DIR "${CMAKE_INSTALL_DATADIR}/tonwiege" CACHE STRING
    "Folder below the install prefix that holds the help documents")

# The name the desktop knows the program by (desktop entry, icon, AppStream
# file): the homepage's domain reversed, without "www", and the program's
# name, so https://www.tonwiege.example gives example.tonwiege.Tonwiege.
string(REGEX REPLACE "^[a-zA-Z]+://(www\\.)?([^/:]+).*$" "\\2" tw_homepage_host "${TW_HOMEPAGE_URL}")
string(REPLACE "." ";" tw_homepage_labels "${tw_homepage_host}")
list(REVERSE tw_homepage_labels)
list(JOIN tw_homepage_labels "." tw_homepage_reversed)
set(TW_APP_ID "${tw_homepage_reversed}.Tonwiege" CACHE STRING
    "Desktop id of the program: desktop entry, icon and AppStream names")
# The day this version was released (AppStream's release list).
set(TW_RELEASE_DATE "2026-12-17")

# About box, lines 3 to 10 and the name in line 13.
set(TW_ABOUT_RIGHTS_1 "Dieses Programm ist urheberrechtlich geschützt.")
set(TW_ABOUT_RIGHTS_2 "Die Weitergabe ist nur unverändert und kostenlos erlaubt.")
set(TW_ABOUT_BRAND "Tonwiege-Werkstatt 2020-2026")
set(TW_ABOUT_INSTITUTION "Tonwiege-Werkstatt für barrierefreie Software")
set(TW_ABOUT_STREET "Musterstraße 12")
set(TW_ABOUT_CITY "12345 Musterstadt")
set(TW_ABOUT_PHONE "030 23125 100")
set(TW_ABOUT_FAX "030 23125 101")
set(TW_ABOUT_TOOLS "C++20 und Qt ${Qt6_VERSION}")

# The help documents' folder as seen from the installed program's folder
# (../share/tonwiege for the usual layout).
file(RELATIVE_PATH TW_DATA_DIR_FROM_PROGRAM
     "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${TW_INSTALL_DATA_DIR}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildValues.h.in
               ${PROJECT_BINARY_DIR}/generated/util/BuildValues.h @ONLY)
