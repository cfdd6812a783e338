# Build-time certificates, made with the openssl command.
#
# Included from cfdidoc/CMakeLists.txt it declares the target `demo_certs` (part of ALL):
#   ${CMAKE_BINARY_DIR}/csd/demo.cer, demo.key, demo.password.txt
#       a demo CSD for the demo company EKU9003173C9 (key: PKCS#8 DER, PBES2/3DES, as SAT issues)
#   ${CMAKE_BINARY_DIR}/bin/sandbox-pac/pac.cer, pac.key.pem
#       the offline sandbox's stamping certificate (key: unencrypted PEM, mode 0644; it is made
#       afresh per build tree and stamps nothing real)
# Run with `cmake -P` it makes one certificate (the variables below); the dates are taken when
# the build runs, not when the project is configured.

if(CMAKE_SCRIPT_MODE_FILE)
  # Inputs: OPENSSL, WORK_DIR, OUT_CER, OUT_KEY, KEY_FORMAT (pkcs8 | pem), PASSWORD_FILE
  # (pkcs8 only), SERIAL (20 ASCII digits), DN_CN, DN_O, DN_OU, DN_UID, DN_SERIAL, YEARS.
  function(run_openssl)
    execute_process(COMMAND "${OPENSSL}" ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl ${ARGV0} failed: ${err}")
    endif()
  endfunction()

  # Calendar date (UTC) of a Unix time, as YYYYMMDD; days-to-civil arithmetic because CMake
  # can format only the current time.
  function(civil_date epoch out_var)
    math(EXPR z "${epoch} / 86400 + 719468")
    math(EXPR era "${z} / 146097")
    math(EXPR doe "${z} - ${era} * 146097")
    math(EXPR yoe "(${doe} - ${doe} / 1460 + ${doe} / 36524 - ${doe} / 146096) / 365")
    math(EXPR y "${yoe} + ${era} * 400")
    math(EXPR doy "${doe} - (365 * ${yoe} + ${yoe} / 4 - ${yoe} / 100)")
    math(EXPR mp "(5 * ${doy} + 2) / 153")
    math(EXPR d "${doy} - (153 * ${mp} + 2) / 5 + 1")
    if(mp LESS 10)
      math(EXPR m "${mp} + 3")
    else()
      math(EXPR m "${mp} - 9")
    endif()
    if(m LESS_EQUAL 2)
      math(EXPR y "${y} + 1")
    endif()
    if(m LESS 10)
      set(m "0${m}")
    endif()
    if(d LESS 10)
      set(d "0${d}")
    endif()
    set(${out_var} "${y}${m}${d}" PARENT_SCOPE)
  endfunction()

  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  get_filename_component(cer_dir "${OUT_CER}" DIRECTORY)
  file(MAKE_DIRECTORY "${cer_dir}")

  # Starts a few days back: documents carry local Mexican time, hours behind UTC.
  string(TIMESTAMP now "%s" UTC)
  math(EXPR start "${now} - 3 * 86400")
  math(EXPR end "${start} + ${YEARS} * 365 * 86400 + 86400")
  civil_date(${start} start_date)
  civil_date(${end} end_date)

  string(HEX "${SERIAL}" serial_hex)
  file(WRITE "${WORK_DIR}/serial" "${serial_hex}\n")
  file(WRITE "${WORK_DIR}/index.txt" "")
  file(WRITE "${WORK_DIR}/openssl.cnf" "\
[ req ]
prompt = no
distinguished_name = dn
string_mask = utf8only
utf8 = yes

[ dn ]
CN = ${DN_CN}
name = ${DN_CN}
O = ${DN_O}
OU = ${DN_OU}
x500UniqueIdentifier = ${DN_UID}
serialNumber = ${DN_SERIAL}

[ ca ]
default_ca = ca_here

[ ca_here ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = policy_any
unique_subject = no
email_in_dn = no
preserve = yes
x509_extensions = csd_ext

[ policy_any ]
commonName = optional
name = optional
organizationName = optional
organizationalUnitName = optional
x500UniqueIdentifier = optional
serialNumber = optional

[ csd_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
")

  run_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out key.pem)
  run_openssl(req -new -config openssl.cnf -key key.pem -out req.csr)
  run_openssl(ca -batch -config openssl.cnf -selfsign -keyfile key.pem -in req.csr
              -out cert.pem -notext -startdate "${start_date}000000Z" -enddate "${end_date}000000Z")
  run_openssl(x509 -in cert.pem -outform DER -out "${OUT_CER}")

  if(KEY_FORMAT STREQUAL "pkcs8")
    # Not anyone's secret: the password of a demo key, random per build tree.
    run_openssl(rand -out "${PASSWORD_FILE}" -hex 12)
    file(READ "${PASSWORD_FILE}" pw)
    string(STRIP "${pw}" pw)
    file(WRITE "${PASSWORD_FILE}" "${pw}")
    run_openssl(pkcs8 -topk8 -v2 des3 -in key.pem -outform DER -out "${OUT_KEY}"
                -passout "file:${PASSWORD_FILE}")
  else()
    file(COPY_FILE "${WORK_DIR}/key.pem" "${OUT_KEY}")
    # openssl leaves a new key readable by its owner only. This one is the offline sandbox's
    # throwaway stamping key: it stamps nothing with fiscal value, and every user who may run
    # the program must be able to read it to stamp with the sandbox, so it is 0644.
    file(CHMOD "${OUT_KEY}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}")
  return()
endif()

set(ZELQOR_DEMO_CSD_DIR "${CMAKE_BINARY_DIR}/csd" CACHE INTERNAL "Demo CSD made at build time")
set(ZELQOR_SANDBOX_PAC_DIR "${CMAKE_BINARY_DIR}/bin/sandbox-pac" CACHE INTERNAL
    "Sandbox stamping certificate made at build time")
set(_gen_script "${CMAKE_CURRENT_LIST_FILE}")

add_custom_command(
  OUTPUT "${ZELQOR_DEMO_CSD_DIR}/demo.cer" "${ZELQOR_DEMO_CSD_DIR}/demo.key"
         "${ZELQOR_DEMO_CSD_DIR}/demo.password.txt"
  COMMAND "${CMAKE_COMMAND}" "-DOPENSSL=${OPENSSL_EXECUTABLE}"
          "-DWORK_DIR=${CMAKE_BINARY_DIR}/csd-work"
          "-DOUT_CER=${ZELQOR_DEMO_CSD_DIR}/demo.cer" "-DOUT_KEY=${ZELQOR_DEMO_CSD_DIR}/demo.key"
          -DKEY_FORMAT=pkcs8 "-DPASSWORD_FILE=${ZELQOR_DEMO_CSD_DIR}/demo.password.txt"
          -DSERIAL=30001000000500009999 "-DDN_CN=ESCUELA KEMPER URGATE SA DE CV"
          "-DDN_O=ESCUELA KEMPER URGATE SA DE CV" "-DDN_OU=DEMO Zelqor"
          "-DDN_UID=EKU9003173C9 / XAXX010101000" "-DDN_SERIAL= / XAXX010101HNEXXXA4"
          -DYEARS=4 -P "${_gen_script}"
  DEPENDS "${_gen_script}"
  COMMENT "Generating the demo CSD (EKU9003173C9)"
  VERBATIM)

add_custom_command(
  OUTPUT "${ZELQOR_SANDBOX_PAC_DIR}/pac.cer" "${ZELQOR_SANDBOX_PAC_DIR}/pac.key.pem"
  COMMAND "${CMAKE_COMMAND}" "-DOPENSSL=${OPENSSL_EXECUTABLE}"
          "-DWORK_DIR=${CMAKE_BINARY_DIR}/pac-work"
          "-DOUT_CER=${ZELQOR_SANDBOX_PAC_DIR}/pac.cer"
          "-DOUT_KEY=${ZELQOR_SANDBOX_PAC_DIR}/pac.key.pem" -DKEY_FORMAT=pem
          -DSERIAL=00001000000500009999 "-DDN_CN=ZELQOR SANDBOX PAC"
          "-DDN_O=ZELQOR SANDBOX PAC" "-DDN_OU=SANDBOX - NO FISCAL VALUE"
          "-DDN_UID=SPR190613I52 / XAXX010101000" "-DDN_SERIAL= / XAXX010101HNEXXXA4"
          -DYEARS=4 -P "${_gen_script}"
  DEPENDS "${_gen_script}"
  COMMENT "Generating the sandbox stamping certificate"
  VERBATIM)

add_custom_target(demo_certs ALL
  DEPENDS "${ZELQOR_DEMO_CSD_DIR}/demo.cer" "${ZELQOR_DEMO_CSD_DIR}/demo.key"
          "${ZELQOR_DEMO_CSD_DIR}/demo.password.txt"
          "${ZELQOR_SANDBOX_PAC_DIR}/pac.cer" "${ZELQOR_SANDBOX_PAC_DIR}/pac.key.pem")
