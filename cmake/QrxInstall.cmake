# The installed tree runs from wherever it lies: programs in bin/, the
# engine and the small libraries in lib/, resources and samples in
# share/qrx/. Programs find all of them relative to their own folder; the
# build folder gets the same share/qrx/ (links into the source tree), so a
# build folder anywhere finds its resources the same way.
include(GNUInstallDirs)
set(CMAKE_INSTALL_RPATH "$ORIGIN:$ORIGIN/../lib")

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share/qrx)
foreach(dir resources samples)
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/share/qrx/${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/share/qrx/${dir} SYMBOLIC)
  endif()
endforeach()

function(qrx_install_tree)
  set(programs qrxweb xwidcnfg qrxview wqdtool)
  set(libraries qrxplatform qrxwin qrxcsv xwidchk)
  foreach(t ${programs})
    if(TARGET ${t})
      install(TARGETS ${t} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  # The platform's facility libraries lie beside it, loaded on first use.
  foreach(t ${libraries} ${QRX_FACILITIES})
    if(TARGET ${t})
      install(TARGETS ${t} LIBRARY DESTINATION lib)
    endif()
  endforeach()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/qrx/resources)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION share/qrx/samples)
  # The desktop's hand-over of *.wqd files, as installed programs have it:
  # the MIME type package and a desktop entry naming the installed program
  # (the prefix is known only when the tree is installed).
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/desktop/qrxweb-wqd.xml DESTINATION share/mime/packages)
  # A relative prefix ("--prefix inst") is taken where the install runs, as
  # the files are; a desktop starts only an absolute Exec path.
  install(CODE [[
    get_filename_component(qrx_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    set(qrx_exec "${qrx_prefix}/bin/qrxweb")
    string(REPLACE "\\" "\\\\" qrx_exec "${qrx_exec}")
    string(REPLACE "\"" "\\\"" qrx_exec "${qrx_exec}")
    string(REPLACE "`" "\\`" qrx_exec "${qrx_exec}")
    string(REPLACE "$" "\\$" qrx_exec "${qrx_exec}")
    file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/qrxweb.desktop"
"[Desktop Entry]
Type=Application
Name=QrXWeb
Comment=QrXWeb Document
Exec=\"${qrx_exec}\" %f
MimeType=application/x-wqd;
NoDisplay=true
Terminal=false
")
    message(STATUS "Installing: $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/qrxweb.desktop")
  ]])
endfunction()
