# Install rules, the manual page checks and the Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, share/man/man1/, share/doc/netsift/
#   (cd build && cpack -G DEB)                    # netsift_0.9.0_<arch>.deb
#
# Included from the root CMakeLists.txt after every target is defined.

include(GNUInstallDirs)

set(NETSIFT_DOC_SOURCE ${PROJECT_SOURCE_DIR}/doc)
set(NETSIFT_EXAMPLES_SOURCE ${PROJECT_SOURCE_DIR}/examples)

# --- Install ------------------------------------------------------------------

install(TARGETS netsift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages compressed; where gzip is missing the plain page
# is installed, which man reads just as well.
find_program(NETSIFT_GZIP gzip)
if(NETSIFT_GZIP)
  set(NETSIFT_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/netsift.1.gz)
  add_custom_command(
    OUTPUT ${NETSIFT_MAN_PAGE}
    COMMAND ${NETSIFT_GZIP} -9 -n -c ${NETSIFT_DOC_SOURCE}/netsift.1 > ${NETSIFT_MAN_PAGE}
    DEPENDS ${NETSIFT_DOC_SOURCE}/netsift.1
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(netsift_man_page ALL DEPENDS ${NETSIFT_MAN_PAGE})
else()
  set(NETSIFT_MAN_PAGE ${NETSIFT_DOC_SOURCE}/netsift.1)
endif()
install(FILES ${NETSIFT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The example configuration with its nodelist, so that a copy of the folder
# runs as it stands, the weekly script and the README.
install(FILES
          ${NETSIFT_EXAMPLES_SOURCE}/netsift.nsc
          ${NETSIFT_EXAMPLES_SOURCE}/route.cfg.expected
          ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${NETSIFT_EXAMPLES_SOURCE}/nodelist/NODELIST.045
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/nodelist)
install(PROGRAMS ${NETSIFT_EXAMPLES_SOURCE}/netsift-weekly.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- Tests of the documentation ----------------------------------------------

if(NETSIFT_TESTS)
  find_program(NETSIFT_GROFF groff)
  if(NETSIFT_GROFF)
    # groff reports problems of a page as warnings on standard error and may
    # still exit with 0, so any output on standard error fails the test.
    # (Quoted below, so that CMake keeps the semicolons.)
    set(NETSIFT_GROFF_CHECK [=[
      warnings=$("$0" -man -ww -z "$1" 2>&1 >/dev/null) || exit 1
      if [ -n "$warnings" ]; then printf '%s\n' "$warnings" >&2; exit 1; fi
    ]=])
    add_test(NAME manual_page_renders_without_warnings
             COMMAND sh -c "${NETSIFT_GROFF_CHECK}"
                     ${NETSIFT_GROFF} ${NETSIFT_DOC_SOURCE}/netsift.1)

    # The same check on a page with a fault must fail and name the fault, or
    # the check above proves nothing.
    set(NETSIFT_FAULTY_PAGE ${CMAKE_CURRENT_BINARY_DIR}/faulty_page.1)
    file(WRITE ${NETSIFT_FAULTY_PAGE}
         ".TH FAULTY 1\n.SH NAME\nfaulty \\- a page with \\[no-such-glyph]\n")
    set(NETSIFT_GROFF_CHECK_OF_FAULT [=[
      if out=$(sh -c "$2" "$0" "$1" 2>&1); then
        echo "the check passed a page with a fault" >&2; exit 1
      fi
      case $out in *no-such-glyph*) exit 0 ;; esac
      printf 'the check failed without naming the fault: %s\n' "$out" >&2
      exit 1
    ]=])
    add_test(NAME manual_page_check_catches_warnings
             COMMAND sh -c "${NETSIFT_GROFF_CHECK_OF_FAULT}"
                     ${NETSIFT_GROFF} ${NETSIFT_FAULTY_PAGE} "${NETSIFT_GROFF_CHECK}")

    # The page and the README show the usage text, the example's console
    # output and its route file exactly as the program prints them.
    # A cross build runs the program through its emulator.
    set(NETSIFT_DOCS_PROGRAM $<TARGET_FILE:netsift>)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " netsift_emulator_words)
      file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/netsift-emulated
           CONTENT "#!/bin/sh\nexec ${netsift_emulator_words} $<TARGET_FILE:netsift> \"$@\"\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                            GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      set(NETSIFT_DOCS_PROGRAM ${CMAKE_BINARY_DIR}/netsift-emulated)
    endif()
    add_test(NAME docs_show_real_output
             COMMAND sh ${NETSIFT_DOC_SOURCE}/check_docs.sh
                     ${NETSIFT_GROFF} ${NETSIFT_DOCS_PROGRAM} ${PROJECT_SOURCE_DIR})
  else()
    message(STATUS "groff not found: the manual page tests are not registered")
  endif()
endif()

# --- Debian package -------------------------------------------------------------

set(CPACK_PACKAGE_NAME netsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NETSIFT developers")
set(CPACK_PACKAGE_CONTACT "NETSIFT developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "route statements for a mail processor from a FidoNet-technology nodelist")
set(CPACK_PACKAGE_DESCRIPTION
    "netsift reads the nodelist of a FidoNet-technology network and the
operator's routing wishes for zones, regions, host nets and hubs, and
writes the route file that the mail processor loads. The route file is
replaced in one step, so the mail processor never sees half a file.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NETSIFT developers")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(NETSIFT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NETSIFT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
