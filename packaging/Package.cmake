# Installing Tellumar and the Debian package. The three programs are installed next to their
# add_executable; this file installs what makes them a desktop program (entry, icon, metainfo,
# the meter cable's udev rule), the manual pages and the bash completion, and sets up CPack.
# scripts/package.sh builds the package; tests/package/check-package.sh checks it.

set(TELLUMAR_APP_ID org.tellumar.Tellumar)
set(pkg_dir ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(pkg_generated "")  # files made at build time, for the tellumar_package_files target
set(pkg_man "")

# Debian wants manual pages and changelogs compressed, without a time stamp in the gzip header so
# the package is the same from build to build.
function(tellumar_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set(pkg_generated ${pkg_generated} ${output} PARENT_SCOPE)
endfunction()

if(TELLUMAR_GUI)
  install(FILES ${pkg_dir}/${TELLUMAR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${pkg_dir}/${TELLUMAR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(icon_svg ${PROJECT_SOURCE_DIR}/resources/icons/${TELLUMAR_APP_ID}.svg)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # Menus and docks that cannot draw SVG take these; rendered by librsvg, as the desktops draw
  # the scalable icon, so both look the same.
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    foreach(size 48 128 256)
      set(png ${pkg_out}/icons/${size}x${size}/${TELLUMAR_APP_ID}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
        DEPENDS ${icon_svg} VERBATIM)
      list(APPEND pkg_generated ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: the icon is installed as SVG only")
  endif()
  tellumar_gzip(${pkg_dir}/man/tellumar.1 ${pkg_out}/man/tellumar.1.gz)
  list(APPEND pkg_man ${pkg_out}/man/tellumar.1.gz)
endif()

foreach(page tellumar-cli tellumar-meter-sim)
  tellumar_gzip(${pkg_dir}/man/${page}.1 ${pkg_out}/man/${page}.1.gz)
  list(APPEND pkg_man ${pkg_out}/man/${page}.1.gz)
endforeach()
tellumar_gzip(${pkg_dir}/changelog ${pkg_out}/doc/changelog.gz)
add_custom_target(tellumar_package_files ALL DEPENDS ${pkg_generated})

# The package's name, not the project's: Debian looks for the copyright file under it.
set(pkg_docdir ${CMAKE_INSTALL_DATADIR}/doc/tellumar)
install(FILES ${pkg_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_out}/doc/changelog.gz ${pkg_dir}/copyright DESTINATION ${pkg_docdir})
install(FILES ${pkg_dir}/tellumar-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tellumar-cli)
# Relative, so it lands in /usr/lib/udev/rules.d in the package, which udev reads on Debian 12
# (split or merged /usr) and later.
install(FILES ${pkg_dir}/70-tellumar-meter.rules DESTINATION lib/udev/rules.d)

# The Debian package. Library dependencies come from dpkg-shlibdeps; what it cannot see is named:
# the fonts the skin's "Verdana" and the Chinese texts resolve to, and Qt's X11/Wayland platform
# plugins, without which the window cannot open. TIFF image export needs Qt's extra image formats.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tellumar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion program for Sorvandix blood-test meters")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tellumar downloads the results of a Sorvandix hand-held meter (glucose, uric
acid, cholesterol, HDL, triglycerides, hemoglobin) over its USB cable or
Bluetooth into a personal account, shows them as a report table to print or
export to a spreadsheet, and as charts to print or save as pictures. Several
members of a household can share one meter, each with an account, language,
unit and targets of their own.
.
The package holds the desktop program, the command-line companion
tellumar-cli and a simulated meter, tellumar-meter-sim. Its udev rule lets
the person at the desktop open the meter's cable without joining the dialout
group.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tellumar developers <packages@tellumar.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-cjk, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_dir}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
