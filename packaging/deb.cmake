# The Debian package, `make deb`: what `make install` puts in place, under /usr, with the
# copyright file and the changelog Debian wants (those two go into the package alone).
file(STRINGS ${PROJECT_SOURCE_DIR}/common/include/common/console_program.h version_line
     REGEX "kQuiltorVersion = \"[^\"]+\"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" QUILTOR_VERSION "${version_line}")
set(QUILTOR_VERSION ${QUILTOR_VERSION} PARENT_SCOPE)
set(QUILTOR_DEB_RELEASE 1 PARENT_SCOPE)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
execute_process(COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/changelog
                OUTPUT_FILE ${changelog_gz} COMMAND_ERROR_IS_FATAL ANY)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quiltor)
install(FILES copyright ${changelog_gz} DESTINATION ${doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quiltor)
set(CPACK_PACKAGE_VERSION ${QUILTOR_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Quiltor developers <dev@quiltor.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays long video recordings as tables of cells")
# The extended description; CPack puts the summary above it and indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quiltor cuts the chosen stretch of one video among COLS x ROWS cells
that play side by side, so an hour of recording is looked through in
minutes; the same table is written out as one picture or as a new video.
It is made for the review of surveillance, dash-cam and lab recordings,
correct to the frame.

The package holds the desktop program QuiltorVideoPlayer (Qt 6) with its
source player, scene cuts and scenes catalogue, the console programs
GridSnapper, GridPlayer and GridRenderer, the camera recorder CamRecorder
and the camera wall CamWall, and the companions GridPresenter, PixelPump
and MediaProbe.")
# The libraries come from dpkg-shlibdeps; these are what the programs run or load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, qt6-qpa-plugins, libjs-leaflet, fonts-dejavu-core, \
gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# One package of the programs' files and the Debian files.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
