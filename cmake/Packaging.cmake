# Installation and the two Debian packages: brontide (component server: the server,
# its systemd units, the settings file, unit templates for -regserver) and quenby
# (component client: the client, quenby-cli, menu entry, icons). Each program's
# manual page goes with it.
#   cmake --install build [--prefix DIR]
#   cpack --config build/CPackConfig.cmake -G DEB -B OUTDIR
include(GNUInstallDirs)

set(BRONTIDE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(BRONTIDE_PACKAGING_BUILD_DIR ${PROJECT_BINARY_DIR}/packaging)

# --- server ---------------------------------------------------------------------
install(TARGETS Brontide RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(CODE "
  include(\"${PROJECT_SOURCE_DIR}/cmake/ServiceUnits.cmake\")
  brontide_write_units(\"${BRONTIDE_PACKAGING_DIR}\"
                       \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\"
                       \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Brontide\")
" COMPONENT server)
# -regserver writes units from these templates (it looks in ../share/brontide); system
# units get the packaged service's confinement too.
install(FILES ${BRONTIDE_PACKAGING_DIR}/brontide.service ${BRONTIDE_PACKAGING_DIR}/brontide.socket
              ${BRONTIDE_PACKAGING_DIR}/brontide-confinement.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/brontide COMPONENT server)
# The program reads /etc/brontide/brontide.conf wherever it is installed.
install(FILES ${BRONTIDE_PACKAGING_DIR}/brontide.conf DESTINATION /etc/brontide COMPONENT server)

# --- client ---------------------------------------------------------------------
install(TARGETS Quenby quenby-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES ${BRONTIDE_PACKAGING_DIR}/quenby.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT client)

# The operator manual: the program shows it from its resources; the files are for a
# browser.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/client/help/manual/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenby/manual
        COMPONENT client FILES_MATCHING PATTERN "*.html" PATTERN "*.css")

# The program icon in the usual theme sizes, drawn by the client's own code.
set(QUENBY_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(quenby-icons ${BRONTIDE_PACKAGING_DIR}/ProgramIconWriter.cpp)
target_link_libraries(quenby-icons PRIVATE client_shell)
set(icon_files)
foreach(size ${QUENBY_ICON_SIZES})
  list(APPEND icon_files ${BRONTIDE_PACKAGING_BUILD_DIR}/icons/${size}/quenby.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:quenby-icons> ${BRONTIDE_PACKAGING_BUILD_DIR}/icons ${QUENBY_ICON_SIZES}
  DEPENDS quenby-icons
  COMMENT "Drawing the Quenby icon")
add_custom_target(quenby-icon-files ALL DEPENDS ${icon_files})
foreach(size ${QUENBY_ICON_SIZES})
  install(FILES ${BRONTIDE_PACKAGING_BUILD_DIR}/icons/${size}/quenby.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT client)
endforeach()

# --- manual pages, compressed as Debian keeps them ----------------------------------
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(man_outputs)
foreach(page Brontide:server Quenby:client quenby-cli:client)
  string(REPLACE ":" ";" page "${page}")
  list(GET page 0 program)
  list(GET page 1 component)
  set(source ${BRONTIDE_PACKAGING_DIR}/man/${program}.1)
  set(output ${BRONTIDE_PACKAGING_BUILD_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONTIDE_PACKAGING_BUILD_DIR}/man
    COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page of ${program}")
  list(APPEND man_outputs ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(manual-pages ALL DEPENDS ${man_outputs})

# --- Debian packages --------------------------------------------------------------
set(BRONTIDE_MAINTAINER "Brontide 开发组 <maintainers@brontide.example.org>" CACHE STRING
    "Maintainer field of the Debian packages: name <address>")

# Each package's licence (machine-readable, Debian's format) and changelog, as Debian
# keeps them under /usr/share/doc/<package>. The version carries no Debian revision,
# so the changelog is the upstream one: changelog.gz.
foreach(package brontide:server quenby:client)
  string(REPLACE ":" ";" package "${package}")
  list(GET package 0 name)
  list(GET package 1 component)
  set(PACKAGE ${name})
  set(VERSION ${PROJECT_VERSION})
  set(MAINTAINER "${BRONTIDE_MAINTAINER}")
  configure_file(${BRONTIDE_PACKAGING_DIR}/debian/changelog.in ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog @ONLY)
  add_custom_command(OUTPUT ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog.gz
    COMMAND ${GZIP_EXECUTABLE} -9nc ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog
            > ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog.gz
    DEPENDS ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog
    COMMENT "Compressing the changelog of ${name}")
  add_custom_target(changelog-${name} ALL DEPENDS ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog.gz)
  install(FILES ${BRONTIDE_PACKAGING_DIR}/debian/copyright ${BRONTIDE_PACKAGING_BUILD_DIR}/doc/${name}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
endforeach()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brontide)
set(CPACK_PACKAGE_VENDOR "Brontide 开发组")
set(CPACK_PACKAGE_CONTACT "${BRONTIDE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# /etc/brontide lies outside the prefix: cpack installs with prefix /usr into a
# staging root (DESTDIR), whatever prefix this build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL server client)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME brontide)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# adduser: postinst creates the system user the service runs as; init-system-helpers
# enables and starts the socket unit the way Debian's packages do; Qt's own Chinese
# texts (qtbase_zh_CN.qm) for the console's boxes and dialogs.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.54~), qt6-translations-l10n")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "quenby")
# The console window, when a display is present; headless needs neither.
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${BRONTIDE_PACKAGING_DIR}/debian/conffiles ${BRONTIDE_PACKAGING_DIR}/debian/postinst
    ${BRONTIDE_PACKAGING_DIR}/debian/prerm ${BRONTIDE_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SERVER_DESCRIPTION [=[销售数据库的 TCP 应用服务器（三层销售系统）
Brontide 独自管理销售数据库（SQLite；多台服务器时为 PostgreSQL），
通过 TCP 为 Quenby 客户端提供客户、业务员、存货档案、销售发票及其明细、
销售统计。作为加固的 systemd 服务由 brontide.socket（端口 211）按需启动，
以系统用户 brontide 运行，数据库位于 /var/lib/brontide，
设置在 /etc/brontide/brontide.conf。]=])

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quenby)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# Not libraries the programs link, yet nothing shows without them: the window system
# plugins, a font with Chinese characters and Qt's own Chinese texts (the buttons of
# message boxes, the file and print dialogs).
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_CLIENT_DESCRIPTION [=[三层销售系统的 Qt 桌面客户端
Quenby 连接 Brontide 销售服务器：操作员登录后维护存货分类、存货、客户和
业务员档案，开具销售发票，查询销售单列表和客户销售汇总。
quenby-cli 是命令行客户端，供脚本向服务器发出单个请求。]=])

include(CPack)
