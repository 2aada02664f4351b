# The 32-bit import library of kelvo32.dll, made anew from the exports the
# linker wrote (-Wl,--output-def): each stdcall function is bound by its
# suffixed name (ls_initialize@20), which is what a caller compiled with the
# convention asks for, to the plain name the DLL exports.
#   cmake -DDLLTOOL=... -DDEF=... -DDLL_NAME=... -DIMPLIB=... -P stdcall-implib.cmake
file(STRINGS ${DEF} lines)
set(out "LIBRARY ${DLL_NAME}\nEXPORTS\n")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*) = ([A-Za-z0-9_]+@[0-9]+)")
        string(APPEND out "    ${CMAKE_MATCH_2}\n")
    elseif(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)( |$)")
        string(APPEND out "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
file(WRITE ${DEF}.implib "${out}")
execute_process(COMMAND ${DLLTOOL} --kill-at -d ${DEF}.implib -D ${DLL_NAME} -l ${IMPLIB} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dlltool failed: ${result}")
endif()
