# Compiles the haxe movie of DIR again into a temporary file and fails
# unless it is byte-identical to MOVIE (see kq_haxe_movie in kq.cmake).
#   cmake -D HAXE=... -D DIR=... -D MOVIE=... [-D "DEFINES=-D;name"] -P haxe_rebuild.cmake
set(again ${MOVIE}.again.swf)
execute_process(
    COMMAND ${HAXE} -cp ${DIR} -swf ${again} -main Main -D no-swf-compress -D haxe-boot
            ${DEFINES} -swf-version 11
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "haxe failed on ${DIR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${MOVIE} ${again} RESULT_VARIABLE same)
file(REMOVE ${again})
if(NOT same EQUAL 0)
    message(FATAL_ERROR "a second build of ${MOVIE} differs from the first")
endif()
