# The Debian package, built by CPack (scripts/package.sh). The program folder and the
# commands are laid out by the install rules; this only describes the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME siteplan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Siteplan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for people-counting installations")
# Lines of at most 80 characters, as Debian's tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Siteplan shows one location of a people-counting installation at a time:"
    "its site-plan picture with a marker per counting unit and up to 25 zone"
    "totals on seven-segment displays. It reads the counts from the location's"
    "counting data logger over TCP at start-up, every minute and on demand."
    ""
    "Each user keeps the locations in a folder of their own,"
    "~/.local/share/siteplan. The package also holds siteplan-logger-sim, a"
    "logger simulator for trying the program out.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Siteplan maintainers <maintainers@users.noreply.c-seed-eb0b27a0.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Libraries come from the binaries (dpkg-shlibdeps: Qt Widgets, Network, Charts, and
# Qt HttpServer for the web view, which brings its WebSockets); what they load at run time does not
# show in the link: the SQLite driver of Qt SQL and the fonts of the displays and
# markers (Liberation Sans for Arial, DejaVu Sans for Tahoma). The X11 platform plugin
# and the JPEG plugin for the pictures ship with libqt6gui6, which the link brings.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-liberation2, fonts-dejavu-core")
# The PostgreSQL driver of Qt SQL, loaded only for a central history ([Central]).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")

# The binaries are stripped by an install rule of dist/ as Debian strips them; CPack's
# own stripping would leave the .comment sections.
# Installed with DESTDIR, so that the desktop entry is written with /usr, the prefix
# the files have on the target machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
