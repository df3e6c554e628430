# assemble -> disassemble -> assemble gives the same bytes.
file(MAKE_DIRECTORY ${WORK})
foreach(step "${SOURCE};${WORK}/first.bin" "-d;${WORK}/first.bin;${WORK}/listing.as2"
             "${WORK}/listing.as2;${WORK}/second.bin")
    execute_process(COMMAND ${PROGRAM} ${step} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "as2_assemble ${step} failed:\n${errors}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first.bin ${WORK}/second.bin
                RESULT_VARIABLE same)
if(NOT same EQUAL 0)
    file(READ ${WORK}/listing.as2 listing)
    message(FATAL_ERROR "the second assembly differs; the listing was:\n${listing}")
endif()
file(SIZE ${WORK}/first.bin size)
if(size EQUAL 0)
    message(FATAL_ERROR "the assembly is empty")
endif()
