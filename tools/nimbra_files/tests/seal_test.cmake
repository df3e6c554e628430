# Seals a file with nimbra_files under a given key, opens it with the tool and
# with the independent Python reader, and checks both give the file back.
set(key 0123abcd-4567-89ef-fedc-ba9876543210)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} --config-key ${key} seal ${INPUT} ${WORK}/sealed.bin
                RESULT_VARIABLE sealed)
if(NOT sealed EQUAL 0)
    message(FATAL_ERROR "nimbra_files seal failed: ${sealed}")
endif()
file(READ ${INPUT} expected)
execute_process(COMMAND ${TOOL} --config-key ${key} open ${WORK}/sealed.bin
                OUTPUT_VARIABLE opened RESULT_VARIABLE status)
execute_process(COMMAND python3 ${READER} ${key} ${WORK}/sealed.bin
                OUTPUT_VARIABLE reference RESULT_VARIABLE reference_status)
if(NOT status EQUAL 0 OR NOT opened STREQUAL expected)
    message(FATAL_ERROR "nimbra_files open did not give the sealed file back")
endif()
if(NOT reference_status EQUAL 0 OR NOT reference STREQUAL expected)
    message(FATAL_ERROR "the Python reader did not open the tool's blob")
endif()
# Under another key the blob does not open.
execute_process(COMMAND ${TOOL} open ${WORK}/sealed.bin
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE wrong_key)
if(wrong_key EQUAL 0)
    message(FATAL_ERROR "the blob opened under the default key")
endif()
