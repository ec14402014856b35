# One run of mimeview.exe under wine, checked: cmake -P wine_test.cmake with
#   EMULATOR, MIMEVIEW, SAMPLES, WORK (a scratch directory) and CASE, one of
#   render, list, extract, names, types, options.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(message ${SAMPLES}/multipart-attachment.eml)

function(mimeview)
  execute_process(COMMAND ${EMULATOR} ${MIMEVIEW} ${ARGN}
                  WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "mimeview ${ARGN}: exit ${code}\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect text)
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${out}")
  endif()
endfunction()

if(CASE STREQUAL "render")
  # Under wine the output may be a console: its width would wrap the label.
  mimeview(--headers=all --width=0 ${message})
  expect("boundary=\"mv-sample-7f3a\"\n====")
  expect("here is the colour swatch")
  expect("\n[1] ATTACHMENT 1  : swatch.png ( application/octet-stream; encoding in base64 )")
  mimeview(--format=html ${message})
  expect("<a class=\"attachment\" href=\"swatch.png\"")
  mimeview(--format=tokens ${SAMPLES}/plain-note.eml)
  expect("TABSTOPS  0 12 2 9 stops:")
elseif(CASE STREQUAL "list")
  mimeview(--list ${message})
  if(NOT out STREQUAL "1\tATTACHMENT 1  : swatch.png ( application/octet-stream; encoding in base64 )\n")
    message(FATAL_ERROR "unexpected list:\n${out}")
  endif()
elseif(CASE STREQUAL "extract")
  # The decoded picture, through the decoder DLL the reader loads.
  mimeview(--extract=all -d out ${message})
  file(SHA256 ${WORK}/out/swatch.png sum)
  if(NOT sum STREQUAL "49be2d08d8e09f790040aa06d12c92c6f8ac2b981246f3b207d03d73a3a5ede0")
    message(FATAL_ERROR "swatch.png decoded wrong: ${sum}")
  endif()
  # The uuencoded block decoded, under its "begin" line's name; with
  # --as-delivered the block as it stands in the message.
  mimeview(--extract=all -d out ${SAMPLES}/uuencoded.eml)
  file(READ ${WORK}/out/packing.txt packing)
  if(NOT packing MATCHES "^Packing list for the field trip\n- two tripods\n")
    message(FATAL_ERROR "packing.txt decoded wrong:\n${packing}")
  endif()
  mimeview(-x 1 --as-delivered -o block.uu ${SAMPLES}/uuencoded.eml)
  file(READ ${SAMPLES}/uuencoded.eml sample)
  file(READ ${WORK}/block.uu block)
  string(FIND "${sample}" "\nbegin 644 packing.txt" start)
  string(SUBSTRING "${sample}" ${start} -1 expected)
  if(NOT block STREQUAL expected)
    message(FATAL_ERROR "the uuencoded block was not copied as it is:\n${block}")
  endif()
  file(GLOB left ${WORK}/out/.mimeview-*)
  if(left)
    message(FATAL_ERROR "left behind: ${left}")
  endif()
elseif(CASE STREQUAL "names")
  # A UTF-8 name is saved as such through the wide-character file API, and
  # a quoted-printable part is decoded.
  file(WRITE ${WORK}/names.eml
    "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
    "--b\nContent-Type: text/plain\n\nhello\n"
    "--b\nContent-Type: application/octet-stream; name=\"résumé.txt\"\n"
    "Content-Transfer-Encoding: quoted-printable\n\ncaf=C3=A9 au =\nlait\n"
    "--b\nContent-Type: application/octet-stream; name=\"CLOCK$.txt\"\n"
    "Content-Transfer-Encoding: base64\n\naGk=\n--b--\n")
  mimeview(--extract=all -d "déjà" names.eml)
  file(READ "${WORK}/déjà/résumé.txt" saved)
  if(NOT saved STREQUAL "café au lait")
    message(FATAL_ERROR "résumé.txt holds \"${saved}\"")
  endif()
  file(READ "${WORK}/déjà/_CLOCK$.txt" saved)
  if(NOT saved STREQUAL "hi")
    message(FATAL_ERROR "_CLOCK$.txt holds \"${saved}\"")
  endif()
  file(GLOB left "${WORK}/déjà/.mimeview-*" "${WORK}/déjà/zq*")
  if(left)
    message(FATAL_ERROR "left behind: ${left}")
  endif()
elseif(CASE STREQUAL "types")
  # A nameless part takes the extension the registry's Content Type key
  # gives its type (a type no built-in table knows), else the built-in one.
  execute_process(COMMAND ${EMULATOR} reg add
                  "HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\application/x-mv-wine"
                  /v Extension /d .mvwine /f
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "reg add: exit ${code}")
  endif()
  file(WRITE ${WORK}/types.eml
    "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
    "--b\nContent-Type: text/plain\n\nhello\n"
    "--b\nContent-Type: application/x-mv-wine\nContent-Transfer-Encoding: base64\n\naGk=\n"
    "--b\nContent-Type: image/gif\nContent-Transfer-Encoding: base64\n\naGk=\n--b--\n")
  mimeview(-q --extract=all -d out types.eml)
  foreach(saved attachment-1.mvwine attachment-2.gif)
    if(NOT EXISTS ${WORK}/out/${saved})
      file(GLOB found ${WORK}/out/*)
      message(FATAL_ERROR "${saved} not saved; found: ${found}")
    endif()
  endforeach()
elseif(CASE STREQUAL "options")
  # MinGW's getopt_long, and a header word in a code page Windows converts.
  mimeview(-ql --form=text ${message})
  expect("here is the colour swatch")
  expect("\n1\tATTACHMENT 1  : swatch.png")
  file(WRITE ${WORK}/words.eml
       "Subject: =?iso-8859-2?Q?=B1=E6?= =?utf-8?B?w6k=?=\n\nbody\n")
  mimeview(--charset=utf-8 words.eml)
  expect("Subject: ąćé\n")
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
