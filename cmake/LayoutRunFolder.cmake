# Lays out the folder the program runs in: database, receipts and reports folders, demo CSD,
# manual. Existing files are kept, so the operator's data survives a rebuild.
foreach(var RUN_DIR MKDB CSD_DIR MANUAL_PDF REPORTS_SRC)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${RUN_DIR}" "${RUN_DIR}/Reportes" "${RUN_DIR}/csd")

# Receipts and database copies hold the payroll's personal data: their folders are the user's
# alone when made here, as when the program makes them.
foreach(private Recibos Respaldos)
  if(NOT IS_DIRECTORY "${RUN_DIR}/${private}")
    file(MAKE_DIRECTORY "${RUN_DIR}/${private}")
    file(CHMOD "${RUN_DIR}/${private}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
endforeach()

foreach(f demo.cer demo.key)
  if(NOT EXISTS "${RUN_DIR}/csd/${f}")
    file(COPY "${CSD_DIR}/${f}" DESTINATION "${RUN_DIR}/csd")
  endif()
endforeach()

# Built here, by the user who lays out the folder and then runs the program, because the demo
# password is stored protected with that user's key and opens for no one else.
if(NOT EXISTS "${RUN_DIR}/FastZelqor.db")
  execute_process(COMMAND "${MKDB}" "${RUN_DIR}/FastZelqor.db" "${CSD_DIR}/demo.password.txt"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not build ${RUN_DIR}/FastZelqor.db")
  endif()
else()
  # A folder laid out by an older build keeps its database, but not a clear password.
  execute_process(COMMAND "${MKDB}" --protect "${RUN_DIR}/FastZelqor.db" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "could not protect the key password in ${RUN_DIR}/FastZelqor.db")
  endif()
endif()

file(COPY_FILE "${MANUAL_PDF}" "${RUN_DIR}/MANUAL ZELQOR.PDF" ONLY_IF_DIFFERENT)

if(IS_DIRECTORY "${REPORTS_SRC}")
  file(GLOB templates "${REPORTS_SRC}/*")
  if(templates)
    file(COPY ${templates} DESTINATION "${RUN_DIR}/Reportes")
  endif()
endif()
message(STATUS "Run folder ready: ${RUN_DIR}")
