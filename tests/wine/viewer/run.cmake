# Runs the viewer driver under a virtual X display.  A wine server of this
# prefix still running from a console test has a desktop without a display,
# which GUI programs started now would join: it is waited out first.
#
#   cmake -DWINESERVER=... -DXVFB_RUN=... -DWINE=... -DDRIVER=... -DVIEWER_DIR=...
#         -DWORK=... -P run.cmake
execute_process(COMMAND ${WINESERVER} -w)
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${WINE} ${DRIVER} ${VIEWER_DIR} ${WORK}
  RESULT_VARIABLE result)
execute_process(COMMAND ${WINESERVER} -w)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "viewer driver: ${result}")
endif()
