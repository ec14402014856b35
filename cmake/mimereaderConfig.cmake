# find_package(mimereader CONFIG): the imported targets mimereader::mimereader
# (link it; the header's directory comes with it) and mimereader::zqbase64
# (the decoder library, which a host loads when the reader asks for
# "zqbase64.dll": $<TARGET_FILE:mimereader::zqbase64>).
include("${CMAKE_CURRENT_LIST_DIR}/mimereaderTargets.cmake")
